// Files through the built program: runs killed at random moments (kill -9) while they
// rewrite a CSV, write the run history, save the settings and migrate a fresh folder leave
// every file whole and no stale temporary file after the next start; and where the file
// system has no hard links the key file and the backup are still made only once.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <thread>

#include "TestProgram.h"
#include "arquivos_support.h"
#include "base/uDateUtils.h"

using namespace vc;
using namespace vc::test;
namespace fs = std::filesystem;

namespace {

constexpr int KMortes = 200;

using TRelogio = std::chrono::steady_clock;

TProgramOptions NaCasa(const fs::path& ACasa) {
  TProgramOptions o;
  o.Env = {{"VARENTIM_CONNECT_HOME", ACasa.string()}};
  o.TimeoutSeconds = 120;
  return o;
}

// The settings file of an older version, whose e-mail settings the migration moves into a
// new database (encrypting the password, so the key file is made too).
std::string IniLegado() {
  std::string ini =
      ReadFileBytes(std::string(VC_FIXTURES_DIR) + "/legacy/completo/VarentimConnect.ini");
  ini.replace(ini.find("LEVEL=2"), 7, "LEVEL=7");
  return ini;
}

// A key file is whole when both of its keys are there, each of its full length.
bool ChavesInteiras(const std::string& ATexto) {
  const size_t db = ATexto.find("\nDB="), conexoes = ATexto.find("\nCONEXOES=");
  return db != std::string::npos && conexoes != std::string::npos &&
         ATexto.find('\n', db + 1) == db + 4 + 32 &&
         ATexto.find('\n', conexoes + 1) == conexoes + 10 + 76;
}

unsigned Modo(const fs::path& AArquivo) {
  struct stat st {};
  return ::stat(AArquivo.c_str(), &st) == 0 ? (st.st_mode & 0777) : 0;
}

// Dates every temporary file of the folders two minutes back, as if left long ago; answers
// how many there were.
int Envelhecer(const std::vector<fs::path>& APastas) {
  int n = 0;
  for (const auto& pasta : APastas)
    for (const auto& t : Temporarios(pasta)) {
      fs::last_write_time(t, fs::file_time_type::clock::now() - std::chrono::minutes(2));
      ++n;
    }
  return n;
}

} // namespace

TEST(Arquivos, KillNineSoakLeavesEveryFileWhole) {
  const mode_t umaskAnterior = ::umask(022); // the modes below are the program's own
  TTempDir programa, casa, dados, frescas;
  const std::string exe = InstallProgram(programa.Path());
  const fs::path fonte = dados.Path() / "fonte.db", saida = dados.Path() / "saida";
  const fs::path csv = saida / "vendas.csv", ini = casa.Path() / "VarentimConnect.ini";
  fs::create_directory(saida);
  ConfigurarCasa(casa.Path(), fonte, csv);

  // Whole runs first: how long each kind takes, and the files as they come out.
  auto inicio = TRelogio::now();
  TProgramResult r = RunProgram(exe, {"-Exportar"}, dados.Path().string(), NaCasa(casa.Path()));
  ASSERT_EQ(r.ExitCode, 0) << r.Stderr;
  const auto duracaoRun = TRelogio::now() - inicio;
  const std::string iniNovo = SemCifra(ReadFileBytes(ini));
  ASSERT_NE(iniNovo, KIniAntigo);
  ASSERT_EQ(RodadaDoCsv(ReadFileBytes(csv)), 0);
  const fs::path referencia = frescas.Path() / "referencia";
  fs::create_directory(referencia);
  WriteFileBytes(referencia / "VarentimConnect.ini", IniLegado());
  inicio = TRelogio::now();
  r = RunProgram(exe, {"-Nada"}, dados.Path().string(), NaCasa(referencia));
  ASSERT_EQ(r.ExitCode, 2) << r.Stderr;
  const auto duracaoFresca = TRelogio::now() - inicio;
  const std::string iniMigrado = SemCifra(ReadFileBytes(referencia / "VarentimConnect.ini"));
  ASSERT_NE(iniMigrado, IniLegado());
  const std::string versao = "SELECT MAX(MAJOR * 1000 + MINOR) FROM VERSIONDATABASE";
  const long long versaoFinal = Numero(referencia / "VarentimConnect.db", versao);
  ASSERT_GT(versaoFinal, 0);

  std::mt19937 aleatorio(20261213);
  int mortes = 0, mortesFrescas = 0, terminadas = 0, rodada = 0, ultimaRodada = 0;
  std::vector<fs::path> pastasFrescas;
  for (int tentativa = 0; mortes < KMortes && tentativa < 3 * KMortes; ++tentativa) {
    const bool fresca = tentativa % 5 == 4;
    fs::path pasta = casa.Path();
    if (fresca) {
      pasta = frescas.Path() / std::to_string(tentativa);
      fs::create_directory(pasta);
      WriteFileBytes(pasta / "VarentimConnect.ini", IniLegado());
      pastasFrescas.push_back(pasta);
    } else {
      GravarRodada(fonte, ++rodada);
      WriteFileBytes(ini, KIniAntigo); // the load saves the settings again
    }
    // A moment inside the run (most of it: a run that ends first is no kill).
    const auto duracao = (fresca ? duracaoFresca : duracaoRun) * 4 / 5;
    TRunningProgram p(exe, {fresca ? "-Nada" : "-Exportar"}, dados.Path().string(), NaCasa(pasta));
    std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<long long>(
        0, std::chrono::duration_cast<std::chrono::microseconds>(duracao).count())(aleatorio)));
    p.Signal(SIGKILL);
    r = p.Wait();
    if (r.ExitCode == 128 + SIGKILL) {
      ++mortes;
      mortesFrescas += fresca;
    } else {
      ++terminadas;
      ASSERT_EQ(r.ExitCode, fresca ? 2 : 0) << r.Stderr;
    }
    SCOPED_TRACE("attempt " + std::to_string(tentativa));
    if (fresca) {
      // The next start finishes the migration: every step once, the e-mail settings moved
      // once, and the key file whole.
      r = RunProgram(exe, {"-Nada"}, dados.Path().string(), NaCasa(pasta));
      ASSERT_EQ(r.ExitCode, 2) << r.Stderr;
      ASSERT_EQ(Integridade(pasta / "VarentimConnect.db"), "ok");
      ASSERT_EQ(Numero(pasta / "VarentimConnect.db", versao), versaoFinal);
      ASSERT_EQ(Numero(pasta / "VarentimConnect.db", "SELECT COUNT(*) FROM EMAIL"), 1);
      ASSERT_TRUE(ChavesInteiras(ReadFileBytes(pasta / "VarentimConnect.key")));
      const std::string iniAgora = SemCifra(ReadFileBytes(pasta / "VarentimConnect.ini"));
      ASSERT_TRUE(iniAgora == IniLegado() || iniAgora == iniMigrado) << iniAgora;
      continue;
    }
    const std::string iniAgora = SemCifra(ReadFileBytes(ini));
    ASSERT_TRUE(iniAgora == KIniAntigo || iniAgora == iniNovo) << iniAgora;
    const int rodadaCsv = RodadaDoCsv(ReadFileBytes(csv));
    ASSERT_GE(rodadaCsv, ultimaRodada) << "the CSV is not whole";
    ASSERT_LE(rodadaCsv, rodada);
    ultimaRodada = rodadaCsv;
    ASSERT_EQ(Integridade(casa.Path() / "VarentimConnect.db"), "ok");
    ASSERT_EQ(Integridade(casa.Path() / "VarentimConnect.historico.db"), "ok");
  }
  EXPECT_EQ(mortes, KMortes);

  // Whatever the killed runs left is removed by the next start, once nobody writes it.
  std::vector<fs::path> pastas = {casa.Path(), casa.Path() / "Backup", saida};
  const int deixados = Envelhecer(pastas);
  GravarRodada(fonte, ++rodada);
  r = RunProgram(exe, {"-Exportar"}, dados.Path().string(), NaCasa(casa.Path()));
  EXPECT_EQ(r.ExitCode, 0) << r.Stderr;
  EXPECT_EQ(RodadaDoCsv(ReadFileBytes(csv)), rodada);
  int deixadosFrescas = 0;
  for (const auto& pasta : pastasFrescas) {
    if (Envelhecer({pasta, pasta / "Backup"}) == 0) continue;
    ++deixadosFrescas;
    EXPECT_EQ(RunProgram(exe, {"-Nada"}, dados.Path().string(), NaCasa(pasta)).ExitCode, 2);
    pastas.push_back(pasta);
    pastas.push_back(pasta / "Backup");
  }
  for (const auto& pasta : pastas)
    for (const auto& t : Temporarios(pasta))
      ADD_FAILURE() << "left behind: " << t;

  // The files the program makes for itself are the owner's alone, whatever the umask.
  const std::string dia = FormatDateTime("yyyymmdd", Date());
  for (const fs::path& f :
       {casa.Path() / "VarentimConnect.log", casa.Path() / "VarentimConnect.db.lock",
        casa.Path() / "VarentimConnect.historico.db", referencia / "VarentimConnect.key"})
    EXPECT_EQ(Modo(f), 0600u) << f;
  const fs::path copia = casa.Path() / "Backup" / ("VarentimConnect.db." + dia);
  if (fs::exists(copia)) {
    EXPECT_EQ(Modo(copia), 0600u);
  }
  ::umask(umaskAnterior);

  std::printf("[ figures  ] kill -9 soak: %d kills survived (%d of them migrating a fresh "
              "folder), %d runs ended before their kill; whole run %lld ms, fresh folder %lld "
              "ms; %d temporary files left by killed runs here and %d fresh folders with some, "
              "all removed by the next start\n",
              mortes, mortesFrescas, terminadas,
              static_cast<long long>(
                  std::chrono::duration_cast<std::chrono::milliseconds>(duracaoRun).count()),
              static_cast<long long>(
                  std::chrono::duration_cast<std::chrono::milliseconds>(duracaoFresca).count()),
              deixados, deixadosFrescas);
}

// Where the file system has no hard links (link() refused, as on some network file
// systems), the key file and the day's backup are made by exclusive creation: whole, the
// owner's alone, and kept by the next start.
TEST(Arquivos, WithoutHardLinksKeyFileAndBackupAreStillMadeOnce) {
  TTempDir programa, casa, dados;
  const std::string exe = InstallProgram(programa.Path());
  WriteFileBytes(casa / "VarentimConnect.ini", IniLegado());
  TProgramOptions o = NaCasa(casa.Path());
  const char* asan = std::getenv("ASAN_OPTIONS");
  o.Env.push_back({"LD_PRELOAD", VC_SEM_LINK_PATH});
  o.Env.push_back({"ASAN_OPTIONS",
                   std::string(asan ? asan : "") + (asan ? ":" : "") + "verify_asan_link_order=0"});

  // The first start migrates the new folder (the key file is made to encrypt the e-mail
  // password); the second finds a database to back up.
  TProgramResult r = RunProgram(exe, {"-Nada"}, dados.Path().string(), o);
  ASSERT_EQ(r.ExitCode, 2) << r.Stderr;
  EXPECT_EQ(r.Stderr.find("preload"), std::string::npos) << r.Stderr;
  const std::string chaves = ReadFileBytes(casa / "VarentimConnect.key");
  EXPECT_TRUE(ChavesInteiras(chaves)) << chaves;
  EXPECT_EQ(Modo(casa / "VarentimConnect.key"), 0600u);
  const std::string dia = FormatDateTime("yyyymmdd", Date());
  r = RunProgram(exe, {"-Nada"}, dados.Path().string(), o);
  ASSERT_EQ(r.ExitCode, 2) << r.Stderr;
  if (FormatDateTime("yyyymmdd", Date()) != dia) GTEST_SKIP() << "the day changed during the test";
  const fs::path copia = casa.Path() / "Backup" / ("VarentimConnect.db." + dia);
  EXPECT_EQ(Integridade(copia), "ok");
  EXPECT_EQ(Numero(copia, "SELECT COUNT(*) FROM EMAIL"), 1);
  EXPECT_EQ(Modo(copia), 0600u);
  EXPECT_EQ(ReadFileBytes(casa / "VarentimConnect.key"), chaves);
  EXPECT_TRUE(Temporarios(casa.Path()).empty());
  EXPECT_TRUE(Temporarios(casa.Path() / "Backup").empty());
}
