#pragma once
// Where the configuration store lives: the SQLite file of the instance folder (the default)
// or a PostgreSQL database shared by a fleet, named by a libpq connection URI in
// VARENTIM_CONNECT_CONFIG_URL or, without it, in [CONFIGURACAO] URL of VarentimConnect.ini.

#include <string>

namespace vc {

constexpr const char* KVariavelUrlStore = "VARENTIM_CONNECT_CONFIG_URL";

class TIniFile;

// The store's URI; "" for the SQLite file.
std::string UrlStoreConfigurada();
// The same from VarentimConnect.ini already read.
std::string UrlStoreConfigurada(const TIniFile& AIni);

// "host:port" of a libpq URI or key=value string, for messages (never the password); the
// parts it leaves out are libpq's defaults (PGHOST, PGPORT, then localhost and 5432).
std::string ServidorDaUrl(const std::string& AUrl);

} // namespace vc
