#include "store/ubHistoricoCompartilhado.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <tuple>

namespace vc {

namespace {

// Histories of other folders (tests, a desktop that changed instance) are let go past this
// many, the longest unused first.
constexpr std::size_t KMaximoAbertos = 8;

} // namespace

// The program's open histories, by target and busy time-out. Never destroyed: a history
// still in use by a thread that outlives main's end stays valid, and closing at exit would
// only cost a checkpoint.
class TRegistroHistoricos {
public:
  static TRegistroHistoricos& Instancia() {
    static auto* registro = new TRegistroHistoricos();
    return *registro;
  }

  std::shared_ptr<THistoricoCompartilhado> Obter(const std::string& AArquivo, int AEsperaMs,
                                                 std::shared_ptr<const TStore> AStore) {
    std::shared_ptr<const TStore> store = StoreDoHistorico(AArquivo, std::move(AStore));
    const std::string arquivo = store->ArquivoHistorico();
    const bool loja = arquivo.empty(); // the store's own tables
    if (!loja && (arquivo == ":memory:" || arquivo.rfind("file:", 0) == 0))
      return std::make_shared<THistoricoCompartilhado>(
          std::make_unique<THistoricoBanco>(std::move(store), AEsperaMs));
    std::error_code erro;
    const std::string alvo =
        loja ? store->Identidade()
             : std::filesystem::absolute(arquivo, erro).lexically_normal().string();
    const std::string chave = alvo + '\n' + std::to_string(AEsperaMs);
    std::lock_guard<std::mutex> g(FLock);
    ++FRelogio;
    auto it = FAbertos.find(chave);
    if (it != FAbertos.end() && Valido(it->second, loja, alvo)) {
      it->second.Uso = FRelogio;
      return it->second.Historico;
    }
    if (it != FAbertos.end()) Largar(it);
    TAberto aberto;
    aberto.Historico = std::make_shared<THistoricoCompartilhado>(std::make_unique<THistoricoBanco>(
        loja ? std::move(store) : AbrirStoreHistorico(alvo), AEsperaMs));
    if (!loja) Identidade(alvo, aberto.Dispositivo, aberto.Inode);
    aberto.Uso = FRelogio;
    auto novo = FAbertos.emplace(chave, std::move(aberto)).first;
    Aparar();
    return novo->second.Historico;
  }

private:
  struct TAberto {
    std::shared_ptr<THistoricoCompartilhado> Historico;
    dev_t Dispositivo = 0;
    ino_t Inode = 0;
    std::uint64_t Uso = 0;
  };

  static bool Identidade(const std::string& AArquivo, dev_t& ADispositivo, ino_t& AInode) {
    struct stat st {};
    if (::stat(AArquivo.c_str(), &st) != 0) return false;
    ADispositivo = st.st_dev;
    AInode = st.st_ino;
    return true;
  }

  // The open file keeps its inode taken, so another file at the same path always differs.
  static bool Valido(const TAberto& AAberto, bool ALoja, const std::string& AAlvo) {
    if (AAberto.Historico->Falhou() || AAberto.Historico->FPid != ::getpid()) return false;
    if (ALoja) return true;
    dev_t dispositivo = 0;
    ino_t inode = 0;
    return Identidade(AAlvo, dispositivo, inode) && dispositivo == AAberto.Dispositivo &&
           inode == AAberto.Inode;
  }

  void Largar(std::map<std::string, TAberto>::iterator AIt) {
    // A connection inherited through a fork belongs to the parent: left as it is.
    if (AIt->second.Historico->FPid != ::getpid() && AIt->second.Historico.use_count() == 1)
      static_cast<void>(AIt->second.Historico->FBanco.release());
    FAbertos.erase(AIt);
  }

  void Aparar() {
    while (FAbertos.size() > KMaximoAbertos) {
      auto velho = FAbertos.begin();
      for (auto it = FAbertos.begin(); it != FAbertos.end(); ++it)
        if (it->second.Uso < velho->second.Uso) velho = it;
      Largar(velho);
    }
  }

  std::mutex FLock;
  std::map<std::string, TAberto> FAbertos;
  std::uint64_t FRelogio = 0;
};

std::shared_ptr<THistoricoCompartilhado>
THistoricoCompartilhado::Obter(const std::string& AArquivo, int AEsperaMs,
                               std::shared_ptr<const TStore> AStore) {
  return TRegistroHistoricos::Instancia().Obter(AArquivo, AEsperaMs, std::move(AStore));
}

THistoricoCompartilhado::THistoricoCompartilhado(std::unique_ptr<THistoricoBanco> ABanco)
    : FBanco(std::move(ABanco)), FPid(::getpid()) {}

THistoricoCompartilhado::~THistoricoCompartilhado() = default;

bool THistoricoCompartilhado::LimpezaDevida() {
  std::lock_guard<std::mutex> g(FLock);
  const auto agora = std::chrono::steady_clock::now();
  if (agora < FProximaLimpeza) return false;
  FProximaLimpeza = agora + KIntervaloLimpeza;
  return true;
}

} // namespace vc
