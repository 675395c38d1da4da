#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "TestSupport.h"
#include "base/uPaths.h"
#include "base/ubIntegrador.h"

using namespace vc;
using vc::test::TScopedLog;

namespace {
// Writes one line at every level through the per-level procedures.
void LogAllLevels() {
  LogFatal("f");
  LogError("e");
  LogWarn("w");
  LogInfo("i");
  LogDebug("d");
  LogTrace("t");
}

// The level names of the lines, in order.
std::string Levels(const std::string& ATexto) {
  std::string r;
  for (size_t i = ATexto.find('['); i != std::string::npos; i = ATexto.find('[', i + 1))
    r += ATexto.substr(i + 1, ATexto.find(']', i) - i - 1) + " ";
  return r;
}

// A line's timestamp is "yyyy-mm-dd hh:nn:ss": digits with separators in fixed places.
bool IsTimestamp(const std::string& ALinha) {
  const std::string forma = "dddd-dd-dd dd:dd:dd";
  if (ALinha.size() < forma.size()) return false;
  for (size_t i = 0; i < forma.size(); ++i)
    if (forma[i] == 'd' ? !std::isdigit(static_cast<unsigned char>(ALinha[i]))
                        : ALinha[i] != forma[i])
      return false;
  return true;
}
} // namespace

TEST(IntegradorLog, ThresholdTable) {
  struct Caso {
    TLogLevel limite;
    const char* esperado;
  };
  const Caso casos[] = {
      {TLogLevel::llOff, ""},
      {TLogLevel::llFatal, "FATAL "},
      {TLogLevel::llError, "FATAL ERROR "},
      {TLogLevel::llWarn, "FATAL ERROR WARN "},
      {TLogLevel::llInfo, "FATAL ERROR WARN INFO "},
      {TLogLevel::llDebug, "FATAL ERROR WARN INFO DEBUG "},
      {TLogLevel::llTrace, "FATAL ERROR WARN INFO DEBUG TRACE "},
      {TLogLevel::llAll, "FATAL ERROR WARN INFO DEBUG TRACE "},
  };
  for (const auto& c : casos) {
    TScopedLog log(c.limite);
    LogAllLevels();
    EXPECT_EQ(Levels(log.Bytes()), c.esperado) << "threshold " << static_cast<int>(c.limite);
  }
}

TEST(IntegradorLog, OffCreatesNoFile) {
  TScopedLog log(TLogLevel::llOff);
  LogError("nada");
  LogWriteFmt(TLogLevel::llFatal, "%s", "nada");
  EXPECT_FALSE(std::filesystem::exists(log.Path()));
}

TEST(IntegradorLog, LineFormatAppendsAndKeepsLineBreaks) {
  TScopedLog log(TLogLevel::llAll);
  LogInfo("Iniciando: -Vendas");
  LogInfoFmt("IdConexao: %d", 7);
  LogTraceFmt("%s", "a\r\nb");
  LogWriteFmt(TLogLevel::llWarn, "%d%%", 5);
  const std::string t = log.Bytes();
  const char* esperadas[] = {"[INFO]: Iniciando: -Vendas\r\n", "[INFO]: IdConexao: 7\r\n",
                             "[TRACE]: a\r\nb\r\n", "[WARN]: 5%\r\n"};
  size_t pos = 0;
  for (const char* e : esperadas) {
    ASSERT_TRUE(IsTimestamp(t.substr(pos))) << t;
    EXPECT_EQ(t.substr(pos + 19, std::strlen(e)), e);
    pos += 19 + std::strlen(e);
  }
  EXPECT_EQ(pos, t.size());
}

// An address's password and query values never reach the file; the file is the user's only.
TEST(IntegradorLog, AddressesMaskedAndFilePrivate) {
  TScopedLog log(TLogLevel::llTrace);
  LogTrace("Iniciando processo de envio para um serviço[https://u:p4ss@h.test/x?k=v&t=1].");
  EXPECT_NE(log.Bytes().find("[https://u:***@h.test/x?k=***&t=***]."), std::string::npos)
      << log.Bytes();
  EXPECT_EQ(log.Bytes().find("p4ss"), std::string::npos);
  struct stat st {};
  ASSERT_EQ(::stat(log.Path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(IntegradorLog, WritesWindows1252WithSubstitutesAndNoBom) {
  TScopedLog log(TLogLevel::llInfo);
  LogInfo("Ação € ✓");
  const std::string t = log.Bytes();
  ASSERT_GE(t.size(), 20u);
  EXPECT_NE(t.substr(0, 3), "\xEF\xBB\xBF");
  EXPECT_NE(t.find("A\xE7\xE3o \x80 ?\r\n"), std::string::npos) << t;
}

TEST(IntegradorLog, ErrorsAreSwallowed) {
  if (::geteuid() == 0) {
    // root writes through permission bits; a folder in place of the file fails for everyone
    TScopedLog log(TLogLevel::llAll);
    std::filesystem::create_directory(log.Path());
    EXPECT_NO_THROW(LogError("perdida"));
    EXPECT_TRUE(std::filesystem::is_directory(log.Path()));
    return;
  }
  TScopedLog log(TLogLevel::llAll);
  vc::test::WriteFileBytes(log.Path(), "antes\r\n");
  ::chmod(log.Path().c_str(), 0444);
  EXPECT_NO_THROW(LogError("perdida"));
  EXPECT_EQ(log.Bytes(), "antes\r\n");
}

TEST(IntegradorLog, FileNameIsExecutablePathWithLogExtension) {
  const std::string exe = ExecutablePath();
  ASSERT_FALSE(exe.empty());
  EXPECT_EQ(LogFileName(), exe + ".log"); // test programs have no extension
  SetLogFileName("/tmp/outro.log");
  EXPECT_EQ(LogFileName(), "/tmp/outro.log");
  SetLogFileName("");
  EXPECT_EQ(LogFileName(), exe + ".log");
}
