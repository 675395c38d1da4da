#include "store/ubProcessoDAO_Acoes.h"

#include "engine/ubProcessoEnums.h"
#include "store/ubDAO.h"
#include "store/uJsonDictionary.h"
#include "store/ubUtils.h"

namespace vc::processodao {

const std::vector<TDetalheAcao>& Detalhes() {
  static const std::vector<TDetalheAcao> LDetalhes = {
      {"PROCESSACTIONSQL", "SQL_",
       {"IDCONNECTION", "DSSQL", "DSVARIABLES", "FLTYPE", "DSCSVSEPARATORVALUE", "ISCSVHEADER",
        "ISCSVQUOTESTRING", "ISSAVEFILE", "DSFILE"}},
      {"PROCESSACTIONTRANSMIT", "TRANSMIT_",
       {"DSURL", "FLPROTOCOL", "FLCONTENT", "NRRETRYCOUNT", "DSUSERNAME", "DSKEYFILE", "DSKEYFILEPASS",
        "DSPASSWORD", "DSFTPFILE", "DSFTPFILESOURCE", "ISFTPSSL", "DSFILEGROUP"}},
      {"PROCESSACTIONHTTPREQUISITION", "HTTPREQUISITION_",
       {"DSURL", "DSBODY", "AUTHENTICATIONTYPE", "REQUESTMETHODTYPE", "TIMEOUT", "CUSTOMHEADER"}},
      {"PROCESSACTIONLOG", "LOG_", {"FLLEVEL", "DSMESSAGE"}},
      {nullptr, nullptr, {}},
      {nullptr, nullptr, {}},
      {"PROCESSACTIONLOOPSTART", "LOOPSTART_",
       {"FLDATATYPE", "DSSTARTVARIABLE", "VLENDCONSTANT", "VLSTARTVALUE", "VLENDVALUE", "FLSTARTDATE",
        "FLENDDATE", "FLDATEINCREMENT"}},
      {nullptr, nullptr, {}},
      {"PROCESSACTIONEMAIL", "EMAIL_", {"IDEMAIL", "FLCONTENT", "DSFILE", "DSSUBJECT", "DSMESSAGE"}},
      {"PROCESSACTIONFOREACHSTART", "FOREACHSTART_", {"DSVARIABLE", "DSLOOPVARIABLE"}},
      {nullptr, nullptr, {}},
      {"PROCESSACTIONVARIABLESET", "VARIABLESET_", {"DSVARIABLE", "DSVALUE", "ISONLYIFEMPTY"}},
      {"PROCESSACTIONAUTHORIZATIONBEARER", "AUTHORIZATIONBEARER_", {"DSURL", "DSBODY", "DSRETURNVARIABLE"}},
      {"PROCESSACTIONPYTHONSCRIPT", "PROCESSACTIONPYTHONSCRIPT_", {"DSSCRIPT"}},
  };
  return LDetalhes;
}

std::string NomeTipo(std::int64_t ATipo) {
  if (ATipo >= 0 && ATipo < static_cast<std::int64_t>(ProcessoAcaoTipoDescricao.size()))
    return ProcessoAcaoTipoDescricao[static_cast<size_t>(ATipo)];
  return std::to_string(ATipo);
}

namespace {

// Reads the detail columns of one kind under its alias prefix.
class TLeitor {
public:
  TLeitor(TDbQuery& AQuery, const char* APrefixo) : FQuery(AQuery), FPrefixo(APrefixo) {}
  std::int64_t Inteiro(const char* c) { return LerInteiro(FQuery, FPrefixo + c); }
  std::int32_t Int32(const char* c) { return static_cast<std::int32_t>(Inteiro(c)); }
  std::string Texto(const char* c) { return LerTexto(FQuery, FPrefixo + c); }
  bool Booleano(const char* c) { return Inteiro(c) != 0; }
  template <typename E> E Ordinal(const char* c) { return static_cast<E>(Inteiro(c)); }
  std::string Senha(const char* c) { return LerSenhaCriptografada(FQuery, FPrefixo + c); }

private:
  TDbQuery& FQuery;
  std::string FPrefixo;
};

template <typename T>
const T& Como(const TProcessoAcao& AAcao) {
  const T* p = dynamic_cast<const T*>(&AAcao);
  if (p == nullptr)
    throw ENotImplemented(Format("TProcessoDAO - %s", NomeTipo(static_cast<int>(AAcao.Tipo())).c_str()));
  return *p;
}

void Int(TDbQuery& q, const char* p, std::int64_t v) { q.ParamByName(p).SetAsInteger(v); }
void Txt(TDbQuery& q, const char* p, const std::string& v) { q.ParamByName(p).SetAsString(v); }
template <typename E> void Ord(TDbQuery& q, const char* p, E v) { Int(q, p, static_cast<int>(v)); }
void Bool(TDbQuery& q, const char* p, bool v) { Int(q, p, v ? 1 : 0); }

} // namespace

std::unique_ptr<TProcessoAcao> CriarAcao(std::int64_t ATipo, TDbQuery& AQuery) {
  if (ATipo < 0 || ATipo >= static_cast<std::int64_t>(Detalhes().size())) return nullptr;
  TLeitor r(AQuery, Detalhes()[static_cast<size_t>(ATipo)].Prefixo ? Detalhes()[static_cast<size_t>(ATipo)].Prefixo : "");
  switch (static_cast<TProcessoAcaoTipo>(ATipo)) {
    case TProcessoAcaoTipo::patExecutarSQL: {
      auto a = std::make_unique<TProcessoAcaoExecutarSQL>();
      a->SetIdConexao(r.Inteiro("IDCONNECTION"));
      a->SetSql(r.Texto("DSSQL"));
      a->SetVariaveis(r.Texto("DSVARIABLES"));
      a->SetExecutarSqlTipo(r.Ordinal<TExecutarSqlTipo>("FLTYPE"));
      a->SetCsvSeparadorValor(r.Texto("DSCSVSEPARATORVALUE"));
      a->SetCsvCabecalho(r.Booleano("ISCSVHEADER"));
      a->SetCsvAlwaysQuoteString(r.Booleano("ISCSVQUOTESTRING"));
      a->SetSalvarArquivo(r.Booleano("ISSAVEFILE"));
      a->SetNomeArquivo(r.Texto("DSFILE"));
      return a;
    }
    case TProcessoAcaoTipo::patTransmitir: {
      auto a = std::make_unique<TProcessoAcaoTransmitir>();
      a->SetUrl(r.Texto("DSURL"));
      a->SetTransmitirProtocolo(r.Ordinal<TTransmitirProtocolo>("FLPROTOCOL"));
      a->SetTransmitirConteudo(r.Ordinal<TTransmitirConteudo>("FLCONTENT"));
      a->SetTentarNovamente(r.Int32("NRRETRYCOUNT"));
      a->SetUsuario(r.Texto("DSUSERNAME"));
      a->SetArquivoChave(r.Texto("DSKEYFILE"));
      a->SetArquivoChaveSenha(r.Texto("DSKEYFILEPASS"));
      a->SetSenha(r.Senha("DSPASSWORD"));
      a->SetFtpArquivo(r.Texto("DSFTPFILE"));
      a->SetFtpArquivoOrigem(r.Texto("DSFTPFILESOURCE"));
      a->SetFtpSSL(r.Booleano("ISFTPSSL"));
      a->SetArquivoGrupo(r.Texto("DSFILEGROUP"));
      return a;
    }
    case TProcessoAcaoTipo::patRequisicaoHTTP: {
      auto a = std::make_unique<TProcessoAcaoRequisicaoHTTP>();
      a->SetUrl(r.Texto("DSURL"));
      a->SetBody(r.Texto("DSBODY"));
      a->SetTipoAutenticacao(r.Ordinal<TTipoAutenticacao>("AUTHENTICATIONTYPE"));
      a->SetTipoRequestMethod(r.Ordinal<TTipoRequestMethod>("REQUESTMETHODTYPE"));
      a->SetTimeout(r.Int32("TIMEOUT"));
      const std::string LHeaders = r.Texto("CUSTOMHEADER");
      a->SetCustomHeader(LHeaders.empty() ? THeaderDictionary{} : DictionaryFromJson(LHeaders));
      return a;
    }
    case TProcessoAcaoTipo::patLog: {
      auto a = std::make_unique<TProcessoAcaoLog>();
      a->SetLogLevel(r.Ordinal<TAcaoLogLevel>("FLLEVEL"));
      a->SetMensagem(r.Texto("DSMESSAGE"));
      return a;
    }
    case TProcessoAcaoTipo::patIniciarTransacao: return std::make_unique<TProcessoAcaoIniciarTransacao>();
    case TProcessoAcaoTipo::patComitarTransacao: return std::make_unique<TProcessoAcaoComitarTransacao>();
    case TProcessoAcaoTipo::patInicioLoop: {
      auto a = std::make_unique<TProcessoAcaoInicioLoop>();
      a->SetTipoDado(r.Ordinal<TLoopTipoDado>("FLDATATYPE"));
      a->SetVariavelInicio(r.Texto("DSSTARTVARIABLE"));
      a->SetConstanteFim(r.Int32("VLENDCONSTANT"));
      a->SetValorInicio(r.Int32("VLSTARTVALUE"));
      a->SetValorFim(r.Int32("VLENDVALUE"));
      a->SetDataInicio(r.Ordinal<TDataInicio>("FLSTARTDATE"));
      a->SetDataFim(r.Ordinal<TDataFim>("FLENDDATE"));
      a->SetDataIncremento(r.Ordinal<TDataIncremento>("FLDATEINCREMENT"));
      return a;
    }
    case TProcessoAcaoTipo::patFimLoop: return std::make_unique<TProcessoAcaoFimLoop>();
    case TProcessoAcaoTipo::patEnviarEmail: {
      auto a = std::make_unique<TProcessoAcaoEnviarEmail>();
      a->SetIdEmail(r.Inteiro("IDEMAIL"));
      a->SetConteudo(r.Ordinal<TEnviarEmailConteudo>("FLCONTENT"));
      a->SetArquivo(r.Texto("DSFILE"));
      a->SetAssunto(r.Texto("DSSUBJECT"));
      a->SetMensagem(r.Texto("DSMESSAGE"));
      return a;
    }
    case TProcessoAcaoTipo::patInicioForEach: {
      auto a = std::make_unique<TProcessoAcaoInicioForEach>();
      a->SetVariavel(r.Texto("DSVARIABLE"));
      a->SetVariavelLoop(r.Texto("DSLOOPVARIABLE"));
      return a;
    }
    case TProcessoAcaoTipo::patFimForEach: return std::make_unique<TProcessoAcaoFimForEach>();
    case TProcessoAcaoTipo::patSetVariavel: {
      auto a = std::make_unique<TProcessoAcaoSetVariavel>();
      a->SetVariavel(r.Texto("DSVARIABLE"));
      a->SetValor(r.Texto("DSVALUE"));
      a->SetSomenteSeVazio(r.Booleano("ISONLYIFEMPTY"));
      return a;
    }
    case TProcessoAcaoTipo::patAuthorizationBearer: {
      auto a = std::make_unique<TProcessoAcaoAuthorizationBearer>();
      a->SetUrl(r.Texto("DSURL"));
      a->SetBody(r.Texto("DSBODY"));
      a->SetVariavelRetorno(r.Texto("DSRETURNVARIABLE"));
      return a;
    }
    case TProcessoAcaoTipo::patPythonScript: {
      auto a = std::make_unique<TProcessoAcaoPythonScript>();
      a->SetScript(r.Texto("DSSCRIPT"));
      return a;
    }
  }
  return nullptr;
}

void PreencherDetalhe(const TProcessoAcao& AAcao, TDbQuery& q) {
  switch (AAcao.Tipo()) {
    case TProcessoAcaoTipo::patExecutarSQL: {
      const auto& a = Como<TProcessoAcaoExecutarSQL>(AAcao);
      Int(q, "IDCONNECTION", a.IdConexao());
      Txt(q, "DSSQL", a.Sql());
      Txt(q, "DSVARIABLES", a.Variaveis());
      Ord(q, "FLTYPE", a.ExecutarSqlTipo());
      Txt(q, "DSCSVSEPARATORVALUE", a.CsvSeparadorValor());
      Bool(q, "ISCSVHEADER", a.CsvCabecalho());
      Bool(q, "ISCSVQUOTESTRING", a.CsvAlwaysQuoteString());
      Bool(q, "ISSAVEFILE", a.SalvarArquivo());
      Txt(q, "DSFILE", a.NomeArquivo());
      break;
    }
    case TProcessoAcaoTipo::patTransmitir: {
      const auto& a = Como<TProcessoAcaoTransmitir>(AAcao);
      Txt(q, "DSURL", a.Url());
      Ord(q, "FLPROTOCOL", a.TransmitirProtocolo());
      Ord(q, "FLCONTENT", a.TransmitirConteudo());
      Int(q, "NRRETRYCOUNT", a.TentarNovamente());
      Txt(q, "DSUSERNAME", a.Usuario());
      Txt(q, "DSKEYFILE", a.ArquivoChave());
      Txt(q, "DSKEYFILEPASS", a.ArquivoChaveSenha());
      Txt(q, "DSPASSWORD", TEncryptUtils::Encrypt(a.Senha()));
      Txt(q, "DSFTPFILE", a.FtpArquivo());
      Txt(q, "DSFTPFILESOURCE", a.FtpArquivoOrigem());
      Bool(q, "ISFTPSSL", a.FtpSSL());
      Txt(q, "DSFILEGROUP", a.ArquivoGrupo());
      break;
    }
    case TProcessoAcaoTipo::patRequisicaoHTTP: {
      const auto& a = Como<TProcessoAcaoRequisicaoHTTP>(AAcao);
      Txt(q, "DSURL", a.Url());
      Txt(q, "DSBODY", a.Body());
      Ord(q, "AUTHENTICATIONTYPE", a.TipoAutenticacao());
      Ord(q, "REQUESTMETHODTYPE", a.TipoRequestMethod());
      Int(q, "TIMEOUT", a.Timeout());
      Txt(q, "CUSTOMHEADER", DictionaryToJson(a.CustomHeader()));
      break;
    }
    case TProcessoAcaoTipo::patLog: {
      const auto& a = Como<TProcessoAcaoLog>(AAcao);
      Ord(q, "FLLEVEL", a.LogLevel());
      Txt(q, "DSMESSAGE", a.Mensagem());
      break;
    }
    case TProcessoAcaoTipo::patInicioLoop: {
      const auto& a = Como<TProcessoAcaoInicioLoop>(AAcao);
      Ord(q, "FLDATATYPE", a.TipoDado());
      Txt(q, "DSSTARTVARIABLE", a.VariavelInicio());
      Int(q, "VLENDCONSTANT", a.ConstanteFim());
      Int(q, "VLSTARTVALUE", a.ValorInicio());
      Int(q, "VLENDVALUE", a.ValorFim());
      Ord(q, "FLSTARTDATE", a.DataInicio());
      Ord(q, "FLENDDATE", a.DataFim());
      Ord(q, "FLDATEINCREMENT", a.DataIncremento());
      break;
    }
    case TProcessoAcaoTipo::patEnviarEmail: {
      const auto& a = Como<TProcessoAcaoEnviarEmail>(AAcao);
      Int(q, "IDEMAIL", a.IdEmail());
      Ord(q, "FLCONTENT", a.Conteudo());
      Txt(q, "DSFILE", a.Arquivo());
      Txt(q, "DSSUBJECT", a.Assunto());
      Txt(q, "DSMESSAGE", a.Mensagem());
      break;
    }
    case TProcessoAcaoTipo::patInicioForEach: {
      const auto& a = Como<TProcessoAcaoInicioForEach>(AAcao);
      Txt(q, "DSVARIABLE", a.Variavel());
      Txt(q, "DSLOOPVARIABLE", a.VariavelLoop());
      break;
    }
    case TProcessoAcaoTipo::patSetVariavel: {
      const auto& a = Como<TProcessoAcaoSetVariavel>(AAcao);
      Txt(q, "DSVARIABLE", a.Variavel());
      Txt(q, "DSVALUE", a.Valor());
      Bool(q, "ISONLYIFEMPTY", a.SomenteSeVazio());
      break;
    }
    case TProcessoAcaoTipo::patAuthorizationBearer: {
      const auto& a = Como<TProcessoAcaoAuthorizationBearer>(AAcao);
      Txt(q, "DSURL", a.Url());
      Txt(q, "DSBODY", a.Body());
      Txt(q, "DSRETURNVARIABLE", a.VariavelRetorno());
      break;
    }
    case TProcessoAcaoTipo::patPythonScript:
      Txt(q, "DSSCRIPT", Como<TProcessoAcaoPythonScript>(AAcao).Script());
      break;
    default:
      break;
  }
}

} // namespace vc::processodao
