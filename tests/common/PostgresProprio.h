/*
 * Runs a private PostgreSQL cluster for one test through initdb and pg_ctl, each run as the
 * postgres user via runuser with its output discarded. The constructor picks a free port, opens
 * the temporary folder to every user so postgres can write in it, creates the data directory and
 * starts the server. Reiniciar restarts it in fast mode and the destructor stops it in immediate
 * mode. Url names the postgres role and database on that port.
 */
#pragma once
// A PostgreSQL cluster of the test's own (the shared one is never restarted): made in a
// temporary folder, on a free port, trust authentication on loopback.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "FaultPeer.h"
#include "TestSupport.h"

namespace vc::test {

class TPostgresProprio {
public:
  TPostgresProprio() : FPorta(FreePort()) {
    std::filesystem::permissions(FDir.Path(), std::filesystem::perms::all,
                                 std::filesystem::perm_options::add);
    Executar("initdb -D " + Dados() + " -U postgres --auth=trust -E UTF8 --locale=C");
    Ctl("start");
  }
  ~TPostgresProprio() { Ctl("stop -m immediate"); }
  void Reiniciar() { Ctl("restart -m fast"); }
  int Porta() const { return FPorta; }
  std::string Url() const {
    return "postgresql://postgres@127.0.0.1:" + std::to_string(FPorta) + "/postgres";
  }

private:
  std::string Dados() const { return (FDir.Path() / "data").string(); }
  static void Executar(const std::string& AComando) {
    const std::string c =
        "runuser -u postgres -- /usr/lib/postgresql/15/bin/" + AComando + " >/dev/null 2>&1";
    // A failing command records a fatal failure, but ASSERT_EQ returns only from Executar, so its
    // callers keep going.
    ASSERT_EQ(std::system(c.c_str()), 0) << c;
  }
  void Ctl(const std::string& AAcao) {
    Executar("pg_ctl -D " + Dados() + " -w -l " + (FDir.Path() / "server.log").string() +
             " -o '-p " + std::to_string(FPorta) +
             " -c listen_addresses=127.0.0.1 -c unix_socket_directories=" + FDir.Path().string() +
             " -c fsync=off' " + AAcao);
  }
  TTempDir FDir;
  int FPorta;
};

} // namespace vc::test
