#include "store/ubDAO.h"

#include "store/ubUtils.h"

namespace vc {

std::int64_t TDAO::GetLastId() {
  auto LQuery = FConnection.CreateQuery("SELECT last_insert_rowid()");
  LQuery->Open();
  return LQuery->Fields(0).AsInteger();
}

std::int64_t LerInteiro(TDbQuery& AQuery, std::string_view ACampo) {
  const TDbField& f = AQuery.FieldByName(ACampo);
  return f.IsNull() ? 0 : f.AsInteger();
}

std::string LerTexto(TDbQuery& AQuery, std::string_view ACampo) {
  const TDbField& f = AQuery.FieldByName(ACampo);
  return f.IsNull() ? std::string() : f.AsString();
}

bool LerBooleano(TDbQuery& AQuery, std::string_view ACampo) { return LerInteiro(AQuery, ACampo) != 0; }

std::string LerSenhaCriptografada(TDbQuery& AQuery, std::string_view ACampo) {
  const std::string LTexto = LerTexto(AQuery, ACampo);
  return LTexto.empty() ? std::string() : TEncryptUtils::Decrypt(LTexto);
}

} // namespace vc
