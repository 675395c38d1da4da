#pragma once
// A user of the program.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/uDateUtils.h"
#include "base/uProp.h"

namespace vc {

class TUsuario {
  VC_PROP(std::int64_t, Id)
  VC_PROP(std::string, NomeUsuario)
  VC_PROP(std::string, Senha) // SHA-256 digest in hexadecimal; empty: none
  VC_PROP(std::string, NomePessoa)
  VC_PROP(TDateTime, Validade) // 0: none
  VC_PROP(bool, AlterarSenha)  // not stored: an update writes the password
private:
  std::int64_t FId = 0;
  std::string FNomeUsuario, FSenha, FNomePessoa;
  TDateTime FValidade = 0;
  bool FAlterarSenha = false;
};

using TUsuarioList = std::vector<std::unique_ptr<TUsuario>>;

} // namespace vc
