#pragma once
// Our own network settings in "VarentimConnect.ini", read when a transfer starts:
//   [S3] ENDPOINT    base address of the S3 service; empty (default) = Amazon's public one
//   [S3] REGIAO      signing region; default "us-east-1"
//   [TRANSMITIR] TIMEOUT  milliseconds without any byte moving before an HTTP, FTP or S3
//                    transmission fails; default 300000, 0 = no limit
// ([TLS] CA_BUNDLE and [MODULOS] URL are read by the session when it loads.)

#include <cstdint>
#include <string>

namespace vc {

struct TConfiguracaoRede {
  std::string S3Endpoint;
  std::string S3Regiao = "us-east-1";
  std::int32_t TimeoutLeitura = 300000;
};

// The settings as the file holds them now (a missing file gives the defaults).
TConfiguracaoRede LerConfiguracaoRede();

} // namespace vc
