/*
 * Implements nestable transactions over one connection: the first Start opens a transaction unless
 * the connection already has one, and only then does the manager own it and commit or roll back at
 * the outermost call.
 */
#include "store/ubDatabaseUtils.h"

#include <string>

namespace vc {

// A manager destroyed while it owns a transaction with open levels rolls it back, so work left
// uncommitted by an exception is undone.
TDatabaseTransactionManager::~TDatabaseTransactionManager() {
  if (FIsTransactionOwner && FTransactionCount > 0) {
    try {
      FConnection.Rollback();
    } catch (...) {
      // A destructor cannot report; the connection's own close rolls back what is left.
    }
  }
}

// Only the outermost Start decides ownership, so calls that are already nested just count.
void TDatabaseTransactionManager::Start() {
  if (FTransactionCount == 0) {
    FIsTransactionOwner = false;
    if (!FConnection.InTransaction()) {
      FConnection.StartTransaction();
      FIsTransactionOwner = true;
    }
  }
  ++FTransactionCount;
}

void TDatabaseTransactionManager::Commit() {
  // Example: Start, Start gives count 2; the first Commit sees 2 and only counts down, and the
  // second sees 1 and commits.
  const std::int32_t LAntes = FTransactionCount--;
  if (FIsTransactionOwner && LAntes == 1) FConnection.Commit();
}

void TDatabaseTransactionManager::Rollback() {
  const std::int32_t LAntes = FTransactionCount--;
  if (FIsTransactionOwner && LAntes == 1) FConnection.Rollback();
}

std::int32_t GetArrayDMLSize(const TDbConnection& AConnection) {
  return ArrayDMLSizeForDriver(AConnection.DriverName());
}

} // namespace vc
