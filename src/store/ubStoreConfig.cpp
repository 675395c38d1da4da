/*
 * Finds where the configuration store lives and names its server for messages. The URL comes from
 * the environment variable first, then from [CONFIGURACAO] URL of the ini file; an empty result
 * means the SQLite file. ServidorDaUrl reads host and port from either a scheme URI or a key=value
 * string, then falls back to PGHOST and PGPORT, then to localhost and 5432.
 */
#include "store/ubStoreConfig.h"

#include <cstdlib>
#include <string_view>

#include "base/uIniFileReader.h"
#include "store/ubConexaoDBConfig.h"

namespace vc {

namespace {

std::string Ambiente(const char* ANome) {
  const char* LValor = std::getenv(ANome);
  return LValor == nullptr ? std::string() : std::string(LValor);
}

// The value of AChave in a "key=value key=value" string.
std::string ValorChave(const std::string& ATexto, std::string_view AChave) {
  // Pairs are split on spaces, so a value cannot hold one; a missing key, or no '=', gives "". For
  // "host=db port=6543" and "port" the result is "6543".
  size_t p = 0;
  while (p < ATexto.size()) {
    while (p < ATexto.size() && ATexto[p] == ' ')
      ++p;
    const size_t LIgual = ATexto.find('=', p);
    if (LIgual == std::string::npos) break;
    std::string LNome = ATexto.substr(p, LIgual - p);
    while (!LNome.empty() && LNome.back() == ' ')
      LNome.pop_back();
    size_t LFim = ATexto.find(' ', LIgual + 1);
    if (LFim == std::string::npos) LFim = ATexto.size();
    if (LNome == AChave) return ATexto.substr(LIgual + 1, LFim - LIgual - 1);
    p = LFim;
  }
  return {};
}

} // namespace

std::string UrlStoreConfigurada() {
  const std::string LAmbiente = Ambiente(KVariavelUrlStore);
  if (!LAmbiente.empty()) return LAmbiente;
  return LoadIniFile(TConexaoDBConfig::ArquivoConfiguracao).ReadString("CONFIGURACAO", "URL");
}

std::string UrlStoreConfigurada(const TIniFile& AIni) {
  const std::string LAmbiente = Ambiente(KVariavelUrlStore);
  if (!LAmbiente.empty()) return LAmbiente;
  return AIni.ReadString("CONFIGURACAO", "URL");
}

std::string ServidorDaUrl(const std::string& AUrl) {
  std::string LHost, LPorta;
  const size_t LEsquema = AUrl.find("://");
  if (LEsquema != std::string::npos) {
    std::string LResto = AUrl.substr(LEsquema + 3);
    // Keeps only the authority part, before any path or query.
    LResto = LResto.substr(0, LResto.find_first_of("/?"));
    const size_t LArroba = LResto.rfind('@');
    // Drops any user and password, so they never reach the message.
    if (LArroba != std::string::npos) LResto = LResto.substr(LArroba + 1);
    size_t LDoisPontos = LResto.rfind(':');
    // A colon counts as the port only when no ']' follows it. "[::1]" stays whole as the host,
    // while "[::1]:5433" gives port 5433.
    if (LDoisPontos != std::string::npos && LResto.find(']', LDoisPontos) == std::string::npos) {
      LPorta = LResto.substr(LDoisPontos + 1);
      LResto.resize(LDoisPontos);
    }
    LHost = LResto;
    // Query parameters may name them too.
    const size_t LQuery = AUrl.find('?', LEsquema);
    if (LQuery != std::string::npos) {
      std::string LParametros = AUrl.substr(LQuery + 1);
      // Turning '&' into spaces lets ValorChave read the query as key=value pairs.
      for (char& c : LParametros)
        if (c == '&') c = ' ';
      if (LHost.empty()) LHost = ValorChave(LParametros, "host");
      if (LPorta.empty()) LPorta = ValorChave(LParametros, "port");
    }
  } else {
    LHost = ValorChave(AUrl, "host");
    LPorta = ValorChave(AUrl, "port");
  }
  if (LHost.empty()) LHost = Ambiente("PGHOST");
  if (LPorta.empty()) LPorta = Ambiente("PGPORT");
  if (LHost.empty()) LHost = "localhost";
  if (LPorta.empty()) LPorta = "5432";
  return LHost + ":" + LPorta;
}

} // namespace vc
