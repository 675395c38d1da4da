#include "server/ubFilaExecucoes.h"

#include "base/ubIntegrador.h"
#include "engine/ubObservadorExecucao.h"
#include "server/ubMetricasServidor.h"

namespace vc {

namespace {

// Finished runs kept in memory after their end (the history has them for good): at most
// this many, holding at most this much (their records, errors and texts; the oldest go
// first).
constexpr std::size_t KRecentes = 1000;
constexpr std::size_t KBytesRecentes = 4u << 20;
// Pairs of a waiting run's id and its history row remembered (16 bytes each, and the
// maps' nodes).
constexpr std::size_t KPares = 10000;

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

std::size_t Bytes(const std::string& ATexto) { return ATexto.capacity(); }

std::size_t Bytes(const THistoricoExecucao& AExecucao) {
  std::size_t n = Bytes(AExecucao.NomeProcesso) + Bytes(AExecucao.Erro) + Bytes(AExecucao.Usuario) +
                  AExecucao.Acoes.capacity() * sizeof(THistoricoAcao);
  for (const THistoricoAcao& a : AExecucao.Acoes)
    n += Bytes(a.Descricao) + Bytes(a.Erro);
  return n;
}

// About what a finished run holds: the record, its texts, and its place in the maps.
std::size_t Bytes(const TExecucaoApi& AExecucao) {
  constexpr std::size_t KNos = 128;
  return sizeof(TExecucaoApi) + KNos + Bytes(AExecucao.Usuario) + Bytes(AExecucao.TextoAcaoAtual) +
         Bytes(AExecucao.Inicio) + Bytes(AExecucao.Desfecho.Erro) +
         Bytes(AExecucao.Desfecho.Registro);
}

} // namespace

TFilaExecucoes::TFilaExecucoes(std::int32_t AExecucoes, std::int32_t AFila,
                               TMetricasServidor& AMetricas, TServicosExecucao AServicos)
    : FSimultaneas(static_cast<std::size_t>(AExecucoes)),
      FCapacidade(static_cast<std::size_t>(AExecucoes) + static_cast<std::size_t>(AFila)),
      FMetricas(AMetricas), FServicos(std::move(AServicos)),
      // Ids of our own start at the clock, so that a server started again does not hand out
      // the ids of the one before (unless that one handed out more than one a millisecond).
      FProximoId(AgoraUtcMs()) {
  for (std::int32_t i = 0; i < AExecucoes; ++i)
    FTrabalhadores.emplace_back([this] { Trabalhar(); });
}

TFilaExecucoes::~TFilaExecucoes() { Encerrar(); }

TFilaExecucoes::TAdmissao TFilaExecucoes::Enfileirar(std::shared_ptr<TExecucaoApi> AExecucao) {
  std::function<void(TEventoExecucao)> semUso; // let go outside the lock
  TAdmissao admissao = TAdmissao::adAceita;
  {
    std::lock_guard<std::mutex> g(FLock);
    if (FEncerrando) return TAdmissao::adEncerrando;
    if (FOcupados + FFila.size() >= FCapacidade) return TAdmissao::adCheia;
    TExecucaoApi& e = *AExecucao;
    e.Inicio.IdProcesso = e.Executavel->Id();
    e.Inicio.NomeProcesso = e.Executavel->Nome();
    e.Inicio.Origem = e.Origem;
    e.Inicio.Usuario = e.Usuario;
    if (FOcupados + FFila.size() >= FSimultaneas) {
      // Every place is taken: the run is known by an id of ours from now on.
      admissao = TAdmissao::adNaFila;
      e.Id = NovoIdLocal();
      e.NaFila = true;
      FExecucoes[e.Id] = AExecucao;
      if (!e.Aguardar) semUso.swap(e.Aviso); // answered now, nothing to tell later
    }
    FFila.push_back(std::move(AExecucao));
    AtualizarMetricas();
  }
  FSinal.notify_one();
  return admissao;
}

std::size_t TFilaExecucoes::Livres() {
  std::lock_guard<std::mutex> g(FLock);
  if (FEncerrando || !FFila.empty() || FOcupados >= FSimultaneas) return 0;
  return FSimultaneas - FOcupados;
}

std::shared_ptr<TExecucaoApi> TFilaExecucoes::BuscarTravado(std::int64_t AId) {
  auto it = FExecucoes.find(AId);
  if (it == FExecucoes.end()) {
    const auto par = FDaApi.find(AId);
    if (par != FDaApi.end()) it = FExecucoes.find(par->second);
  }
  return it == FExecucoes.end() ? nullptr : it->second;
}

std::shared_ptr<TExecucaoApi> TFilaExecucoes::Buscar(std::int64_t AId) {
  std::lock_guard<std::mutex> g(FLock);
  return BuscarTravado(AId);
}

TFilaExecucoes::TCopia TFilaExecucoes::Copia(const TExecucaoApi& AExecucao) {
  std::lock_guard<std::mutex> g(FLock);
  return CopiaTravada(AExecucao);
}

TFilaExecucoes::TCopia TFilaExecucoes::CopiaTravada(const TExecucaoApi& AExecucao) {
  TCopia c;
  c.Id = AExecucao.Id;
  c.IdHistorico = AExecucao.IdHistorico;
  c.NaFila = AExecucao.NaFila;
  c.Usuario = AExecucao.Usuario;
  c.Inicio = AExecucao.Inicio;
  c.Desfecho = AExecucao.Desfecho;
  c.Concluida = AExecucao.Concluida;
  c.AcaoAtual = AExecucao.AcaoAtual;
  c.TotalAcoes = AExecucao.TotalAcoes;
  c.TextoAcaoAtual = AExecucao.TextoAcaoAtual;
  return c;
}

std::vector<TFilaExecucoes::TCopia>
TFilaExecucoes::Aguardando(std::optional<std::int64_t> AIdProcesso) {
  std::lock_guard<std::mutex> g(FLock);
  std::vector<TCopia> copias;
  for (auto it = FFila.rbegin(); it != FFila.rend(); ++it)
    if ((*it)->NaFila && (!AIdProcesso || (*it)->Inicio.IdProcesso == *AIdProcesso))
      copias.push_back(CopiaTravada(**it));
  return copias;
}

std::string TFilaExecucoes::TomarJson(TExecucaoApi& AExecucao) {
  std::lock_guard<std::mutex> g(FLock);
  return std::exchange(AExecucao.Json, {});
}

std::int64_t TFilaExecucoes::IdNoHistorico(std::int64_t AId) {
  std::lock_guard<std::mutex> g(FLock);
  const auto it = FNoHistorico.find(AId);
  return it == FNoHistorico.end() ? AId : it->second;
}

std::int64_t TFilaExecucoes::IdDaApi(std::int64_t AIdHistorico) {
  std::lock_guard<std::mutex> g(FLock);
  const auto it = FDaApi.find(AIdHistorico);
  return it == FDaApi.end() ? AIdHistorico : it->second;
}

TFilaExecucoes::TParada TFilaExecucoes::Parar(std::int64_t AId) {
  std::shared_ptr<TExecucaoApi> execucao;
  {
    std::lock_guard<std::mutex> g(FLock);
    execucao = BuscarTravado(AId);
    if (!execucao) return TParada::paDesconhecida;
    if (execucao->Concluida) return TParada::paConcluida;
    if (!execucao->NaFila) {
      execucao->Parada->Solicitar();
      return TParada::paSolicitada;
    }
    // Still waiting: it leaves the queue and ends without having started.
    std::erase(FFila, execucao);
    execucao->NaFila = false;
    execucao->Concluida = true;
    execucao->Desfecho.Parada = true;
    execucao->Desfecho.Erro = "Execução parada antes de começar.";
    execucao->Inicio.FimMs = AgoraUtcMs();
    AtualizarMetricas();
  }
  // Out of the queue, the run is this thread's alone.
  if (execucao->Aviso) execucao->Aviso(TEventoExecucao::evConcluida);
  execucao->Aviso = nullptr;
  execucao->Executavel.reset();
  execucao->Variaveis = {};
  Guardar(execucao);
  return TParada::paSolicitada;
}

void TFilaExecucoes::Encerrar(int ASinal) {
  std::deque<std::shared_ptr<TExecucaoApi>> descartadas;
  {
    std::lock_guard<std::mutex> g(FLock);
    if (FEncerrando && FTrabalhadores.empty()) return;
    FEncerrando = true;
    FSinalEncerramento = ASinal;
    descartadas.swap(FFila);
    for (auto& e : descartadas) {
      e->NaFila = false;
      e->Concluida = true;
      e->Desfecho.Parada = true;
      e->Inicio.FimMs = AgoraUtcMs();
    }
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
      execucao->NaFila = false;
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
  TOpcoesExecucao opcoes;
  {
    std::lock_guard<std::mutex> g(FLock);
    // Taken from the queue just as the server began to stop: stopped before it starts.
    if (FEncerrando) e.Parada->Solicitar(FSinalEncerramento);
    // The run's from now on: the record keeps no copy.
    opcoes.Variaveis = std::move(e.Variaveis);
    e.Variaveis = {};
  }
  opcoes.Origem = e.Origem;
  opcoes.DataAgenda = e.DataAgenda;
  opcoes.Servicos = FServicos;
  opcoes.Usuario = e.Usuario;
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
      e.IdHistorico = AInicio.Id;
      if (e.Id == 0) {
        e.Id = AInicio.Id != 0 ? AInicio.Id : NovoIdLocal();
        FExecucoes[e.Id] = AExecucao;
      } else if (AInicio.Id != 0) {
        // A run that waited keeps its id; its history row finds it too.
        FNoHistorico[e.Id] = AInicio.Id;
        FDaApi[AInicio.Id] = e.Id;
        FPares.push_back(e.Id);
        while (FPares.size() > KPares) {
          const auto par = FNoHistorico.find(FPares.front());
          if (par != FNoHistorico.end()) {
            FDaApi.erase(par->second);
            FNoHistorico.erase(par);
          }
          FPares.pop_front();
        }
      }
    }
    FMetricas.ExecucaoIniciada();
    if (e.Aviso) e.Aviso(TEventoExecucao::evIniciada);
    if (!e.Aguardar) e.Aviso = nullptr; // answered: lets go of the caller's request
  };
  TDesfechoExecucao desfecho = ExecutarProcesso(*e.Executavel, opcoes);
  opcoes.Variaveis = {};
  // The copy of the process is not needed any more; the record stays for the API.
  e.Executavel.reset();
  desfecho.Excecao = nullptr; // its message is in Erro
  const char* resultado = desfecho.Sucesso ? "sucesso" : desfecho.Parada ? "parada" : "falha";
  {
    std::lock_guard<std::mutex> g(FLock);
    // The JSON text only for a caller that waits for it.
    if (e.Aguardar) e.Json = std::move(desfecho.Json);
    desfecho.Json = {};
    e.Desfecho = std::move(desfecho);
    e.Concluida = true;
    e.Inicio.FimMs = AgoraUtcMs();
  }
  if (iniciada)
    FMetricas.ExecucaoConcluida(resultado,
                                static_cast<double>(e.Inicio.FimMs - e.Inicio.InicioMs) / 1e3);
  // Nothing ran when it was refused (its exclusive lock held elsewhere or out of reach): a
  // caller that waits hears why at once.
  if (e.Aviso) e.Aviso(iniciada ? TEventoExecucao::evConcluida : TEventoExecucao::evRecusada);
  e.Aviso = nullptr; // lets go of the caller's request
  Guardar(AExecucao);
}

void TFilaExecucoes::Guardar(const std::shared_ptr<TExecucaoApi>& AExecucao) {
  std::lock_guard<std::mutex> g(FLock);
  TExecucaoApi& e = *AExecucao;
  e.Json = {}; // an answer nobody took is not kept
  // A run refused before it had an id is no run to keep.
  if (e.Id == 0) return;
  e.Bytes = Bytes(e);
  FRecentes.push_back(e.Id);
  FBytesRecentes += e.Bytes;
  while (!FRecentes.empty() && (FRecentes.size() > KRecentes || FBytesRecentes > KBytesRecentes)) {
    const auto it = FExecucoes.find(FRecentes.front());
    if (it != FExecucoes.end()) {
      FBytesRecentes -= it->second->Bytes;
      FExecucoes.erase(it);
    }
    FRecentes.pop_front();
  }
}

} // namespace vc
