/*
 * Builds each enumeration of the process model with X-macros. VC_ENUMS_PROCESSO names every list,
 * and each list applies its argument macro to every (enumerator, text) pair. VC_ENUM_DECLARAR
 * expands each list into the enum class and the sizes of two extern arrays; ubProcessoEnums.cpp
 * expands the same lists to fill those arrays. Because the count comes from the list itself, an
 * enumeration and its two arrays always have the same length. TextoEnum and KQuantidadeTiposAcao
 * read the arrays.
 */
#pragma once
// Enumerations of the process model. Each is written once, as a list of (enumerator, display
// text) in ordinal order; the enumeration, its display texts (<Name>Descricao) and its
// enumerator names (<Name>Nomes, as storage and files spell them) all come from that list.
// Ordinals are stored in the configuration database: never reorder or renumber a list.

#include <array>
#include <cstddef>
#include <cstdint>

namespace vc {

// List order is the ordinal. The descriptor vector in ubProcessoAcaoTipos.cpp is pushed in this
// order and indexed by it, and CorposControle stores bodies at these ordinals. A new kind
// therefore goes at the end, with its descriptor pushed last in CriarTabela.
#define VC_LISTA_PROCESSO_ACAO_TIPO(X)                                                             \
  X(patExecutarSQL, "Executar SQL")                                                                \
  X(patTransmitir, "Transmitir")                                                                   \
  X(patRequisicaoHTTP, "Requisição HTTP")                                                          \
  X(patLog, "Log")                                                                                 \
  X(patIniciarTransacao, "Iniciar transação")                                                      \
  X(patComitarTransacao, "Comitar transação")                                                      \
  X(patInicioLoop, "Inicio de laço")                                                               \
  X(patFimLoop, "Fim de laço")                                                                     \
  X(patEnviarEmail, "Enviar email")                                                                \
  X(patInicioForEach, "Inicio de foreach")                                                         \
  X(patFimForEach, "Fim de foreach")                                                               \
  X(patSetVariavel, "Setar valor de variável")                                                     \
  X(patAuthorizationBearer, "Authorization Bearer")                                                \
  X(patPythonScript, "Python Script")

// CamposProcesso stores this as the ordinal column FLCOMPANY, with ConsultaEmpresasNomes and
// "TConsultaEmpresas" as its enumerator names and type name.
#define VC_LISTA_CONSULTA_EMPRESAS(X)                                                              \
  X(ceNenhum, "Executar sem consulta de empresas")                                                 \
  X(ceOlvadi, "Tabela olvadi")                                                                     \
  X(ceZefiral, "Função for_all_schemasbi")                                                         \
  X(cePersonalizada, "Consulta personalizada")

// Stored by CamposProcesso as the ordinal column FLEXECUTION. The first entry's display text is
// used only as text; nothing here parses it.
#define VC_LISTA_FLAG_EXECUCAO(X)                                                                  \
  X(feIsGerarBI, "OLVADI.ISGERARBI")                                                               \
  X(feSempre, "Sempre")                                                                            \
  X(feConsulta, "Consulta")

// Stored by CamposProcesso as FLEMAIL; meeConformeConfiguracao is ordinal 0.
#define VC_LISTA_MODO_ENVIO_EMAIL(X)                                                               \
  X(meeConformeConfiguracao, "Conforme configuração")                                              \
  X(meeNaoEnviar, "Não enviar")

// The FLDATATYPE field of the loop-start action; all three values are legacy fields of that kind.
#define VC_LISTA_LOOP_TIPO_DADO(X)                                                                 \
  X(ltdVariavelNaoVazia, "Valor de variável não vazio")                                            \
  X(ltdInteiro, "Inteiro")                                                                         \
  X(ltdData, "Data")

// ProximaData and DataFimLoop switch on exactly these three. Any other stored ordinal reaches
// their default and returns the date unchanged.
#define VC_LISTA_DATA_INCREMENTO(X)                                                                \
  X(diDia, "Dia")                                                                                  \
  X(diMes, "Mês")                                                                                  \
  X(diAno, "Ano")

// The first ten entries must keep the same order as VC_LISTA_DATA_FIM, because DataNomeada serves
// both by ordinal 0..9. diVariavel must stay at ordinal 10, after them. diOntem shares the di
// prefix with DataIncremento's diDia; that is allowed because each is a scoped enum class.
#define VC_LISTA_DATA_INICIO(X)                                                                    \
  X(diOntem, "Ontem")                                                                              \
  X(diHoje, "Hoje")                                                                                \
  X(diPrimeiroDiaMes, "Primeiro dia do mês")                                                       \
  X(diUltimoDiaMes, "Último dia do mês")                                                           \
  X(diPrimeiroDiaProximoMes, "Primeiro dia do próximo mês")                                        \
  X(diUltimoDiaProximoMes, "Último dia do próximo mês")                                            \
  X(diPrimeiroDiaAno, "Primeiro dia do ano")                                                       \
  X(diUltimoDiaAno, "Último dia do ano")                                                           \
  X(diPrimeiroDiaProximoAno, "Primeiro dia do próximo ano")                                        \
  X(diUltimoDiaProximoAno, "Último dia do próximo ano")                                            \
  X(diVariavel, "Variável")

// Mirrors the start list for ordinals 0..9. dfConstante at 10 is the only end value computed from
// the start date instead of from today.
#define VC_LISTA_DATA_FIM(X)                                                                       \
  X(dfOntem, "Ontem")                                                                              \
  X(dfHoje, "Hoje")                                                                                \
  X(dfPrimeiroDiaMes, "Primeiro dia do mês")                                                       \
  X(dfUltimoDiaMes, "Último dia do mês")                                                           \
  X(dfPrimeiroDiaProximoMes, "Primeiro dia do próximo mês")                                        \
  X(dfUltimoDiaProximoMes, "Último dia do próximo mês")                                            \
  X(dfPrimeiroDiaAno, "Primeiro dia do ano")                                                       \
  X(dfUltimoDiaAno, "Último dia do ano")                                                           \
  X(dfPrimeiroDiaProximoAno, "Primeiro dia do próximo ano")                                        \
  X(dfUltimoDiaProximoAno, "Último dia do próximo ano")                                            \
  X(dfConstante, "Constante")

// The FLTYPE field of the SQL action, legacy, with estUpdate at ordinal 0.
#define VC_LISTA_EXECUTAR_SQL_TIPO(X)                                                              \
  X(estUpdate, "Update")                                                                           \
  X(estSelect, "Select")                                                                           \
  X(estSelectJSON, "Select JSON")                                                                  \
  X(estInsert, "Insert(Resultado do último select)")

// The FLPROTOCOL field of the transmit action; not legacy, so the old process file does not carry
// it.
#define VC_LISTA_TRANSMITIR_PROTOCOLO(X)                                                           \
  X(tfVarentim, "VarentimBI")                                                                      \
  X(tfHttp, "HTTP")                                                                                \
  X(tfFtp, "FTP")                                                                                  \
  X(tfSFtp, "SFTP")                                                                                \
  X(tfAWSS3, "Amazon S3")

// The FLCONTENT field of the transmit action.
#define VC_LISTA_TRANSMITIR_CONTEUDO(X)                                                            \
  X(ttJson, "JSON")                                                                                \
  X(ttCsv, "CSV")                                                                                  \
  X(ttFile, "Arquivo")

// The FLCONTENT field of the e-mail action. eecNenhum takes 0, so same-named entries sit one
// higher than in TransmitirConteudo (eecJson is 1, ttJson is 0). The two enumerations cannot be
// exchanged by ordinal.
#define VC_LISTA_ENVIAR_EMAIL_CONTEUDO(X)                                                          \
  X(eecNenhum, "Nenhum")                                                                           \
  X(eecJson, "JSON")                                                                               \
  X(eecCsv, "CSV")                                                                                 \
  X(eecArquivo, "Arquivo")

// NivelDoLog maps these four one to one onto TLogLevel; the texts are what the legacy FLLEVEL
// field is shown as.
#define VC_LISTA_ACAO_LOG_LEVEL(X)                                                                 \
  X(allTrace, "TRACE")                                                                             \
  X(allDebug, "DEBUG")                                                                             \
  X(allInfo, "INFO")                                                                               \
  X(allWarn, "WARN")

// The AUTHENTICATIONTYPE field of the HTTP action; taSemAutenticacao is ordinal 0.
#define VC_LISTA_TIPO_AUTENTICACAO(X)                                                              \
  X(taSemAutenticacao, "Sem autenticação")                                                         \
  X(taBearer, "Bearer")

// The REQUESTMETHODTYPE field of the HTTP action; trmPOST is ordinal 0.
#define VC_LISTA_TIPO_REQUEST_METHOD(X)                                                            \
  X(trmPOST, "POST")                                                                               \
  X(trmGET, "GET")                                                                                 \
  X(trmPATCH, "PATCH")

// Every enumeration of the model: X(type name without its T, list).
#define VC_ENUMS_PROCESSO(X)                                                                       \
  X(ProcessoAcaoTipo, VC_LISTA_PROCESSO_ACAO_TIPO)                                                 \
  X(ConsultaEmpresas, VC_LISTA_CONSULTA_EMPRESAS)                                                  \
  X(FlagExecucao, VC_LISTA_FLAG_EXECUCAO)                                                          \
  X(ModoEnvioEmail, VC_LISTA_MODO_ENVIO_EMAIL)                                                     \
  X(LoopTipoDado, VC_LISTA_LOOP_TIPO_DADO)                                                         \
  X(DataIncremento, VC_LISTA_DATA_INCREMENTO)                                                      \
  X(DataInicio, VC_LISTA_DATA_INICIO)                                                              \
  X(DataFim, VC_LISTA_DATA_FIM)                                                                    \
  X(ExecutarSqlTipo, VC_LISTA_EXECUTAR_SQL_TIPO)                                                   \
  X(TransmitirProtocolo, VC_LISTA_TRANSMITIR_PROTOCOLO)                                            \
  X(TransmitirConteudo, VC_LISTA_TRANSMITIR_CONTEUDO)                                              \
  X(EnviarEmailConteudo, VC_LISTA_ENVIAR_EMAIL_CONTEUDO)                                           \
  X(AcaoLogLevel, VC_LISTA_ACAO_LOG_LEVEL)                                                         \
  X(TipoAutenticacao, VC_LISTA_TIPO_AUTENTICACAO)                                                  \
  X(TipoRequestMethod, VC_LISTA_TIPO_REQUEST_METHOD)

// Each pair becomes "Enumerador,", so the enum's values take ordinals 0, 1, 2… in list order. The
// texts are dropped here.
#define VC_ENUM_VALOR(Enumerador, Texto) Enumerador,
// Each pair becomes "+1", so "0 Lista(VC_ENUM_UM)" is a constant expression equal to the list
// length. For example, VC_LISTA_FLAG_EXECUCAO gives 0 +1 +1 +1 = 3.
#define VC_ENUM_UM(Enumerador, Texto) +1
// enum class T<Nome> and the declarations of <Nome>Descricao and <Nome>Nomes.
#define VC_ENUM_DECLARAR(Nome, Lista)                                                              \
  enum class T##Nome : std::uint8_t{Lista(VC_ENUM_VALOR)};                                         \
  extern const std::array<const char*, 0 Lista(VC_ENUM_UM)> Nome##Descricao;                       \
  extern const std::array<const char*, 0 Lista(VC_ENUM_UM)> Nome##Nomes;

// Emits one enum class with underlying type uint8_t, plus two array declarations, per list. The
// helper macros are undefined right after, so includers see only the lists and VC_ENUMS_PROCESSO,
// which ubProcessoEnums.cpp uses.
VC_ENUMS_PROCESSO(VC_ENUM_DECLARAR)

#undef VC_ENUM_DECLARAR
#undef VC_ENUM_UM
#undef VC_ENUM_VALOR

// How many action kinds there are.
inline constexpr std::size_t KQuantidadeTiposAcao =
    std::tuple_size_v<decltype(ProcessoAcaoTipoNomes)>;

// The display text of a value. A value read from storage may lie outside the enumeration;
// it has no text and gives "" instead of reading past the table.
template <typename E, std::size_t N>
constexpr const char* TextoEnum(const std::array<const char*, N>& ATabela, E AValor) {
  // Converts through size_t so the check works on the ordinal. For example,
  // TextoEnum(FlagExecucaoDescricao, TFlagExecucao(3)) has N = 3 and returns "".
  const auto ordinal = static_cast<std::size_t>(AValor);
  return ordinal < N ? ATabela[ordinal] : "";
}

} // namespace vc
