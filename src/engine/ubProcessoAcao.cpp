/*
 * Builds the text that actions show: a one-pass %NAME% substitution against the run context, and
 * each kind's editor description built from its settings. Line breaks are folded to spaces, and
 * enum values become fixed labels through lookup tables that give empty text for an index past
 * their end.
 */
#include "engine/ubProcessoAcao.h"

#include "base/uException.h"
#include "engine/ubProcessoManager.h"

namespace vc {

namespace {

// Every occurrence of ADe replaced by APara, scanning left to right once.
std::string ReplaceAll(std::string_view ATexto, std::string_view ADe, std::string_view APara) {
  std::string r;
  r.reserve(ATexto.size());
  size_t inicio = 0;
  // After each match the search restarts past the replaced text, so a match is never searched
  // again. "aaa" with "aa" replaced by "b" gives "ba".
  for (size_t p = ATexto.find(ADe); p != std::string_view::npos; p = ATexto.find(ADe, inicio)) {
    r.append(ATexto.substr(inicio, p - inicio));
    r.append(APara);
    inicio = p + ADe.size();
  }
  r.append(ATexto.substr(inicio));
  return r;
}

// Only CRLF pairs are folded; a lone \n or \r stays.
std::string SemQuebras(std::string_view ATexto) { return ReplaceAll(ATexto, "\r\n", " "); }

bool QuebraDeLinha(char c) { return c == '\n' || c == '\r'; }

} // namespace

// A reference is the shortest "%...%" without a line break inside, paired from the left.
// One pass over the input: the text between references is copied, each reference gives
// its value, and no value is ever searched for references of its own.
std::string TProcessoAcao::SubstituirVariaveis(std::string_view ATexto,
                                               const TProcessoManager& AProcessoManager) const {
  std::string resultado;
  resultado.reserve(ATexto.size());
  size_t copiado = 0; // ATexto up to here is in resultado
  size_t pos = ATexto.find('%');
  while (pos != std::string_view::npos) {
    size_t fim = pos + 1;
    while (fim < ATexto.size() && ATexto[fim] != '%' && !QuebraDeLinha(ATexto[fim]))
      ++fim;
    // An opening % with no closing one before the end is copied as it is, together with the rest
    // of the text.
    if (fim >= ATexto.size()) break;
    if (ATexto[fim] != '%') { // a line break: no reference starts at pos
      // In "50%\n%X%", the % at 2 meets the break at 3, and the search goes on from 4, where %X%
      // starts.
      pos = ATexto.find('%', fim + 1);
      continue;
    }
    const std::string_view nome = ATexto.substr(pos + 1, fim - pos - 1);
    resultado.append(ATexto.substr(copiado, pos - copiado));
    // The name JSON is read from the run context's Json instead of from its variables.
    resultado.append(nome == "JSON" ? AProcessoManager.Json()
                                    : AProcessoManager.GetValorVariavel(nome));
    copiado = fim + 1;
    // Searching from after the closing % keeps that % from opening another reference. "%A%B%"
    // gives A's value followed by "B%".
    pos = ATexto.find('%', copiado);
  }
  resultado.append(ATexto.substr(copiado));
  return resultado;
}

std::string TProcessoAcaoExecutarSQL::Descricao() const {
  return Format("[%s] %s", TextoEnum(ExecutarSqlTipoDescricao, FExecutarSqlTipo),
                SemQuebras(FSql).c_str());
}

std::string TProcessoAcaoTransmitir::Descricao() const {
  std::string r = FUrl;
  // A protocol label, then a content label, each in brackets: "host [SFTP] [CSV]".
  switch (FTransmitirProtocolo) {
  case TTransmitirProtocolo::tfVarentim: r += " [KVR_BI]"; break;
  case TTransmitirProtocolo::tfHttp: r += " [HTTP]"; break;
  case TTransmitirProtocolo::tfFtp: r += " [FTP]"; break;
  case TTransmitirProtocolo::tfSFtp: r += " [SFTP]"; break;
  case TTransmitirProtocolo::tfAWSS3: r += " [Amazon S3]"; break;
  default: r += " [UNKNWON]"; break;
  }
  switch (FTransmitirConteudo) {
  case TTransmitirConteudo::ttJson: r += " [JSON]"; break;
  case TTransmitirConteudo::ttCsv: r += " [CSV]"; break;
  case TTransmitirConteudo::ttFile: r += " [ARQUIVO]"; break;
  default: r += " [UNKNOWN]"; break;
  }
  return r;
}

std::string TProcessoAcaoRequisicaoHTTP::Descricao() const {
  return std::string("[") + TextoEnum(TipoRequestMethodDescricao, FTipoRequestMethod) + "] " + FUrl;
}

std::string TProcessoAcaoLog::Descricao() const {
  return Format("[%s] %s", TextoEnum(AcaoLogLevelDescricao, FLogLevel),
                SemQuebras(FMensagem).c_str());
}

std::string TProcessoAcaoIniciarTransacao::Descricao() const { return "-"; }
std::string TProcessoAcaoComitarTransacao::Descricao() const { return "-"; }

namespace {

const char* const TextoDataInicio[] = {"Ontem",
                                       "Hoje",
                                       "Inicio do mês",
                                       "Fim do mês",
                                       "Inicio do próximo mês",
                                       "Fim do próximo mês",
                                       "Inicio do ano",
                                       "Fim do ano",
                                       "Inicio do próximo ano",
                                       "Fim do próximo ano"};
const char* const TextoDataFim[] = {"Ontem",
                                    "Hoje",
                                    "Incio do mês",
                                    "Fim do mês",
                                    "Inicio do próximo mês",
                                    "Fim do próximo mês",
                                    "Inicio do ano",
                                    "Fim do ano",
                                    "Inicio do próximo ano",
                                    "Fim do próximo ano"};
const char* const TextoIncremento[] = {"1 DIA", "1 MES", "1 ANO"};
const char* const TextoUnidades[] = {" DIA(S)", " MES(ES)", " ANO(S)"};

template <typename E, size_t N> const char* Texto(const char* const (&ATabela)[N], E AValor) {
  const auto i = static_cast<size_t>(AValor);
  // An enum value past the table's end gives empty text instead of reading outside the table.
  return i < N ? ATabela[i] : "";
}

} // namespace

std::string TProcessoAcaoInicioLoop::Descricao() const {
  std::string texto;
  switch (FTipoDado) {
  case TLoopTipoDado::ltdVariavelNaoVazia:
    // %% prints a literal %, so variable X gives "%X% IS NOT EMPTY".
    texto = Format("%%%s%% IS NOT EMPTY", FVariavelInicio.c_str());
    break;
  case TLoopTipoDado::ltdInteiro:
    // ValorInicio 1, ValorFim 10 and ConstanteFim 2 give "1 -> 10 [INC 2]".
    texto = Format("%d -> %d [INC %d]", FValorInicio, FValorFim, FConstanteFim);
    break;
  case TLoopTipoDado::ltdData: {
    // A start held in a variable is shown as its %NAME% reference instead of a table label.
    const std::string inicio = FDataInicio == TDataInicio::diVariavel
                                   ? "%" + FVariavelInicio + "%"
                                   : std::string(Texto(TextoDataInicio, FDataInicio));
    const char* incremento = Texto(TextoIncremento, FDataIncremento);
    if (FDataFim == TDataFim::dfConstante) {
      // Reads as the start plus N units: "Hoje -> Hoje + 3 DIA(S) [INC 1 DIA]".
      const std::string fim = Format("%d%s", FConstanteFim, Texto(TextoUnidades, FDataIncremento));
      texto =
          Format("%s -> %s + %s [INC %s]", inicio.c_str(), inicio.c_str(), fim.c_str(), incremento);
    } else {
      // A fixed end uses its own label: "Ontem -> Fim do mês [INC 1 MES]".
      texto =
          Format("%s -> %s [INC %s]", inicio.c_str(), Texto(TextoDataFim, FDataFim), incremento);
    }
    break;
  }
  }
  return "INICIO LOOP : " + texto;
}

std::string TProcessoAcaoFimLoop::Descricao() const { return "FIM LOOP"; }
std::string TProcessoAcaoEnviarEmail::Descricao() const { return "Enviar email"; }

std::string TProcessoAcaoInicioForEach::Descricao() const {
  return Format("INICIO FOREACH : %s", FVariavel.c_str());
}

std::string TProcessoAcaoFimForEach::Descricao() const { return "FIM FOREACH"; }

std::string TProcessoAcaoSetVariavel::Descricao() const {
  std::string r = "SET VAR";
  // With SomenteSeVazio set, the text reads "SET VAR [SE VAZIO] : X=1".
  if (FSomenteSeVazio) r += " [SE VAZIO]";
  return r + " : " + FVariavel + "=" + FValor;
}

std::string TProcessoAcaoAuthorizationBearer::Descricao() const { return "[POST] " + FUrl; }

std::string TProcessoAcaoPythonScript::Descricao() const {
  std::string s = FScript;
  // Replacing "  " halves each run of spaces per pass, and folding CRLF can form new pairs, so the
  // loop repeats until neither is left. Four spaces become two, then one.
  while (s.find("  ") != std::string::npos || s.find("\r\n") != std::string::npos)
    s = ReplaceAll(ReplaceAll(s, "  ", " "), "\r\n", " ");
  return "[Python Script] " + s;
}

} // namespace vc
