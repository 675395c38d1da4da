// The run routes of the API: start, record, stop, list.
#include <nlohmann/json.hpp>

#include <charconv>

#include "base/ubIntegrador.h"
#include "execucao/ubExecucaoJson.h"
#include "server/ubApiServidor.h"
#include "server/ubCatalogoServidor.h"
#include "server/ubFilaExecucoes.h"
#include "server/ubHistoricoApi.h"

namespace vc {

namespace {

// Default and ceiling for the "limite" query parameter of the listing; the ceiling matches the 1
// to 1000 range named in its error text.
constexpr std::int32_t KLimitePadrao = 50;
constexpr std::int32_t KLimiteMaximo = 1000;

// Dumps compactly with no indentation. Invalid UTF-8 inside any string is replaced instead of
// throwing, so bad bytes in a process or error text still give a response.
std::string Texto(const nlohmann::ordered_json& AJson) {
  return AJson.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Accepts only a whole decimal string. "42" passes; "42x" fails because p stops before fim; ""
// fails the empty check; a value past int64 range fails with result_out_of_range; a leading '+' or
// space is refused by from_chars. "-3" parses, and callers reject it by range.
bool Inteiro(const std::string& ATexto, std::int64_t& AValor) {
  const char* fim = ATexto.data() + ATexto.size();
  auto [p, ec] = std::from_chars(ATexto.data(), fim, AValor);
  return !ATexto.empty() && ec == std::errc() && p == fim;
}

// The body of a start: nothing, or {"variaveis": {"NOME": "valor", ...}}. Returns the error
// text, empty when the body is good.
std::string LerCorpo(const std::string& ACorpo,
                     std::vector<std::pair<std::string, std::string>>& AVariaveis) {
  // An empty or whitespace-only body means no variables, not a JSON error.
  if (ACorpo.find_first_not_of(" \t\r\n") == std::string::npos) return {};
  nlohmann::json corpo;
  try {
    corpo = nlohmann::json::parse(ACorpo);
  } catch (const nlohmann::json::exception& e) {
    return "Corpo JSON inválido (byte " + std::to_string(ACorpo.size()) +
           "): " + std::string(e.what()).substr(0, 200);
  }
  if (!corpo.is_object()) return "O corpo deve ser um objeto JSON.";
  // Any top-level key other than "variaveis" rejects the whole body, and the caller then answers
  // 400.
  for (const auto& [chave, valor] : corpo.items()) {
    if (chave != "variaveis") return "Campo desconhecido no corpo: " + chave + ".";
    if (!valor.is_object()) return "\"variaveis\" deve ser um objeto de textos.";
    // Each name must pass NomeVariavelValido and each value must be a JSON string, so a number
    // such as 5 is refused instead of converted.
    for (const auto& [nome, texto] : valor.items()) {
      if (!NomeVariavelValido(nome)) return "Nome de variável inválido: " + nome + ".";
      if (!texto.is_string()) return "O valor da variável " + nome + " deve ser um texto.";
      AVariaveis.emplace_back(nome, texto.get<std::string>());
    }
  }
  return {};
}

// A run of the queue that has not started: "na_fila" while it waits, else how it ended
// without a start (stopped while it waited, refused); "inicio" is null, "acoes" empty.
nlohmann::ordered_json JsonSemInicio(const TFilaExecucoes::TCopia& ACopia, bool AComAcoes) {
  // Starts from the queue's Inicio snapshot, then takes id, origin and user from the queue copy. A
  // stopped run shows reParada and any other shows reFalha; for a run still waiting this is
  // overwritten below with "na_fila".
  THistoricoExecucao execucao = ACopia.Inicio;
  execucao.Id = ACopia.Id;
  execucao.Origem = TOrigemExecucao::oeApi;
  execucao.Usuario = ACopia.Usuario;
  execucao.Resultado =
      ACopia.Desfecho.Parada ? TResultadoExecucao::reParada : TResultadoExecucao::reFalha;
  execucao.Erro = ACopia.Desfecho.Erro;
  // The run never ran, so its duration is zero.
  execucao.DuracaoUs = 0;
  nlohmann::ordered_json j = ExecucaoJson(execucao, AComAcoes);
  // Set after ExecucaoJson, so "inicio" is null whatever the snapshot held.
  j["inicio"] = nullptr;
  // Only a run still waiting gets a null "fim" and "na_fila"; a concluded one keeps the result
  // chosen above.
  if (!ACopia.Concluida) {
    j["fim"] = nullptr;
    j["resultado"] = "na_fila";
  }
  return j;
}

} // namespace

// Builds the best record known for a run in the queue. A run that never started goes to
// JsonSemInicio. Otherwise the concluded record kept in memory is used, or the one read from the
// history file. When neither is there, or the read fails, execucao.Id stays 0 and the queue's own
// view is used.
TRespostaHttp TApiServidor::RegistroDaFila(TExecucaoApi& AExecucao) {
  const TFilaExecucoes::TCopia c = FFila.Copia(AExecucao);
  if (c.Inicio.InicioMs == 0) return RespostaJson(200, Texto(JsonSemInicio(c, true)));
  THistoricoExecucao execucao;
  if (c.Concluida && c.Desfecho.Registro.Id != 0) {
    execucao = c.Desfecho.Registro; // as recorded, without reading it back
  } else if (c.Concluida && c.Desfecho.IdHistorico != 0) {
    if (auto gravada = TLeitorHistorico(FArquivoHistorico).Execucao(c.Desfecho.IdHistorico))
      execucao = std::move(*gravada);
  }
  if (execucao.Id == 0) {
    // Not in the history (yet): what the queue knows.
    execucao = c.Inicio;
    execucao.Resultado = !c.Concluida         ? TResultadoExecucao::reExecutando
                         : c.Desfecho.Sucesso ? TResultadoExecucao::reSucesso
                         : c.Desfecho.Parada  ? TResultadoExecucao::reParada
                                              : TResultadoExecucao::reFalha;
    execucao.Erro = c.Desfecho.Erro;
    // Milliseconds become microseconds: InicioMs 1000 and FimMs 3500 give 2500 ms, so 2500000 us.
    // A run still going is measured up to now.
    execucao.DuracaoUs = ((c.Concluida ? c.Inicio.FimMs : AgoraUtcMs()) - c.Inicio.InicioMs) * 1000;
  }
  // Applied to every path, so the response carries the queue's id, origin oeApi and the caller's
  // user even for a record read from the history.
  execucao.Id = c.Id;
  execucao.Origem = TOrigemExecucao::oeApi;
  execucao.Usuario = c.Usuario;
  nlohmann::ordered_json j = ExecucaoJson(execucao, true);
  // The action number shown is 1-based: AcaoAtual 0 of TotalAcoes 3 shows "acao": 1. A negative
  // AcaoAtual, or a concluded run, gets no "progresso".
  if (!c.Concluida && c.AcaoAtual >= 0)
    j["progresso"] = {
        {"acao", c.AcaoAtual + 1}, {"total", c.TotalAcoes}, {"descricao", c.TextoAcaoAtual}};
  return RespostaJson(200, Texto(j));
}

// Returns nullopt when the answer will come later through AAdiar from the worker's callback.
// Returns a response when the request is answered at once.
std::optional<TRespostaHttp>
TApiServidor::IniciarExecucao(const TPedidoHttp& APedido, const std::string& ANome,
                              const std::string& AUsuario,
                              const std::shared_ptr<TRespostaAdiada>& AAdiar) {
  bool aguardar = false;
  // Only "aguardar" with value 0 or 1 is allowed; when it is repeated, the last one wins.
  for (const auto& [chave, valor] : APedido.Consulta) {
    if (chave != "aguardar") return RespostaErro(400, "Parâmetro desconhecido: " + chave + ".");
    if (valor != "0" && valor != "1")
      return RespostaErro(400, "aguardar deve ser 0 ou 1: " + valor + ".");
    aguardar = valor == "1";
  }
  // Checked after the loop, so a bad key among the parsed pairs is reported before the encoding
  // flag.
  if (APedido.ConsultaInvalida) return RespostaErro(400, "Consulta mal codificada.");
  auto execucao = std::make_shared<TExecucaoApi>();
  const std::string erro = LerCorpo(APedido.Corpo, execucao->Variaveis);
  if (!erro.empty()) return RespostaErro(400, erro);

  // The shared_ptr keeps this reading alive, so processo stays valid through Assign even if the
  // catalog is read again meanwhile.
  const auto catalogo = FCatalogo.Atual();
  const TProcesso* processo = catalogo->Processo(ANome);
  if (!processo) return RespostaErro(404, "Processo não encontrado: " + ANome + ".");
  // A caller sets only the variables the process lists (its "Variáveis aceitas pela API").
  for (const auto& variavel : execucao->Variaveis)
    if (!processo->AceitaVariavelApi(variavel.first))
      return RespostaErro(400, "Variável não aceita pelo processo: " + variavel.first + ".");
  // The run gets its own copy of the process. A later change to the catalog does not alter a
  // queued run, and a failing copy gives 500.
  execucao->Executavel = std::make_unique<TProcessoExecutavel>();
  try {
    execucao->Executavel->Assign(*processo);
  } catch (const std::exception& e) {
    return RespostaErro(500, ExceptionMessage(e));
  }
  execucao->Usuario = AUsuario;
  execucao->Aguardar = aguardar;
  execucao->ConfiguracaoHistorico = catalogo->Historico;
  // Copied out by value for the callback, because catalogo and processo are released when this
  // method returns.
  const bool retornarJson = processo->RetornarJSON();
  const std::string nome = processo->Nome();
  // The caller is answered from the worker: when the run starts (its id known), or with
  // aguardar=1 when it ends; a run that waits for a place is answered at once unless its
  // caller waits for the end. The record is held weakly: the queue owns it.
  std::weak_ptr<TExecucaoApi> fraca = execucao;
  // Called by the queue for each event. Once the record is gone, nothing is answered. Discarded
  // gives 503. Refused gives 409 when the process is already running and 500 otherwise. Started
  // gives 202 with Location unless the caller waits. Later events answer only a caller that waits.
  execucao->Aviso = [this, AAdiar, aguardar, retornarJson, nome, fraca](TEventoExecucao AEvento) {
    const auto e = fraca.lock();
    if (!e) return;
    if (AEvento == TEventoExecucao::evDescartada) {
      AAdiar->Responder(RespostaErro(503, "Servidor encerrando."));
      return;
    }
    const TFilaExecucoes::TCopia c = FFila.Copia(*e);
    if (AEvento == TEventoExecucao::evRecusada) {
      AAdiar->Responder(RespostaErro(c.Desfecho.JaEmExecucao ? 409 : 500, c.Desfecho.Erro));
      return;
    }
    if (AEvento == TEventoExecucao::evIniciada) {
      if (aguardar) return;
      nlohmann::ordered_json j = {{"id", c.Id}, {"processo", nome}, {"resultado", "executando"}};
      TRespostaHttp r = RespostaJson(202, Texto(j));
      r.Cabecalhos.emplace_back("Location", "/api/v1/execucoes/" + std::to_string(c.Id));
      AAdiar->Responder(std::move(r));
      return;
    }
    if (!aguardar) return;
    // A failed end is still answered as JSON, with the error and the run id.
    if (!c.Desfecho.Sucesso) {
      nlohmann::ordered_json j = {{"erro", c.Desfecho.Erro}, {"execucao", c.Id}};
      AAdiar->Responder(RespostaJson(500, Texto(j)));
      return;
    }
    TRespostaHttp r;
    try {
      // With RetornarJSON the body is the JSON the run produced, taken from the queue. Empty
      // becomes "null" so the body stays valid JSON. Otherwise the full run record is returned.
      if (retornarJson) {
        std::string json = FFila.TomarJson(*e);
        r = RespostaJson(200, json.empty() ? "null" : std::move(json));
      } else {
        r = RegistroDaFila(*e);
      }
    } catch (const std::exception& ex) {
      r = RespostaErro(500, ExceptionMessage(ex));
    }
    r.Cabecalhos.emplace_back("X-Varentim-Execucao", std::to_string(c.Id));
    r.Cabecalhos.emplace_back("Location", "/api/v1/execucoes/" + std::to_string(c.Id));
    AAdiar->Responder(std::move(r));
  };
  // Accepted: the callback answers on start. Queued: answered now with 202 unless the caller waits
  // for the end. Full: 503 with Retry-After of 5 seconds.
  switch (FFila.Enfileirar(execucao)) {
  case TFilaExecucoes::TAdmissao::adAceita: return std::nullopt;
  case TFilaExecucoes::TAdmissao::adNaFila: {
    if (aguardar) return std::nullopt;
    const std::int64_t id = FFila.Copia(*execucao).Id;
    nlohmann::ordered_json j = {{"id", id}, {"processo", nome}, {"resultado", "na_fila"}};
    TRespostaHttp r = RespostaJson(202, Texto(j));
    r.Cabecalhos.emplace_back("Location", "/api/v1/execucoes/" + std::to_string(id));
    return r;
  }
  case TFilaExecucoes::TAdmissao::adCheia: {
    TRespostaHttp r = RespostaErro(503, "Execuções e fila cheias; tente mais tarde.");
    r.Cabecalhos.emplace_back("Retry-After", "5");
    return r;
  }
  // Shutdown leaves the switch and reaches the 503 below, as any unlisted value would.
  case TFilaExecucoes::TAdmissao::adEncerrando: break;
  }
  return RespostaErro(503, "Servidor encerrando.");
}

// Accepts only a positive id. The queue is asked first; otherwise the id is mapped into the
// history with IdNoHistorico, and the stored record's id is mapped back with IdDaApi before it is
// shown.
TRespostaHttp TApiServidor::Execucao(const std::string& ATextoId) {
  std::int64_t id = 0;
  if (!Inteiro(ATextoId, id) || id <= 0)
    return RespostaErro(400, "Identificador de execução inválido: " + ATextoId + ".");
  if (auto e = FFila.Buscar(id)) return RegistroDaFila(*e);
  auto gravada = TLeitorHistorico(FArquivoHistorico).Execucao(FFila.IdNoHistorico(id));
  if (!gravada) return RespostaErro(404, "Execução não encontrada: " + ATextoId + ".");
  gravada->Id = FFila.IdDaApi(gravada->Id);
  return RespostaJson(200, Texto(ExecucaoJson(*gravada, true)));
}

// A stop request gives 202 "parando". An already concluded run gives 409. An unknown id gives 404
// unless the history has it, in which case it also gives 409 as ended.
TRespostaHttp TApiServidor::PararExecucao(const std::string& ATextoId) {
  std::int64_t id = 0;
  if (!Inteiro(ATextoId, id) || id <= 0)
    return RespostaErro(400, "Identificador de execução inválido: " + ATextoId + ".");
  switch (FFila.Parar(id)) {
  case TFilaExecucoes::TParada::paSolicitada:
    LogInfo("Parada da execução " + ATextoId + " solicitada pela API.");
    return RespostaJson(202, Texto(nlohmann::ordered_json{{"id", id}, {"resultado", "parando"}}));
  case TFilaExecucoes::TParada::paConcluida: break;
  case TFilaExecucoes::TParada::paDesconhecida:
    if (!TLeitorHistorico(FArquivoHistorico).Execucao(FFila.IdNoHistorico(id)))
      return RespostaErro(404, "Execução não encontrada: " + ATextoId + ".");
    break;
  }
  return RespostaErro(409, "A execução " + ATextoId + " já terminou.");
}

TRespostaHttp TApiServidor::Execucoes(const TPedidoHttp& APedido) {
  // Checked here before the loop, unlike IniciarExecucao.
  if (APedido.ConsultaInvalida) return RespostaErro(400, "Consulta mal codificada.");
  std::optional<std::int64_t> idProcesso;
  std::int64_t limite = KLimitePadrao;
  for (const auto& [chave, valor] : APedido.Consulta) {
    if (chave == "limite") {
      if (!Inteiro(valor, limite) || limite < 1 || limite > KLimiteMaximo)
        return RespostaErro(400, "limite deve ser um inteiro de 1 a 1000: " + valor + ".");
    } else if (chave == "processo") {
      const auto catalogo = FCatalogo.Atual();
      // The "processo" filter goes by exact name, resolved to the process id through the current
      // catalog; an unknown name gives 404.
      const TProcesso* p = catalogo->Processo(valor);
      if (!p) return RespostaErro(404, "Processo não encontrado: " + valor + ".");
      idProcesso = p->Id();
    } else {
      return RespostaErro(400, "Parâmetro desconhecido: " + chave + ".");
    }
  }
  // The history first, then the runs still waiting (newer than any that started): a run
  // that starts in between is missed once rather than listed twice.
  std::vector<THistoricoExecucao> historico =
      TLeitorHistorico(FArquivoHistorico).Execucoes(idProcesso, static_cast<std::int32_t>(limite));
  // Waiting runs come first, then history entries, both capped by limite. With limite 50, 10
  // waiting and 60 in the history, the answer holds the 10 plus the first 40 the reader returned.
  auto lista = nlohmann::ordered_json::array();
  for (const TFilaExecucoes::TCopia& c : FFila.Aguardando(idProcesso)) {
    if (static_cast<std::int64_t>(lista.size()) >= limite) break;
    lista.push_back(JsonSemInicio(c, false));
  }
  for (THistoricoExecucao& e : historico) {
    if (static_cast<std::int64_t>(lista.size()) >= limite) break;
    e.Id = FFila.IdDaApi(e.Id);
    lista.push_back(ExecucaoJson(e, false));
  }
  return RespostaJson(200, Texto(lista));
}

} // namespace vc
