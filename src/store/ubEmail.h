/*
 * Holds a stored SMTP account as a plain property record, together with the enumerations that
 * choose how its connection uses TLS.
 */
#pragma once
// A stored SMTP account, with the TLS enumerations of the e-mail sender.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/uProp.h"

namespace vc {

// These enumerations are stored by ordinal (the DAO writes static_cast<int>), so reordering or
// inserting values changes what already-stored rows mean; new values belong at the end.
enum class TEmailTipo : std::uint8_t { tetNaoSuportado, tetImplicito, tetRequerido, tetExplicito };
enum class TProtocoloSeguranca : std::uint8_t {
  psSSLv2,
  psSSLv23,
  psSSLv3,
  psTLSv1,
  psTLSv1_1,
  psTLSv1_2,
  psAutomatico
};

class TEmail {
  VC_PROP(std::int64_t, Id)
  VC_PROP(std::string, Host)
  VC_PROP(std::int32_t, Porta)
  VC_PROP(std::string, Conta)
  VC_PROP(std::string, Usuario)
  VC_PROP(std::string, Senha)
  VC_PROP(std::string, Destinatario)
  VC_PROP(bool, UsaTLS)
  VC_PROP(TEmailTipo, TipoTLS)
  VC_PROP(TProtocoloSeguranca, VersaoTLS)
private:
  std::int64_t FId = 0;
  std::string FHost;
  std::int32_t FPorta = 0;
  std::string FConta, FUsuario, FSenha, FDestinatario;
  bool FUsaTLS = false;
  TEmailTipo FTipoTLS = TEmailTipo::tetNaoSuportado;
  TProtocoloSeguranca FVersaoTLS = TProtocoloSeguranca::psSSLv2;
};

using TEmailList = std::vector<std::unique_ptr<TEmail>>;

} // namespace vc
