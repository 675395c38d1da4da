#include <gtest/gtest.h>

#include "TestSupport.h"
#include "base/uLazyLibrary.h"

using namespace vc;
using vc::test::TScopedLog;

namespace {
// The log's lines without their timestamps.
std::string Events(const std::string& ATexto) {
  std::string r;
  size_t i = 0;
  while (i < ATexto.size()) {
    size_t fim = ATexto.find("\r\n", i);
    if (fim == std::string::npos) fim = ATexto.size();
    r += ATexto.substr(i + 19, fim - i - 19) + "\n";
    i = fim + 2;
  }
  return r;
}
} // namespace

TEST(LazyLibrary, LoadsOnFirstUseAndLogsEachStep) {
  TScopedLog log(TLogLevel::llAll);
  TLazyLibrary z({"libz.so.1"});
  EXPECT_FALSE(z.IsLoaded());
  auto versao = z.Get<const char* (*)()>("zlibVersion");
  ASSERT_NE(versao, nullptr);
  EXPECT_EQ(versao()[0], '1');
  EXPECT_TRUE(z.IsLoaded());
  z.GetProc("crc32"); // second function: no new load
  EXPECT_EQ(Events(log.Bytes()), "[INFO]: Started the delayed load session for \"libz.so.1\"\n"
                                 "[INFO]: Starting to load \"libz.so.1\"\n"
                                 "[INFO]: Want to get address of \"zlibVersion\" in \"libz.so.1\"\n"
                                 "[INFO]: Ended the delaay load session for \"libz.so.1\"\n"
                                 "[INFO]: Started the delayed load session for \"libz.so.1\"\n"
                                 "[INFO]: Want to get address of \"crc32\" in \"libz.so.1\"\n"
                                 "[INFO]: Ended the delaay load session for \"libz.so.1\"\n");
}

TEST(LazyLibrary, MissingFunctionFails) {
  TScopedLog log(TLogLevel::llAll);
  TLazyLibrary z({"libz.so.1"});
  try {
    z.GetProc("nao_existe");
    FAIL() << "no error";
  } catch (const ELazyLoad& e) {
    EXPECT_EQ(e.Message(), "Failed to get proc address for \"nao_existe\" in \"libz.so.1\"");
  }
  EXPECT_NE(Events(log.Bytes())
                .find("[ERROR]: Failed to get proc address for \"nao_existe\" in \"libz.so.1\"\n"
                      "[INFO]: Ended the delaay load session for \"libz.so.1\"\n"),
            std::string::npos);
}

TEST(LazyLibrary, MissingLibraryFailsEveryTime) {
  TScopedLog log(TLogLevel::llAll);
  TLazyLibrary x({"libvc-nao-existe.so.9", "libvc-nem-esta.so"});
  EXPECT_FALSE(x.TryLoad());
  EXPECT_THROW(x.GetProc("f"), ELazyLoad);
  EXPECT_FALSE(x.IsLoaded());
  EXPECT_EQ(Events(log.Bytes()),
            "[INFO]: Started the delayed load session for \"libvc-nao-existe.so.9\"\n"
            "[INFO]: Starting to load \"libvc-nao-existe.so.9\"\n"
            "[ERROR]: Failed to load \"libvc-nao-existe.so.9\"\n"
            "[INFO]: Ended the delaay load session for \"libvc-nao-existe.so.9\"\n"
            "[INFO]: Started the delayed load session for \"libvc-nao-existe.so.9\"\n"
            "[INFO]: Starting to load \"libvc-nao-existe.so.9\"\n"
            "[ERROR]: Failed to load \"libvc-nao-existe.so.9\"\n"
            "[INFO]: Ended the delaay load session for \"libvc-nao-existe.so.9\"\n");
}

TEST(LazyLibrary, AlternativeFileNames) {
  TLazyLibrary z({"libvc-nao-existe.so.9", "libz.so.1"});
  EXPECT_NE(z.GetProc("zlibVersion"), nullptr);
  EXPECT_EQ(z.Nome(), "libz.so.1");
}
