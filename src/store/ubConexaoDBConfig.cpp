/*
 * Reads and writes the general settings file for one connection configuration.
 * CarregarConfiguracoes fills the fields from [DB], [LOG], [BI] and [EMAIL], decrypting secrets
 * that carry the stored-password tag. SalvarConfigServidor writes the same fields back, encrypting
 * each secret again. The [BI] headers come from AUTH_CUSTOMS, or else from the older USER and PASS
 * keys, which are moved into AUTH_CUSTOMS on the first load that finds them. TConexaoDBConfigList
 * looks a configuration up by its definition name.
 */
#include "store/ubConexaoDBConfig.h"

#include "base/uEncryptUtils.h"
#include "base/uIniFileReader.h"
#include "base/ubEncryptUtils.h"
#include "store/uVManager.h"

namespace vc {

namespace {
// An ordinal read from the file; one outside the enumeration gives the default.
template <typename TEnum>
TEnum OrdinalOf(std::int64_t AValor, std::int64_t AMaximo, TEnum ADefault) {
  // Out of range falls back to the default: with AMaximo 7, a stored 9 or -1 gives ADefault, while
  // 5 is cast as it stands.
  return (AValor >= 0 && AValor <= AMaximo) ? static_cast<TEnum>(AValor) : ADefault;
}
// Secrets of the file (the notification password, the values of the BI server's request
// headers) are kept as stored-password text, on one line; a value without the tag is an
// older file's clear text and is read as it is. ACampo names the value in an error.
std::string LerSenha(const std::string& AValor, const std::string& ACampo) {
  // Untagged text, including an empty value, is returned unchanged, so a file written before
  // encryption still loads.
  if (!TEncryptUtils::Tagged(AValor)) return AValor;
  try {
    return TEncryptUtils::Decrypt(AValor);
  } catch (const EEncrypt& e) {
    throw EEncrypt(Format("A senha %s de \"%s\" não pode ser lida: %s", ACampo.c_str(),
                          TConexaoDBConfig::ArquivoConfiguracao, e.Message().c_str()));
  }
}

std::string GravarSenha(const std::string& ASenha) {
  // An empty secret is written as empty text, and LerSenha reads that back as empty, so an unset
  // password survives a save and load.
  if (ASenha.empty()) return {};
  std::string LTexto = TEncryptUtils::Encrypt(ASenha);
  // Any CR or LF in the encrypted text is removed so the value stays on one line of the file.
  std::erase(LTexto, '\r');
  std::erase(LTexto, '\n');
  return LTexto;
}

// [BI] AUTH_CUSTOMS as the file keeps it: each value as stored-password text.
std::string CabecalhosGravados(const TJsonDictionary& ACabecalhos) {
  // Only the values are encrypted; the header names are written in the clear as the dictionary's
  // keys.
  TJsonDictionary LGravados;
  for (const auto& [LNome, LValor] : ACabecalhos)
    LGravados[LNome] = GravarSenha(LValor);
  return DictionaryToJson(LGravados);
}
} // namespace

TConexaoDBConfig::TConexaoDBConfig(TVManager& AManager, std::int32_t AConexaoDatabase)
    : TInfraConexaoDBConfig(AManager, AConexaoDatabase) {
  Inicializar();
}

void TConexaoDBConfig::CarregarConfiguracoes() {
  TIniFile LIni = LoadIniFile(ArquivoConfiguracao);
  // Connection 0 reads key NOMECONEXAO, and connection 2 reads NOMECONEXAO_2.
  SetNomeConexaoLido(LIni.ReadString("DB", Conexao() == 0
                                               ? std::string("NOMECONEXAO")
                                               : Format("%s_%d", "NOMECONEXAO", Conexao())));
  FLogLevel = OrdinalOf(LIni.ReadInteger("LOG", "LEVEL", 3), 7, TLogLevel::llWarn);

  const std::string LCustoms = LIni.ReadString("BI", "AUTH_CUSTOMS");
  // A present AUTH_CUSTOMS takes priority, and USER and PASS are then ignored.
  if (!LCustoms.empty()) {
    try {
      FServerAuthCustoms = DictionaryFromJson(LCustoms);
    } catch (const EJsonDictionary& e) {
      throw EJsonDictionary(
          Format("[BI] AUTH_CUSTOMS de \"%s\" não é uma lista JSON de \"Key\" e \"Value\": %s",
                 ArquivoConfiguracao, e.Message().c_str()));
    }
    // Each value is decrypted in place; the error for a bad value names the header, for example
    // "[BI] AUTH_CUSTOMS Username".
    for (auto& [LNome, LValor] : FServerAuthCustoms)
      LValor = LerSenha(LValor, "[BI] AUTH_CUSTOMS " + LNome);
  } else {
    // The older layout gives two headers, Username and Password, which are empty when their keys
    // are missing.
    FServerAuthCustoms = {{"Username", LIni.ReadString("BI", "USER")},
                          {"Password", LIni.ReadString("BI", "PASS")}};
    // The file is rewritten only when at least one old key exists, so a file with neither key is
    // left as it is.
    if (LIni.ValueExists("BI", "USER") || LIni.ValueExists("BI", "PASS")) {
      LIni.WriteString("BI", "AUTH_CUSTOMS", CabecalhosGravados(FServerAuthCustoms));
      LIni.DeleteKey("BI", "USER");
      LIni.DeleteKey("BI", "PASS");
      // The migration is saved at once, during loading, and does not wait for a later
      // SalvarConfigServidor.
      SaveIniFile(ArquivoConfiguracao, LIni);
    }
  }

  FEmailNotificacao = LIni.ReadBool("EMAIL", "NOTIFICACAO", true);
  FEmailId = LIni.ReadInteger("EMAIL", "ID", 0);
  FEmailServidor = LIni.ReadString("EMAIL", "HOST");
  FEmailPorta = static_cast<std::int32_t>(LIni.ReadInteger("EMAIL", "PORTA", 0));
  FEmailConta = LIni.ReadString("EMAIL", "CONTA");
  FEmailUsuario = LIni.ReadString("EMAIL", "USER");
  FEmailSenha = LerSenha(LIni.ReadString("EMAIL", "PASS"), "[EMAIL] PASS");
  FEmailDestinatario = LIni.ReadString("EMAIL", "DESTINATARIO");
  FEmailTLS = LIni.ReadBool("EMAIL", "USA_SSL", false);
  FEmailTipoTLS =
      OrdinalOf(LIni.ReadInteger("EMAIL", "TIPO_TLS", 0), 3, TEmailTipo::tetNaoSuportado);
  FEmailVersaoTLS =
      OrdinalOf(LIni.ReadInteger("EMAIL", "METODO_TLS", 0), 6, TProtocoloSeguranca::psSSLv2);

  TVManager& LManager = Manager();
  // The session manager is pointed at the definition files only when it has none yet, so a file it
  // already uses is kept.
  if (LManager.ConnectionDefFileName().empty()) {
    LManager.SetConnectionFile("DBConexoes.ini", "DBConexoes.dat");
    LManager.ReloadConnectionDefFile();
  }
}

void TConexaoDBConfig::SalvarArquivos() {
  // The base's save runs first, and the general settings are written only if it returns.
  TInfraConexaoDBConfig::SalvarArquivos();
  SalvarConfigServidor();
}

void TConexaoDBConfig::SalvarConfigServidor() {
  // The existing file is loaded first, so keys this method does not write, such as [DB]
  // NOMECONEXAO, are kept.
  TIniFile LIni = LoadIniFile(ArquivoConfiguracao);
  LIni.WriteInteger("LOG", "LEVEL", static_cast<int>(FLogLevel));
  LIni.WriteString("BI", "AUTH_CUSTOMS", CabecalhosGravados(FServerAuthCustoms));
  LIni.WriteBool("EMAIL", "NOTIFICACAO", FEmailNotificacao);
  LIni.WriteInteger("EMAIL", "ID", static_cast<std::int32_t>(FEmailId));
  LIni.WriteString("EMAIL", "HOST", FEmailServidor);
  LIni.WriteInteger("EMAIL", "PORTA", FEmailPorta);
  LIni.WriteString("EMAIL", "CONTA", FEmailConta);
  LIni.WriteString("EMAIL", "USER", FEmailUsuario);
  LIni.WriteString("EMAIL", "PASS", GravarSenha(FEmailSenha));
  LIni.WriteString("EMAIL", "DESTINATARIO", FEmailDestinatario);
  LIni.WriteBool("EMAIL", "USA_SSL", FEmailTLS);
  LIni.WriteInteger("EMAIL", "TIPO_TLS", static_cast<int>(FEmailTipoTLS));
  LIni.WriteInteger("EMAIL", "METODO_TLS", static_cast<int>(FEmailVersaoTLS));
  SaveIniFile(ArquivoConfiguracao, LIni);
}

// Linear search with case-sensitive, exact comparison; when names repeat, the first match wins.
TConexaoDBConfig* TConexaoDBConfigList::GetConnection(std::string_view ANomeConexao) const {
  for (const auto& c : *this)
    if (c->NomeConexao() == ANomeConexao) return c.get();
  return nullptr;
}

} // namespace vc
