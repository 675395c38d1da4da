/*
 * Data access for named connections in the CONNECTION table.
 */
#pragma once
#include <memory>

#include "store/ubConnection.h"
#include "store/ubDAO.h"

namespace vc {

class TConnectionDAO : public TDAO {
public:
  using TDAO::TDAO;
  void Insert(TConnection& AConnection);
  void Update(const TConnection& AConnection);
  void Delete(std::int64_t AId);
  std::unique_ptr<TConnection> Select(std::int64_t AIdConnection);
  // In ascending id order.
  std::unique_ptr<TConnectionList> Select();
};

} // namespace vc
