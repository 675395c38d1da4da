// Damaged configuration files and stored values end in a clear error and change nothing.
#include <gtest/gtest.h>

#include <filesystem>

#include "StoreTestSupport.h"
#include "base/uEncryptUtils.h"
#include "base/uIniFileReader.h"
#include "base/ubEncryptUtils.h"
#include "store/uJsonDictionary.h"
#include "store/uVManager.h"
#include "store/ubConexaoDBConfig.h"
#include "store/ubEmailDAO.h"
#include "store/ubSQLiteMigration.h"

using namespace vc;
using vc::test::ReadFileBytes;
using vc::test::TStoreDir;
using vc::test::WriteFileBytes;

namespace {

// Reads a fixture from the legacy connections folder under the fixtures directory fixed at build
// time.
std::string Fixture(const std::string& ANome) {
  return ReadFileBytes(std::string(VC_FIXTURES_DIR) + "/legacy/conexoes/" + ANome);
}

// The message of the vc::Exception that AAcao raises ("" when it raises none).
template <typename F> std::string Erro(F AAcao) {
  try {
    AAcao();
  } catch (const Exception& e) {
    return e.Message();
  }
  // Only vc::Exception is caught here, so any other exception type passes straight through to the
  // test.
  return {};
}

class BadInputTest : public ::testing::Test {
protected:
  TVManager FManager; // the definitions the configurations bind to
  TStoreDir FDir;
};

} // namespace

TEST_F(BadInputTest, AuthCustomsThatIsNotAHeaderListStopsTheLoadAndKeepsTheFile) {
  // The three values are text that is not JSON, a JSON object instead of a list, and a list entry
  // with no Key.
  for (const char* LValor : {"{nao json", "{\"Key\":\"a\"}", "[{\"Value\":\"sem chave\"}]"}) {
    SCOPED_TRACE(LValor);
    const std::string LIni =
        std::string("[BI]\r\nAUTH_CUSTOMS=") + LValor + "\r\n\r\n[EMAIL]\r\nHOST=smtp\r\n";
    WriteFileBytes(FDir / "VarentimConnect.ini", LIni);
    // rfind at position 0 is a starts-with test: the message must begin with the section, the key
    // and the file name, while the decoder's detail may follow.
    const std::string LMensagem = Erro([this] { TConexaoDBConfig LConfig(FManager, 0); });
    EXPECT_EQ(
        LMensagem.rfind("[BI] AUTH_CUSTOMS de \"VarentimConnect.ini\" não é uma lista JSON", 0), 0u)
        << LMensagem;
    // The type is checked on its own because Erro keeps only the message of any vc::Exception.
    EXPECT_THROW(TConexaoDBConfig(FManager, 0), EJsonDictionary);
    // The file must be byte for byte what was written, so a failed load never rewrites the
    // settings file.
    EXPECT_EQ(ReadFileBytes(FDir / "VarentimConnect.ini"), LIni);
  }

  // In the migration: step 0.16 stops, nothing is stored, and the next run stops there again.
  std::filesystem::remove(FDir / "VarentimConnect.db");
  auto LConn = TDbConnection::OpenSQLite("DriverID=SQLite;Database=./VarentimConnect.db");
  // The migration runs twice. The failed step must record no progress, so the second run stops at
  // the same step and names the same class in its message.
  for (int i = 0; i < 2; ++i) {
    const std::string LMensagem =
        Erro([&] { TDatabaseMigration(vc::test::StoreSQLite(), *LConn).ExecutarTroca(); });
    EXPECT_NE(LMensagem.find("[BI] AUTH_CUSTOMS"), std::string::npos) << LMensagem;
    EXPECT_NE(LMensagem.find(" - Troca: TDatabaseMigration_0_16"), std::string::npos) << LMensagem;
  }
  // After both runs, the EMAIL table has no rows and the stored minor version is still 15, the one
  // before step 0.16.
  auto LQuery = LConn->CreateQuery(
      "SELECT (SELECT COUNT(*) FROM EMAIL), (SELECT MINOR FROM VERSIONDATABASE)");
  LQuery->Open();
  EXPECT_EQ(LQuery->Fields(0).AsInteger(), 0);
  EXPECT_EQ(LQuery->Fields(1).AsInteger(), 15);
}

TEST_F(BadInputTest, StoredPasswordThatCannotBeDecodedIsAnEncryptError) {
  // A fixed 16-byte key is passed to both Encrypt and Decrypt, so these cases do not depend on the
  // key file.
  const std::string LChave(16, 'k');
  // A stored value begins with "$Y" and a version byte. In these tests 20 is version 0, 21 is
  // version 1, 22 is version 2, and 23 is a version that is not implemented.
  const std::string LTag = std::string("$Y") + char(21);
  const std::string LBoa = TEncryptUtils::Encrypt("segredo", LChave);
  // Version 2 is authenticated: one changed byte anywhere, the tag included, is refused.
  const auto Alterado = [&](size_t APos) {
    std::string LDados = Base64Decode(LBoa.substr(3));
    LDados[APos] = static_cast<char>(LDados[APos] ^ 1);
    return LBoa.substr(0, 3) + Base64Encode(LDados);
  };
  const char* const LAdulterado = "valor adulterado ou gravado com outro arquivo de chaves";
  // Each case pairs a stored text with a piece its message must contain. The cases cover bad
  // Base64, data that is not zlib or is cut short, a 17-byte version-1 ciphertext, a salted header
  // that fails to decrypt, an empty body, an unknown version, single altered version-2 bytes, a
  // version-2 payload cut to 27 bytes, and a value made with another key.
  const struct {
    std::string texto;
    const char* mensagem;
  } LCasos[] = {
      {LTag + "@@@@", "Invalid Base64 text"},
      {LTag + "QUJD=A", "Invalid Base64 text"},
      {LTag + Base64Encode("not zlib data"), "Invalid compressed data"},
      {LTag + Base64Encode(ZlibCompress("abc", 9).substr(0, 5)), "Invalid compressed data"},
      {LTag + Base64Encode(ZlibCompress("seventeen bytes!!", 9)), "Decryption failed"},
      {LTag + Base64Encode(ZlibCompress("Salted__12345678" + std::string(16, 'x'), 9)),
       "Decryption failed"},
      {LTag, "Invalid compressed data"},
      {std::string("$Y") + char(23) + "QUJD", "Encrypter version not implemented."},
      {Alterado(0), LAdulterado},  // nonce
      {Alterado(13), LAdulterado}, // ciphertext
      {Alterado(20), LAdulterado}, // tag
      {std::string("$Y") + char(22) + Base64Encode(Base64Decode(LBoa.substr(3)).substr(0, 27)),
       "dados cifrados incompletos"},
      {TEncryptUtils::Encrypt("segredo", std::string(16, 'o')), LAdulterado}, // other key
      {std::string("$Y") + char(22) + "@@", "Invalid Base64 text"},
  };
  for (const auto& c : LCasos) {
    SCOPED_TRACE(c.texto);
    // The type and the text are checked separately, because Erro would accept any vc::Exception
    // with a matching text.
    EXPECT_THROW(TEncryptUtils::Decrypt(c.texto, LChave), EEncrypt);
    const std::string LMensagem = Erro([&] { TEncryptUtils::Decrypt(c.texto, LChave); });
    EXPECT_NE(LMensagem.find(c.mensagem), std::string::npos) << LMensagem;
  }

  // Where the program reads one: the settings file and the EMAIL table.
  WriteFileBytes(FDir / "VarentimConnect.ini", "[EMAIL]\r\nHOST=smtp\r\nPASS=" + LTag + "@@@@\r\n");
  EXPECT_EQ(
      Erro([this] { TConexaoDBConfig LConfig(FManager, 0); }),
      "A senha [EMAIL] PASS de \"VarentimConnect.ini\" não pode ser lida: Invalid Base64 text");
  auto LConn = TDbConnection::OpenSQLite("DriverID=SQLite;Database=./VarentimConnect.db");
  // A hand-made EMAIL table holds a password whose body is valid Base64 but not zlib data, and the
  // data access object reads it back.
  LConn->ExecSQL(
      "CREATE TABLE EMAIL(ID INTEGER PRIMARY KEY, DSHOST TEXT, VLPORT INTEGER, DSACCOUNT TEXT, "
      "DSUSER TEXT, "
      "DSPASS TEXT, DSRECIPIENT TEXT, ISTLS INTEGER, FLTLSTYPE INTEGER, FLTLSVERSION INTEGER)");
  LConn->ExecSQL("INSERT INTO EMAIL VALUES (1, 'smtp', 25, 'a', 'u', '" + LTag +
                 "QUJD', 'd', 0, 0, 0)");
  EXPECT_EQ(Erro([&] { TEmailDAO(*LConn).Select(); }),
            "A senha gravada em DSPASS não pode ser lida: Invalid compressed data");
  // A version-2 value altered in the database names its column.
  std::string LGravada = TEncryptUtils::Encrypt("segredo");
  // Swapping one Base64 character near the end changes a byte of the authenticated data, so the
  // value no longer decodes.
  LGravada[LGravada.size() - 5] = LGravada[LGravada.size() - 5] == 'A' ? 'B' : 'A';
  LConn->ExecSQL("UPDATE EMAIL SET DSPASS = '" + LGravada + "'");
  EXPECT_EQ(Erro([&] { TEmailDAO(*LConn).Select(); }),
            std::string("A senha gravada em DSPASS não pode ser lida: ") + LAdulterado);
}

// A definition file encrypted with a known key (the key file beside it), then damaged.
TEST_F(BadInputTest, DamagedDefinitionFileIsRefusedEveryTimeAndNeverOverwritten) {
  // The key file sits beside a good definitions file. Loading that file first shows the known host
  // and password before any damage is applied.
  WriteFileBytes(FDir / "VarentimConnect.key", Fixture("VarentimConnect.key"));
  WriteFileBytes(FDir / "VarentimConnect.ini", "[DB]\r\nNOMECONEXAO=Principal\r\n");
  WriteFileBytes(FDir / "DBConexoes.dat", Fixture("DBConexoes.dat"));
  {
    TConexaoDBConfig LConfig(FManager, 0);
    EXPECT_EQ(LConfig.Host(), "db.example.com");
    EXPECT_EQ(LConfig.Password(), "s3nha");
  }

  const struct {
    const char* arquivo;
    const char* mensagem;
  } LCasos[] = {
      {"DBConexoes_adulterado.dat",
       "O arquivo de conexões está danificado: o conteúdo decifrado não é texto."},
      {"DBConexoes_cortado.dat",
       "O arquivo de conexões está danificado ou foi gravado com outra chave ("},
  };
  for (const auto& c : LCasos) {
    SCOPED_TRACE(c.arquivo);
    // Reset clears the loaded definitions, so each damaged file is read from scratch.
    FManager.Reset();
    const std::string LBytes = Fixture(c.arquivo);
    WriteFileBytes(FDir / "DBConexoes.dat", LBytes);
    // The second load must fail with the same message, so a failed load leaves nothing that lets a
    // retry pass.
    for (int i = 0; i < 2; ++i) {
      const std::string LMensagem = Erro([this] { TConexaoDBConfig LConfig(FManager, 0); });
      EXPECT_EQ(LMensagem.rfind(c.mensagem, 0), 0u) << LMensagem;
    }
    // Nothing that follows a failed load writes over the file.
    EXPECT_THROW(FManager.SaveConnectionDefFile(), Exception);
    EXPECT_EQ(ReadFileBytes(FDir / "DBConexoes.dat"), LBytes);
  }

  // Without the key file the definitions cannot be read, and no new key replaces it.
  FManager.Reset();
  WriteFileBytes(FDir / "DBConexoes.dat", Fixture("DBConexoes.dat"));
  std::filesystem::remove(FDir / "VarentimConnect.key");
  for (int i = 0; i < 2; ++i)
    EXPECT_NE(Erro([this] { TConexaoDBConfig LConfig(FManager, 0); }).find("não foi encontrado"),
              std::string::npos);
  EXPECT_THROW(FManager.SaveConnectionDefFile(), Exception);
  EXPECT_EQ(ReadFileBytes(FDir / "DBConexoes.dat"), Fixture("DBConexoes.dat"));
  EXPECT_FALSE(std::filesystem::exists(FDir / "VarentimConnect.key"));
}
