#pragma once
// Enumerations of the process model and their display texts. Ordinals are stored in the
// configuration database: never reorder or renumber them.

#include <array>
#include <cstddef>
#include <cstdint>

namespace vc {

enum class TProcessoAcaoTipo : std::uint8_t {
  patExecutarSQL,
  patTransmitir,
  patRequisicaoHTTP,
  patLog,
  patIniciarTransacao,
  patComitarTransacao,
  patInicioLoop,
  patFimLoop,
  patEnviarEmail,
  patInicioForEach,
  patFimForEach,
  patSetVariavel,
  patAuthorizationBearer,
  patPythonScript
};
extern const std::array<const char*, 14> ProcessoAcaoTipoDescricao;

enum class TConsultaEmpresas : std::uint8_t { ceNenhum, ceOlvadi, ceZefiral, cePersonalizada };
extern const std::array<const char*, 4> ConsultaEmpresasDescricao;

enum class TFlagExecucao : std::uint8_t { feIsGerarBI, feSempre, feConsulta };
extern const std::array<const char*, 3> FlagExecucaoDescricao;

enum class TModoEnvioEmail : std::uint8_t { meeConformeConfiguracao, meeNaoEnviar };
extern const std::array<const char*, 2> ModoEnvioEmailDescricao;

enum class TLoopTipoDado : std::uint8_t { ltdVariavelNaoVazia, ltdInteiro, ltdData };
extern const std::array<const char*, 3> LoopTipoDadoDescricao;

enum class TDataIncremento : std::uint8_t { diDia, diMes, diAno };
extern const std::array<const char*, 3> DataIncrementoDescricao;

enum class TDataInicio : std::uint8_t {
  diOntem,
  diHoje,
  diPrimeiroDiaMes,
  diUltimoDiaMes,
  diPrimeiroDiaProximoMes,
  diUltimoDiaProximoMes,
  diPrimeiroDiaAno,
  diUltimoDiaAno,
  diPrimeiroDiaProximoAno,
  diUltimoDiaProximoAno,
  diVariavel
};
extern const std::array<const char*, 11> DataInicioDescricao;

enum class TDataFim : std::uint8_t {
  dfOntem,
  dfHoje,
  dfPrimeiroDiaMes,
  dfUltimoDiaMes,
  dfPrimeiroDiaProximoMes,
  dfUltimoDiaProximoMes,
  dfPrimeiroDiaAno,
  dfUltimoDiaAno,
  dfPrimeiroDiaProximoAno,
  dfUltimoDiaProximoAno,
  dfConstante
};
extern const std::array<const char*, 11> DataFimDescricao;

enum class TExecutarSqlTipo : std::uint8_t { estUpdate, estSelect, estSelectJSON, estInsert };
extern const std::array<const char*, 4> ExecutarSqlTipoDescricao;

enum class TTransmitirProtocolo : std::uint8_t { tfVarentim, tfHttp, tfFtp, tfSFtp, tfAWSS3 };
extern const std::array<const char*, 5> TransmitirProtocoloDescricao;

enum class TTransmitirConteudo : std::uint8_t { ttJson, ttCsv, ttFile };
extern const std::array<const char*, 3> TransmitirConteudoDescricao;

enum class TEnviarEmailConteudo : std::uint8_t { eecNenhum, eecJson, eecCsv, eecArquivo };
extern const std::array<const char*, 4> EnviarEmailConteudoDescricao;

enum class TAcaoLogLevel : std::uint8_t { allTrace, allDebug, allInfo, allWarn };
extern const std::array<const char*, 4> AcaoLogLevelDescricao;

enum class TTipoAutenticacao : std::uint8_t { taSemAutenticacao, taBearer };
extern const std::array<const char*, 2> TipoAutenticacaoDescricao;

enum class TTipoRequestMethod : std::uint8_t { trmPOST, trmGET, trmPATCH };
extern const std::array<const char*, 3> TipoRequestMethodDescricao;

// The display text of a value. A value read from storage may lie outside the enumeration;
// it has no text and gives "" instead of reading past the table.
template <typename E, std::size_t N>
constexpr const char* TextoEnum(const std::array<const char*, N>& ATabela, E AValor) {
  const auto ordinal = static_cast<std::size_t>(AValor);
  return ordinal < N ? ATabela[ordinal] : "";
}

} // namespace vc
