#pragma once
#include <memory>

#include "store/ubDAO.h"
#include "store/ubUsuario.h"

namespace vc {

// USER rows; VALIDITY as ISO 8601 text, PASSWORD the digest as given.
class TUsuarioDAO : public TDAO {
public:
  using TDAO::TDAO;
  void Insert(TUsuario& AUsuario);
  // Writes the password only when AlterarSenha is set.
  void Update(const TUsuario& AUsuario);
  void Delete(std::int64_t AId);
  std::unique_ptr<TUsuario> Select(std::int64_t AIdUsuario);
  std::unique_ptr<TUsuarioList> Select();
};

} // namespace vc
