#include "store/ubDAO.h"

#include "store/uEncryptUtils.h"
#include "store/ubEncryptUtils.h"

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

bool LerBooleano(TDbQuery& AQuery, std::string_view ACampo) {
  return LerInteiro(AQuery, ACampo) != 0;
}

std::string LerSenhaCriptografada(TDbQuery& AQuery, std::string_view ACampo) {
  const std::string LTexto = LerTexto(AQuery, ACampo);
  if (LTexto.empty()) return {};
  try {
    return TEncryptUtils::Decrypt(LTexto);
  } catch (const EEncrypt& e) {
    throw EEncrypt(Format("A senha gravada em %.*s não pode ser lida: %s",
                          static_cast<int>(ACampo.size()), ACampo.data(), e.Message().c_str()));
  }
}

std::string LerSegredoMarcado(TDbQuery& AQuery, std::string_view ACampo) {
  std::string LTexto = LerTexto(AQuery, ACampo);
  if (LTexto.rfind("$Y", 0) != 0) return LTexto;
  return LerSenhaCriptografada(AQuery, ACampo);
}

} // namespace vc
