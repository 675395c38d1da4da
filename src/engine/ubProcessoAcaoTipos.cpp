/*
 * Builds the action-kind descriptors once, on first use, and answers lookups in them. CriarTabela
 * pushes one TTipoAcao per kind. Each entry combines the enum tables' name and text, the detail
 * table and column prefix, the Novo/De templates, the run function chosen by Executor, and the
 * field list that VC_CAMPO builds through CriarCampo. Lookups index the vector by ordinal, so push
 * order must follow TProcessoAcaoTipo. TProcessoAcao::Executar dispatches through this same table.
 */
#include "engine/ubProcessoAcaoTipos.h"

#include "engine/ubProcessoAcaoControle.h"

namespace vc {

namespace {

// Wraps CriarCampo for an action class C. The getter and setter are C's members, but the field is
// typed on the base TProcessoAcao, so every kind's fields fit one vector type. ALegado, the
// enumerator names and the enum type name default to not-legacy and none.
template <typename C, typename TLido, typename T>
TCampoAcao Campo(const char* ANome, const char* AColuna, TCampoTipo ATipo, TLido (C::*ALer)() const,
                 void (C::*AGravar)(T), bool ALegado = false,
                 std::span<const char* const> AEnumeradores = {}, const char* ANomeEnum = nullptr) {
  return CriarCampo<TProcessoAcao>(
      TCampoDescricao{ANome, AColuna, ATipo, ALegado, AEnumeradores, ANomeEnum}, ALer, AGravar);
}

// The engine's own body of the kind; every other kind runs the actions layer's.
TExecutarAcao Executor(TProcessoAcaoTipo ATipo) {
  // LControle is built on the first call and shared by every later one. That first call happens
  // while CriarTabela runs, through VC_TIPO.
  static const TCorposAcoes LControle = CorposControle();
  return LControle[ATipo] ? LControle[ATipo] : &ExecutarCorpoExterno;
}

// Stored as Criar: a default-constructed action of class C, owned by the caller.
template <typename C> std::unique_ptr<TProcessoAcao> Novo() { return std::make_unique<C>(); }

// Stored as Pertence. dynamic_cast also accepts a class derived from C, so this tests is-a rather
// than exact class.
template <typename C> bool De(const TProcessoAcao& AAcao) {
  return dynamic_cast<const C*>(&AAcao) != nullptr;
}

// One field: class, property, column, stored type; then, when they apply, whether the old
// process file carries it and the enumerator names.
#define VC_CAMPO(C, Nome, Coluna, Tipo, ...)                                                       \
  Campo<C>(#Nome, Coluna, TCampoTipo::Tipo, &C::Nome, &C::Set##Nome __VA_OPT__(, ) __VA_ARGS__)
// Expands to TTipoAcao's leading members in declaration order: Tipo, Nome, Classe, Texto, Tabela,
// Prefixo, Criar, Pertence, Executar. Nome and Texto are looked up in the enum tables by KTipo, so
// they follow the enumeration. The braced field list follows as the next element.
#define VC_TIPO(C, Tabela, Prefixo)                                                                \
  C::KTipo, ProcessoAcaoTipoNomes[static_cast<size_t>(C::KTipo)], #C,                              \
      ProcessoAcaoTipoDescricao[static_cast<size_t>(C::KTipo)], Tabela, Prefixo, &Novo<C>, &De<C>, \
      Executor(C::KTipo)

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

// The n-th push_back must be the kind whose KTipo is n, because TipoAcao indexes by ordinal. For
// example, TProcessoAcaoLog is pushed fourth (index 3), matching patLog's place in
// VC_LISTA_PROCESSO_ACAO_TIPO; TProcessoAcaoPythonScript is last at 13.
std::vector<TTipoAcao> CriarTabela() {
  std::vector<TTipoAcao> t;
  // Each VC_CAMPO uses the property name as the field's Nome string and to form the getter/Set
  // pair. The optional trailing arguments are positional: ALegado first, then the enumerator names
  // and enum type name. An ordinal field that is not legacy therefore still passes false to reach
  // them, as Transmitir's FLPROTOCOL does.
  t.push_back({VC_TIPO(TProcessoAcaoExecutarSQL, "PROCESSACTIONSQL", "SQL_"),
               {VC_CAMPO(SQL, IdConexao, "IDCONNECTION", ctInteiro),
                VC_CAMPO(SQL, Sql, "DSSQL", ctTexto, true),
                VC_CAMPO(SQL, Variaveis, "DSVARIABLES", ctTexto, true),
                VC_CAMPO(SQL, ExecutarSqlTipo, "FLTYPE", ctOrdinal, true, ExecutarSqlTipoNomes,
                         "TExecutarSqlTipo"),
                VC_CAMPO(SQL, CsvSeparadorValor, "DSCSVSEPARATORVALUE", ctTexto),
                VC_CAMPO(SQL, CsvCabecalho, "ISCSVHEADER", ctBooleano),
                VC_CAMPO(SQL, CsvAlwaysQuoteString, "ISCSVQUOTESTRING", ctBooleano),
                VC_CAMPO(SQL, SalvarArquivo, "ISSAVEFILE", ctBooleano),
                VC_CAMPO(SQL, NomeArquivo, "DSFILE", ctTexto)}});
  // The two secrets here use different stored types, ctSenhaClara for ArquivoChaveSenha and
  // ctSenha for Senha. The field layer receives whichever type is listed.
  t.push_back({VC_TIPO(TProcessoAcaoTransmitir, "PROCESSACTIONTRANSMIT", "TRANSMIT_"),
               {VC_CAMPO(Transmitir, Url, "DSURL", ctTexto, true),
                VC_CAMPO(Transmitir, TransmitirProtocolo, "FLPROTOCOL", ctOrdinal, false,
                         TransmitirProtocoloNomes, "TTransmitirProtocolo"),
                VC_CAMPO(Transmitir, TransmitirConteudo, "FLCONTENT", ctOrdinal, false,
                         TransmitirConteudoNomes, "TTransmitirConteudo"),
                VC_CAMPO(Transmitir, TentarNovamente, "NRRETRYCOUNT", ctInteiro),
                VC_CAMPO(Transmitir, Usuario, "DSUSERNAME", ctTexto),
                VC_CAMPO(Transmitir, ArquivoChave, "DSKEYFILE", ctTexto),
                VC_CAMPO(Transmitir, ArquivoChaveSenha, "DSKEYFILEPASS", ctSenhaClara),
                VC_CAMPO(Transmitir, Senha, "DSPASSWORD", ctSenha),
                VC_CAMPO(Transmitir, FtpArquivo, "DSFTPFILE", ctTexto),
                VC_CAMPO(Transmitir, FtpArquivoOrigem, "DSFTPFILESOURCE", ctTexto),
                VC_CAMPO(Transmitir, FtpSSL, "ISFTPSSL", ctBooleano),
                VC_CAMPO(Transmitir, ArquivoGrupo, "DSFILEGROUP", ctTexto)}});
  t.push_back(
      {VC_TIPO(TProcessoAcaoRequisicaoHTTP, "PROCESSACTIONHTTPREQUISITION", "HTTPREQUISITION_"),
       {VC_CAMPO(HTTP, Url, "DSURL", ctTexto), VC_CAMPO(HTTP, Body, "DSBODY", ctTexto),
        VC_CAMPO(HTTP, TipoAutenticacao, "AUTHENTICATIONTYPE", ctOrdinal, false,
                 TipoAutenticacaoNomes, "TTipoAutenticacao"),
        VC_CAMPO(HTTP, TipoRequestMethod, "REQUESTMETHODTYPE", ctOrdinal, false,
                 TipoRequestMethodNomes, "TTipoRequestMethod"),
        VC_CAMPO(HTTP, Timeout, "TIMEOUT", ctInteiro),
        VC_CAMPO(HTTP, CustomHeader, "CUSTOMHEADER", ctDicionario)}});
  t.push_back(
      {VC_TIPO(TProcessoAcaoLog, "PROCESSACTIONLOG", "LOG_"),
       {VC_CAMPO(Log, LogLevel, "FLLEVEL", ctOrdinal, true, AcaoLogLevelNomes, "TAcaoLogLevel"),
        VC_CAMPO(Log, Mensagem, "DSMESSAGE", ctTexto, true)}});
  // A kind with no settings gets nullptr table and prefix and an empty field list. It still has a
  // descriptor, so the vector stays dense by ordinal.
  t.push_back({VC_TIPO(TProcessoAcaoIniciarTransacao, nullptr, nullptr), {}});
  t.push_back({VC_TIPO(TProcessoAcaoComitarTransacao, nullptr, nullptr), {}});
  // All eight loop fields pass true for legacy, so the old process file carries each of them. The
  // three date fields carry their enumerator tables as well.
  t.push_back(
      {VC_TIPO(TProcessoAcaoInicioLoop, "PROCESSACTIONLOOPSTART", "LOOPSTART_"),
       {VC_CAMPO(Loop, TipoDado, "FLDATATYPE", ctOrdinal, true, LoopTipoDadoNomes, "TLoopTipoDado"),
        VC_CAMPO(Loop, VariavelInicio, "DSSTARTVARIABLE", ctTexto, true),
        VC_CAMPO(Loop, ConstanteFim, "VLENDCONSTANT", ctInteiro, true),
        VC_CAMPO(Loop, ValorInicio, "VLSTARTVALUE", ctInteiro, true),
        VC_CAMPO(Loop, ValorFim, "VLENDVALUE", ctInteiro, true),
        VC_CAMPO(Loop, DataInicio, "FLSTARTDATE", ctOrdinal, true, DataInicioNomes, "TDataInicio"),
        VC_CAMPO(Loop, DataFim, "FLENDDATE", ctOrdinal, true, DataFimNomes, "TDataFim"),
        VC_CAMPO(Loop, DataIncremento, "FLDATEINCREMENT", ctOrdinal, true, DataIncrementoNomes,
                 "TDataIncremento")}});
  t.push_back({VC_TIPO(TProcessoAcaoFimLoop, nullptr, nullptr), {}});
  t.push_back(
      {VC_TIPO(TProcessoAcaoEnviarEmail, "PROCESSACTIONEMAIL", "EMAIL_"),
       {VC_CAMPO(Email, IdEmail, "IDEMAIL", ctInteiro),
        VC_CAMPO(Email, Conteudo, "FLCONTENT", ctOrdinal, false, EnviarEmailConteudoNomes,
                 "TEnviarEmailConteudo"),
        VC_CAMPO(Email, Arquivo, "DSFILE", ctTexto), VC_CAMPO(Email, Assunto, "DSSUBJECT", ctTexto),
        VC_CAMPO(Email, Mensagem, "DSMESSAGE", ctTexto)}});
  t.push_back({VC_TIPO(TProcessoAcaoInicioForEach, "PROCESSACTIONFOREACHSTART", "FOREACHSTART_"),
               {VC_CAMPO(ForEach, Variavel, "DSVARIABLE", ctTexto),
                VC_CAMPO(ForEach, VariavelLoop, "DSLOOPVARIABLE", ctTexto)}});
  t.push_back({VC_TIPO(TProcessoAcaoFimForEach, nullptr, nullptr), {}});
  t.push_back({VC_TIPO(TProcessoAcaoSetVariavel, "PROCESSACTIONVARIABLESET", "VARIABLESET_"),
               {VC_CAMPO(SetVar, Variavel, "DSVARIABLE", ctTexto),
                VC_CAMPO(SetVar, Valor, "DSVALUE", ctTexto),
                VC_CAMPO(SetVar, SomenteSeVazio, "ISONLYIFEMPTY", ctBooleano)}});
  t.push_back(
      {VC_TIPO(TProcessoAcaoAuthorizationBearer, "PROCESSACTIONAUTHORIZATIONBEARER",
               "AUTHORIZATIONBEARER_"),
       {VC_CAMPO(Bearer, Url, "DSURL", ctTexto), VC_CAMPO(Bearer, Body, "DSBODY", ctSenhaClara),
        VC_CAMPO(Bearer, VariavelRetorno, "DSRETURNVARIABLE", ctTexto)}});
  // Unlike the other kinds, this column prefix repeats the whole table name. Changing it changes
  // the aliases the process DAO's query uses.
  t.push_back({VC_TIPO(TProcessoAcaoPythonScript, "PROCESSACTIONPYTHONSCRIPT",
                       "PROCESSACTIONPYTHONSCRIPT_"),
               {VC_CAMPO(Python, Script, "DSSCRIPT", ctTexto)}});
  return t;
}

#undef VC_TIPO
#undef VC_CAMPO

} // namespace

// Linear search by exact name over the kind's fields. It returns the first match, so a duplicated
// name would hide the later entry.
const TCampoAcao* TTipoAcao::Campo(std::string_view ANome) const {
  for (const TCampoAcao& c : Campos)
    if (ANome == c.Nome) return &c;
  return nullptr;
}

const std::vector<TTipoAcao>& TiposAcao() {
  // Built on the first call; the returned reference stays valid for the rest of the program.
  static const std::vector<TTipoAcao> LTabela = CriarTabela();
  return LTabela;
}

const TTipoAcao* TipoAcao(std::int64_t AOrdinal) {
  const auto& LTabela = TiposAcao();
  // The bounds check is done in 64 bits before narrowing. A negative or too-large stored ordinal
  // gives nullptr instead of wrapping into a valid index.
  if (AOrdinal < 0 || AOrdinal >= static_cast<std::int64_t>(LTabela.size())) return nullptr;
  return &LTabela[static_cast<size_t>(AOrdinal)];
}

const TTipoAcao& TipoAcao(TProcessoAcaoTipo ATipo) {
  // Unlike the ordinal overload, this one indexes without a check. Precondition: ATipo is one of
  // the enumerators.
  return TiposAcao()[static_cast<size_t>(ATipo)];
}

void TProcessoAcao::Executar(TProcessoManager& AProcessoManager) {
  // Dispatches by the stored kind FTipo, not by the object's dynamic class.
  TipoAcao(FTipo).Executar(*this, AProcessoManager);
}

std::string NomeTipoAcao(std::int64_t AOrdinal) {
  const TTipoAcao* LTipo = TipoAcao(AOrdinal);
  // Falls back to the decimal ordinal; for example 99 gives "99", so a message about a bad stored
  // kind still shows its value.
  return LTipo ? LTipo->Texto : std::to_string(AOrdinal);
}

} // namespace vc
