/*
 * Admits and routes the HTTP API's requests. Admitir works on a request's head, refusing pages
 * from other sites, broken path escapes, failed logins under /api/v1, and bodies that are
 * unexpected or not JSON. Atender later matches the decoded path segments and the method to a
 * handler. Logins go through TAutenticadorApi, whose lookup reads the user from the current
 * catalog on each call. Every error answer is a JSON object with a single "erro" field.
 */
#include "server/ubApiServidor.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <vector>

#include "base/uDateUtils.h"
#include "base/uParada.h"
#include "server/ubCatalogoServidor.h"
#include "server/ubMetricasServidor.h"

namespace vc {

namespace {

// A browser's request: it would keep a Basic password the challenge makes it ask for, and
// send it again to any site's form, so it gets no challenge.
bool DeNavegador(const TPedidoHttp& APedido) {
  // Any one sign marks a browser: a Sec-Fetch-Mode header, an Origin header, or Mozilla/ in the
  // user agent. A command-line client showing none of these gets the challenge.
  return !APedido.Cabecalho("sec-fetch-mode").empty() || !APedido.Cabecalho("origin").empty() ||
         APedido.Cabecalho("user-agent").find("Mozilla/") != std::string::npos;
}

// Another site's page: a cross-site fetch, or an Origin whose host is not the one asked.
bool DeOutroSite(const TPedidoHttp& APedido) {
  if (Minusculas(APedido.Cabecalho("sec-fetch-site")) == "cross-site") return true;
  const std::string origem = Minusculas(APedido.Cabecalho("origin"));
  if (origem.empty()) return false;
  const size_t esquema = origem.find("://");
  if (esquema == std::string::npos) return true; // "null" and the like
  const std::string nome = origem.substr(0, esquema);
  if (nome != "http" && nome != "https") return true;
  return origem.substr(esquema + 3) != Minusculas(APedido.Cabecalho("host"));
}

bool CorpoJson(const std::string& ATipo) {
  // Keeps the media type before any parameter, lowercased and trimmed. "Application/JSON;
  // charset=utf-8" passes, while an empty or blank header does not.
  std::string tipo = Minusculas(ATipo.substr(0, ATipo.find(';')));
  tipo.erase(0, tipo.find_first_not_of(" \t"));
  tipo.erase(tipo.find_last_not_of(" \t") + 1);
  return tipo == "application/json";
}

// The path's segments, percent-decoded; false for a broken escape.
bool Segmentos(const std::string& ACaminho, std::vector<std::string>& ASegmentos) {
  // Splits on slashes and skips empty segments, so /api//v1/ gives api and v1. Each segment is
  // decoded on its own, so an escaped slash stays inside its segment. The loop runs one past the
  // end to read the segment after the last slash.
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
  // Invalid UTF-8 in the message is replaced instead of making dump throw.
  return RespostaJson(AStatus, nlohmann::json({{"erro", AMensagem}})
                                   .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

TApiServidor::TApiServidor(TCatalogoServidor& ACatalogo, TFilaExecucoes& AFila,
                           TMetricasServidor& AMetricas, std::string AArquivoHistorico)
    : FCatalogo(ACatalogo), FFila(AFila), FMetricas(AMetricas),
      FArquivoHistorico(std::move(AArquivoHistorico)),
      FAutenticador([this](const std::string& ANome) -> std::optional<TUsuarioApi> {
        // The user is read from the current catalog at each login, so adding, changing or removing
        // a user takes effect with the next request. An unknown name gives no user.
        const auto catalogo = FCatalogo.Atual();
        const TUsuario* u = catalogo->Usuario(ANome);
        if (!u) return std::nullopt;
        return TUsuarioApi{u->Senha(), u->Validade()};
      }),
      FParadaRecuperacao(std::make_shared<TSolicitacaoParada>()) {}

std::optional<TRespostaHttp> TApiServidor::Autenticar(const TPedidoHttp& APedido,
                                                      std::string& AUsuario) {
  // espera is passed to the authenticator, which may set it. On a block, Retry-After reports it as
  // at least 1, so a 0 s wait still sends 1.
  std::chrono::seconds espera{60};
  switch (FAutenticador.Autenticar(APedido.Autorizacao, APedido.Endereco, AUsuario,
                                   std::chrono::steady_clock::now(), Now(), &espera)) {
  case TAutenticacao::auAceito: return std::nullopt;
  case TAutenticacao::auBloqueado: {
    TRespostaHttp r = RespostaErro(429, "Muitas tentativas de autenticação; tente mais tarde.");
    r.Cabecalhos.emplace_back("Retry-After",
                              std::to_string(std::max<long long>(1, espera.count())));
    return r;
  }
  case TAutenticacao::auRecusado: break;
  }
  TRespostaHttp r = RespostaErro(401, "Autenticação necessária.");
  // A browser gets a 401 without a Basic challenge, so it never shows a login box. Other clients
  // are told to use Basic.
  if (!DeNavegador(APedido))
    r.Cabecalhos.emplace_back("WWW-Authenticate", "Basic realm=\"Varentim Connect\"");
  return r;
}

std::optional<TRespostaHttp> TApiServidor::Admitir(TPedidoHttp& APedido) {
  // This check comes before authentication, so a page from another site is refused before its
  // request reaches the login check.
  if (DeOutroSite(APedido)) return RespostaErro(403, "Requisição de outro site recusada.");
  std::vector<std::string> s;
  if (!Segmentos(APedido.Caminho, s)) return RespostaErro(400, "Caminho mal codificado.");
  const bool api = s.size() >= 2 && s[0] == "api" && s[1] == "v1";
  if (api)
    if (auto recusa = Autenticar(APedido, APedido.Usuario)) return recusa;
  if (!APedido.TemCorpo) return std::nullopt;
  // Only these three route and method pairs read a body, and any other pair gets 400, including
  // paths outside /api/v1. POST /api/v1/processos/x/execucoes with text/plain gets 415, and a GET
  // of the same path with a body gets 400.
  const bool recebeCorpo = api && s.size() == 5 && s[2] == "processos" &&
                           ((s[4] == "execucoes" && APedido.Metodo == "POST") ||
                            (s[4] == "agenda" && APedido.Metodo == "PUT") ||
                            (s[4] == "recuperacoes" && APedido.Metodo == "POST"));
  if (!recebeCorpo) return RespostaErro(400, "Este caminho não recebe corpo.");
  if (!CorpoJson(APedido.Cabecalho("content-type")))
    return RespostaErro(415, "O corpo deve ser JSON (Content-Type: application/json).");
  return std::nullopt;
}

std::optional<TRespostaHttp> TApiServidor::Atender(const TPedidoHttp& APedido,
                                                   const std::shared_ptr<TRespostaAdiada>& AAdiar) {
  // This is checked before routing, so the health and metrics routes also answer 503 once closing
  // starts.
  if (FEncerrando.load()) {
    TRespostaHttp r = RespostaErro(503, "Servidor encerrando.");
    r.Cabecalhos.emplace_back("Connection", "close");
    return r;
  }
  std::vector<std::string> s;
  if (!Segmentos(APedido.Caminho, s)) return RespostaErro(400, "Caminho mal codificado.");
  const std::string& m = APedido.Metodo;

  // Health and metrics sit outside /api/v1 and need no login.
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

  // The gatekeeper let in only a caller who logged in.
  const std::string& usuario = APedido.Usuario;
  if (usuario.empty()) return RespostaErro(401, "Autenticação necessária.");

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
  if (s.size() == 3 && s[2] == "agenda") {
    if (m != "GET") return MetodoNaoPermitido("GET");
    return Agenda(nullptr);
  }
  // One path takes three methods, and DELETE stores an empty schedule list through the same writer
  // as PUT.
  if (s.size() == 5 && s[2] == "processos" && s[4] == "agenda") {
    if (m == "GET") return Agenda(&s[3]);
    if (m == "PUT") return GravarAgenda(APedido, s[3], false);
    if (m == "DELETE") return GravarAgenda(APedido, s[3], true);
    return MetodoNaoPermitido("GET, PUT, DELETE");
  }
  if (s.size() == 5 && s[2] == "processos" && s[4] == "recuperacoes") {
    if (m != "POST") return MetodoNaoPermitido("POST");
    return Recuperar(APedido, s[3]);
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
  // Sorted by Id, so the list's order does not depend on the catalog's order.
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
