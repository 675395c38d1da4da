#pragma once
// Nestable transactions (only the outermost owner commits).

#include <cstdint>
#include <string_view>

#include "db/uDatabase.h"

namespace vc {

class TDatabaseTransactionManager {
public:
  // AConnection is not owned.
  explicit TDatabaseTransactionManager(TDbConnection& AConnection) : FConnection(AConnection) {}
  // Rolls back a transaction this manager still owns.
  ~TDatabaseTransactionManager();
  TDatabaseTransactionManager(const TDatabaseTransactionManager&) = delete;
  TDatabaseTransactionManager& operator=(const TDatabaseTransactionManager&) = delete;

  void Start();
  void Commit();
  void Rollback();

  bool IsTransactionOwner() const { return FIsTransactionOwner; }
  std::int32_t TransactionCount() const { return FTransactionCount; }

private:
  TDbConnection& FConnection;
  bool FIsTransactionOwner = false;
  std::int32_t FTransactionCount = 0;
};

} // namespace vc
