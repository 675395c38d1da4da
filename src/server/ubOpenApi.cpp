// The OpenAPI 3 document of the server face (docs/api.md tells the same with examples).
#include "server/ubApiServidor.h"

namespace vc {

namespace {

// A raw string literal delimited by JSON, so its quotes need no C++ escaping. A \" inside is a
// JSON escape and stays in the text. Nothing in this file parses it, so a stray or missing comma
// here reaches clients as invalid JSON. Basic authentication is declared for every path, and
// /saude and /metrics lift it with an empty security list. Shared schemas and the three reusable
// responses live under components and are used through $ref, while the 403, 409 and 415 answers
// are written inline on each path.
constexpr const char* KDocumento = R"JSON({
  "openapi": "3.0.3",
  "info": {
    "title": "Varentim Connect",
    "version": "1",
    "description": "Starts the processes of an instance, returns their JSON, shows their progress and history, and stops them; reads and sets their schedules and starts backfills. JSON in UTF-8; errors are {\"erro\": \"<message>\"}; times are ISO 8601 with the offset."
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
        "origem": {"type": "string", "enum": ["linha_de_comando", "janela", "api", "agenda", "recuperacao"], "description": "agenda: a schedule's tick; recuperacao: a backfill"},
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
        "description": "names: a letter or _, then letters, digits or _ (64 at most), each listed in the process's \"Variáveis aceitas pela API\" (another is a 400)"}}},
      "Agendamento": {"type": "object", "required": ["Expressao"], "description": "a field not listed here is a 400", "properties": {
        "Expressao": {"type": "string", "example": "30 2 * * MON-FRI", "description": "five cron fields (minute, hour, day of the month, month, day of the week) with *, lists, ranges, steps, JAN-DEC and SUN-SAT in either case, 7 = Sunday; or @hourly, @daily, @midnight, @weekly, @monthly, @yearly, @annually. With both day fields restricted, a day matching either fires"},
        "FusoHorario": {"type": "string", "default": "", "example": "America/Sao_Paulo", "description": "IANA time zone the expression is read in; empty: the zone of the machine that runs the tick. A tick in a skipped hour fires once at the first instant after the change; one in a repeated hour fires once, at its first occurrence"},
        "Ativo": {"type": "boolean", "default": true, "description": "false: paused (no tick runs; a backfill still uses it)"},
        "Perdidas": {"type": "string", "enum": ["nenhuma", "ultima", "todas"], "default": "nenhuma", "description": "ticks missed while no server could run them: none runs, the latest runs, or each of the latest 100 runs (oldest first)"},
        "Sobreposicao": {"type": "string", "enum": ["ignorar", "enfileirar"], "default": "ignorar", "description": "a tick that comes while this schedule's previous run goes on: skipped, or run when that run ends (one waits at most)"},
        "Tentativas": {"type": "integer", "minimum": 0, "maximum": 100, "default": 0, "description": "further tries of a tick whose run failed, was stopped or lost its server"},
        "PausaSegundos": {"type": "integer", "minimum": 0, "maximum": 604800, "default": 60, "description": "seconds from a failed try's end to the next try"}}},
      "AgendaItem": {"allOf": [{"$ref": "#/components/schemas/Agendamento"}, {"type": "object", "properties": {
        "processo": {"type": "string"},
        "id": {"type": "integer", "description": "the schedule's row"},
        "ultimo": {"type": "string", "format": "date-time", "nullable": true, "description": "the newest tick recorded for the schedule, whatever became of it, in the schedule's zone; null before its first"},
        "proximo": {"type": "string", "format": "date-time", "nullable": true, "description": "its next tick from now, in the schedule's zone; null when paused or never again"}}}]},
      "Recuperacao": {"type": "object", "required": ["de", "ate"], "additionalProperties": false, "properties": {
        "de": {"type": "string", "example": "2026-12-01", "description": "ISO 8601 date or date and time, with Z or an offset, or without: the server machine's zone"},
        "ate": {"type": "string", "example": "2026-12-03", "description": "as de, included; a bare date means the end of that day"},
        "refazer": {"type": "boolean", "default": false, "description": "run again the ticks that already ran successfully"}}},
      "RecuperacaoIniciada": {"type": "object", "properties": {
        "processo": {"type": "string"},
        "disparos": {"type": "array", "description": "the ticks in the range, oldest first", "items": {"type": "object", "properties": {
          "disparo": {"type": "string", "format": "date-time", "description": "the tick, in its schedule's zone"},
          "executar": {"type": "boolean", "description": "false: it already ran successfully and is left alone"}}}}}}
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
      "responses": {"200": {"description": "runs started and finished by outcome, running and waiting, run durations, requests by status; the scheduler's ticks by what became of them and the lag from a tick to its run's start",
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
    "/api/v1/agenda": {"get": {"summary": "every process's schedules with their last and next ticks",
      "responses": {"200": {"description": "the schedules, each process's in its order", "content": {"application/json": {"schema": {
        "type": "array", "items": {"$ref": "#/components/schemas/AgendaItem"}}}}},
        "401": {"$ref": "#/components/responses/NaoAutenticado"},
        "429": {"$ref": "#/components/responses/Bloqueado"}}}},
    "/api/v1/processos/{nome}/agenda": {
      "parameters": [{"name": "nome", "in": "path", "required": true, "schema": {"type": "string"}, "description": "the process name, percent-encoded UTF-8"}],
      "get": {"summary": "the process's schedules with their last and next ticks",
        "responses": {"200": {"description": "the schedules ([] for none)", "content": {"application/json": {"schema": {
          "type": "array", "items": {"$ref": "#/components/schemas/AgendaItem"}}}}},
          "401": {"$ref": "#/components/responses/NaoAutenticado"},
          "404": {"$ref": "#/components/responses/Erro"}}},
      "put": {"summary": "replaces the process's schedules",
        "description": "The body is the whole list. Schedules keep their places: the first takes the row (id and recorded ticks) of the process's first schedule, and so on; rows past the new list's end are removed with their ticks. A schedule that is new, switched on again, or given another expression or zone counts its ticks from now. The whole list is checked first; the first fault is a 400 naming the schedule's place and the field.",
        "requestBody": {"required": true, "content": {"application/json": {"schema": {
          "type": "array", "items": {"$ref": "#/components/schemas/Agendamento"}}}}},
        "responses": {"200": {"description": "the schedules as saved", "content": {"application/json": {"schema": {
          "type": "array", "items": {"$ref": "#/components/schemas/AgendaItem"}}}}},
          "400": {"$ref": "#/components/responses/Erro"},
          "401": {"$ref": "#/components/responses/NaoAutenticado"},
          "403": {"description": "sent from another site (Origin, Sec-Fetch-Site)", "content": {"application/json": {"schema": {"$ref": "#/components/schemas/Erro"}}}},
          "404": {"$ref": "#/components/responses/Erro"},
          "413": {"$ref": "#/components/responses/Erro"},
          "415": {"description": "a body that is not application/json", "content": {"application/json": {"schema": {"$ref": "#/components/schemas/Erro"}}}}}},
      "delete": {"summary": "removes the process's schedules and their recorded ticks (the runs' history stays)",
        "responses": {"204": {"description": "removed"},
          "401": {"$ref": "#/components/responses/NaoAutenticado"},
          "404": {"$ref": "#/components/responses/Erro"}}}},
    "/api/v1/processos/{nome}/recuperacoes": {"post": {"summary": "starts a backfill",
      "description": "Runs the process once for each tick of its schedules (paused ones included) from de to ate, oldest first, one at a time, in the background on this server, each with its tick as DTAGENDA and recorded with origem recuperacao. Ticks that already ran successfully are left alone unless refazer; a tick claimed or running elsewhere is skipped. Answered before the first run.",
      "parameters": [{"name": "nome", "in": "path", "required": true, "schema": {"type": "string"}, "description": "the process name, percent-encoded UTF-8"}],
      "requestBody": {"required": true, "content": {"application/json": {"schema": {"$ref": "#/components/schemas/Recuperacao"}}}},
      "responses": {
        "202": {"description": "started", "content": {"application/json": {"schema": {"$ref": "#/components/schemas/RecuperacaoIniciada"}}}},
        "400": {"description": "a date that cannot be read, ate before de, another field, a process without schedules, no tick in the range, or more than 1000 ticks", "content": {"application/json": {"schema": {"$ref": "#/components/schemas/Erro"}}}},
        "401": {"$ref": "#/components/responses/NaoAutenticado"},
        "403": {"description": "sent from another site (Origin, Sec-Fetch-Site)", "content": {"application/json": {"schema": {"$ref": "#/components/schemas/Erro"}}}},
        "404": {"$ref": "#/components/responses/Erro"},
        "409": {"description": "a backfill already runs on this server", "content": {"application/json": {"schema": {"$ref": "#/components/schemas/Erro"}}}},
        "415": {"description": "a body that is not application/json", "content": {"application/json": {"schema": {"$ref": "#/components/schemas/Erro"}}}}}}},
    "/api/v1/openapi.json": {"get": {"summary": "this document",
      "responses": {"200": {"description": "OpenAPI 3"}}}}
  }
})JSON";

} // namespace

// The function-local static is initialized on the first call only, and the language makes that
// initialization safe against concurrent first calls. Every later call returns the same const
// object, so a caller can keep the reference for the life of the program.
const std::string& DocumentoOpenApi() {
  // The literal is copied into a std::string once, with its length found at the terminating null.
  // The document must therefore contain no embedded NUL character, or the text would be cut short
  // there.
  static const std::string KTexto = KDocumento;
  return KTexto;
}

} // namespace vc
