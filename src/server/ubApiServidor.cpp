#include "server/ubApiServidor.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <vector>

#include "base/uDateUtils.h"
#include "server/ubCatalogoServidor.h"
#include "server/ubMetricasServidor.h"

namespace vc {

namespace {

const std::vector<std::pair<std::string, std::string>> KAutenticar = {
    {"WWW-Authenticate", "Basic realm=\"Varentim Connect\""}};

// The path's segments, percent-decoded; false for a broken escape.
bool Segmentos(const std::string& ACaminho, std::vector<std::string>& ASegmentos) {
  ASegmentos.clear();
  size_t inicio = 0;
  while (inicio <= ACaminho.size()) {
    size_t fim = ACaminho.find('/', inicio);
    if (fim == std::string::npos) fim = ACaminho.size();
    if (fim > inicio) {
      std::string segmento;
      if (!DecodificarPercentual(std::string_view(ACaminho).substr(inicio, fim - inicio), false,
                                 segmento))
        return false;
      ASegmentos.push_back(std::move(segmento));
    }
    inicio = fim + 1;
  }
  return true;
}

TRespostaHttp MetodoNaoPermitido(const std::string& APermitidos) {
  TRespostaHttp r = RespostaErro(405, "Método não permitido; use " + APermitidos + ".");
  r.Cabecalhos.emplace_back("Allow", APermitidos);
  return r;
}

} // namespace

TRespostaHttp RespostaJson(unsigned AStatus, std::string ACorpo) {
  TRespostaHttp r;
  r.Status = AStatus;
  r.Corpo = std::move(ACorpo);
  return r;
}

TRespostaHttp RespostaErro(unsigned AStatus, const std::string& AMensagem) {
  return RespostaJson(AStatus, nlohmann::json({{"erro", AMensagem}})
                                   .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

TApiServidor::TApiServidor(TCatalogoServidor& ACatalogo, TFilaExecucoes& AFila,
                           TMetricasServidor& AMetricas, std::string AArquivoHistorico)
    : FCatalogo(ACatalogo), FFila(AFila), FMetricas(AMetricas),
      FArquivoHistorico(std::move(AArquivoHistorico)),
      FAutenticador([this](const std::string& ANome) -> std::optional<TUsuarioApi> {
        const auto catalogo = FCatalogo.Atual();
        const TUsuario* u = catalogo->Usuario(ANome);
        if (!u) return std::nullopt;
        return TUsuarioApi{u->Senha(), u->Validade()};
      }) {}

std::optional<TRespostaHttp> TApiServidor::Autenticar(const TPedidoHttp& APedido,
                                                      std::string& AUsuario) {
  switch (FAutenticador.Autenticar(APedido.Autorizacao, APedido.Endereco, AUsuario,
                                   std::chrono::steady_clock::now(), Now())) {
  case TAutenticacao::auAceito: return std::nullopt;
  case TAutenticacao::auBloqueado: {
    TRespostaHttp r = RespostaErro(429, "Muitas tentativas de autenticação; tente mais tarde.");
    r.Cabecalhos.emplace_back("Retry-After", "60");
    return r;
  }
  case TAutenticacao::auRecusado: break;
  }
  TRespostaHttp r = RespostaErro(401, "Autenticação necessária.");
  r.Cabecalhos = KAutenticar;
  return r;
}

std::optional<TRespostaHttp> TApiServidor::Atender(const TPedidoHttp& APedido,
                                                   const std::shared_ptr<TRespostaAdiada>& AAdiar) {
  if (FEncerrando.load()) {
    TRespostaHttp r = RespostaErro(503, "Servidor encerrando.");
    r.Cabecalhos.emplace_back("Connection", "close");
    return r;
  }
  std::vector<std::string> s;
  if (!Segmentos(APedido.Caminho, s)) return RespostaErro(400, "Caminho mal codificado.");
  const std::string& m = APedido.Metodo;

  if (s.size() == 1 && s[0] == "saude") {
    if (m != "GET") return MetodoNaoPermitido("GET");
    return FCatalogo.Saudavel()
               ? RespostaJson(200, R"({"estado":"ok"})")
               : RespostaJson(503, R"({"estado":"erro","erro":"Configuração ilegível."})");
  }
  if (s.size() == 1 && s[0] == "metrics") {
    if (m != "GET") return MetodoNaoPermitido("GET");
    TRespostaHttp r = RespostaJson(200, FMetricas.Texto());
    r.Tipo = "text/plain; version=0.0.4; charset=utf-8";
    return r;
  }
  if (s.size() < 3 || s[0] != "api" || s[1] != "v1")
    return RespostaErro(404, "Caminho desconhecido: " + APedido.Caminho);

  std::string usuario;
  if (auto recusa = Autenticar(APedido, usuario)) return recusa;

  if (s.size() == 3 && s[2] == "openapi.json") {
    if (m != "GET") return MetodoNaoPermitido("GET");
    return RespostaJson(200, DocumentoOpenApi());
  }
  if (s.size() == 3 && s[2] == "processos") {
    if (m != "GET") return MetodoNaoPermitido("GET");
    return Processos();
  }
  if (s.size() == 5 && s[2] == "processos" && s[4] == "execucoes") {
    if (m != "POST") return MetodoNaoPermitido("POST");
    return IniciarExecucao(APedido, s[3], usuario, AAdiar);
  }
  if (s.size() == 3 && s[2] == "execucoes") {
    if (m != "GET") return MetodoNaoPermitido("GET");
    return Execucoes(APedido);
  }
  if (s.size() == 4 && s[2] == "execucoes") {
    if (m == "GET") return Execucao(s[3]);
    if (m == "DELETE") return PararExecucao(s[3]);
    return MetodoNaoPermitido("GET, DELETE");
  }
  return RespostaErro(404, "Caminho desconhecido: " + APedido.Caminho);
}

TRespostaHttp TApiServidor::Processos() {
  const auto catalogo = FCatalogo.Atual();
  std::vector<const TProcesso*> processos;
  for (const auto& p : *catalogo->Processos)
    processos.push_back(p.get());
  std::sort(processos.begin(), processos.end(),
            [](const TProcesso* a, const TProcesso* b) { return a->Id() < b->Id(); });
  auto lista = nlohmann::ordered_json::array();
  for (const TProcesso* p : processos)
    lista.push_back({{"id", p->Id()},
                     {"nome", p->Nome()},
                     {"descricao", p->Descricao()},
                     {"retornarJson", p->RetornarJSON()}});
  return RespostaJson(200, lista.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

} // namespace vc
