/*
 * Reads the network settings from the program's ini file into TConfiguracaoRede. Each field starts
 * from its default, and the default is kept wherever the file's value is out of range.
 */
#include "actions/ubConfiguracaoRede.h"

#include <limits>

#include "base/uIniFileReader.h"
#include "store/ubConexaoDBConfig.h"

namespace vc {

TConfiguracaoRede LerConfiguracaoRede() {
  const TIniFile LIni = LoadIniFile(TConexaoDBConfig::ArquivoConfiguracao);
  TConfiguracaoRede LConfig;
  LConfig.S3Endpoint = LIni.ReadString("S3", "ENDPOINT");
  LConfig.S3Regiao = LIni.ReadString("S3", "REGIAO", LConfig.S3Regiao);
  if (LConfig.S3Regiao.empty()) LConfig.S3Regiao = "us-east-1";
  const std::int64_t LTimeout = LIni.ReadInteger("TRANSMITIR", "TIMEOUT", LConfig.TimeoutLeitura);
  // E.g. TIMEOUT=-1 or 3000000000 keeps 300000.
  if (LTimeout >= 0 && LTimeout <= std::numeric_limits<std::int32_t>::max())
    LConfig.TimeoutLeitura = static_cast<std::int32_t>(LTimeout);
  const std::int64_t LLimite = LIni.ReadInteger("HTTP", "LIMITE_RESPOSTA", LConfig.LimiteResposta);
  if (LLimite > 0) LConfig.LimiteResposta = LLimite;
  return LConfig;
}

} // namespace vc
