#include "server/ubFilaExecucoes.h"

#include "base/ubIntegrador.h"
#include "engine/ubObservadorExecucao.h"
#include "server/ubMetricasServidor.h"

namespace vc {

namespace {

// Finished runs kept in memory after their end (the history has them for good).
constexpr std::size_t KRecentes = 1000;
// Ids of runs the history could not record (switched off, or the file failed): far above
// the history's own, so the two never meet.
constexpr std::int64_t KPrimeiroIdLocal = 1'000'000'000'000;

// The run's current action, for the API's view of a run in progress.
class TProgresso final : public TObservadorExecucao {
public:
  TProgresso(std::mutex& ALock, TExecucaoApi& AExecucao) : FLock(ALock), FExecucao(AExecucao) {}
  void AcaoIniciada(std::int32_t AIndice, std::int32_t ATotal,
                    const std::string& ATexto) noexcept override {
    try {
      std::lock_guard<std::mutex> g(FLock);
      FExecucao.AcaoAtual = AIndice;
      FExecucao.TotalAcoes = ATotal;
      FExecucao.TextoAcaoAtual = ATexto;
    } catch (...) {
    }
  }
  void LinhaLog(TDateTime, TLogLevel, const std::string&) noexcept override {}

private:
  std::mutex& FLock;
  TExecucaoApi& FExecucao;
};

} // namespace

TFilaExecucoes::TFilaExecucoes(std::int32_t AExecucoes, std::int32_t AFila,
                               TMetricasServidor& AMetricas, TServicosExecucao AServicos)
    : FCapacidade(static_cast<std::size_t>(AExecucoes) + static_cast<std::size_t>(AFila)),
      FMetricas(AMetricas), FServicos(std::move(AServicos)) {
  for (std::int32_t i = 0; i < AExecucoes; ++i)
    FTrabalhadores.emplace_back([this] { Trabalhar(); });
}

TFilaExecucoes::~TFilaExecucoes() { Encerrar(); }

TFilaExecucoes::TAdmissao TFilaExecucoes::Enfileirar(std::shared_ptr<TExecucaoApi> AExecucao) {
  {
    std::lock_guard<std::mutex> g(FLock);
    if (FEncerrando) return TAdmissao::adEncerrando;
    if (FOcupados + FFila.size() >= FCapacidade) return TAdmissao::adCheia;
    FFila.push_back(std::move(AExecucao));
    AtualizarMetricas();
  }
  FSinal.notify_one();
  return TAdmissao::adAceita;
}

std::shared_ptr<TExecucaoApi> TFilaExecucoes::Buscar(std::int64_t AId) {
  std::lock_guard<std::mutex> g(FLock);
  const auto it = FExecucoes.find(AId);
  return it == FExecucoes.end() ? nullptr : it->second;
}

TFilaExecucoes::TCopia TFilaExecucoes::Copia(const TExecucaoApi& AExecucao) {
  std::lock_guard<std::mutex> g(FLock);
  TCopia c;
  c.Id = AExecucao.Id;
  c.Inicio = AExecucao.Inicio;
  c.Desfecho = AExecucao.Desfecho;
  c.Concluida = AExecucao.Concluida;
  c.AcaoAtual = AExecucao.AcaoAtual;
  c.TotalAcoes = AExecucao.TotalAcoes;
  c.TextoAcaoAtual = AExecucao.TextoAcaoAtual;
  return c;
}

bool TFilaExecucoes::Parar(std::int64_t AId) {
  std::shared_ptr<TExecucaoApi> execucao = Buscar(AId);
  if (!execucao) return false;
  {
    std::lock_guard<std::mutex> g(FLock);
    if (execucao->Concluida) return true;
  }
  execucao->Parada->Solicitar();
  return true;
}

void TFilaExecucoes::Encerrar(int ASinal) {
  std::deque<std::shared_ptr<TExecucaoApi>> descartadas;
  {
    std::lock_guard<std::mutex> g(FLock);
    if (FEncerrando && FTrabalhadores.empty()) return;
    FEncerrando = true;
    FSinalEncerramento = ASinal;
    descartadas.swap(FFila);
    for (auto& [id, execucao] : FExecucoes)
      if (!execucao->Concluida) execucao->Parada->Solicitar(ASinal);
    AtualizarMetricas();
  }
  FSinal.notify_all();
  for (auto& e : descartadas)
    if (e->Aviso) e->Aviso(TEventoExecucao::evDescartada);
  for (auto& t : FTrabalhadores)
    if (t.joinable()) t.join();
  std::lock_guard<std::mutex> g(FLock);
  FTrabalhadores.clear();
}

void TFilaExecucoes::AtualizarMetricas() {
  FMetricas.SetOcupacao(static_cast<std::int64_t>(FOcupados),
                        static_cast<std::int64_t>(FFila.size()));
}

void TFilaExecucoes::Trabalhar() {
  for (;;) {
    std::shared_ptr<TExecucaoApi> execucao;
    {
      std::unique_lock<std::mutex> g(FLock);
      FSinal.wait(g, [this] { return FEncerrando || !FFila.empty(); });
      if (FEncerrando) return;
      execucao = std::move(FFila.front());
      FFila.pop_front();
      ++FOcupados;
      AtualizarMetricas();
    }
    Executar(execucao);
    {
      std::lock_guard<std::mutex> g(FLock);
      --FOcupados;
      AtualizarMetricas();
    }
  }
}

void TFilaExecucoes::Executar(const std::shared_ptr<TExecucaoApi>& AExecucao) {
  TExecucaoApi& e = *AExecucao;
  TProgresso progresso(FLock, e);
  e.Executavel->SetParada(e.Parada);
  {
    // Taken from the queue just as the server began to stop: stopped before it starts.
    std::lock_guard<std::mutex> g(FLock);
    if (FEncerrando) e.Parada->Solicitar(FSinalEncerramento);
  }
  TOpcoesExecucao opcoes;
  opcoes.Origem = TOrigemExecucao::oeApi;
  opcoes.Servicos = FServicos;
  opcoes.Usuario = e.Usuario;
  opcoes.Variaveis = e.Variaveis;
  opcoes.ConfiguracaoHistorico = e.ConfiguracaoHistorico;
  opcoes.Observador = &progresso;
  bool iniciada = false;
  opcoes.AoIniciar = [&](const THistoricoExecucao& AInicio) {
    iniciada = true;
    {
      std::lock_guard<std::mutex> g(FLock);
      e.Inicio = AInicio;
      e.Inicio.Acoes.clear();
      if (e.Inicio.InicioMs == 0) e.Inicio.InicioMs = AgoraUtcMs();
      e.Id = AInicio.Id != 0 ? AInicio.Id : KPrimeiroIdLocal + ++FProximoId;
      FExecucoes[e.Id] = AExecucao;
    }
    FMetricas.ExecucaoIniciada();
    if (e.Aviso) e.Aviso(TEventoExecucao::evIniciada);
  };
  TDesfechoExecucao desfecho = ExecutarProcesso(*e.Executavel, opcoes);
  if (!iniciada) {
    // Nothing ran, so there is no run to keep: the caller hears why at once.
    {
      std::lock_guard<std::mutex> g(FLock);
      e.Desfecho = std::move(desfecho);
      e.Concluida = true;
    }
    if (e.Aviso) e.Aviso(TEventoExecucao::evRecusada);
    e.Aviso = nullptr;
    e.Executavel.reset();
    return;
  }
  const char* resultado = desfecho.Sucesso ? "sucesso" : desfecho.Parada ? "parada" : "falha";
  {
    std::lock_guard<std::mutex> g(FLock);
    e.Desfecho = std::move(desfecho);
    e.Concluida = true;
    e.Inicio.FimMs = AgoraUtcMs();
    FRecentes.push_back(e.Id);
    while (FRecentes.size() > KRecentes) {
      FExecucoes.erase(FRecentes.front());
      FRecentes.pop_front();
    }
  }
  FMetricas.ExecucaoConcluida(resultado,
                              static_cast<double>(e.Inicio.FimMs - e.Inicio.InicioMs) / 1e3);
  if (e.Aviso) e.Aviso(TEventoExecucao::evConcluida);
  e.Aviso = nullptr; // lets go of the caller's request
  // The copy of the process is not needed any more; the record stays for the API.
  e.Executavel.reset();
}

} // namespace vc
