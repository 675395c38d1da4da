#pragma once
#include <memory>

#include "store/ubDAO.h"
#include "store/ubEmail.h"

namespace vc {

// EMAIL rows; DSPASS holds the stored-password text of the account's password.
class TEmailDAO : public TDAO {
public:
  using TDAO::TDAO;
  void Insert(TEmail& AEmail);
  void Update(const TEmail& AEmail);
  void Delete(std::int64_t AId);
  std::unique_ptr<TEmail> Select(std::int64_t AIdEmail);
  std::unique_ptr<TEmailList> Select();
};

} // namespace vc
