// libssh2 bound at run time, and the SFTP status texts.

#include "TestSupport.h"
#include "actions/uMySFTPClient.h"
#include "actions/uSSH2Api.h"

using namespace vc;

// Loads the library by the name given, then expects each checked entry point to be filled in. The
// log, captured at every level, must show the delayed load session, the load itself and one symbol
// lookup, and it must hold no error line.
TEST(SSH2Library, LoadIsLoggedAndResolvesEveryFunction) {
  vc::test::TScopedLog log(TLogLevel::llAll);
  TSSH2Api api({"libssh2.so.1"});
  VerificarSSH2Biblioteca(api);
  EXPECT_NE(api.libssh2_init, nullptr);
  EXPECT_NE(api.libssh2_sftp_write, nullptr);
  EXPECT_NE(api.libssh2_knownhost_checkp, nullptr);
  const std::string texto = log.Bytes();
  for (const char* esperado :
       {"[INFO]: Started the delayed load session for \"libssh2.so.1\"\r\n",
        "[INFO]: Starting to load \"libssh2.so.1\"\r\n",
        "[INFO]: Want to get address of \"libssh2_session_handshake\" in \"libssh2.so.1\"\r\n"})
    EXPECT_NE(texto.find(esperado), std::string::npos) << esperado;
  EXPECT_EQ(texto.find("[ERROR]"), std::string::npos);
}

TEST(SSH2Library, MissingLibraryIsNotFound) {
  vc::test::TScopedLog log(TLogLevel::llAll);
  TSSH2Api api({"libssh2-ausente.so.1"});
  // The second failed call must raise the same exception and text as the first, so a failed load
  // leaves no state that changes the outcome.
  for (int vez = 0; vez < 2; ++vez) { // and again: nothing is cached
    try {
      VerificarSSH2Biblioteca(api);
      FAIL() << "no error";
    } catch (const EFileNotFoundException& e) {
      EXPECT_EQ(e.Message(), "libssh2-ausente.so.1 not found!");
    }
  }
  EXPECT_NE(log.Bytes().find("[ERROR]: Failed to load \"libssh2-ausente.so.1\"\r\n"),
            std::string::npos);
}

TEST(SFTPStatus, Texts) {
  struct TCaso {
    unsigned long Codigo;
    const char* Texto;
  };
  // The last two cases give the same fallback text, for code 22 and for a far larger code.
  for (auto [codigo, texto] :
       {TCaso{0, "No error"}, TCaso{2, "No such file"}, TCaso{5, "Bad messagge"},
        TCaso{11, "File exists"}, TCaso{14, "No space on filesystem"}, TCaso{21, "Link loop"},
        TCaso{22, "Unknown error"}, TCaso{1000, "Unknown error"}})
    EXPECT_STREQ(SFTPStatusText(codigo), texto) << codigo;
}
