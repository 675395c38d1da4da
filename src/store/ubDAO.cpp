/*
 * Field readers shared by the DAOs, turning stored values into integers, text, Booleans and
 * decrypted secrets. Decryption errors are rethrown with the column's name.
 */
#include "store/ubDAO.h"

#include "base/uEncryptUtils.h"
#include "base/ubEncryptUtils.h"

namespace vc {

std::int64_t TDAO::GetLastId() { return FConnection.LastInsertId(); }

namespace {

// Stored password text of the column ANome to clear text.
std::string Decifrar(const std::string& ATexto, std::string_view ANome) {
  // An empty column, which includes NULL read as "", is returned as empty and never reaches
  // Decrypt.
  if (ATexto.empty()) return {};
  try {
    return TEncryptUtils::Decrypt(ATexto);
  } catch (const EEncrypt& e) {
    // The message keeps the original reason and adds which column failed; ANome is not
    // null-terminated, hence the precision format.
    throw EEncrypt(Format("A senha gravada em %.*s não pode ser lida: %s",
                          static_cast<int>(ANome.size()), ANome.data(), e.Message().c_str()));
  }
}

std::string DecifrarMarcado(std::string ATexto, std::string_view ANome) {
  // Untagged text was stored in the clear and comes back unchanged; tagged text follows the same
  // path as LerSenhaCriptografada.
  if (!TEncryptUtils::Tagged(ATexto)) return ATexto;
  return Decifrar(ATexto, ANome);
}

} // namespace

// The field's readers give 0 and "" for NULL themselves.
std::int64_t LerInteiro(const TDbField& ACampo) { return ACampo.AsInteger(); }

std::string LerTexto(const TDbField& ACampo) { return ACampo.AsString(); }

// Any non-zero value reads as true, so 2 or -1 count as true just as 1 does.
bool LerBooleano(const TDbField& ACampo) { return LerInteiro(ACampo) != 0; }

std::string LerSenhaCriptografada(const TDbField& ACampo) {
  return Decifrar(LerTexto(ACampo), ACampo.Name());
}

std::string LerSegredoMarcado(const TDbField& ACampo) {
  return DecifrarMarcado(LerTexto(ACampo), ACampo.Name());
}

std::int64_t LerInteiro(TDbQuery& AQuery, std::string_view ACampo) {
  return LerInteiro(AQuery.FieldByName(ACampo));
}

std::string LerTexto(TDbQuery& AQuery, std::string_view ACampo) {
  return LerTexto(AQuery.FieldByName(ACampo));
}

bool LerBooleano(TDbQuery& AQuery, std::string_view ACampo) {
  return LerInteiro(AQuery, ACampo) != 0;
}

std::string LerSenhaCriptografada(TDbQuery& AQuery, std::string_view ACampo) {
  return Decifrar(LerTexto(AQuery, ACampo), ACampo);
}

std::string LerSegredoMarcado(TDbQuery& AQuery, std::string_view ACampo) {
  return DecifrarMarcado(LerTexto(AQuery, ACampo), ACampo);
}

} // namespace vc
