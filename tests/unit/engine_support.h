#pragma once
// What the engine tests share: a log reader, a fake database driver that records what
// reaches it, and builders for processes.

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "EngineTestSupport.h"
#include "TestAmbiente.h"
#include "TestProcessos.h"
#include "TestSupport.h"
#include "base/uAnsi.h"
#include "base/ubIntegrador.h"
#include "db/uDbDriver.h"
#include "engine/ubProcessoAcao.h"
#include "engine/ubProcessoExecutavel.h"
#include "engine/ubProcessoManager.h"

namespace vc::test {

// Lines written to the integrator log while it lives, as "[LEVEL]: message". The log goes
// to a file of its own, so tests running side by side never read each other's lines.
class TLogCapture {
public:
  explicit TLogCapture(TLogLevel ANivel = TLogLevel::llAll) : FLog(ANivel) {}
  std::vector<std::string> Linhas() const {
    std::vector<std::string> linhas;
    std::string linha;
    std::istringstream texto(AnsiToUtf8(FLog.Bytes()));
    while (std::getline(texto, linha)) {
      if (!linha.empty() && linha.back() == '\r') linha.pop_back();
      if (linha.size() > 19) linhas.push_back(linha.substr(19));
    }
    return linhas;
  }
  int Conta(const std::string& ALinha) const {
    int n = 0;
    for (const auto& l : Linhas())
      n += l == ALinha;
    return n;
  }

private:
  TScopedLog FLog;
};

// Records the transaction calls that reach the database.
struct TDriverLog {
  int Starts = 0, Commits = 0, Rollbacks = 0;
  bool Aberta = false;
};

class TFakeDriver : public TDbDriverConnection {
public:
  explicit TFakeDriver(std::shared_ptr<TDriverLog> ALog) : FLog(std::move(ALog)) {}
  std::unique_ptr<TDbStatement> Prepare(const TDbParsedSql&) override {
    throw EDatabase("sem servidor");
  }
  std::int64_t ExecSQL(std::string_view) override { return 0; }
  void StartTransaction() override {
    ++FLog->Starts;
    FLog->Aberta = true;
  }
  void Commit() override {
    ++FLog->Commits;
    FLog->Aberta = false;
  }
  void Rollback() override {
    ++FLog->Rollbacks;
    FLog->Aberta = false;
  }
  bool InTransaction() const override { return FLog->Aberta; }
  std::vector<std::string> GetTableNames() override { return {}; }
  std::string CurrentSchema() override { return {}; }

private:
  std::shared_ptr<TDriverLog> FLog;
};

inline std::unique_ptr<TDbConnection> FakeConnection(std::shared_ptr<TDriverLog> ALog) {
  return std::make_unique<TDbConnection>(std::make_unique<TFakeDriver>(std::move(ALog)), "Fake",
                                         TDbDefinition{});
}

// A runnable process with its run context.
struct TRun {
  TProcessoExecutavel Processo;
  std::unique_ptr<TProcessoManager> Manager;
  TRun() {
    Processo.SetNome("Teste");
    Processo.SetEnvioEmail(TModoEnvioEmail::meeNaoEnviar);
  }
  template <typename T> T& Add() { return AcrescentarAcao<T>(Processo); }
  TProcessoManager& M() {
    if (!Manager) {
      Manager = std::make_unique<TProcessoManager>(&Processo);
      Manager->SetServicos(vc::test::ServicosDeTeste());
    }
    return *Manager;
  }
  void Executar() { Processo.Executar(M()); }
};

} // namespace vc::test

namespace vc::test {} // namespace vc::test
