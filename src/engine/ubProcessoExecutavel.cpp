/*
 * Runs a process's actions in order with a program counter that loop and for-each blocks move back
 * and forth, reporting each step to an optional live view and recorder. Executar sets up the log
 * listener and the manager pointer. Percorrer classifies the actions and walks them, and
 * ExecutarPasso, ExecutarAcao, ExecutarLoop, ExecutarForEach and RepetirCorpo recurse through
 * nested blocks that all share FProgramCounter. Connections opened through GetConexao are kept per
 * key for the object's life, and they are registered with the stop watcher while a walk is on. A
 * failure, a stop included, ends in a rollback of open transactions, an error code on the manager
 * and a failure notification.
 */
#include "engine/ubProcessoExecutavel.h"

#include <optional>
#include <typeinfo>

#include "base/uEscutaLog.h"
#include "base/uIntegerText.h"
#include "base/uParada.h"
#include "base/ubIntegrador.h"
#include "db/uDatabase.h"
#include "engine/ubObservadorExecucao.h"
#include "engine/ubProcessoDataLoop.h"
#include "engine/ubProcessoManager.h"

namespace vc {

namespace {

const char* const FaltaFimDeLoop =
    "Inicio de loop inválido, falta a ação de fim de loop. Revise o cadastro do processo.";

// The run's log lines, INFO and more severe, handed to its live view.
class TLinhasDoObservador final : public TOuvinteLog {
public:
  explicit TLinhasDoObservador(TObservadorExecucao& AObservador) : FObservador(AObservador) {}
  void LinhaLog(TDateTime AMomento, TLogLevel ALevel,
                const std::string& AMensagem) noexcept override {
    // Relies on the enum order, in which more severe levels have lower values, so levels after
    // llInfo never reach the live view.
    if (static_cast<int>(ALevel) <= static_cast<int>(TLogLevel::llInfo))
      FObservador.LinhaLog(AMomento, ALevel, AMensagem);
  }

private:
  TObservadorExecucao& FObservador;
};

} // namespace

TProcessoExecutavel::TProcessoExecutavel() : FParada(std::make_shared<TSolicitacaoParada>()) {}

void TProcessoExecutavel::SolicitarParada() noexcept { FParada->Solicitar(); }

TProcessoExecutavel::~TProcessoExecutavel() { FConexoes.clear(); }

// Copies the fields and deep-copies the actions only; the copy gets a new stop request and no
// connections, factory or notifier from its own constructor.
std::unique_ptr<TProcesso> TProcessoExecutavel::Clone() const {
  auto copia = std::make_unique<TProcessoExecutavel>();
  copia->CopiarCampos(*this);
  copia->SetAcoes(ClonarAcoes(Acoes()));
  return copia;
}

void TProcessoExecutavel::Assign(const TProcesso& AProcesso) {
  SetId(AProcesso.Id());
  SetNome(AProcesso.Nome());
  SetDescricao(AProcesso.Descricao());
  SetIdConexao(AProcesso.IdConexao());
  SetConsultaEmpresas(AProcesso.ConsultaEmpresas());
  SetFuncaoConsultaEmpresas(AProcesso.FuncaoConsultaEmpresas());
  SetFlagExecucao(AProcesso.FlagExecucao());
  SetConsultaFlagExecucao(AProcesso.ConsultaFlagExecucao());
  SetEnvioEmail(AProcesso.EnvioEmail());
  SetRetornarJSON(AProcesso.RetornarJSON());
  SetTransacao(AProcesso.Transacao());
  SetExecucaoExclusiva(AProcesso.ExecucaoExclusiva());
  SetVariaveisApi(AProcesso.VariaveisApi());
  SetAcoes(ClonarAcoes(AProcesso.Acoes()));
}

void TProcessoExecutavel::Executar(TProcessoManager& AProcessoManager) {
  // Refused before anything else, so FManager is never set and nothing is logged.
  if (Transacao()) throw EProcessoExecutavel("Executar em transação não implementado!");
  FManager = &AProcessoManager;
  // Resets FManager on every way out of Executar, whether a return or an exception, so GetConexao
  // stops falling back to this manager's services after the run.
  struct TFimManager {
    const TProcessoManager*& Manager;
    ~TFimManager() { Manager = nullptr; }
  } fimManager{FManager};
  // The live view hears every line of the run, the failure and the notification included.
  std::optional<TLinhasDoObservador> linhas;
  // escuta is declared after linhas, so it is destroyed first, and the listener it holds is gone
  // before the object it points to.
  std::optional<TEscutaLog> escuta;
  if (TObservadorExecucao* observador = AProcessoManager.Observador()) {
    linhas.emplace(*observador);
    escuta.emplace(&*linhas);
  }
  try {
    LogDebug("Executando.");
    std::string erro;
    try {
      Percorrer(AProcessoManager);
      NotificarSucesso(AProcessoManager);
      // A success returns here; everything below in this try is the failure path.
      return;
    } catch (const std::exception& e) {
      erro = ExceptionMessage(e);
    } catch (...) {
      erro = "Erro desconhecido.";
    }
    // Example: a stop cancels a running statement, which then fails with the driver's message;
    // that message goes to DEBUG and the request's message becomes the run's error.
    if (FParada->Solicitada()) {
      // What the interrupted wait said (a cancelled statement, an aborted transfer) is
      // detail; the run failed because it was asked to stop.
      const std::string motivo = FParada->Mensagem();
      if (erro != motivo) LogDebug(erro);
      erro = motivo;
    }
    // Executar itself returns normally, so the error code -1 and the message on the manager are
    // where callers read the outcome.
    AProcessoManager.SetErrorCode(-1);
    AProcessoManager.SetErrorMessage(erro);
    LogError(erro);
    // The partial work of a failed run must not be committed when its connections close.
    DesfazerTransacoesAbertas();
    NotificarFalha(AProcessoManager, erro);
  } catch (const std::exception& e) {
    LogError(ExceptionMessage(e));
  } catch (...) {
    LogError("Erro desconhecido.");
  }
}

// Walks the actions. Meanwhile a watcher cancels the running statement of the run's
// connections once a stop is requested, and the request is bound to this thread for the
// transfers and pauses deep in the actions. Both end here, before a rollback or a
// notification could be caught by them.
void TProcessoExecutavel::Percorrer(TProcessoManager& AProcessoManager) {
  // Connections kept from an earlier run are registered with the watcher now; ones opened during
  // the walk join it through FVigia in GetConexao.
  TVigiaParada vigia(*FParada);
  for (auto& [id, conexao] : FConexoes)
    vigia.Registrar([c = conexao.get()] { c->Cancelar(); });
  // FVigia points into this stack frame, and TFimVigia clears it on any exit so GetConexao never
  // registers with a destroyed watcher.
  FVigia = &vigia;
  struct TFimVigia {
    TVigiaParada*& Vigia;
    ~TFimVigia() { Vigia = nullptr; }
  } fimVigia{FVigia};
  TEscopoParada escopo(FParada.get());

  // The class of every action (the exact class), looked up once per run.
  const auto& acoes = Acoes();
  // The per-action vectors are rebuilt on every walk, so AcharFim's cache and the once-a-run
  // warnings never carry over from a previous Executar.
  FMarcadores.assign(acoes.size(), TMarcador::mOutra);
  FFins.assign(acoes.size(), -1);
  FSemSelect.assign(acoes.size(), false);
  for (size_t i = 0; i < acoes.size(); ++i)
    FSemSelect[i] = PrecisaDeSelect(*acoes[i]) && !SelectAnterior(acoes, i);
  for (size_t i = 0; i < acoes.size(); ++i) {
    const TProcessoAcao& acao = *acoes[i];
    // typeid compares the exact dynamic class, so a class derived from one of the marker classes
    // is classed mOutra and run as an ordinary action.
    const std::type_info& classe = typeid(acao);
    if (classe == typeid(TProcessoAcaoInicioLoop))
      FMarcadores[i] = TMarcador::mInicioLoop;
    else if (classe == typeid(TProcessoAcaoFimLoop))
      FMarcadores[i] = TMarcador::mFimLoop;
    else if (classe == typeid(TProcessoAcaoInicioForEach))
      FMarcadores[i] = TMarcador::mInicioForEach;
    else if (classe == typeid(TProcessoAcaoFimForEach))
      FMarcadores[i] = TMarcador::mFimForEach;
  }
  const auto total = static_cast<std::int32_t>(acoes.size());
  // FProgramCounter is a member because the block runners move it: for the actions [start loop,
  // body, end loop, other], the loop starts at 0 and leaves the counter on 2, and this ++ makes 3
  // the next step.
  for (FProgramCounter = 0; FProgramCounter < total; ++FProgramCounter)
    ExecutarPasso(AProcessoManager);
  // A request that came while the last action finished its work (a Python script) still
  // makes the run a stopped one.
  FParada->Verificar();
}

void TProcessoExecutavel::AvisarAcao(TProcessoManager& AProcessoManager) const {
  TObservadorExecucao* observador = AProcessoManager.Observador();
  if (!observador) return;
  const auto pc = static_cast<size_t>(FProgramCounter);
  const TProcessoAcao& acao = *Acoes()[pc];
  const auto total = static_cast<std::int32_t>(Acoes().size());
  // The observer gets the zero-based index, but the text shows it one-based: the third of ten
  // actions reads "3/10 <type> - <description>".
  observador->AcaoIniciada(FProgramCounter, total,
                           Format("%d/%d %s - %s", FProgramCounter + 1, total,
                                  TextoEnum(ProcessoAcaoTipoDescricao, acao.Tipo()),
                                  acao.Descricao().c_str()));
}

void TProcessoExecutavel::ExecutarPasso(TProcessoManager& AProcessoManager) {
  // Checked before every step, also inside loop bodies, so a stop request fails the run before the
  // next action starts.
  FParada->Verificar();
  AvisarAcao(AProcessoManager);
  // A consumer of a select is passed over here; the select runs (and records) it.
  const auto pc = static_cast<size_t>(FProgramCounter);
  if (Acoes()[pc]->IsNop()) {
    // Without a select just before it nothing ever feeds it: said once a run.
    if (FSemSelect[pc]) {
      // Cleared so that a consumer inside a loop is warned about only on its first pass.
      FSemSelect[pc] = false;
      const TProcessoAcao& acao = *Acoes()[pc];
      LogWarn(Format("Ação %d/%d (%s - %s) não executada: não há um Select logo antes dela.",
                     FProgramCounter + 1, static_cast<int>(Acoes().size()),
                     TextoEnum(ProcessoAcaoTipoDescricao, acao.Tipo()), acao.Descricao().c_str()));
    }
    return;
  }
  // The index is taken before: a loop leaves the counter on its end marker.
  Registrar(AProcessoManager, FProgramCounter, [&] { ExecutarAcao(AProcessoManager); });
}

template <typename TCorpo>
void TProcessoExecutavel::Registrar(TProcessoManager& AProcessoManager, std::int32_t AIndice,
                                    TCorpo ACorpo) {
  // Without a recorder the body just runs. With one, each outcome is reported once, and a failure
  // carries its error text before the exception is rethrown unchanged.
  TRegistroExecucao* registro = AProcessoManager.Registro();
  if (!registro) {
    ACorpo();
    return;
  }
  registro->AcaoIniciada(AIndice, *Acoes()[static_cast<size_t>(AIndice)]);
  try {
    ACorpo();
  } catch (const std::exception& e) {
    const std::string erro = ExceptionMessage(e);
    registro->AcaoTerminada(AIndice, &erro);
    throw;
  } catch (...) {
    const std::string erro = "Erro desconhecido.";
    registro->AcaoTerminada(AIndice, &erro);
    throw;
  }
  registro->AcaoTerminada(AIndice, nullptr);
}

void TProcessoExecutavel::ExecutarComoProxima(TProcessoManager& AProcessoManager,
                                              const std::function<void()>& ACorpo) {
  const std::int32_t proxima = FProgramCounter + 1;
  if (static_cast<size_t>(proxima) >= Acoes().size()) {
    // The last action has no next index to record under, so the body runs unrecorded.
    ACorpo();
    return;
  }
  Registrar(AProcessoManager, proxima, ACorpo);
}

void TProcessoExecutavel::ExecutarAcao(TProcessoManager& AProcessoManager) {
  const auto pc = static_cast<size_t>(FProgramCounter);
  // Only block starts are dispatched here; end markers fall through to their own Executar like any
  // other action.
  switch (FMarcadores[pc]) {
  case TMarcador::mInicioLoop: ExecutarLoop(AProcessoManager); return;
  case TMarcador::mInicioForEach: ExecutarForEach(AProcessoManager); return;
  default: break;
  }
  TProcessoAcao& acao = *Acoes()[pc];
  if (!acao.IsNop()) acao.Executar(AProcessoManager);
}

// The matching end marker: same-family starts in between nest, the other family is ignored.
std::int32_t TProcessoExecutavel::AcharFim(std::int32_t AInicio, TMarcador AAbre,
                                           TMarcador AFecha) {
  // fim is a reference into FFins, so the assignment in the return caches the match for later
  // passes over the same block in this run.
  std::int32_t& fim = FFins[static_cast<size_t>(AInicio)];
  if (fim >= 0) return fim;
  int profundidade = 0;
  // Example: with the markers [start loop, start loop, end loop, end loop] and AInicio 0, index 1
  // raises the depth to 1 and index 2 lowers it to 0. Index 3 is then returned and cached.
  for (size_t i = static_cast<size_t>(AInicio) + 1; i < FMarcadores.size(); ++i) {
    if (FMarcadores[i] == AAbre) {
      ++profundidade;
    } else if (FMarcadores[i] == AFecha) {
      if (profundidade == 0) return fim = static_cast<std::int32_t>(i);
      --profundidade;
    }
  }
  // Also reached when the start marker is the last action.
  throw EProcessoExecutavel(FaltaFimDeLoop);
}

// Runs the actions between the start marker (at FProgramCounter) and AFim while the
// condition holds, then leaves the counter on the end marker. A nested block leaves the
// counter on its own end marker, so the walk goes on after it; a walk that never meets
// AFim again (blocks of the two families crossed) fails at the end of the list.
template <typename TCondicao, typename TAvanco>
void TProcessoExecutavel::RepetirCorpo(TProcessoManager& AProcessoManager, std::int32_t AFim,
                                       TCondicao ACondicao, TAvanco AAvanco) {
  // The condition is tested before each pass; when it is false at once, the body is skipped and
  // the counter jumps straight to AFim.
  const std::int32_t primeiro = FProgramCounter + 1;
  const auto total = static_cast<std::int32_t>(FMarcadores.size());
  while (ACondicao()) {
    FParada->Verificar(); // also a body without actions gives way
    // Counted once per pass, even for an empty body.
    AProcessoManager.SomarFigura(TFiguraAcao::faIteracoes, 1);
    for (FProgramCounter = primeiro; FProgramCounter != AFim; ++FProgramCounter) {
      // Needed when a nested block of the other family ends past AFim: the walk then runs off the
      // list instead of stopping.
      if (FProgramCounter >= total) throw EProcessoExecutavel(FaltaFimDeLoop);
      ExecutarPasso(AProcessoManager);
    }
    AAvanco();
  }
  // Leaves the counter on the end marker so the caller's increment moves past the block.
  FProgramCounter = AFim;
}

void TProcessoExecutavel::ExecutarLoop(TProcessoManager& AProcessoManager) {
  const auto& loop =
      static_cast<const TProcessoAcaoInicioLoop&>(*Acoes()[static_cast<size_t>(FProgramCounter)]);
  const std::int32_t fim = AcharFim(FProgramCounter, TMarcador::mInicioLoop, TMarcador::mFimLoop);
  TProcessoManager& m = AProcessoManager;
  switch (loop.TipoDado()) {
  case TLoopTipoDado::ltdVariavelNaoVazia:
    // The variable is re-read on each pass, so the body must empty it to end the loop; an unknown
    // variable fails the run.
    RepetirCorpo(
        m, fim, [&] { return !m.GetValorVariavel(loop.VariavelInicio()).empty(); }, [] {});
    break;
  case TLoopTipoDado::ltdInteiro: {
    // The counter is local: the variable is read once for the start value and is never updated by
    // the loop. Example: a start value of 3 with ValorFim 5 runs the body twice, at 3 and at 4.
    std::int32_t atual = 0;
    if (!TryStrToInt(m.GetValorVariavel(loop.VariavelInicio()), atual))
      throw EProcessoExecutavel("Valor da variável do loop não é inteiro.");
    const std::int32_t final = loop.ValorFim();
    if (atual >= final)
      throw EProcessoExecutavel(
          "O valor inicial é menor ou igual ao valor final, revise o cadastro do processo.");
    RepetirCorpo(
        m, fim, [&] { return atual < final; },
        [&] {
          const std::int32_t proximo = atual + 1; // atual < final: never overflows
          if (proximo <= atual)
            throw EProcessoExecutavel(
                "Não houve incremento no valor, revise o cadastro do processo.");
          atual = proximo;
        });
    break;
  }
  case TLoopTipoDado::ltdData: {
    TDateTime atual = DataInicioLoop(loop, m);
    const TDateTime final = DataFimLoop(loop, atual);
    if (!(atual < final))
      throw EProcessoExecutavel(
          "A data inicial é menor ou igual a data final, revise o cadastro do processo.");
    const bool daVariavel = loop.DataInicio() == TDataInicio::diVariavel;
    RepetirCorpo(
        m, fim,
        [&] {
          // The condition publishes the date before comparing, so after the last pass DataLoop
          // holds the first date not run, the one that reached final.
          m.SetDataLoop(atual);
          // HasVariavel looks only at plain variables, so the yyyymmdd text is written only when
          // the name already exists as one.
          if (daVariavel && m.HasVariavel(loop.VariavelInicio()))
            m.SetVariavel(loop.VariavelInicio(), FormatDateTime("yyyymmdd", atual));
          return atual < final;
        },
        [&] {
          const TDateTime proxima = ProximaData(atual, loop.DataIncremento());
          if (!(proxima > atual))
            throw EProcessoExecutavel(
                "Não houve incremento na data, revise o cadastro do processo.");
          atual = proxima;
        });
    break;
  }
  }
}

void TProcessoExecutavel::ExecutarForEach(TProcessoManager& AProcessoManager) {
  const auto& foreach = static_cast<const TProcessoAcaoInicioForEach&>(
      *Acoes()[static_cast<size_t>(FProgramCounter)]);
  const std::int32_t fim =
      AcharFim(FProgramCounter, TMarcador::mInicioForEach, TMarcador::mFimForEach);
  TProcessoManager& m = AProcessoManager;
  std::string nome;
  // ParseArrayVariavel splits a name like "lista[2]" into "lista" and 2; only the name is used.
  std::int32_t indice = -1; // an index in brackets is not used
  m.ParseArrayVariavel(foreach.Variavel(), nome, indice);
  // The length is taken once; -1 means no array of that name exists.
  const std::int32_t tamanho = m.GetArrayVariavelLength(nome);
  if (tamanho == -1)
    throw EProcessoExecutavel(Format("Variável %s não é um array válido.", nome.c_str()));
  std::int32_t posicao = 0;
  std::string elemento;
  RepetirCorpo(
      m, fim,
      [&] {
        if (posicao >= tamanho) return false;
        // Fails when the body shrank the array or replaced it with a plain variable, because
        // SetVariavel on the same name removes the array.
        if (!m.GetArrayVariavel(nome, posicao, elemento))
          throw EProcessoExecutavel("O valor da variável do foreach não pode ser "
                                    "alterado durante a sua execução.");
        // elemento is moved out and refilled on the next pass. Setting the loop variable through
        // SetVariavel also removes any array with that name.
        m.SetVariavel(foreach.VariavelLoop(), std::move(elemento));
        return true;
      },
      [&] { ++posicao; });
}

TProcessoAcao* TProcessoExecutavel::GetProximaAcao() const {
  const auto proxima = static_cast<size_t>(FProgramCounter) + 1;
  return proxima < Acoes().size() ? Acoes()[proxima].get() : nullptr;
}

TDbConnection& TProcessoExecutavel::GetConexao(std::int64_t Key) {
  // -1 selects the process's own connection, IdConexao.
  if (Key == -1) Key = IdConexao();
  LogInfo(Format("IdConexao: %lld", static_cast<long long>(Key)));
  // Connections are kept for the object's life and cleared only by the destructor, so a later
  // Executar reuses them.
  auto it = FConexoes.find(Key);
  if (it != FConexoes.end()) return *it->second;
  const TConnectionFactory& fabrica =
      FConnectionFactory || !FManager ? FConnectionFactory : FManager->Servicos().ConnectionFactory;
  if (!fabrica)
    throw EProcessoExecutavel("Abertura de conexões de banco de dados não configurada.");
  std::unique_ptr<TDbConnection> conexao = fabrica(Key);
  if (!conexao)
    throw EProcessoExecutavel(
        Format("Conexão %lld não pôde ser aberta.", static_cast<long long>(Key)));
  TDbConnection& aberta = *FConexoes.emplace(Key, std::move(conexao)).first->second;
  // A connection opened after the walk began has to join the watcher here to be cancelled on a
  // stop.
  if (FVigia) FVigia->Registrar([c = &aberta] { c->Cancelar(); });
  return aberta;
}

void TProcessoExecutavel::DesfazerTransacoesAbertas() noexcept {
  for (auto& [id, conexao] : FConexoes) {
    try {
      // The close action is set first, so a connection whose rollback fails, or that is closed
      // later by the destructor, still rolls back. Each connection's error is logged and the next
      // connection is still handled.
      conexao->SetCloseAction(TCloseAction::caRollback);
      if (conexao->InTransaction()) conexao->Rollback();
    } catch (const std::exception& e) {
      LogError(ExceptionMessage(e));
    } catch (...) {
    }
  }
}

std::shared_ptr<TNotificador>
TProcessoExecutavel::Notificador(const TProcessoManager& AProcessoManager) const {
  return FNotificador ? FNotificador : AProcessoManager.Servicos().Notificador;
}

void TProcessoExecutavel::NotificarSucesso(TProcessoManager& AProcessoManager) {
  if (AProcessoManager.ModoEnvioEmail() == TModoEnvioEmail::meeNaoEnviar) return;
  const std::shared_ptr<TNotificador> notificador = Notificador(AProcessoManager);
  if (!notificador) return; // no e-mail side: notification is not configured
  const TConfiguracaoNotificacao config = notificador->Configuracao(IdConexao());
  // An IdEmail of 0 means no account, so nothing is sent.
  if (!config.Notificacao || config.IdEmail == 0) return;
  LogDebug("Iniciando processo de envio de email.");
  LogInfo(Format("Sucesso no procedimento %s.", Nome().c_str()));
  // NotificarSucesso runs inside Executar's inner try, so an exception from Configuracao or
  // EmailExiste here sends the run down the failure path; only Enviar's errors are swallowed.
  if (!notificador->EmailExiste(config.IdEmail)) {
    LogError("Email configurado é inválido.");
    return;
  }
  try {
    std::string corpo = Format("%s.", Nome().c_str());
    // The date line is added only when DataLoop is not zero.
    if (AProcessoManager.DataLoop() != 0)
      corpo += "\r\nData: " + FormatDateTime("yyyy-mm-dd", AProcessoManager.DataLoop());
    notificador->Enviar(config.IdEmail, "Sucesso durante geração do processo " + Nome(), corpo);
  } catch (...) {
  }
}

void TProcessoExecutavel::NotificarFalha(TProcessoManager& AProcessoManager,
                                         const std::string& AErro) {
  // The failure line is logged at INFO on every path before any e-mail is attempted.
  const std::string texto = Format("Erro no procedimento %s.", Nome().c_str());
  if (AProcessoManager.ModoEnvioEmail() == TModoEnvioEmail::meeNaoEnviar) {
    LogInfo(texto);
    return;
  }
  const std::shared_ptr<TNotificador> notificador = Notificador(AProcessoManager);
  TConfiguracaoNotificacao config;
  // Called from Executar's outer try, so an exception from Configuracao here is only logged there,
  // after the rollback.
  if (notificador) config = notificador->Configuracao(IdConexao());
  if (!notificador || !config.Notificacao || config.IdEmail == 0) {
    LogInfo(texto);
    LogInfo("Envio de email não configurado.");
    return;
  }
  LogDebug("Iniciando processo de envio de email.");
  LogInfo(texto);
  if (!notificador->EmailExiste(config.IdEmail)) {
    LogError("Email configurado é inválido.");
    return;
  }
  try {
    notificador->Enviar(config.IdEmail, "Erro durante geração do processo " + Nome(),
                        Format("Ocorreu erro ao realizar o procedimento %s.\r\nErro: %s.",
                               Nome().c_str(), AErro.c_str()));
  } catch (...) {
  }
}

} // namespace vc
