#pragma once
// Our own network settings in "VarentimConnect.ini", read when a transfer starts:
//   [S3] ENDPOINT    base address of the S3 service; empty (default) = Amazon's public one
//   [S3] REGIAO      signing region; default "us-east-1"
//   [TRANSMITIR] TIMEOUT  milliseconds without any byte moving before an HTTP, FTP or S3
//                    transmission fails; default 300000, 0 = no limit. Also the whole time
//                    an HTTP request or bearer action may take (unless the action's own
//                    Timeout is longer), the time an answer may take after a transmission's
//                    upload, and libssh2's time-out of each SFTP step.
//   [HTTP] LIMITE_RESPOSTA  bytes of an HTTP answer kept at most; default 268435456
//                    (256 MiB); a larger answer fails the action
// ([TLS] CA_BUNDLE and [MODULOS] URL are read by the session when it loads.)

#include <cstdint>
#include <string>

namespace vc {

struct TConfiguracaoRede {
  std::string S3Endpoint;
  std::string S3Regiao = "us-east-1";
  std::int32_t TimeoutLeitura = 300000;
  std::int64_t LimiteResposta = std::int64_t{256} << 20;
};

// The settings as the file holds them now (a missing file gives the defaults).
TConfiguracaoRede LerConfiguracaoRede();

} // namespace vc
