/*
 * Maps rows of the CONNECTION table to TConnection objects through parameterised queries on the
 * connection the DAO borrows.
 */
#include "store/ubConnectionDAO.h"

namespace vc {

namespace {
// Builds one object from the query's current row; the query must not be at Eof.
std::unique_ptr<TConnection> Ler(TDbQuery& AQuery) {
  auto LConnection = std::make_unique<TConnection>();
  LConnection->SetId(LerInteiro(AQuery, "ID"));
  LConnection->SetName(LerTexto(AQuery, "NAME"));
  return LConnection;
}
} // namespace

void TConnectionDAO::Insert(TConnection& AConnection) {
  auto LQuery = FConnection.CreateQuery("INSERT INTO CONNECTION(NAME) VALUES (:NAME)");
  LQuery->ParamByName("NAME").SetAsString(AConnection.Name());
  LQuery->ExecSQL();
  // The new id is the connection's last generated row id, so it must be read right after ExecSQL,
  // before any other insert on this connection.
  AConnection.SetId(GetLastId());
}

void TConnectionDAO::Update(const TConnection& AConnection) {
  auto LQuery = FConnection.CreateQuery("UPDATE CONNECTION SET NAME = :NAME WHERE ID = :ID");
  LQuery->ParamByName("NAME").SetAsString(AConnection.Name());
  LQuery->ParamByName("ID").SetAsInteger(AConnection.Id());
  LQuery->ExecSQL();
}

void TConnectionDAO::Delete(std::int64_t AId) {
  auto LQuery = FConnection.CreateQuery("DELETE FROM Connection      WHERE ID = :ID");
  LQuery->ParamByName("ID").SetAsInteger(AId);
  LQuery->ExecSQL();
}

std::unique_ptr<TConnection> TConnectionDAO::Select(std::int64_t AIdConnection) {
  auto LQuery = FConnection.CreateQuery("SELECT *   FROM CONNECTION  WHERE ID = :ID");
  LQuery->ParamByName("ID").SetAsInteger(AIdConnection);
  LQuery->Open();
  // No matching row gives nullptr rather than an exception.
  return LQuery->Eof() ? nullptr : Ler(*LQuery);
}

std::unique_ptr<TConnectionList> TConnectionDAO::Select() {
  auto LQuery = FConnection.CreateQuery("  SELECT *     FROM CONNECTION ORDER BY ID");
  LQuery->Open();
  auto LLista = std::make_unique<TConnectionList>();
  // Rows come in ascending ID order; an empty table gives an empty list, never nullptr.
  for (; !LQuery->Eof(); LQuery->Next())
    LLista->push_back(Ler(*LQuery));
  return LLista;
}

} // namespace vc
