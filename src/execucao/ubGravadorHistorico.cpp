/*
 * Collects one run of a process and its actions in memory and writes them to the run history
 * through a shared history connection. The constructor reads the settings and opens the
 * connection. Acompanhar writes the start row and registers this object with the manager, which
 * then reports each action's start, end and figures. Concluir writes the outcome and the action
 * rows. Every failure goes through Avisar, which drops the connection, so after a first failure
 * each later step returns early and the run itself goes on untouched.
 */
#include "execucao/ubGravadorHistorico.h"

#include <algorithm>
#include <thread>

#include "base/uIniFileReader.h"
#include "base/uMascara.h"
#include "base/uParada.h"
#include "base/ubIntegrador.h"
#include "db/uDatabase.h"
#include "engine/ubProcesso.h"
#include "engine/ubProcessoManager.h"
#include "store/ubConexaoDBConfig.h"
#include "store/ubStoreConfig.h"

namespace vc {

namespace {

constexpr std::int64_t KMsPorDia = 24LL * 60 * 60 * 1000;

std::int64_t Microssegundos(std::chrono::steady_clock::duration ADuracao) {
  return std::chrono::duration_cast<std::chrono::microseconds>(ADuracao).count();
}

} // namespace

TConfiguracaoHistorico LerConfiguracaoHistorico() {
  const TIniFile ini = LoadIniFile(TConexaoDBConfig::ArquivoConfiguracao);
  TConfiguracaoHistorico c;
  c.Ativo = ini.ReadBool("HISTORICO", "ATIVO", c.Ativo);
  // Fewer than one day would remove runs as they are written.
  c.Dias = std::max<std::int64_t>(ini.ReadInteger("HISTORICO", "DIAS", c.Dias), 1);
  c.Store = AbrirStoreConfigurado(UrlStoreConfigurada(ini));
  return c;
}

TGravadorHistorico::TGravadorHistorico(const TProcesso& AProcesso, TOrigemExecucao AOrigem,
                                       const std::string& AArquivo, int AEsperaMs,
                                       const TConfiguracaoHistorico* AConfiguracao) noexcept
    : FArquivo(AArquivo), FEsperaMs(AEsperaMs) {
  FExecucao.IdProcesso = AProcesso.Id();
  FExecucao.NomeProcesso = AProcesso.Nome();
  FExecucao.Origem = AOrigem;
  try {
    const TConfiguracaoHistorico config =
        AConfiguracao ? *AConfiguracao : LerConfiguracaoHistorico();
    // When switched off, FBanco stays null, so Gravando is false and every later step only fills
    // FExecucao in memory.
    if (!config.Ativo) return;
    // One slot per action position, which AcaoIniciada fills by index.
    FAcoes.resize(AProcesso.Acoes().size());
    FStore = config.Store;
    FBanco = THistoricoCompartilhado::Obter(AArquivo, AEsperaMs, FStore);
    if (FBanco->LimpezaDevida()) {
      // With at most a million days, dias * KMsPorDia stays below 9e13 ms, far inside int64.
      const std::int64_t dias = std::min<std::int64_t>(config.Dias, 1000000); // no overflow
      FBanco->Usar([&](THistoricoBanco& ABanco) {
        ABanco.RemoverAnteriores(AgoraUtcMs() - dias * KMsPorDia);
      });
    }
  } catch (const std::exception& e) {
    Avisar(ExceptionMessage(e));
  } catch (...) {
    Avisar("Erro desconhecido.");
  }
}

TGravadorHistorico::~TGravadorHistorico() {
  // Unhooks from the manager when Concluir never ran, so the manager keeps no pointer to a
  // destroyed recorder.
  if (FManager && FManager->Registro() == this) FManager->SetRegistro(nullptr);
}

void TGravadorHistorico::Avisar(const std::string& AMotivo) noexcept {
  FBanco.reset(); // one line per run: nothing more is tried
  LogWarn("Histórico de execuções não gravado: " + AMotivo);
}

void TGravadorHistorico::MarcarInterrompidas() noexcept {
  if (!FBanco) return;
  try {
    FBanco->Usar(
        [&](THistoricoBanco& ABanco) { ABanco.MarcarInterrompidas(FExecucao.IdProcesso); });
  } catch (const std::exception& e) {
    Avisar(ExceptionMessage(e));
  }
}

void TGravadorHistorico::SetUsuario(std::string AUsuario) {
  FExecucao.Usuario = std::move(AUsuario);
}

void TGravadorHistorico::Acompanhar(TProcessoManager& AProcessoManager) noexcept {
  // Start time and state are set even when the history is off, so Execucao still shows when the
  // run began.
  FExecucao.InicioMs = AgoraUtcMs();
  FExecucao.Resultado = TResultadoExecucao::reExecutando;
  FInicio = TRelogio::now();
  if (!FBanco) return;
  try {
    FBanco->Usar([&](THistoricoBanco& ABanco) { ABanco.Iniciar(FExecucao); });
  } catch (const std::exception& e) {
    Avisar(ExceptionMessage(e));
    return;
  } catch (...) {
    Avisar("Erro desconhecido.");
    return;
  }
  // Registers only after the start row is written; a failed start leaves the manager without a
  // recorder.
  FManager = &AProcessoManager;
  AProcessoManager.SetRegistro(this);
}

void TGravadorHistorico::AcaoIniciada(std::int32_t AIndice, const TProcessoAcao& AAcao) noexcept {
  const auto i = static_cast<size_t>(AIndice);
  if (i >= FAcoes.size()) return;
  THistoricoAcao& acao = FAcoes[i];
  // An action run again keeps its first position, type, description and start, and only counts one
  // more execution.
  if (acao.Execucoes == 0) {
    acao.Posicao = AIndice;
    acao.Tipo = static_cast<std::int64_t>(AAcao.Tipo());
    try {
      acao.Descricao = MascararUrlsNoTexto(AAcao.Descricao());
    } catch (...) {
    }
    acao.InicioMs = AgoraUtcMs();
  }
  ++acao.Execucoes;
  FAbertas.push_back({AIndice, TRelogio::now()});
}

void TGravadorHistorico::AcaoTerminada(std::int32_t AIndice, const std::string* AErro) noexcept {
  // Only the innermost open action can end, and an end that does not match it is dropped.
  // DuracaoUs adds up each execution's time, so three runs of 2 ms each show 6000 us.
  if (FAbertas.empty() || FAbertas.back().Indice != AIndice) return;
  THistoricoAcao& acao = FAcoes[static_cast<size_t>(AIndice)];
  acao.DuracaoUs += Microssegundos(TRelogio::now() - FAbertas.back().Inicio);
  FAbertas.pop_back();
  // Only the first error is kept: once the result is no longer reSucesso, a later error leaves it
  // unchanged.
  if (AErro && acao.Resultado == TResultadoExecucao::reSucesso) {
    acao.Resultado = TResultadoExecucao::reFalha;
    try {
      acao.Erro = MascararUrlsNoTexto(*AErro);
    } catch (...) {
    }
  }
}

void TGravadorHistorico::Figura(TFiguraAcao AFigura, std::int64_t AQuantidade) noexcept {
  // Figures go to the innermost action open at that moment.
  if (FAbertas.empty()) return;
  FAcoes[static_cast<size_t>(FAbertas.back().Indice)].Figuras[static_cast<size_t>(AFigura)] +=
      AQuantidade;
}

void TGravadorHistorico::Concluir(const TProcessoManager& AProcessoManager,
                                  std::optional<std::int32_t> ACodigoSaida,
                                  const std::string& AErro) noexcept {
  // Later calls return at once, so the row is written only once.
  if (FConcluida) return;
  FConcluida = true;
  if (FManager) FManager->SetRegistro(nullptr);
  FManager = nullptr;
  // With the history off or failed, the row keeps only what Acompanhar set.
  if (!FBanco) return;
  try {
    FExecucao.FimMs = AgoraUtcMs();
    FExecucao.DuracaoUs = Microssegundos(TRelogio::now() - FInicio);
    FExecucao.CodigoSaida = ACodigoSaida;
    FExecucao.Erro = AProcessoManager.ErrorMessage();
    if (FExecucao.Erro.empty()) FExecucao.Erro = AErro;
    FExecucao.Erro = MascararUrlsNoTexto(FExecucao.Erro);
    // Success needs both a zero error code and an empty AErro; otherwise a requested stop gives
    // reParada and anything else gives reFalha.
    if (AProcessoManager.ErrorCode() == 0 && AErro.empty())
      FExecucao.Resultado = TResultadoExecucao::reSucesso;
    else if (AProcessoManager.Parada().Solicitada())
      FExecucao.Resultado = TResultadoExecucao::reParada;
    else
      FExecucao.Resultado = TResultadoExecucao::reFalha;
    // Actions left open ended with the run (a stop inside a consumer).
    FAbertas.clear();
    // The rows of the actions that ran move into the record (no second copy of a long run's).
    std::erase_if(FAcoes, [](const THistoricoAcao& AAcao) { return AAcao.Execucoes == 0; });
    FExecucao.Acoes = std::move(FAcoes);
    const auto LGravar = [this] {
      FBanco->Usar([this](THistoricoBanco& ABanco) {
        // Id 0 means no start row exists, so the whole run is inserted in one go.
        if (FExecucao.Id != 0)
          ABanco.Concluir(FExecucao);
        else
          ABanco.Gravar(FExecucao); // concluded without Acompanhar
      });
    };
    try {
      LGravar();
    } catch (const EDatabase&) {
      // A shared store's server lost during the run (restarted, failed over): the row is
      // written once it answers again, waiting a bounded time.
      if (!FBanco->Compartilhado()) throw;
      const auto limite = TRelogio::now() + std::chrono::seconds(KEsperaStoreS);
      // The pauses double from 100 ms up to 2000 ms (100, 200, 400, 800, 1600, 2000, 2000...).
      // Once KEsperaStoreS seconds have passed, the last error is rethrown.
      for (auto pausa = std::chrono::milliseconds(100);;
           pausa = std::min(pausa * 2, std::chrono::milliseconds(2000))) {
        std::this_thread::sleep_for(pausa);
        try {
          // A connection is taken anew on each attempt before writing again.
          FBanco = THistoricoCompartilhado::Obter(FArquivo, FEsperaMs, FStore);
          LGravar();
          break;
        } catch (const EDatabase&) {
          if (TRelogio::now() >= limite) throw;
        }
      }
    }
  } catch (const std::exception& e) {
    Avisar(ExceptionMessage(e));
  } catch (...) {
    Avisar("Erro desconhecido.");
  }
}

} // namespace vc
