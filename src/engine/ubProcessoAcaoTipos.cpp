#include "engine/ubProcessoAcaoTipos.h"

#include <array>
#include <type_traits>

namespace vc {

namespace {

// Enumerator names by ordinal, as the old process file may spell them.
constexpr std::array<const char*, 4> KExecutarSqlTipo = {"estUpdate", "estSelect", "estSelectJSON",
                                                         "estInsert"};
constexpr std::array<const char*, 5> KTransmitirProtocolo = {"tfVarentim", "tfHttp", "tfFtp",
                                                             "tfSFtp", "tfAWSS3"};
constexpr std::array<const char*, 3> KTransmitirConteudo = {"ttJson", "ttCsv", "ttFile"};
constexpr std::array<const char*, 2> KTipoAutenticacao = {"taSemAutenticacao", "taBearer"};
constexpr std::array<const char*, 3> KTipoRequestMethod = {"trmPOST", "trmGET", "trmPATCH"};
constexpr std::array<const char*, 4> KAcaoLogLevel = {"allTrace", "allDebug", "allInfo", "allWarn"};
constexpr std::array<const char*, 3> KLoopTipoDado = {"ltdVariavelNaoVazia", "ltdInteiro",
                                                      "ltdData"};
constexpr std::array<const char*, 11> KDataInicio = {"diOntem",
                                                     "diHoje",
                                                     "diPrimeiroDiaMes",
                                                     "diUltimoDiaMes",
                                                     "diPrimeiroDiaProximoMes",
                                                     "diUltimoDiaProximoMes",
                                                     "diPrimeiroDiaAno",
                                                     "diUltimoDiaAno",
                                                     "diPrimeiroDiaProximoAno",
                                                     "diUltimoDiaProximoAno",
                                                     "diVariavel"};
constexpr std::array<const char*, 11> KDataFim = {"dfOntem",
                                                  "dfHoje",
                                                  "dfPrimeiroDiaMes",
                                                  "dfUltimoDiaMes",
                                                  "dfPrimeiroDiaProximoMes",
                                                  "dfUltimoDiaProximoMes",
                                                  "dfPrimeiroDiaAno",
                                                  "dfUltimoDiaAno",
                                                  "dfPrimeiroDiaProximoAno",
                                                  "dfUltimoDiaProximoAno",
                                                  "dfConstante"};
constexpr std::array<const char*, 3> KDataIncremento = {"diDia", "diMes", "diAno"};
constexpr std::array<const char*, 4> KEnviarEmailConteudo = {"eecNenhum", "eecJson", "eecCsv",
                                                             "eecArquivo"};

template <typename T>
constexpr bool KValorProprio =
    std::is_same_v<T, std::string> || std::is_same_v<T, THeaderDictionary>;

template <typename T> TValorCampo ParaValor(const T& AValor) {
  if constexpr (KValorProprio<T>)
    return AValor;
  else
    return static_cast<std::int64_t>(AValor); // bool, whole numbers, enumerators
}

template <typename T> T DeValor(TValorCampo&& AValor) {
  if constexpr (KValorProprio<T>)
    return std::get<T>(std::move(AValor));
  else if constexpr (std::is_same_v<T, bool>)
    return std::get<std::int64_t>(AValor) != 0;
  else
    return static_cast<T>(std::get<std::int64_t>(AValor));
}

template <typename C, typename T>
TCampoAcao Campo(const char* ANome, const char* AColuna, TCampoTipo ATipo,
                 const T& (C::*ALer)() const, void (C::*AGravar)(T), bool ALegado = false,
                 std::span<const char* const> AEnumeradores = {}, const char* ANomeEnum = nullptr) {
  return TCampoAcao{ANome,
                    AColuna,
                    ATipo,
                    ALegado,
                    AEnumeradores,
                    ANomeEnum,
                    [ALer](const TProcessoAcao& AAcao) {
                      return ParaValor((dynamic_cast<const C&>(AAcao).*ALer)());
                    },
                    [AGravar](TProcessoAcao& AAcao, TValorCampo AValor) {
                      (dynamic_cast<C&>(AAcao).*AGravar)(DeValor<T>(std::move(AValor)));
                    }};
}

template <typename C> std::unique_ptr<TProcessoAcao> Novo() { return std::make_unique<C>(); }

template <typename C> bool De(const TProcessoAcao& AAcao) {
  return dynamic_cast<const C*>(&AAcao) != nullptr;
}

// One field: class, property, column, stored type; then, when they apply, whether the old
// process file carries it and the enumerator names.
#define VC_CAMPO(C, Nome, Coluna, Tipo, ...)                                                       \
  Campo<C>(#Nome, Coluna, TCampoTipo::Tipo, &C::Nome, &C::Set##Nome __VA_OPT__(, ) __VA_ARGS__)
#define VC_TIPO(Enumerador, C, Tabela, Prefixo)                                                    \
  TProcessoAcaoTipo::Enumerador, #Enumerador, #C,                                                  \
      ProcessoAcaoTipoDescricao[static_cast<size_t>(TProcessoAcaoTipo::Enumerador)], Tabela,       \
      Prefixo, &Novo<C>, &De<C>

using SQL = TProcessoAcaoExecutarSQL;
using Transmitir = TProcessoAcaoTransmitir;
using HTTP = TProcessoAcaoRequisicaoHTTP;
using Log = TProcessoAcaoLog;
using Loop = TProcessoAcaoInicioLoop;
using Email = TProcessoAcaoEnviarEmail;
using ForEach = TProcessoAcaoInicioForEach;
using SetVar = TProcessoAcaoSetVariavel;
using Bearer = TProcessoAcaoAuthorizationBearer;
using Python = TProcessoAcaoPythonScript;

std::vector<TTipoAcao> CriarTabela() {
  std::vector<TTipoAcao> t;
  t.push_back({VC_TIPO(patExecutarSQL, TProcessoAcaoExecutarSQL, "PROCESSACTIONSQL", "SQL_"),
               {VC_CAMPO(SQL, IdConexao, "IDCONNECTION", ctInteiro),
                VC_CAMPO(SQL, Sql, "DSSQL", ctTexto, true),
                VC_CAMPO(SQL, Variaveis, "DSVARIABLES", ctTexto, true),
                VC_CAMPO(SQL, ExecutarSqlTipo, "FLTYPE", ctOrdinal, true, KExecutarSqlTipo,
                         "TExecutarSqlTipo"),
                VC_CAMPO(SQL, CsvSeparadorValor, "DSCSVSEPARATORVALUE", ctTexto),
                VC_CAMPO(SQL, CsvCabecalho, "ISCSVHEADER", ctBooleano),
                VC_CAMPO(SQL, CsvAlwaysQuoteString, "ISCSVQUOTESTRING", ctBooleano),
                VC_CAMPO(SQL, SalvarArquivo, "ISSAVEFILE", ctBooleano),
                VC_CAMPO(SQL, NomeArquivo, "DSFILE", ctTexto)}});
  t.push_back(
      {VC_TIPO(patTransmitir, TProcessoAcaoTransmitir, "PROCESSACTIONTRANSMIT", "TRANSMIT_"),
       {VC_CAMPO(Transmitir, Url, "DSURL", ctTexto, true),
        VC_CAMPO(Transmitir, TransmitirProtocolo, "FLPROTOCOL", ctOrdinal, false,
                 KTransmitirProtocolo, "TTransmitirProtocolo"),
        VC_CAMPO(Transmitir, TransmitirConteudo, "FLCONTENT", ctOrdinal, false, KTransmitirConteudo,
                 "TTransmitirConteudo"),
        VC_CAMPO(Transmitir, TentarNovamente, "NRRETRYCOUNT", ctInteiro),
        VC_CAMPO(Transmitir, Usuario, "DSUSERNAME", ctTexto),
        VC_CAMPO(Transmitir, ArquivoChave, "DSKEYFILE", ctTexto),
        VC_CAMPO(Transmitir, ArquivoChaveSenha, "DSKEYFILEPASS", ctSenhaClara),
        VC_CAMPO(Transmitir, Senha, "DSPASSWORD", ctSenha),
        VC_CAMPO(Transmitir, FtpArquivo, "DSFTPFILE", ctTexto),
        VC_CAMPO(Transmitir, FtpArquivoOrigem, "DSFTPFILESOURCE", ctTexto),
        VC_CAMPO(Transmitir, FtpSSL, "ISFTPSSL", ctBooleano),
        VC_CAMPO(Transmitir, ArquivoGrupo, "DSFILEGROUP", ctTexto)}});
  t.push_back({VC_TIPO(patRequisicaoHTTP, TProcessoAcaoRequisicaoHTTP,
                       "PROCESSACTIONHTTPREQUISITION", "HTTPREQUISITION_"),
               {VC_CAMPO(HTTP, Url, "DSURL", ctTexto), VC_CAMPO(HTTP, Body, "DSBODY", ctTexto),
                VC_CAMPO(HTTP, TipoAutenticacao, "AUTHENTICATIONTYPE", ctOrdinal, false,
                         KTipoAutenticacao, "TTipoAutenticacao"),
                VC_CAMPO(HTTP, TipoRequestMethod, "REQUESTMETHODTYPE", ctOrdinal, false,
                         KTipoRequestMethod, "TTipoRequestMethod"),
                VC_CAMPO(HTTP, Timeout, "TIMEOUT", ctInteiro),
                VC_CAMPO(HTTP, CustomHeader, "CUSTOMHEADER", ctDicionario)}});
  t.push_back({VC_TIPO(patLog, TProcessoAcaoLog, "PROCESSACTIONLOG", "LOG_"),
               {VC_CAMPO(Log, LogLevel, "FLLEVEL", ctOrdinal, true, KAcaoLogLevel, "TAcaoLogLevel"),
                VC_CAMPO(Log, Mensagem, "DSMESSAGE", ctTexto, true)}});
  t.push_back({VC_TIPO(patIniciarTransacao, TProcessoAcaoIniciarTransacao, nullptr, nullptr), {}});
  t.push_back({VC_TIPO(patComitarTransacao, TProcessoAcaoComitarTransacao, nullptr, nullptr), {}});
  t.push_back(
      {VC_TIPO(patInicioLoop, TProcessoAcaoInicioLoop, "PROCESSACTIONLOOPSTART", "LOOPSTART_"),
       {VC_CAMPO(Loop, TipoDado, "FLDATATYPE", ctOrdinal, true, KLoopTipoDado, "TLoopTipoDado"),
        VC_CAMPO(Loop, VariavelInicio, "DSSTARTVARIABLE", ctTexto, true),
        VC_CAMPO(Loop, ConstanteFim, "VLENDCONSTANT", ctInteiro, true),
        VC_CAMPO(Loop, ValorInicio, "VLSTARTVALUE", ctInteiro, true),
        VC_CAMPO(Loop, ValorFim, "VLENDVALUE", ctInteiro, true),
        VC_CAMPO(Loop, DataInicio, "FLSTARTDATE", ctOrdinal, true, KDataInicio, "TDataInicio"),
        VC_CAMPO(Loop, DataFim, "FLENDDATE", ctOrdinal, true, KDataFim, "TDataFim"),
        VC_CAMPO(Loop, DataIncremento, "FLDATEINCREMENT", ctOrdinal, true, KDataIncremento,
                 "TDataIncremento")}});
  t.push_back({VC_TIPO(patFimLoop, TProcessoAcaoFimLoop, nullptr, nullptr), {}});
  t.push_back(
      {VC_TIPO(patEnviarEmail, TProcessoAcaoEnviarEmail, "PROCESSACTIONEMAIL", "EMAIL_"),
       {VC_CAMPO(Email, IdEmail, "IDEMAIL", ctInteiro),
        VC_CAMPO(Email, Conteudo, "FLCONTENT", ctOrdinal, false, KEnviarEmailConteudo,
                 "TEnviarEmailConteudo"),
        VC_CAMPO(Email, Arquivo, "DSFILE", ctTexto), VC_CAMPO(Email, Assunto, "DSSUBJECT", ctTexto),
        VC_CAMPO(Email, Mensagem, "DSMESSAGE", ctTexto)}});
  t.push_back({VC_TIPO(patInicioForEach, TProcessoAcaoInicioForEach, "PROCESSACTIONFOREACHSTART",
                       "FOREACHSTART_"),
               {VC_CAMPO(ForEach, Variavel, "DSVARIABLE", ctTexto),
                VC_CAMPO(ForEach, VariavelLoop, "DSLOOPVARIABLE", ctTexto)}});
  t.push_back({VC_TIPO(patFimForEach, TProcessoAcaoFimForEach, nullptr, nullptr), {}});
  t.push_back({VC_TIPO(patSetVariavel, TProcessoAcaoSetVariavel, "PROCESSACTIONVARIABLESET",
                       "VARIABLESET_"),
               {VC_CAMPO(SetVar, Variavel, "DSVARIABLE", ctTexto),
                VC_CAMPO(SetVar, Valor, "DSVALUE", ctTexto),
                VC_CAMPO(SetVar, SomenteSeVazio, "ISONLYIFEMPTY", ctBooleano)}});
  t.push_back(
      {VC_TIPO(patAuthorizationBearer, TProcessoAcaoAuthorizationBearer,
               "PROCESSACTIONAUTHORIZATIONBEARER", "AUTHORIZATIONBEARER_"),
       {VC_CAMPO(Bearer, Url, "DSURL", ctTexto), VC_CAMPO(Bearer, Body, "DSBODY", ctSenhaClara),
        VC_CAMPO(Bearer, VariavelRetorno, "DSRETURNVARIABLE", ctTexto)}});
  t.push_back({VC_TIPO(patPythonScript, TProcessoAcaoPythonScript, "PROCESSACTIONPYTHONSCRIPT",
                       "PROCESSACTIONPYTHONSCRIPT_"),
               {VC_CAMPO(Python, Script, "DSSCRIPT", ctTexto)}});
  return t;
}

#undef VC_TIPO
#undef VC_CAMPO

} // namespace

const TCampoAcao* TTipoAcao::Campo(std::string_view ANome) const {
  for (const TCampoAcao& c : Campos)
    if (ANome == c.Nome) return &c;
  return nullptr;
}

const std::vector<TTipoAcao>& TiposAcao() {
  static const std::vector<TTipoAcao> LTabela = CriarTabela();
  return LTabela;
}

const TTipoAcao* TipoAcao(std::int64_t AOrdinal) {
  const auto& LTabela = TiposAcao();
  if (AOrdinal < 0 || AOrdinal >= static_cast<std::int64_t>(LTabela.size())) return nullptr;
  return &LTabela[static_cast<size_t>(AOrdinal)];
}

const TTipoAcao& TipoAcao(TProcessoAcaoTipo ATipo) {
  return TiposAcao()[static_cast<size_t>(ATipo)];
}

std::string NomeTipoAcao(std::int64_t AOrdinal) {
  const TTipoAcao* LTipo = TipoAcao(AOrdinal);
  return LTipo ? LTipo->Texto : std::to_string(AOrdinal);
}

} // namespace vc
