/*
 * Tests the connection definitions registry in TVManager and the TConexaoDBConfig settings object
 * that binds to it. The registry reads a plain or encrypted definitions file, and the .dat file
 * wins over the .ini. It saves only persistent definitions, and saves them encrypted, with the
 * section order turning on each load. TConexaoDBConfig reads numbered keys from the settings file
 * by index and converts older [BI] credentials. It binds to a definition named in the registry,
 * and its setters write straight into that definition. Each test starts with a fresh manager and
 * store directory.
 */
#include <gtest/gtest.h>

#include "StoreTestSupport.h"
#include "base/uIniFileReader.h"
#include "store/uJsonDictionary.h"
#include "store/uVManager.h"
#include "store/ubConexaoDBConfig.h"

using namespace vc;
using vc::test::ReadFileBytes;
using vc::test::TStoreDir;
using vc::test::WriteFileBytes;

namespace {

class ConexaoDBConfigTest : public ::testing::Test {
protected:
  TVManager FManager; // the definitions the configurations bind to
  TVManager& Manager() { return FManager; }
  TStoreDir FDir;
};

// Collects the section names in file order, which the tests use to check the order of a saved
// file.
std::vector<std::string> SectionNames(const TIniFile& AIni) {
  std::vector<std::string> LNomes;
  for (const auto& s : AIni.Sections())
    LNomes.push_back(s.Name);
  return LNomes;
}

} // namespace

TEST_F(ConexaoDBConfigTest, PlainIniFileLoadsReversedAndSavesEncryptedPersistentOnly) {
  WriteFileBytes(FDir / "DBConexoes.ini",
                 "[A]\r\nDriverID=PG\r\nServer=db.local\r\nPort=5432\r\nName=A\r\n\r\n"
                 "[Lite]\r\nDriverID=SQLite\r\nDatabase=x.db\r\n\r\n"
                 "[C]\r\nDriverID=MSSQL\r\nServer=sql\r\nPooled=False\r\n");
  Manager().SetConnectionFile("DBConexoes.ini", "DBConexoes.dat");
  EXPECT_EQ(Manager().ConnectionDefFileName(), "DBConexoes.ini");
  Manager().ReloadConnectionDefFile();
  // Loading reverses the file order: sections [A], [Lite] and [C] in the file give C, Lite, A.
  EXPECT_EQ(Manager().Registry().Names(), (std::vector<std::string>{"C", "Lite", "A"}));
  // A has no Pooled key in the file yet reads "True", while C keeps the "False" it was given.
  EXPECT_EQ(Manager().Registry().Find("A")->Param("Pooled"), "True");
  EXPECT_EQ(Manager().Registry().Find("C")->Param("Pooled"), "False");
  // This lookup ignores case, since "a" finds A. Lite, the SQLite definition, is not persistent.
  EXPECT_TRUE(Manager().IsPersistent("a"));
  EXPECT_FALSE(Manager().IsPersistent("Lite"));

  // The save goes to the .ini name set by SetConnectionFile. The bytes begin with the UTF-8
  // byte-order mark, and the host name does not appear in the clear.
  Manager().SaveConnectionDefFile();
  const std::string LBytes = ReadFileBytes(FDir / "DBConexoes.ini");
  EXPECT_EQ(LBytes.substr(0, 3), "\xEF\xBB\xBF");
  EXPECT_EQ(LBytes[5], 'a');
  EXPECT_EQ(LBytes.find("db.local"), std::string::npos);
  // TVIniFile::ReadFile reads the encrypted file back. Lite was left out, the Name key was dropped
  // while Port was kept, and the sections are in registry order, C then A.
  const TIniFile LSalvo = TVIniFile::ReadFile(FDir / "DBConexoes.ini");
  EXPECT_EQ(SectionNames(LSalvo), (std::vector<std::string>{"C", "A"}));
  EXPECT_EQ(LSalvo.ReadString("A", "Pooled"), "True");
  EXPECT_FALSE(LSalvo.ValueExists("A", "Name"));
  EXPECT_EQ(LSalvo.ReadString("A", "Port"), "5432");

  // Read back from the encrypted file: the order turns again.
  Manager().ReloadConnectionDefFile();
  EXPECT_EQ(Manager().Registry().Names(), (std::vector<std::string>{"A", "C"}));
}

TEST_F(ConexaoDBConfigTest, DatFileWinsAndUnknownFormatIsRefused) {
  WriteFileBytes(FDir / "DBConexoes.ini", "[FromIni]\nDriverID=PG\nServer=i\n");
  TIniFile LDat;
  LDat.WriteString("FromDat", "DriverID", "PG");
  LDat.WriteString("FromDat", "Server", "d");
  TVIniFile::WriteFile(LDat, FDir / "DBConexoes.dat");
  Manager().SetConnectionFile("DBConexoes.ini", "DBConexoes.dat");
  Manager().ReloadConnectionDefFile();
  // When both files exist, only the .dat definitions are loaded and the .ini is ignored.
  EXPECT_EQ(Manager().Registry().Names(), (std::vector<std::string>{"FromDat"}));

  // Content that is neither plain nor encrypted INI raises EIniFileFormat.
  WriteFileBytes(FDir / "DBConexoes.dat", "abc whatever");
  try {
    Manager().ReloadConnectionDefFile();
    FAIL();
  } catch (const EIniFileFormat& e) {
    EXPECT_EQ(e.Message(), "O formato do arquivo é desconhecido.");
  }
}

// With no settings file, the defaults are an empty connection name, warning log level,
// notification on, email ID 0, no TLS, and auth customs with empty Username and Password. Reading
// them does not create the file.
TEST_F(ConexaoDBConfigTest, SettingsDefaultsWithoutFileAndNoBiKeys) {
  TConexaoDBConfig LConfig(FManager, 0);
  EXPECT_EQ(LConfig.NomeConexao(), "");
  EXPECT_EQ(LConfig.LogLevel(), TLogLevel::llWarn);
  EXPECT_TRUE(LConfig.EmailNotificacao());
  EXPECT_EQ(LConfig.EmailId(), 0);
  EXPECT_FALSE(LConfig.EmailTLS());
  EXPECT_EQ(LConfig.ServerAuthCustoms(), (TJsonDictionary{{"Username", ""}, {"Password", ""}}));
  EXPECT_FALSE(std::filesystem::exists(FDir / "VarentimConnect.ini"));
  // The registry got its file names on the way.
  EXPECT_EQ(Manager().ConnectionDefFileName(), "DBConexoes.ini");

  // LEVEL=5 reads as debug. A [BI] section with neither USER nor PASS leaves the file byte for
  // byte as it was.
  WriteFileBytes(FDir / "VarentimConnect.ini", "[LOG]\r\nLEVEL=5\r\n\r\n[BI]\r\nOTHER=1\r\n");
  const std::string LAntes = ReadFileBytes(FDir / "VarentimConnect.ini");
  TConexaoDBConfig LOutra(FManager, 0);
  EXPECT_EQ(LOutra.LogLevel(), TLogLevel::llDebug);
  EXPECT_EQ(ReadFileBytes(FDir / "VarentimConnect.ini"), LAntes);
}

// [BI] USER and PASS become Username and Password, and building the object rewrites the file. The
// old keys are removed and AUTH_CUSTOMS is written as JSON whose values are encrypted.
TEST_F(ConexaoDBConfigTest, OlderBiCredentialsConvertToAuthCustoms) {
  WriteFileBytes(FDir / "VarentimConnect.ini", "[BI]\r\nUSER=integrador\r\nPASS=s3nha\r\n");
  TConexaoDBConfig LPrimeira(FManager, 0);
  const TJsonDictionary LEsperado{{"Username", "integrador"}, {"Password", "s3nha"}};
  EXPECT_EQ(LPrimeira.ServerAuthCustoms(), LEsperado);
  const TIniFile LIni = LoadIniFile(FDir / "VarentimConnect.ini");
  EXPECT_FALSE(LIni.ValueExists("BI", "USER"));
  EXPECT_FALSE(LIni.ValueExists("BI", "PASS"));
  // The values are kept encrypted, each on one line.
  const TJsonDictionary LGravado = DictionaryFromJson(LIni.ReadString("BI", "AUTH_CUSTOMS"));
  ASSERT_EQ(LGravado.size(), 2u);
  for (const auto& [LNome, LValor] : LGravado) {
    // Each value carries the version-2 tag and has no line break, so it fits on the one INI line.
    EXPECT_EQ(LValor.substr(0, 3), std::string("$Y") + char(22)) << LNome;
    EXPECT_EQ(LValor.find_first_of("\r\n"), std::string::npos) << LNome;
  }
  EXPECT_EQ(ReadFileBytes(FDir / "VarentimConnect.ini").find("s3nha"), std::string::npos);
  // Index 1 reads the same [BI] section, so the encrypted values decode back to the clear pair.
  TConexaoDBConfig LSegunda(FManager, 1);
  EXPECT_EQ(LSegunda.ServerAuthCustoms(), LEsperado);

  // AUTH_CUSTOMS that is not valid JSON makes construction throw.
  WriteFileBytes(FDir / "VarentimConnect.ini", "[BI]\r\nAUTH_CUSTOMS={not json\r\n");
  EXPECT_ANY_THROW(TConexaoDBConfig(FManager, 0));
}

// Values an older version wrote in the clear are read and stored encrypted on the next save;
// an altered encrypted value is an error that names it.
TEST_F(ConexaoDBConfigTest, AuthCustomsClearValuesReadAndEncryptedOnSave) {
  WriteFileBytes(FDir / "VarentimConnect.ini",
                 "[BI]\r\nAUTH_CUSTOMS=[{\"Key\":\"X-Token\",\"Value\":\"t0k3n\"},"
                 "{\"Key\":\"Vazio\",\"Value\":\"\"}]\r\n");
  TConexaoDBConfig LConfig(FManager, 0);
  const TJsonDictionary LEsperado{{"X-Token", "t0k3n"}, {"Vazio", ""}};
  EXPECT_EQ(LConfig.ServerAuthCustoms(), LEsperado);
  // The clear values are encrypted only when the settings are saved. Building a new object then
  // reads the same pair back.
  LConfig.SalvarConfigServidor();
  const std::string LTexto = ReadFileBytes(FDir / "VarentimConnect.ini");
  EXPECT_EQ(LTexto.find("t0k3n"), std::string::npos) << LTexto;
  EXPECT_EQ(TConexaoDBConfig(FManager, 0).ServerAuthCustoms(), LEsperado);

  TIniFile LIni = LoadIniFile(FDir / "VarentimConnect.ini");
  TJsonDictionary LGravado = DictionaryFromJson(LIni.ReadString("BI", "AUTH_CUSTOMS"));
  // An empty value stays an empty string in the file and is not encrypted.
  EXPECT_EQ(LGravado.at("Vazio"), "");
  std::string& LValor = LGravado.at("X-Token");
  // Changing a Base64 character near the end of the stored value makes the next load fail. The
  // message names the section, key, header name and file.
  LValor[LValor.size() - 4] = LValor[LValor.size() - 4] == 'A' ? 'B' : 'A';
  LIni.WriteString("BI", "AUTH_CUSTOMS", DictionaryToJson(LGravado));
  SaveIniFile(FDir / "VarentimConnect.ini", LIni);
  try {
    TConexaoDBConfig LAlterada(FManager, 0);
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "A senha [BI] AUTH_CUSTOMS X-Token de \"VarentimConnect.ini\" não pode "
                           "ser lida: valor adulterado ou gravado com outro arquivo de chaves");
  }
}

TEST_F(ConexaoDBConfigTest, EveryKeyReadAndWrittenBack) {
  WriteFileBytes(FDir / "VarentimConnect.ini",
                 "[DB]\r\nNOMECONEXAO=Zero\r\nNOMECONEXAO_2=Dois\r\n\r\n"
                 "[LOG]\r\nLEVEL=6\r\n\r\n"
                 "[EMAIL]\r\nNOTIFICACAO=0\r\nID=12\r\nHOST=smtp.x\r\nPORTA=587\r\nCONTA=a@x\r\n"
                 "USER=u\r\nPASS=clear-old\r\nDESTINATARIO=d@x\r\nUSA_SSL=1\r\nTIPO_TLS="
                 "2\r\nMETODO_TLS=5\r\n");
  // Index 0 reads NOMECONEXAO and index 2 reads NOMECONEXAO_2. The other sections are shared by
  // all indexes.
  EXPECT_EQ(TConexaoDBConfig(FManager, 0).NomeConexao(), "Zero");
  TConexaoDBConfig LConfig(FManager, 2);
  EXPECT_EQ(LConfig.NomeConexao(), "Dois");
  // LEVEL=6 is trace, USA_SSL=1 turns TLS on, and TIPO_TLS=2 and METODO_TLS=5 map to required and
  // TLS 1.2. A password stored in the clear is returned as it is.
  EXPECT_EQ(LConfig.LogLevel(), TLogLevel::llTrace);
  EXPECT_FALSE(LConfig.EmailNotificacao());
  EXPECT_EQ(LConfig.EmailId(), 12);
  EXPECT_EQ(LConfig.EmailServidor(), "smtp.x");
  EXPECT_EQ(LConfig.EmailPorta(), 587);
  EXPECT_EQ(LConfig.EmailConta(), "a@x");
  EXPECT_EQ(LConfig.EmailUsuario(), "u");
  EXPECT_EQ(LConfig.EmailSenha(), "clear-old");
  EXPECT_EQ(LConfig.EmailDestinatario(), "d@x");
  EXPECT_TRUE(LConfig.EmailTLS());
  EXPECT_EQ(LConfig.EmailTipoTLS(), TEmailTipo::tetRequerido);
  EXPECT_EQ(LConfig.EmailVersaoTLS(), TProtocoloSeguranca::psTLSv1_2);

  // After saving, LEVEL is "4" for info, PASS carries the version-2 tag, and the added header
  // reads back through a new object.
  LConfig.SetLogLevel(TLogLevel::llInfo);
  LConfig.SetEmailSenha("nova senha");
  LConfig.ServerAuthCustoms()["Authorization"] = "Bearer x";
  LConfig.SalvarConfigServidor();
  const TIniFile LIni = LoadIniFile(FDir / "VarentimConnect.ini");
  EXPECT_EQ(LIni.ReadString("DB", "NOMECONEXAO_2"), "Dois");
  EXPECT_EQ(LIni.ReadString("LOG", "LEVEL"), "4");
  EXPECT_EQ(LIni.ReadString("EMAIL", "NOTIFICACAO"), "0");
  EXPECT_EQ(LIni.ReadString("EMAIL", "PASS").substr(0, 3), std::string("$Y") + char(22));
  TConexaoDBConfig LRelida(FManager, 2);
  EXPECT_EQ(LRelida.LogLevel(), TLogLevel::llInfo);
  EXPECT_EQ(LRelida.EmailSenha(), "nova senha");
  EXPECT_EQ(LRelida.ServerAuthCustoms().at("Authorization"), "Bearer x");
  EXPECT_EQ(LRelida.EmailVersaoTLS(), TProtocoloSeguranca::psTLSv1_2);
}

TEST_F(ConexaoDBConfigTest, BindingCreatesOrReadsTheDefinitionAndSettersWriteThrough) {
  WriteFileBytes(FDir / "DBConexoes.ini",
                 "[Existente]\nDriverID=pg\nServer=h1\nPort=abc\nDatabase=d1\nUser_Name=u1\n"
                 "Password=p1\nPooled=False\nMetaCurSchema=vendas\n");
  WriteFileBytes(FDir / "VarentimConnect.ini",
                 "[DB]\nNOMECONEXAO_1=Existente\nNOMECONEXAO_2=Nova\n");
  TConexaoDBConfig LExistente(FManager, 1);
  // The lower-case "pg" maps to PostgreSQL, and the non-numeric Port "abc" reads as 0.
  EXPECT_EQ(LExistente.DriverID(), TDriverIDConexaoDB::dbPostgreSQL);
  EXPECT_EQ(LExistente.Host(), "h1");
  EXPECT_EQ(LExistente.Port(), 0);
  EXPECT_EQ(LExistente.Database(), "d1");
  EXPECT_EQ(LExistente.UserName(), "u1");
  EXPECT_EQ(LExistente.Password(), "p1");
  EXPECT_FALSE(LExistente.Pooled());
  EXPECT_EQ(LExistente.Schema(), "vendas");

  // "Nova" is not in the registry, so binding creates it with the initial parameters. It is not
  // persistent until the files are saved.
  TConexaoDBConfig LNova(FManager, 2);
  EXPECT_EQ(LNova.DriverID(), TDriverIDConexaoDB::dbNenhum);
  EXPECT_TRUE(LNova.Pooled());
  EXPECT_EQ(LNova.Schema(), "");
  auto LDef = Manager().Registry().Find("Nova");
  ASSERT_TRUE(LDef);
  EXPECT_EQ(LDef->Params, KDefinicaoParametrosIniciais);
  EXPECT_FALSE(Manager().IsPersistent("Nova"));

  LNova.SetDriverID(TDriverIDConexaoDB::dbSQLServer);
  LNova.SetHost("sqlhost");
  LNova.SetPort(1433);
  // The second SetPort, with 0, leaves the stored Port at "1433", while Port() returns 0.
  LNova.SetPort(0);
  LNova.SetDatabase("erp");
  LNova.SetUserName("sa");
  LNova.SetPassword("pw");
  LNova.SetPooled(false);
  LNova.SetSchema("dbo");
  EXPECT_EQ(LNova.Port(), 0);
  LDef = Manager().Registry().Find("Nova");
  // SQL Server is stored as "MSSQL". SetSchema writes both MetaCurSchema and MetaDefSchema.
  EXPECT_EQ(LDef->Param("DriverID"), "MSSQL");
  EXPECT_EQ(LDef->Param("Server"), "sqlhost");
  EXPECT_EQ(LDef->Param("Port"), "1433");
  EXPECT_EQ(LDef->Param("User_Name"), "sa");
  EXPECT_EQ(LDef->Param("Pooled"), "False");
  EXPECT_EQ(LDef->Param("MetaCurSchema"), "dbo");
  EXPECT_EQ(LDef->Param("MetaDefSchema"), "dbo");

  // SalvarArquivos makes Nova persistent, and the registry then saves both names, Existente first.
  LNova.SalvarArquivos();
  EXPECT_TRUE(Manager().IsPersistent("Nova"));
  Manager().SaveConnectionDefFile();
  EXPECT_EQ(SectionNames(TVIniFile::ReadFile(FDir / "DBConexoes.ini")),
            (std::vector<std::string>{"Existente", "Nova"}));

  // Renaming binds to another definition; a nameless one stays out of the registry.
  LNova.SetNomeConexao("Existente");
  EXPECT_EQ(LNova.Host(), "h1");
  // Index 7 has no NOMECONEXAO_7, so its setters change a definition outside the registry, which
  // keeps its two names.
  TConexaoDBConfig LSemNome(FManager, 7);
  LSemNome.SetHost("x");
  EXPECT_EQ(LSemNome.ConnectionDef().Param("Server"), "x");
  EXPECT_EQ(Manager().Registry().Names().size(), 2u);

  TConexaoDBConfigList LLista;
  LLista.push_back(std::make_unique<TConexaoDBConfig>(FManager, 1));
  // GetConnection matches the name with case, unlike IsPersistent, so "existente" finds nothing.
  EXPECT_EQ(LLista.GetConnection("Existente"), LLista[0].get());
  EXPECT_EQ(LLista.GetConnection("existente"), nullptr);
}
