#pragma once
// Base of the data-access objects: a connection it does not own and a transaction manager.

#include <cstdint>
#include <memory>

#include "base/uException.h"
#include "db/uDatabase.h"
#include "store/ubDatabaseUtils.h"

namespace vc {

// A stored value that no code path handles (an action kind outside the known ones).
class ENotImplemented : public Exception {
public:
  using Exception::Exception;
};

class TDAO {
public:
  explicit TDAO(TDbConnection& AConnection)
      : FConnection(AConnection),
        FTransactionManager(std::make_unique<TDatabaseTransactionManager>(AConnection)) {}
  virtual ~TDAO() = default;
  TDAO(const TDAO&) = delete;
  TDAO& operator=(const TDAO&) = delete;

protected:
  void StartTransaction() { FTransactionManager->Start(); }
  void CommitTransaction() { FTransactionManager->Commit(); }
  void RollbackTransaction() { FTransactionManager->Rollback(); }
  // The connection's last automatically generated row id.
  std::int64_t GetLastId();

  TDbConnection& FConnection;
  std::unique_ptr<TDatabaseTransactionManager> FTransactionManager;
};

// Field readers that turn NULL into 0, "" and false.
std::int64_t LerInteiro(TDbQuery& AQuery, std::string_view ACampo);
std::string LerTexto(TDbQuery& AQuery, std::string_view ACampo);
bool LerBooleano(TDbQuery& AQuery, std::string_view ACampo);
// Stored password text to clear text; NULL or empty reads as empty.
std::string LerSenhaCriptografada(TDbQuery& AQuery, std::string_view ACampo);
// A secret stored encrypted with the passwords' tag ("$Y"); a text without the tag was
// written in the clear by an older version and is returned as it is (it is encrypted when
// the row is next saved).
std::string LerSegredoMarcado(TDbQuery& AQuery, std::string_view ACampo);
// The same readers for a field already found (a loop over many rows finds its fields once).
std::int64_t LerInteiro(const TDbField& ACampo);
std::string LerTexto(const TDbField& ACampo);
bool LerBooleano(const TDbField& ACampo);
std::string LerSenhaCriptografada(const TDbField& ACampo);
std::string LerSegredoMarcado(const TDbField& ACampo);

} // namespace vc
