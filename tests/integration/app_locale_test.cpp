// A stored process run by the built program under the scheduler's locale (pt_BR.UTF-8,
// made for the test with localedef): CSV numbers keep "." and no thousands separator, the
// fixed formats (CSV dates, backup name, log lines) stay as they are, and the texts the
// design leaves to the locale (a column's default text taken into a variable) take it.

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>

#include "TestProcessos.h"
#include "TestProgram.h"
#include "base/uAnsi.h"
#include "base/uDateUtils.h"
#include "sql_support.h"
#include "store/ubConnection.h"
#include "store/ubSession.h"

using namespace vc;
using namespace vc::test;
namespace fs = std::filesystem;

namespace {

void Configurar(const fs::path& ACasa, const std::string& ACsv) {
  ConfigureProgramFolder(
      ACasa, 7,
      "[ORIGEM]\nDriverID=PG\nServer=" + ServiceValue("PG_HOST") +
          "\nPort=" + ServiceValue("PG_PORT") + "\nUser_Name=" + ServiceValue("PG_USER") +
          "\nDatabase=" + BancoOrigem() + "\n",
      [&](TSession& s) {
        auto c = std::make_unique<TConnection>();
        c->SetName("ORIGEM");
        s.SalvarConnection(c);
        TProcessoTeste("Regional")
            .Conexao(1)
            .Sql(1, TExecutarSqlTipo::estSelect,
                 "SELECT 1234567.5::numeric(12,2) AS valor, 0.25::float8 AS taxa, "
                 "DATE '2024-03-05' AS dia, 'texto' AS nome",
                 [&](auto& a) {
                   a.SetSalvarArquivo(true);
                   a.SetNomeArquivo(ACsv);
                   a.SetVariaveis("VALOR,TAXA,DIA");
                 })
            .Log(TAcaoLogLevel::allWarn, "valor=%VALOR% taxa=%TAXA% dia=%DIA%")
            .Salvar(s);
      });
}

} // namespace

TEST(Locale, RunUnderBrazilianPortuguese) {
  VC_REQUIRE_PG();
  // The locale is made for the test, in a folder of its own (LOCPATH), not in the system.
  TTempDir locais;
  const std::string gerar = "localedef -i pt_BR -f UTF-8 " + (locais / "pt_BR.UTF-8") + " 2>&1";
  ASSERT_EQ(std::system(gerar.c_str()), 0) << "localedef failed (package locales missing?)";
  CriarBancoDestino(); // the test program's two databases exist from here on
  TTempDir casa, outra;
  const std::string exe = InstallProgram(casa.Path());
  const std::string csv = outra / "regional.csv";
  Configurar(casa.Path(), csv);

  TProgramOptions pt;
  pt.Env = {
      {"LOCPATH", locais.Path().string()}, {"LC_ALL", "pt_BR.UTF-8"}, {"LANG", "pt_BR.UTF-8"}};
  // glibc keeps the LOCPATH list it reads for the life of the program; the leak checker of
  // the sanitizer build is told so.
  WriteFileBytes(locais / "lsan.supp", "leak:__argz_add_sep\n");
  pt.Env.emplace_back("LSAN_OPTIONS", "suppressions=" + (locais / "lsan.supp"));
  const std::string antes = FormatDateTime("yyyymmdd", Date());
  TProgramResult r = RunProgram(exe, {"-Regional"}, outra.Path(), pt);
  const std::string depois = FormatDateTime("yyyymmdd", Date());
  ASSERT_EQ(r.ExitCode, 0) << r.Stderr;

  // CSV: numbers with "." and no thousands separator, dates in the fixed yyyy-mm-dd.
  EXPECT_EQ(ReadFileBytes(csv), "1234567.5;0.25;2024-03-05;texto\r\n");
  // Variables hold the locale's texts (the design: the column's default text).
  const std::string log = AnsiToUtf8(ReadFileBytes(casa / "VarentimConnect.log"));
  EXPECT_NE(log.find("[WARN]: valor=1234567,5 taxa=0,25 dia=05/03/2024\r\n"), std::string::npos)
      << log;
  // Fixed formats: the log line's time stamp and the backup's name.
  const size_t linha = log.find("[WARN]: valor=");
  ASSERT_GE(linha, 19u) << log;
  const std::string carimbo = log.substr(linha - 19, 19); // yyyy-mm-dd hh:nn:ss
  const std::string forma = "dddd-dd-dd dd:dd:dd";        // d: a digit
  for (size_t i = 0; i < forma.size(); ++i)
    EXPECT_TRUE(forma[i] == 'd' ? std::isdigit(static_cast<unsigned char>(carimbo[i])) != 0
                                : carimbo[i] == forma[i])
        << carimbo;
  EXPECT_TRUE(fs::exists(casa / ("Backup/VarentimConnect.db." + antes)) ||
              fs::exists(casa / ("Backup/VarentimConnect.db." + depois)));
}
