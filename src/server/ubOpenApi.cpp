// The OpenAPI 3 document of the server face (docs/api.md tells the same with examples).
#include "server/ubApiServidor.h"

namespace vc {

namespace {

constexpr const char* KDocumento = R"JSON({
  "openapi": "3.0.3",
  "info": {
    "title": "Varentim Connect",
    "version": "1",
    "description": "Starts the processes of an instance, returns their JSON, shows their progress and history, and stops them. JSON in UTF-8; errors are {\"erro\": \"<message>\"}; times are ISO 8601 with the offset."
  },
  "servers": [{"url": "http://127.0.0.1:8735"}],
  "security": [{"basic": []}],
  "components": {
    "securitySchemes": {"basic": {"type": "http", "scheme": "basic"}},
    "schemas": {
      "Erro": {"type": "object", "required": ["erro"], "properties": {"erro": {"type": "string"}}},
      "Processo": {"type": "object", "properties": {
        "id": {"type": "integer"}, "nome": {"type": "string"}, "descricao": {"type": "string"},
        "retornarJson": {"type": "boolean"}}},
      "Iniciada": {"type": "object", "properties": {
        "id": {"type": "integer", "description": "the run's id from now on, also once a waiting run has started"},
        "processo": {"type": "string"},
        "resultado": {"type": "string", "enum": ["executando", "na_fila"]}}},
      "Acao": {"type": "object", "properties": {
        "posicao": {"type": "integer", "description": "1 for the process's first action"},
        "tipo": {"type": "string"}, "descricao": {"type": "string"},
        "duracao_ms": {"type": "integer"},
        "resultado": {"type": "string", "enum": ["sucesso", "falha", "parada", "nao_executada"]},
        "erro": {"type": "string"}, "execucoes": {"type": "integer"},
        "linhas_lidas": {"type": "integer"}, "linhas_gravadas": {"type": "integer"},
        "bytes_enviados": {"type": "integer"}, "emails_enviados": {"type": "integer"},
        "iteracoes": {"type": "integer"}}},
      "Execucao": {"type": "object", "properties": {
        "id": {"type": "integer"}, "processo": {"type": "string"},
        "origem": {"type": "string", "enum": ["linha_de_comando", "janela", "api"]},
        "usuario": {"type": "string"},
        "inicio": {"type": "string", "format": "date-time", "nullable": true, "description": "null for a run that has not started (na_fila) or never did"},
        "fim": {"type": "string", "format": "date-time", "nullable": true},
        "duracao_ms": {"type": "integer"},
        "resultado": {"type": "string", "enum": ["na_fila", "executando", "sucesso", "falha", "parada", "interrompida"]},
        "erro": {"type": "string"},
        "acoes": {"type": "array", "items": {"$ref": "#/components/schemas/Acao"}},
        "progresso": {"type": "object", "description": "while it runs", "properties": {
          "acao": {"type": "integer"}, "total": {"type": "integer"}, "descricao": {"type": "string"}}}}},
      "Variaveis": {"type": "object", "properties": {"variaveis": {"type": "object",
        "additionalProperties": {"type": "string"},
        "description": "names: a letter or _, then letters, digits or _ (64 at most), each listed in the process's \"Variáveis aceitas pela API\" (another is a 400)"}}}
    },
    "responses": {
      "NaoAutenticado": {"description": "missing, unknown, wrong or expired credentials",
        "headers": {"WWW-Authenticate": {"schema": {"type": "string"}}},
        "content": {"application/json": {"schema": {"$ref": "#/components/schemas/Erro"}}}},
      "Bloqueado": {"description": "5 failures in 60 s for this user name or address: refused for 60 s",
        "headers": {"Retry-After": {"schema": {"type": "integer"}}},
        "content": {"application/json": {"schema": {"$ref": "#/components/schemas/Erro"}}}},
      "Erro": {"description": "error",
        "content": {"application/json": {"schema": {"$ref": "#/components/schemas/Erro"}}}}
    }
  },
  "paths": {
    "/saude": {"get": {"security": [], "summary": "health",
      "responses": {"200": {"description": "{\"estado\":\"ok\"}"},
                    "503": {"description": "the configuration cannot be read"}}}},
    "/metrics": {"get": {"security": [], "summary": "Prometheus text format",
      "responses": {"200": {"description": "runs started and finished by outcome, running and waiting, run durations, requests by status",
        "content": {"text/plain": {"schema": {"type": "string"}}}}}}},
    "/api/v1/processos": {"get": {"summary": "the processes, by id",
      "responses": {"200": {"description": "the processes", "content": {"application/json": {"schema": {
        "type": "array", "items": {"$ref": "#/components/schemas/Processo"}}}}},
        "401": {"$ref": "#/components/responses/NaoAutenticado"},
        "429": {"$ref": "#/components/responses/Bloqueado"}}}},
    "/api/v1/processos/{nome}/execucoes": {"post": {"summary": "starts a run of the process",
      "description": "Answered when the run starts; when every place is taken, answered at once with resultado na_fila (the run waits for its turn under the id given). With aguardar=1, answered when it ends: 200 with the run record, or with the run's JSON when the process has \"Retornar JSON(Servidor)\"; 500 for a failed or stopped run.",
      "parameters": [
        {"name": "nome", "in": "path", "required": true, "schema": {"type": "string"}, "description": "the process name, percent-encoded UTF-8"},
        {"name": "aguardar", "in": "query", "schema": {"type": "integer", "enum": [0, 1]}}],
      "requestBody": {"required": false, "content": {"application/json": {"schema": {"$ref": "#/components/schemas/Variaveis"}}}},
      "responses": {
        "202": {"description": "started (executando), or waiting for a free place (na_fila)", "headers": {"Location": {"schema": {"type": "string"}}},
          "content": {"application/json": {"schema": {"$ref": "#/components/schemas/Iniciada"}}}},
        "200": {"description": "aguardar=1: ended well",
          "headers": {"X-Varentim-Execucao": {"schema": {"type": "integer"}}},
          "content": {"application/json": {"schema": {"oneOf": [{"$ref": "#/components/schemas/Execucao"}, {"description": "the run's JSON"}]}}}},
        "400": {"$ref": "#/components/responses/Erro"},
        "401": {"$ref": "#/components/responses/NaoAutenticado"},
        "403": {"description": "sent from another site (Origin, Sec-Fetch-Site)", "content": {"application/json": {"schema": {"$ref": "#/components/schemas/Erro"}}}},
        "404": {"$ref": "#/components/responses/Erro"},
        "415": {"description": "a body that is not application/json", "content": {"application/json": {"schema": {"$ref": "#/components/schemas/Erro"}}}},
        "409": {"description": "the process is marked \"Execução exclusiva\" and runs already (on any machine of the store)", "content": {"application/json": {"schema": {"$ref": "#/components/schemas/Erro"}}}},
        "413": {"$ref": "#/components/responses/Erro"},
        "429": {"$ref": "#/components/responses/Bloqueado"},
        "500": {"description": "aguardar=1: the run failed or was stopped", "content": {"application/json": {"schema": {
          "type": "object", "properties": {"erro": {"type": "string"}, "execucao": {"type": "integer"}}}}}},
        "503": {"description": "every place running and the queue full, or the server stopping",
          "headers": {"Retry-After": {"schema": {"type": "integer"}}}}}}},
    "/api/v1/execucoes": {"get": {"summary": "the latest runs, newest first: the runs waiting for a free place, then the history's",
      "parameters": [
        {"name": "processo", "in": "query", "schema": {"type": "string"}},
        {"name": "limite", "in": "query", "schema": {"type": "integer", "minimum": 1, "maximum": 1000, "default": 50}}],
      "responses": {"200": {"description": "runs without their actions", "content": {"application/json": {"schema": {
        "type": "array", "items": {"$ref": "#/components/schemas/Execucao"}}}}},
        "400": {"$ref": "#/components/responses/Erro"},
        "401": {"$ref": "#/components/responses/NaoAutenticado"},
        "404": {"$ref": "#/components/responses/Erro"}}}},
    "/api/v1/execucoes/{id}": {
      "parameters": [{"name": "id", "in": "path", "required": true, "schema": {"type": "integer"}}],
      "get": {"summary": "a run's record",
        "responses": {"200": {"description": "the run", "content": {"application/json": {"schema": {"$ref": "#/components/schemas/Execucao"}}}},
          "401": {"$ref": "#/components/responses/NaoAutenticado"},
          "404": {"$ref": "#/components/responses/Erro"}}},
      "delete": {"summary": "stops the run as the run window's Parar does; it ends parada (a run waiting for a free place leaves the queue and ends parada without having started)",
        "responses": {"202": {"description": "stop requested"},
          "401": {"$ref": "#/components/responses/NaoAutenticado"},
          "404": {"$ref": "#/components/responses/Erro"},
          "409": {"$ref": "#/components/responses/Erro"}}}},
    "/api/v1/openapi.json": {"get": {"summary": "this document",
      "responses": {"200": {"description": "OpenAPI 3"}}}}
  }
})JSON";

} // namespace

const std::string& DocumentoOpenApi() {
  static const std::string KTexto = KDocumento;
  return KTexto;
}

} // namespace vc
