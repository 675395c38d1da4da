#pragma once
// A named connection's definition together with the general settings ("VarentimConnect.ini").

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/ubIntegrador.h"
#include "store/uInfraConexaoDBConfig.h"
#include "store/uJsonDictionary.h"
#include "store/ubEmail.h"

namespace vc {

class TConexaoDBConfig : public TInfraConexaoDBConfig {
public:
  static constexpr const char* ArquivoConfiguracao = "VarentimConnect.ini";

  // Reads the definition name and the general settings, then binds to the definition in
  // AManager (the session's; loaded from the definition file first when it has none yet).
  TConexaoDBConfig(TVManager& AManager, std::int32_t AConexaoDatabase);

  VC_PROP(TLogLevel, LogLevel)
  VC_PROP(bool, EmailNotificacao)
  VC_PROP(std::int64_t, EmailId)
  VC_PROP(std::string, EmailServidor)
  VC_PROP(std::int32_t, EmailPorta)
  VC_PROP(std::string, EmailConta)
  VC_PROP(std::string, EmailUsuario)
  VC_PROP(std::string, EmailSenha)
  VC_PROP(std::string, EmailDestinatario)
  VC_PROP(bool, EmailTLS)
  VC_PROP(TEmailTipo, EmailTipoTLS)
  VC_PROP(TProtocoloSeguranca, EmailVersaoTLS)
  VC_PROP(TJsonDictionary, ServerAuthCustoms)
public:
  TJsonDictionary& ServerAuthCustoms() { return FServerAuthCustoms; }

  // Marks the definition persistent, then writes the general settings.
  void SalvarArquivos() override;
  // Writes [LOG], [BI] AUTH_CUSTOMS and [EMAIL]; [DB] is never written.
  void SalvarConfigServidor();

protected:
  void CarregarConfiguracoes() override;

private:
  TLogLevel FLogLevel = TLogLevel::llWarn;
  bool FEmailNotificacao = true;
  std::int64_t FEmailId = 0;
  std::string FEmailServidor;
  std::int32_t FEmailPorta = 0;
  std::string FEmailConta, FEmailUsuario, FEmailSenha, FEmailDestinatario;
  bool FEmailTLS = false;
  TEmailTipo FEmailTipoTLS = TEmailTipo::tetNaoSuportado;
  TProtocoloSeguranca FEmailVersaoTLS = TProtocoloSeguranca::psSSLv2;
  TJsonDictionary FServerAuthCustoms;
};

class TConexaoDBConfigList : public std::vector<std::unique_ptr<TConexaoDBConfig>> {
public:
  // The first configuration whose definition name equals ANomeConexao exactly, or nullptr.
  TConexaoDBConfig* GetConnection(std::string_view ANomeConexao) const;
};

} // namespace vc
