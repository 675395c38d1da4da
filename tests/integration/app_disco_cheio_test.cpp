// A full disk under the built program: while it writes a CSV, the run history, the settings
// and the day's backup. Each says so clearly, the old files stay whole, and the next run on
// free space works.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <functional>

#include "TestProgram.h"
#include "arquivos_support.h"
#include "base/uDateUtils.h"

using namespace vc;
using namespace vc::test;
namespace fs = std::filesystem;

namespace {

// A small disk of the test's own: a tmpfs mounted in a mount namespace of this test program
// (so that it goes with the program even when the test fails or crashes), unmounted at the
// end. Where mounting is not allowed, a folder of the ordinary disk under a file-size limit
// of 0 bytes on the program while "full": no file can grow, as on a full disk (its captured
// standard error neither, so the messages are checked on the tmpfs only).
class TDiscoPequeno {
public:
  explicit TDiscoPequeno(long ABytes) : FPonto(FPasta.Path() / "disco") {
    fs::create_directory(FPonto);
    if (::unshare(CLONE_NEWNS) == 0) ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr);
    const std::string opcoes = "size=" + std::to_string(ABytes) + ",mode=0700";
    FMontado = ::mount("tmpfs", FPonto.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, opcoes.c_str()) == 0;
  }
  ~TDiscoPequeno() {
    if (FMontado) ::umount2(FPonto.c_str(), MNT_DETACH);
  }
  TDiscoPequeno(const TDiscoPequeno&) = delete;
  TDiscoPequeno& operator=(const TDiscoPequeno&) = delete;
  bool Montado() const { return FMontado; }
  const fs::path& Ponto() const { return FPonto; }

  // Takes the disk's last byte.
  void Encher() {
    FCheio = true;
    if (!FMontado) return;
    const int d = ::open((FPonto / "enchimento").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    ASSERT_GE(d, 0);
    static char bloco[1 << 16] = {};
    for (size_t tamanho : {sizeof bloco, size_t{4096}, size_t{1}})
      while (::write(d, bloco, tamanho) > 0) {
      }
    const int erro = errno;
    ::close(d);
    EXPECT_EQ(erro, ENOSPC);
  }
  void Esvaziar() {
    FCheio = false;
    fs::remove(FPonto / "enchimento");
  }
  TProgramOptions Opcoes(const fs::path& ACasa) const {
    TProgramOptions o;
    o.Env = {{"VARENTIM_CONNECT_HOME", ACasa.string()}};
    o.TimeoutSeconds = 120;
    if (FCheio && !FMontado) o.FileSizeLimit = 0;
    return o;
  }

private:
  TTempDir FPasta;
  fs::path FPonto;
  bool FMontado = false;
  bool FCheio = false;
};

void Checkpoint(const fs::path& ABanco) { Numero(ABanco, "PRAGMA wal_checkpoint(TRUNCATE)"); }

} // namespace

TEST(DiscoCheio, EachWriteFailsClearlyAndKeepsTheOldFiles) {
  TDiscoPequeno disco(8L << 20);
  TTempDir programa, dados;
  const std::string exe = InstallProgram(programa.Path());
  const fs::path casa = disco.Ponto() / "casa", saida = disco.Ponto() / "saida";
  const fs::path fonte = dados.Path() / "fonte.db", csv = saida / "vendas.csv";
  const fs::path ini = casa / "VarentimConnect.ini",
                 historico = casa / "VarentimConnect.historico.db";
  fs::create_directory(casa);
  fs::create_directory(saida);
  ConfigurarCasa(casa, fonte, csv);
  TProgramResult r = RunProgram(exe, {"-Exportar"}, dados.Path().string(), disco.Opcoes(casa));
  ASSERT_EQ(r.ExitCode, 0) << r.Stderr;
  const std::string iniNovo = SemCifra(ReadFileBytes(ini));
  const std::string dia = FormatDateTime("yyyymmdd", Date());
  const fs::path copia = casa / "Backup" / ("VarentimConnect.db." + dia);
  auto execucoes = [&] { return Numero(historico, "SELECT COUNT(*) FROM EXECUCAO"); };

  struct TCaso {
    const char* Nome;
    const char* Processo;
    std::function<void()> Preparar;      // on free space
    int Saida;                           // the exit code on the full disk
    std::string Mensagem;                // on the standard error then
    std::function<void()> Conferir;      // the old files, after the full run
    std::function<void()> ConferirLivre; // after the next run on free space
  };
  long long antes = 0;
  const std::vector<TCaso> casos = {
      {"CSV", "Exportar", [&] { GravarRodada(fonte, 1); }, 9,
       "[ERROR]: Não foi possível gravar o arquivo \"" + csv.string() + "\"",
       [&] { EXPECT_EQ(RodadaDoCsv(ReadFileBytes(csv)), 0); },
       [&] { EXPECT_EQ(RodadaDoCsv(ReadFileBytes(csv)), 1); }},
      {"history", "Registrar",
       [&] {
         Checkpoint(historico); // the next rows need new room
         antes = execucoes();
       },
       0, "[WARN]: Histórico de execuções não gravado: ", [&] { EXPECT_EQ(execucoes(), antes); },
       [&] { EXPECT_EQ(execucoes(), antes + 1); }},
      {"settings", "Registrar", [&] { WriteFileBytes(ini, KIniAntigo); }, 1,
       "\"VarentimConnect.ini\"", [&] { EXPECT_EQ(ReadFileBytes(ini), KIniAntigo); },
       [&] { EXPECT_EQ(SemCifra(ReadFileBytes(ini)), iniNovo); }},
      {"backup", "Registrar", [&] { fs::remove(copia); }, 0,
       "VarentimConnect: Não foi possível fazer o backup. Não foi possível gravar o arquivo "
       "\"Backup/VarentimConnect.db." +
           dia + "\"",
       [&] { EXPECT_FALSE(fs::exists(copia)); }, [&] { EXPECT_EQ(Integridade(copia), "ok"); }},
  };
  for (const TCaso& c : casos) {
    SCOPED_TRACE(c.Nome);
    c.Preparar();
    // A log file made on the full disk takes no line: every line goes to the standard error.
    fs::remove(casa / "VarentimConnect.log");
    disco.Encher();
    r = RunProgram(exe, {std::string("-") + c.Processo}, dados.Path().string(), disco.Opcoes(casa));
    EXPECT_EQ(r.ExitCode, c.Saida) << r.Stderr;
    // Under the file-size limit the captured standard error cannot grow either.
    if (disco.Montado()) {
      EXPECT_NE(r.Stderr.find(c.Mensagem), std::string::npos) << r.Stderr;
    }
    // The files as the full run left them (read on free space: opening a database in WAL
    // mode needs room for its index).
    disco.Esvaziar();
    c.Conferir();
    // Whatever else it touched is whole too, and nothing half-written is left.
    EXPECT_GE(RodadaDoCsv(ReadFileBytes(csv)), 0);
    const std::string iniAgora = SemCifra(ReadFileBytes(ini));
    EXPECT_TRUE(iniAgora == KIniAntigo || iniAgora == iniNovo) << iniAgora;
    EXPECT_EQ(Integridade(casa / "VarentimConnect.db"), "ok");
    EXPECT_EQ(Integridade(historico), "ok");
    for (const fs::path& pasta : {casa, casa / "Backup", saida})
      EXPECT_TRUE(Temporarios(pasta).empty()) << pasta;
    r = RunProgram(exe, {std::string("-") + c.Processo}, dados.Path().string(), disco.Opcoes(casa));
    EXPECT_EQ(r.ExitCode, 0) << r.Stderr;
    c.ConferirLivre();
  }
  std::printf("[ figures  ] full disk (%s): %zu cases (CSV, history, settings, backup), each "
              "failing clearly with the old files whole and working again on free space\n",
              disco.Montado() ? "tmpfs of 8 MiB" : "RLIMIT_FSIZE 0", casos.size());
}
