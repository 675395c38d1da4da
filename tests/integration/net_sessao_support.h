#pragma once
// Network action tests run against the session of a run environment, loaded from a fresh
// configuration database in a temporary current folder, with one named connection
// ("Principal") and its configuration. Received mail is looked up on the SMTP test server.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <random>
#include <stdexcept>
#include <string>

#include "StoreTestSupport.h"
#include "TestAmbiente.h"
#include "actions/uCurl.h"
#include "actions/ubServicosRede.h"
#include "engine/ubProcessoExecutavel.h"
#include "store/uVManager.h"
#include "store/ubSession.h"

namespace vc::test {

class TSessaoRede {
public:
  // AIni: the text of "VarentimConnect.ini" (its [DB] section is added).
  explicit TSessaoRede(const std::string& AIni = "") {
    WriteFileBytes(FDir / "VarentimConnect.ini", "[DB]\r\nNOMECONEXAO_1=Principal\r\n" + AIni);
    FAmbiente = std::make_unique<TAmbienteTeste>(FDir.Path(), -1, "", /*ACarregar*/ false);
    TSession& s = FAmbiente->Sessao();
    s.SetBuscarModulos(nullptr); // InstalarCatalogo gives it the network client
    s.Load();
    auto c = std::make_unique<TConnection>();
    c->SetName("Principal");
    s.SalvarConnection(c);
    FIdConexao = s.Connections().back()->Id();
    s.ReloadConexaoDBConfig();
    // Runs here send no notification unless a test asks for them (ServicosComAvisos).
    FComAvisos = FAmbiente->Servicos();
    TServicosExecucao LServicos = FComAvisos;
    LServicos.Notificador = nullptr;
    FAmbiente->Ambiente().SetServicos(std::move(LServicos));
  }
  TSessaoRede(const TSessaoRede&) = delete;
  TSessaoRede& operator=(const TSessaoRede&) = delete;

  TSession& Sessao() { return FAmbiente->Sessao(); }
  // What a run of this environment is given (the session's surroundings, the notifier, ...).
  const TServicosExecucao& Servicos() const { return FAmbiente->Servicos(); }
  // The same with the program's e-mail notifier of the runs.
  const TServicosExecucao& ServicosComAvisos() const { return FComAvisos; }
  // The module catalogue fetched with the network client from the next load on.
  void InstalarCatalogo() {
    TSession& s = Sessao();
    s.SetBuscarModulos([&s](const std::string& AUrl) { return BuscarModulos(AUrl, s.CaBundle()); });
  }
  std::int64_t IdConexao() const { return FIdConexao; }
  const TStoreDir& Dir() const { return FDir; }
  // A stored account on the plain SMTP test server (no TLS, so no login) sending to
  // ADestinatario; returns its id.
  std::int64_t NovaConta(const std::string& ADestinatario) {
    auto e = std::make_unique<TEmail>();
    e->SetHost(ServiceValue("SMTP_HOST"));
    e->SetPorta(std::stoi(ServiceValue("SMTP_PLAIN_PORT")));
    e->SetConta("integrador@exemplo.test");
    e->SetDestinatario(ADestinatario);
    TEmail* p = e.get();
    Sessao().SalvarEmail(e);
    return p->Id();
  }

private:
  TStoreDir FDir;
  std::unique_ptr<TAmbienteTeste> FAmbiente;
  std::int64_t FIdConexao = 0;
  TServicosExecucao FComAvisos;
};

inline std::string Marca() {
  static std::mt19937 gerador{std::random_device{}()};
  return "m" + std::to_string(gerador());
}

// How Python's e-mail parser reads the message received for ARecipiente (see
// tests/fixtures/net/mime_summary.py), with the server's notes under "notas"; null when
// no such message arrived.
inline nlohmann::json MensagemRecebida(const std::string& ARecipiente) {
  using nlohmann::json;
  for (const auto& e : std::filesystem::directory_iterator(ServiceValue("SMTP_MAILDIR"))) {
    if (e.path().extension() != ".json") continue;
    json notas = json::parse(ReadFileBytes(e.path().string()));
    for (const auto& r : notas["rcpt_tos"]) {
      if (r != ARecipiente) continue;
      auto eml = e.path();
      eml.replace_extension(".eml");
      const std::string cmd =
          "/usr/bin/python3 " VC_FIXTURES_DIR "/net/mime_summary.py '" + eml.string() + "'";
      FILE* f = ::popen(cmd.c_str(), "r");
      if (!f) throw std::runtime_error("popen");
      std::string saida;
      char buf[4096];
      size_t n;
      while ((n = fread(buf, 1, sizeof buf, f)) > 0)
        saida.append(buf, n);
      ::pclose(f);
      json a = json::parse(saida);
      a["notas"] = notas;
      return a;
    }
  }
  return nullptr;
}

} // namespace vc::test
