/*
 * Maps TEmail objects to rows of the EMAIL table through parameterised queries on the DAO's
 * connection. Preencher binds every column except ID and is shared by Insert and Update; Ler
 * builds an object from the current row for both Select overloads. The password goes through
 * TEncryptUtils::Encrypt on the way in and is read back with LerSenhaCriptografada.
 */
#include "store/ubEmailDAO.h"

#include "base/ubEncryptUtils.h"

namespace vc {

namespace {
// ID is not bound here: Insert lets the table assign it and Update binds it separately, because
// only the UPDATE has a :ID parameter.
void Preencher(TDbQuery& AQuery, const TEmail& AEmail) {
  AQuery.ParamByName("DSHOST").SetAsString(AEmail.Host());
  AQuery.ParamByName("VLPORT").SetAsInteger(AEmail.Porta());
  AQuery.ParamByName("DSACCOUNT").SetAsString(AEmail.Conta());
  AQuery.ParamByName("DSUSER").SetAsString(AEmail.Usuario());
  AQuery.ParamByName("DSPASS").SetAsString(TEncryptUtils::Encrypt(AEmail.Senha()));
  AQuery.ParamByName("DSRECIPIENT").SetAsString(AEmail.Destinatario());
  AQuery.ParamByName("ISTLS").SetAsInteger(AEmail.UsaTLS() ? 1 : 0);
  AQuery.ParamByName("FLTLSTYPE").SetAsInteger(static_cast<int>(AEmail.TipoTLS()));
  AQuery.ParamByName("FLTLSVERSION").SetAsInteger(static_cast<int>(AEmail.VersaoTLS()));
}

// Reads the query's current row without moving it; callers advance the cursor. The TLS
// enumerations come back as raw ordinals cast to their types.
std::unique_ptr<TEmail> Ler(TDbQuery& AQuery) {
  auto LEmail = std::make_unique<TEmail>();
  LEmail->SetId(LerInteiro(AQuery, "ID"));
  LEmail->SetHost(LerTexto(AQuery, "DSHOST"));
  LEmail->SetPorta(static_cast<std::int32_t>(LerInteiro(AQuery, "VLPORT")));
  LEmail->SetConta(LerTexto(AQuery, "DSACCOUNT"));
  LEmail->SetUsuario(LerTexto(AQuery, "DSUSER"));
  LEmail->SetSenha(LerSenhaCriptografada(AQuery, "DSPASS"));
  LEmail->SetDestinatario(LerTexto(AQuery, "DSRECIPIENT"));
  LEmail->SetUsaTLS(LerBooleano(AQuery, "ISTLS"));
  LEmail->SetTipoTLS(static_cast<TEmailTipo>(LerInteiro(AQuery, "FLTLSTYPE")));
  LEmail->SetVersaoTLS(static_cast<TProtocoloSeguranca>(LerInteiro(AQuery, "FLTLSVERSION")));
  return LEmail;
}
} // namespace

void TEmailDAO::Insert(TEmail& AEmail) {
  auto LQuery = FConnection.CreateQuery(
      "INSERT INTO EMAIL(DSHOST, VLPORT, DSACCOUNT, DSUSER, DSPASS, DSRECIPIENT, ISTLS, FLTLSTYPE, "
      "FLTLSVERSION) VALUES (:DSHOST, :VLPORT, :DSACCOUNT, :DSUSER, :DSPASS, :DSRECIPIENT, :ISTLS, "
      ":FLTLSTYPE, :FLTLSVERSION)");
  Preencher(*LQuery, AEmail);
  LQuery->ExecSQL();
  // The new ID is read after ExecSQL and written back into AEmail, so the caller's object matches
  // its row.
  AEmail.SetId(GetLastId());
}

void TEmailDAO::Update(const TEmail& AEmail) {
  auto LQuery = FConnection.CreateQuery(
      "UPDATE EMAIL SET DSHOST = :DSHOST, VLPORT = :VLPORT, DSACCOUNT = :DSACCOUNT, DSUSER = "
      ":DSUSER, "
      "DSPASS = :DSPASS, DSRECIPIENT = :DSRECIPIENT, ISTLS = :ISTLS, FLTLSTYPE = :FLTLSTYPE, "
      "FLTLSVERSION = :FLTLSVERSION WHERE ID = :ID");
  Preencher(*LQuery, AEmail);
  // An ID with no row updates nothing and raises nothing here.
  LQuery->ParamByName("ID").SetAsInteger(AEmail.Id());
  LQuery->ExecSQL();
}

void TEmailDAO::Delete(std::int64_t AId) {
  auto LQuery = FConnection.CreateQuery("DELETE FROM EMAIL      WHERE ID = :ID");
  LQuery->ParamByName("ID").SetAsInteger(AId);
  LQuery->ExecSQL();
}

std::unique_ptr<TEmail> TEmailDAO::Select(std::int64_t AIdEmail) {
  auto LQuery = FConnection.CreateQuery("SELECT *   FROM EMAIL  WHERE ID = :ID");
  LQuery->ParamByName("ID").SetAsInteger(AIdEmail);
  LQuery->Open();
  // Answers nullptr when no row has that ID, and otherwise the first row read.
  return LQuery->Eof() ? nullptr : Ler(*LQuery);
}

std::unique_ptr<TEmailList> TEmailDAO::Select() {
  auto LQuery = FConnection.CreateQuery("SELECT *   FROM EMAIL ORDER BY ID");
  LQuery->Open();
  auto LLista = std::make_unique<TEmailList>();
  // The list is empty, not null, when the table has no rows.
  for (; !LQuery->Eof(); LQuery->Next())
    LLista->push_back(Ler(*LQuery));
  return LLista;
}

} // namespace vc
