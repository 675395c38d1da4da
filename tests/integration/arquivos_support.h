#pragma once
// What the tests of files and disks share: an instance folder whose processes write a CSV
// from an SQLite source (the source's one number in every line), whose settings file
// carries the BI keys that the load rewrites, and checks that a file is whole.

#include <sqlite3.h>

#include <filesystem>
#include <memory>
#include <string>

#include "TestProcessos.h"
#include "TestSupport.h"
#include "base/uAtomicFile.h"
#include "engine/ubProcessoAcao.h"
#include "store/ubConnection.h"
#include "store/ubSession.h"

namespace vc::test {

// The settings file as an older version left it, and as the load rewrites it.
inline const std::string KIniAntigo = "[LOG]\r\nLEVEL=7\r\n[BI]\r\nUSER=u\r\nPASS=p\r\n";

constexpr int KLinhasCsv = 10000;

// A settings file with each encrypted value ("$Y" and its text, new at every save: fresh
// salt, and a key of each folder's own) reduced to its tag, so that whole files compare.
inline std::string SemCifra(std::string ATexto) {
  for (size_t p = ATexto.find("$Y"); p != std::string::npos; p = ATexto.find("$Y", p + 2)) {
    const size_t fim = ATexto.find_first_of("\"\r\n", p + 2);
    ATexto.erase(p + 2, (fim == std::string::npos ? ATexto.size() : fim) - (p + 2));
  }
  return ATexto;
}

// The SQLite source: one number, RODADA.N, that every CSV line carries.
inline void GravarRodada(const std::filesystem::path& AFonte, int ARodada) {
  sqlite3* b = nullptr;
  sqlite3_open(AFonte.c_str(), &b);
  const std::string sql = "CREATE TABLE IF NOT EXISTS RODADA (N INTEGER); DELETE FROM RODADA; "
                          "INSERT INTO RODADA VALUES (" +
                          std::to_string(ARodada) + ")";
  sqlite3_exec(b, sql.c_str(), nullptr, nullptr, nullptr);
  sqlite3_close(b);
}

// Stores in ACasa the processes "Exportar" (KLinhasCsv lines of "i;n" into ACsv) and
// "Registrar" (one log line), the named connection to the source AFonte, and the old
// settings file.
inline void ConfigurarCasa(const std::filesystem::path& ACasa, const std::filesystem::path& AFonte,
                           const std::filesystem::path& ACsv) {
  namespace fs = std::filesystem;
  const fs::path anterior = fs::current_path();
  fs::current_path(ACasa);
  GravarRodada(AFonte, 0);
  WriteFileBytes("VarentimConnect.ini", KIniAntigo);
  WriteFileBytes("DBConexoes.ini", "[FONTE]\nDriverID=SQLite\nDatabase=" + AFonte.string() + "\n");
  {
    TSession s;
    s.Load();
    auto conexao = std::make_unique<TConnection>();
    conexao->SetName("FONTE");
    s.SalvarConnection(conexao);
    TProcessoTeste("Exportar")
        .Conexao(1)
        .Sql(1, TExecutarSqlTipo::estSelect,
             "WITH RECURSIVE S(I) AS (SELECT 1 UNION ALL SELECT I + 1 FROM S WHERE I < " +
                 std::to_string(KLinhasCsv) + ") SELECT I, (SELECT N FROM RODADA) AS N FROM S",
             [&](auto& a) {
               a.SetSalvarArquivo(true);
               a.SetNomeArquivo(ACsv.string());
             })
        .Salvar(s);
    TProcessoTeste("Registrar").Conexao(1).Log(TAcaoLogLevel::allInfo, "rodou %PNOME%").Salvar(s);
  }
  fs::current_path(anterior);
}

// The round of a whole CSV written by "Exportar" (every line "i;n" with one n, i from 1 to
// KLinhasCsv); -1 when the file is not whole.
inline int RodadaDoCsv(const std::string& ABytes) {
  size_t pos = 0;
  int rodada = -1;
  for (int i = 1; i <= KLinhasCsv; ++i) {
    const size_t fim = ABytes.find("\r\n", pos);
    if (fim == std::string::npos) return -1;
    const std::string linha = ABytes.substr(pos, fim - pos);
    const std::string prefixo = std::to_string(i) + ";";
    if (linha.compare(0, prefixo.size(), prefixo) != 0) return -1;
    const int n = std::atoi(linha.c_str() + prefixo.size());
    if (i > 1 && n != rodada) return -1;
    rodada = n;
    pos = fim + 2;
  }
  return pos == ABytes.size() ? rodada : -1;
}

// "ok" when SQLite finds the database whole (opening it recovers what a killed writer left,
// as the next program would).
inline std::string Integridade(const std::filesystem::path& ABanco) {
  sqlite3* b = nullptr;
  std::string r = "cannot open";
  if (sqlite3_open_v2(ABanco.c_str(), &b, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
    sqlite3_stmt* c = nullptr;
    r = "no answer";
    if (sqlite3_prepare_v2(b, "PRAGMA integrity_check", -1, &c, nullptr) == SQLITE_OK &&
        sqlite3_step(c) == SQLITE_ROW)
      r = reinterpret_cast<const char*>(sqlite3_column_text(c, 0));
    sqlite3_finalize(c);
  }
  sqlite3_close(b);
  return r;
}

// An integer the query answers (-1 when it fails).
inline long long Numero(const std::filesystem::path& ABanco, const std::string& ASql) {
  sqlite3* b = nullptr;
  long long r = -1;
  if (sqlite3_open_v2(ABanco.c_str(), &b, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
    sqlite3_stmt* c = nullptr;
    if (sqlite3_prepare_v2(b, ASql.c_str(), -1, &c, nullptr) == SQLITE_OK &&
        sqlite3_step(c) == SQLITE_ROW)
      r = sqlite3_column_int64(c, 0);
    sqlite3_finalize(c);
  }
  sqlite3_close(b);
  return r;
}

// Our temporary files in the folder.
inline std::vector<std::filesystem::path> Temporarios(const std::filesystem::path& APasta) {
  std::vector<std::filesystem::path> r;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(APasta, ec), fim; !ec && it != fim; it.increment(ec))
    if (IsTemporaryName(it->path().filename().string())) r.push_back(it->path());
  return r;
}

} // namespace vc::test
