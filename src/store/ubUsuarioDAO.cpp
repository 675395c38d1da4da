/*
 * Maps TUsuario objects to and from rows of the "user" table through parameterized queries on the
 * DAO's connection. Insert and Update share two helpers that bind PASSWORD and VALIDITY, and each
 * helper turns an empty or zero value into SQL NULL. Both selects build objects through one
 * reader, Ler, which maps a missing or unparsable VALIDITY back to 0. Insert takes the new key
 * from GetLastId right after its own statement runs.
 */
#include "store/ubUsuarioDAO.h"

#include "base/uIso8601.h"

namespace vc {

// The table USER is written "user": a reserved word on PostgreSQL, and the same table on
// SQLite, which matches names without regard to case.

namespace {
// A Validade of 0 means no expiry, so it is stored as NULL rather than as the ISO 8601 text of
// date zero.
void PreencherValidade(TDbQuery& AQuery, const TUsuario& AUsuario) {
  if (AUsuario.Validade() == 0)
    AQuery.ParamByName("VALIDITY").SetNull();
  else
    AQuery.ParamByName("VALIDITY").SetAsString(DateToISO8601(AUsuario.Validade()));
}

// An empty digest means the user has no password, so the column gets NULL instead of an empty
// string.
void PreencherSenha(TDbQuery& AQuery, const TUsuario& AUsuario) {
  if (AUsuario.Senha().empty())
    AQuery.ParamByName("PASSWORD").SetNull();
  else
    AQuery.ParamByName("PASSWORD").SetAsString(AUsuario.Senha());
}

// Builds one user from the query's current row; the caller moves the cursor. AlterarSenha is
// always cleared, so updating a freshly read user without setting it leaves the stored password as
// it is.
std::unique_ptr<TUsuario> Ler(TDbQuery& AQuery) {
  auto LUsuario = std::make_unique<TUsuario>();
  LUsuario->SetId(LerInteiro(AQuery, "ID"));
  LUsuario->SetNomeUsuario(LerTexto(AQuery, "USERNAME"));
  LUsuario->SetSenha(LerTexto(AQuery, "PASSWORD"));
  LUsuario->SetNomePessoa(LerTexto(AQuery, "PERSONNAME"));
  TDateTime LValidade = 0;
  // VALIDITY text that does not parse as ISO 8601 reads as 0, the same as no expiry.
  if (!TryISO8601ToDate(LerTexto(AQuery, "VALIDITY"), LValidade)) LValidade = 0;
  LUsuario->SetValidade(LValidade);
  LUsuario->SetAlterarSenha(false);
  return LUsuario;
}
} // namespace

void TUsuarioDAO::Insert(TUsuario& AUsuario) {
  auto LQuery = FConnection.CreateQuery(
      "INSERT INTO \"user\"(USERNAME, PERSONNAME, PASSWORD, VALIDITY)      VALUES (:USERNAME, "
      ":PERSONNAME, :PASSWORD, :VALIDITY) ");
  LQuery->ParamByName("USERNAME").SetAsString(AUsuario.NomeUsuario());
  LQuery->ParamByName("PERSONNAME").SetAsString(AUsuario.NomePessoa());
  PreencherSenha(*LQuery, AUsuario);
  PreencherValidade(*LQuery, AUsuario);
  LQuery->ExecSQL();
  // The generated ID is written back into the object so that later Update or Delete calls on it
  // address the new row.
  AUsuario.SetId(GetLastId());
}

void TUsuarioDAO::Update(const TUsuario& AUsuario) {
  std::string LSql =
      "UPDATE \"user\"    SET USERNAME = :USERNAME,        PERSONNAME = :PERSONNAME,    "
      "    VALIDITY = :VALIDITY ";
  // Without AlterarSenha the PASSWORD column is left out of the statement, so the stored digest
  // stays unchanged; the parameter is bound only when the column is present in the SQL.
  if (AUsuario.AlterarSenha()) LSql += "       ,PASSWORD = :PASSWORD ";
  LSql += " WHERE ID = :ID";
  auto LQuery = FConnection.CreateQuery(LSql);
  LQuery->ParamByName("USERNAME").SetAsString(AUsuario.NomeUsuario());
  LQuery->ParamByName("PERSONNAME").SetAsString(AUsuario.NomePessoa());
  PreencherValidade(*LQuery, AUsuario);
  if (AUsuario.AlterarSenha()) PreencherSenha(*LQuery, AUsuario);
  LQuery->ParamByName("ID").SetAsInteger(AUsuario.Id());
  LQuery->ExecSQL();
}

void TUsuarioDAO::Delete(std::int64_t AId) {
  auto LQuery = FConnection.CreateQuery("DELETE FROM \"user\"       WHERE ID = :ID");
  LQuery->ParamByName("ID").SetAsInteger(AId);
  LQuery->ExecSQL();
}

std::unique_ptr<TUsuario> TUsuarioDAO::Select(std::int64_t AIdUsuario) {
  auto LQuery = FConnection.CreateQuery("SELECT *   FROM \"user\"  WHERE ID = :ID");
  LQuery->ParamByName("ID").SetAsInteger(AIdUsuario);
  LQuery->Open();
  // An unknown id gives nullptr rather than an exception.
  return LQuery->Eof() ? nullptr : Ler(*LQuery);
}

std::unique_ptr<TUsuarioList> TUsuarioDAO::Select() {
  auto LQuery = FConnection.CreateQuery("SELECT *   FROM \"user\" ORDER BY ID");
  LQuery->Open();
  auto LLista = std::make_unique<TUsuarioList>();
  for (; !LQuery->Eof(); LQuery->Next())
    LLista->push_back(Ler(*LQuery));
  return LLista;
}

} // namespace vc
