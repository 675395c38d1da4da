#pragma once
// The actions of a process: the abstract base and its fourteen kinds. Each class fixes its
// kind; an action runs through its kind's run function in the kind table
// (ubProcessoAcaoTipos.h): the engine's own bodies for the kinds that only touch the run
// context (ubProcessoAcaoControle.cpp), the actions layer's for the ones that reach outside
// (ubAcoesExternas.h).

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "base/uException.h"
#include "base/uProp.h"
#include "engine/ubProcessoEnums.h"

namespace vc {

class TProcessoManager;

class EProcessoAcao : public Exception {
public:
  using Exception::Exception;
};

class TProcessoAcao {
public:
  virtual ~TProcessoAcao() = default;
  TProcessoAcao& operator=(const TProcessoAcao&) = delete;

  std::int64_t Id() const { return FId; }
  void SetId(std::int64_t AValor) { FId = AValor; }
  // The kind, fixed by the class.
  TProcessoAcaoTipo Tipo() const { return FTipo; }
  std::int32_t Order() const { return FOrder; }
  void SetOrder(std::int32_t AValor) { FOrder = AValor; }

  // One-line description shown in the process editor.
  virtual std::string Descricao() const = 0;
  // Replaces every %NAME% reference of ATexto by its value in the run context, in one pass
  // from the left: a value goes in as it is, never searched for references of its own.
  std::string SubstituirVariaveis(std::string_view ATexto,
                                  const TProcessoManager& AProcessoManager) const;
  // Runs the action: its kind's run function (TTipoAcao::Executar). The kinds do not
  // override it; a test's stand-in action may.
  virtual void Executar(TProcessoManager& AProcessoManager);
  // True for the consumers of a select (run by the select itself, passed over by the run).
  virtual bool IsNop() const { return false; }
  // Deep copy of exactly this class, sharing nothing with the source.
  virtual std::unique_ptr<TProcessoAcao> Clone() const = 0;

protected:
  explicit TProcessoAcao(TProcessoAcaoTipo ATipo) : FTipo(ATipo) {}
  TProcessoAcao(const TProcessoAcao&) = default;

private:
  std::int64_t FId = 0;
  TProcessoAcaoTipo FTipo;
  std::int32_t FOrder = 0;
};

// Declares the members every kind has: its kind, Descricao and Clone.
#define VC_ACAO_COMUM(Classe, Enumerador)                                                          \
public:                                                                                            \
  static constexpr TProcessoAcaoTipo KTipo = TProcessoAcaoTipo::Enumerador;                        \
  Classe() : TProcessoAcao(KTipo) {}                                                               \
  std::string Descricao() const override;                                                          \
  std::unique_ptr<TProcessoAcao> Clone() const override {                                          \
    return std::unique_ptr<TProcessoAcao>(new Classe(*this));                                      \
  }                                                                                                \
                                                                                                   \
protected:                                                                                         \
  Classe(const Classe&) = default;                                                                 \
                                                                                                   \
public:

class TProcessoAcaoExecutarSQL : public TProcessoAcao {
  VC_ACAO_COMUM(TProcessoAcaoExecutarSQL, patExecutarSQL)
  bool IsNop() const override { return FExecutarSqlTipo == TExecutarSqlTipo::estInsert; }
  VC_PROP(std::int64_t, IdConexao)
  VC_PROP(std::string, Sql)
  VC_PROP(std::string, Variaveis)
  VC_PROP(TExecutarSqlTipo, ExecutarSqlTipo)
  VC_PROP(std::string, CsvSeparadorValor)
  VC_PROP(bool, CsvAlwaysQuoteString)
  VC_PROP(bool, CsvCabecalho)
  VC_PROP(bool, SalvarArquivo)
  VC_PROP(std::string, NomeArquivo)
private:
  std::int64_t FIdConexao = 0;
  std::string FSql, FVariaveis;
  TExecutarSqlTipo FExecutarSqlTipo = TExecutarSqlTipo::estUpdate;
  std::string FCsvSeparadorValor;
  bool FCsvAlwaysQuoteString = false, FCsvCabecalho = false, FSalvarArquivo = false;
  std::string FNomeArquivo;
};

class TProcessoAcaoTransmitir : public TProcessoAcao {
  VC_ACAO_COMUM(TProcessoAcaoTransmitir, patTransmitir)
  bool IsNop() const override { return FTransmitirConteudo == TTransmitirConteudo::ttCsv; }
  VC_PROP(std::string, Url)
  VC_PROP(TTransmitirProtocolo, TransmitirProtocolo)
  VC_PROP(TTransmitirConteudo, TransmitirConteudo)
  VC_PROP(std::int32_t, TentarNovamente)
  VC_PROP(std::string, Usuario)
  VC_PROP(std::string, Senha)
  VC_PROP(std::string, ArquivoChave)
  VC_PROP(std::string, ArquivoChaveSenha)
  VC_PROP(std::string, FtpArquivo)
  VC_PROP(bool, FtpSSL)
  VC_PROP(std::string, FtpArquivoOrigem)
  VC_PROP(std::string, ArquivoGrupo)
private:
  std::string FUrl;
  TTransmitirProtocolo FTransmitirProtocolo = TTransmitirProtocolo::tfVarentim;
  TTransmitirConteudo FTransmitirConteudo = TTransmitirConteudo::ttJson;
  std::int32_t FTentarNovamente = 0;
  std::string FUsuario, FSenha, FArquivoChave, FArquivoChaveSenha, FFtpArquivo;
  bool FFtpSSL = false;
  std::string FFtpArquivoOrigem;
  std::string FArquivoGrupo;
};

// Header name -> value, owned by the action.
using THeaderDictionary = std::map<std::string, std::string>;

class TProcessoAcaoRequisicaoHTTP : public TProcessoAcao {
  VC_ACAO_COMUM(TProcessoAcaoRequisicaoHTTP, patRequisicaoHTTP)
  VC_PROP(std::string, Url)
  VC_PROP(std::string, Body)
  VC_PROP(TTipoAutenticacao, TipoAutenticacao)
  VC_PROP(TTipoRequestMethod, TipoRequestMethod)
  VC_PROP(std::int32_t, Timeout)
  VC_PROP(THeaderDictionary, CustomHeader)
  THeaderDictionary& CustomHeader() { return FCustomHeader; }

private:
  std::string FUrl, FBody;
  TTipoAutenticacao FTipoAutenticacao = TTipoAutenticacao::taSemAutenticacao;
  TTipoRequestMethod FTipoRequestMethod = TTipoRequestMethod::trmPOST;
  std::int32_t FTimeout = 0;
  THeaderDictionary FCustomHeader;
};

class TProcessoAcaoLog : public TProcessoAcao {
  VC_ACAO_COMUM(TProcessoAcaoLog, patLog)
  VC_PROP(TAcaoLogLevel, LogLevel)
  VC_PROP(std::string, Mensagem)
private:
  TAcaoLogLevel FLogLevel = TAcaoLogLevel::allTrace;
  std::string FMensagem;
};

class TProcessoAcaoIniciarTransacao : public TProcessoAcao {
  VC_ACAO_COMUM(TProcessoAcaoIniciarTransacao, patIniciarTransacao)
};

class TProcessoAcaoComitarTransacao : public TProcessoAcao {
  VC_ACAO_COMUM(TProcessoAcaoComitarTransacao, patComitarTransacao)
};

class TProcessoAcaoInicioLoop : public TProcessoAcao {
  VC_ACAO_COMUM(TProcessoAcaoInicioLoop, patInicioLoop)
  VC_PROP(TLoopTipoDado, TipoDado)
  VC_PROP(std::string, VariavelInicio)
  VC_PROP(std::int32_t, ConstanteFim)
  VC_PROP(std::int32_t, ValorInicio)
  VC_PROP(std::int32_t, ValorFim)
  VC_PROP(TDataInicio, DataInicio)
  VC_PROP(TDataFim, DataFim)
  VC_PROP(TDataIncremento, DataIncremento)
private:
  TLoopTipoDado FTipoDado = TLoopTipoDado::ltdVariavelNaoVazia;
  std::string FVariavelInicio;
  std::int32_t FConstanteFim = 0, FValorInicio = 0, FValorFim = 0;
  TDataInicio FDataInicio = TDataInicio::diOntem;
  TDataFim FDataFim = TDataFim::dfOntem;
  TDataIncremento FDataIncremento = TDataIncremento::diDia;
};

class TProcessoAcaoFimLoop : public TProcessoAcao {
  VC_ACAO_COMUM(TProcessoAcaoFimLoop, patFimLoop)
};

class TProcessoAcaoEnviarEmail : public TProcessoAcao {
  VC_ACAO_COMUM(TProcessoAcaoEnviarEmail, patEnviarEmail)
  bool IsNop() const override { return FConteudo == TEnviarEmailConteudo::eecCsv; }
  VC_PROP(std::int64_t, IdEmail)
  VC_PROP(TEnviarEmailConteudo, Conteudo)
  VC_PROP(std::string, Arquivo)
  VC_PROP(std::string, Assunto)
  VC_PROP(std::string, Mensagem)
private:
  std::int64_t FIdEmail = 0;
  TEnviarEmailConteudo FConteudo = TEnviarEmailConteudo::eecNenhum;
  std::string FArquivo, FAssunto, FMensagem;
};

class TProcessoAcaoInicioForEach : public TProcessoAcao {
  VC_ACAO_COMUM(TProcessoAcaoInicioForEach, patInicioForEach)
  VC_PROP(std::string, Variavel)
  VC_PROP(std::string, VariavelLoop)
private:
  std::string FVariavel, FVariavelLoop;
};

class TProcessoAcaoFimForEach : public TProcessoAcao {
  VC_ACAO_COMUM(TProcessoAcaoFimForEach, patFimForEach)
};

class TProcessoAcaoSetVariavel : public TProcessoAcao {
  VC_ACAO_COMUM(TProcessoAcaoSetVariavel, patSetVariavel)
  VC_PROP(std::string, Variavel)
  VC_PROP(std::string, Valor)
  VC_PROP(bool, SomenteSeVazio)
private:
  std::string FVariavel, FValor;
  bool FSomenteSeVazio = false;
};

class TProcessoAcaoAuthorizationBearer : public TProcessoAcao {
  VC_ACAO_COMUM(TProcessoAcaoAuthorizationBearer, patAuthorizationBearer)
  VC_PROP(std::string, Url)
  VC_PROP(std::string, Body)
  VC_PROP(std::string, VariavelRetorno)
private:
  std::string FUrl, FBody, FVariavelRetorno;
};

class TProcessoAcaoPythonScript : public TProcessoAcao {
  VC_ACAO_COMUM(TProcessoAcaoPythonScript, patPythonScript)
  VC_PROP(std::string, Script)
private:
  std::string FScript;
};

#undef VC_ACAO_COMUM

} // namespace vc
