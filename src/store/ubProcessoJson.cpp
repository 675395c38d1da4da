/*
 * Converts a process and its actions to and from the versioned JSON file, driven by the field
 * tables: CamposProcesso for the process and each TTipoAcao's Campos for its actions. Export
 * writes each field through EscreverCampo, turns connection and e-mail identities into names
 * through TNomesConfiguracao, and skips password fields. Import parses with size and depth limits
 * and checks the format, the version and every key. It then reads each field back through LerCampo
 * or LerReferencia and stops at the first fault with a TLugar message. The process gets a free
 * name only after every check has passed, and the session functions at the end bind the lookups to
 * a TSession.
 */
#include "store/ubProcessoJson.h"

#include <nlohmann/json.hpp>

#include <array>
#include <climits>
#include <span>

#include "engine/ubProcesso.h"
#include "engine/ubProcessoAcaoTipos.h"
#include "engine/ubProcessoCampos.h"
#include "store/ubAgendaJson.h"
#include "store/ubSession.h"

namespace vc {

namespace {

using TJson = nlohmann::ordered_json;

// Compared for exact equality on import; any other "formato" value is refused before the version
// is read.
constexpr const char* KFormato = "varentim-connect/processo";
// 2: "ExecucaoExclusiva"; 3: "VariaveisApi"; 4: "agendamentos". A process without schedules
// is written as version 3, which older programs read.
constexpr std::int64_t KVersao = 4;
// Used on export when the process has no schedules, so the file has no "agendamentos" key; import
// accepts versions 1 through KVersao.
constexpr std::int64_t KVersaoSemAgenda = 3;
// Compared in the parse callback with the depth nlohmann reports for each event; anything deeper
// aborts the parse with EProcessoJson.
constexpr int KProfundidadeMaxima = 8; // the format nests four levels
// 64 shifted left by 20 is 64 MiB; a longer text is refused before any parsing.
constexpr size_t KTamanhoMaximo = 64u << 20;

// Where a value sits, for the messages: "processo" or "ação 3 (patLog)".
struct TLugar {
  // Grows as reading goes deeper: LerAcao appends the kind's name once it is known, so later
  // messages name both the position and the kind.
  std::string Texto;
  // Gives messages such as: ação 3 (patLog), campo "Tipo": obrigatório. Being noreturn lets
  // callers leave switch cases and value-returning functions right after calling it.
  [[noreturn]] void Falha(std::string_view ACampo, const std::string& AMotivo) const {
    throw EProcessoJson(Texto + ", campo \"" + std::string(ACampo) + "\": " + AMotivo);
  }
};

// Joins the names with ", " for messages: {"a", "b"} gives "a, b", and an empty span gives "".
std::string Lista(std::span<const char* const> ANomes) {
  std::string s;
  for (const char* n : ANomes)
    s += (s.empty() ? "" : ", ") + std::string(n);
  return s;
}

// A whole number past the signed 64-bit range (it would wrap).
bool Grande(const TJson& AValor) {
  // nlohmann keeps non-negative integers parsed from text as unsigned, so 9223372036854775808
  // (INT64_MAX + 1) returns true here and is refused rather than read as a negative number.
  return AValor.is_number_unsigned() &&
         AValor.get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX);
}

// References by name: the field of the identity, the key of the name in the file, and the
// lookups.
enum class TReferencia : std::uint8_t { rNenhuma, rConexao, rEmail };

// Only the field names IdConexao and IdEmail are references; every other field is written and read
// under its own name.
TReferencia Referencia(std::string_view ACampo) {
  if (ACampo == "IdConexao") return TReferencia::rConexao;
  if (ACampo == "IdEmail") return TReferencia::rEmail;
  return TReferencia::rNenhuma;
}

// Every value other than rConexao maps to "Email", so callers test for rNenhuma before calling, as
// each caller in this file does.
const char* ChaveReferencia(TReferencia AReferencia) {
  return AReferencia == TReferencia::rConexao ? "Conexao" : "Email";
}

// By name; the identity of one that no longer exists as null (refused on import).
TJson EscreverReferencia(TReferencia AReferencia, std::int64_t AId,
                         const TNomesConfiguracao& ANomes) {
  // Export never fails on an identity that has no name; the null it writes is refused by
  // LerReferencia, which requires a string.
  const auto& nome = AReferencia == TReferencia::rConexao ? ANomes.NomeConexao : ANomes.NomeEmail;
  if (auto n = nome(AId)) return *n;
  return nullptr;
}

// The configuration keeps only references to existing connections and accounts: a name
// that exists there is required.
std::int64_t LerReferencia(TReferencia AReferencia, const TJson* AValor, const TLugar& ALugar,
                           const TNomesConfiguracao& ANomes) {
  const bool conexao = AReferencia == TReferencia::rConexao;
  const char* chave = ChaveReferencia(AReferencia);
  // A missing key arrives as a null pointer and fails here; a JSON null fails on the next check
  // because it is not a string.
  if (!AValor) ALugar.Falha(chave, "obrigatório");
  if (!AValor->is_string())
    ALugar.Falha(chave, conexao ? "esperado o nome de uma conexão"
                                : "esperado o nome de uma conta de e-mail");
  const auto& nome = AValor->get_ref<const std::string&>();
  // Resolved by exact name through the configuration's lookup; a name that matches nothing falls
  // through to the throwing Falha below.
  if (auto v = (conexao ? ANomes.IdConexao : ANomes.IdEmail)(nome)) return *v;
  ALugar.Falha(chave, conexao ? "a conexão \"" + nome + "\" não existe"
                              : "a conta de e-mail \"" + nome + "\" não existe");
}

// Both password kinds are left out of exports, and LerCampo refuses them when a file carries one.
bool Segredo(TCampoTipo ATipo) {
  return ATipo == TCampoTipo::ctSenha || ATipo == TCampoTipo::ctSenhaClara;
}

// The variant alternative read here must match the field's kind, or std::get throws
// std::bad_variant_access.
TJson EscreverCampo(const TCampoDescricao& ACampo, const TValorCampo& AValor) {
  switch (ACampo.Tipo) {
  case TCampoTipo::ctInteiro: return std::get<std::int64_t>(AValor);
  // Booleans are stored as integers; any nonzero value is written as true.
  case TCampoTipo::ctBooleano: return std::get<std::int64_t>(AValor) != 0;
  case TCampoTipo::ctOrdinal: {
    const auto v = std::get<std::int64_t>(AValor);
    // A value with no matching name is written as its bare number: with three names, 5 stays 5. On
    // import only the names are accepted.
    if (v < 0 || static_cast<size_t>(v) >= ACampo.Enumeradores.size()) return v;
    return ACampo.Enumeradores[static_cast<size_t>(v)];
  }
  case TCampoTipo::ctTexto:
  case TCampoTipo::ctSenha:
  case TCampoTipo::ctSenhaClara: return std::get<std::string>(AValor);
  case TCampoTipo::ctDicionario: {
    TJson o = TJson::object();
    for (const auto& [k, v] : std::get<THeaderDictionary>(AValor))
      o[k] = v;
    return o;
  }
  case TCampoTipo::ctNomes: return std::get<TListaNomes>(AValor);
  }
  // Reached only for a kind value outside the listed cases.
  return nullptr;
}

// Validates the JSON type and converts it to the variant alternative that the kind stores,
// throwing through ALugar at the first mismatch.
TValorCampo LerCampo(const TCampoDescricao& ACampo, const TJson& AValor, const TLugar& ALugar) {
  switch (ACampo.Tipo) {
  case TCampoTipo::ctInteiro:
    // The value must be a JSON integer within int64: 1.0, "1" and anything Grande reports are
    // refused.
    if (!AValor.is_number_integer() || Grande(AValor))
      ALugar.Falha(ACampo.Nome, "esperado um número inteiro");
    return AValor.get<std::int64_t>();
  case TCampoTipo::ctBooleano:
    if (!AValor.is_boolean()) ALugar.Falha(ACampo.Nome, "esperado true ou false");
    return std::int64_t{AValor.get<bool>() ? 1 : 0};
  case TCampoTipo::ctOrdinal:
    // Matched by exact, case-sensitive name and stored as its index: with the names {"a","b","c"},
    // "b" reads as 1.
    if (AValor.is_string())
      for (size_t i = 0; i < ACampo.Enumeradores.size(); ++i)
        if (AValor.get_ref<const std::string&>() == ACampo.Enumeradores[i])
          return static_cast<std::int64_t>(i);
    // Reached for a non-string or an unknown name; the message lists every accepted name.
    ALugar.Falha(ACampo.Nome, "esperado um destes textos: " + Lista(ACampo.Enumeradores));
  case TCampoTipo::ctTexto:
    if (!AValor.is_string()) ALugar.Falha(ACampo.Nome, "esperado um texto");
    return AValor.get<std::string>();
  case TCampoTipo::ctSenha:
  case TCampoTipo::ctSenhaClara:
    // Any password key is refused, even one holding an empty string, since exports never write
    // one.
    ALugar.Falha(ACampo.Nome, "senhas não são levadas em arquivo; informe-a no cadastro");
  case TCampoTipo::ctDicionario: {
    if (!AValor.is_object()) ALugar.Falha(ACampo.Nome, "esperado um objeto de textos");
    THeaderDictionary d;
    for (const auto& [k, v] : AValor.items()) {
      // The failing entry is reported as field.key, so the message points at the exact entry.
      if (!v.is_string()) ALugar.Falha(ACampo.Nome + std::string(".") + k, "esperado um texto");
      d[k] = v.get<std::string>();
    }
    return d;
  }
  case TCampoTipo::ctNomes: {
    if (!AValor.is_array()) ALugar.Falha(ACampo.Nome, "esperada uma lista de nomes de variável");
    TListaNomes n;
    for (const TJson& v : AValor) {
      if (!v.is_string()) ALugar.Falha(ACampo.Nome, "esperada uma lista de nomes de variável");
      // Every entry must pass NomeVariavelValido, and the first invalid name is quoted in the
      // message.
      if (!NomeVariavelValido(v.get_ref<const std::string&>()))
        ALugar.Falha(ACampo.Nome, "nome de variável inválido: " + v.get<std::string>());
      n.push_back(v.get<std::string>());
    }
    return n;
  }
  }
  // Reached only for a kind outside the switch; Falha throws, so nothing is returned here.
  ALugar.Falha(ACampo.Nome, "tipo desconhecido");
}

// The key of a field in the file: a reference goes by its name's key.
const char* ChaveNoArquivo(const TCampoDescricao& ACampo) {
  // Export, import and the unknown-key check all map keys through this, so the same key is used on
  // both sides.
  const TReferencia LRef = Referencia(ACampo.Nome);
  return LRef != TReferencia::rNenhuma ? ChaveReferencia(LRef) : ACampo.Nome;
}

// A process's field as written; an enumeration value outside its names is written as "".
TJson EscreverCampoProcesso(const TCampoProcesso& ACampo, const TProcesso& AProcesso,
                            const TNomesConfiguracao& ANomes) {
  const TValorCampo LValor = ACampo.Ler(AProcesso);
  const TReferencia LRef = Referencia(ACampo.Nome);
  if (LRef != TReferencia::rNenhuma)
    return EscreverReferencia(LRef, std::get<std::int64_t>(LValor), ANomes);
  if (ACampo.Tipo == TCampoTipo::ctOrdinal) {
    // A negative value cast to size_t becomes a huge index and is also written as "".
    const auto v = static_cast<size_t>(std::get<std::int64_t>(LValor));
    return v < ACampo.Enumeradores.size() ? ACampo.Enumeradores[v] : "";
  }
  return EscreverCampo(ACampo, LValor);
}

// Refuses every key of AObjeto that AConhecida does not accept.
template <typename F> void SoConhecidas(const TJson& AObjeto, const TLugar& ALugar, F AConhecida) {
  // Stops at the first unknown key, in the object's order.
  for (const auto& [k, v] : AObjeto.items())
    if (!AConhecida(k)) ALugar.Falha(k, "campo desconhecido");
}

// Resolves the kind by its name, refuses unknown keys, and then reads each field of the kind's
// table into the action that descritor->Criar() made. APosicao counts from 1.
std::unique_ptr<TProcessoAcao> LerAcao(const TJson& AAcao, size_t APosicao,
                                       const TNomesConfiguracao& ANomes) {
  TLugar lugar{"ação " + std::to_string(APosicao)};
  if (!AAcao.is_object()) throw EProcessoJson(lugar.Texto + ": esperado um objeto");
  const auto tipo = AAcao.find("Tipo");
  if (tipo == AAcao.end()) lugar.Falha("Tipo", "obrigatório");
  const TTipoAcao* descritor = nullptr;
  // A non-string Tipo leaves descritor null and gets the same unknown-kind message.
  if (tipo->is_string())
    for (const TTipoAcao& t : TiposAcao())
      if (tipo->get_ref<const std::string&>() == t.Nome) descritor = &t;
  if (!descritor) {
    std::string nomes;
    for (const TTipoAcao& t : TiposAcao())
      nomes += (nomes.empty() ? "" : ", ") + std::string(t.Nome);
    lugar.Falha("Tipo", "tipo de ação desconhecido; esperado um destes: " + nomes);
  }
  // From here on every message names the kind as well.
  lugar.Texto += std::string(" (") + descritor->Nome + ")";
  std::unique_ptr<TProcessoAcao> acao = descritor->Criar();
  acao->SetOrder(static_cast<std::int32_t>(APosicao));
  // A key is known when it is "Tipo" or the file key of one of the kind's fields, with references
  // mapped to Conexao or Email.
  SoConhecidas(AAcao, lugar, [&](const std::string& k) {
    if (k == "Tipo") return true;
    for (const TCampoAcao& c : descritor->Campos)
      if (k == (Referencia(c.Nome) != TReferencia::rNenhuma ? ChaveReferencia(Referencia(c.Nome))
                                                            : c.Nome))
        return true;
    return false;
  });
  for (const TCampoAcao& c : descritor->Campos) {
    const TReferencia ref = Referencia(c.Nome);
    const char* chave = ref != TReferencia::rNenhuma ? ChaveReferencia(ref) : c.Nome;
    const auto v = AAcao.find(chave);
    TValorCampo valor;
    // References are always read, so a missing Conexao or Email key fails; other missing keys keep
    // the new action's value.
    if (ref != TReferencia::rNenhuma)
      valor = LerReferencia(ref, v == AAcao.end() ? nullptr : &*v, lugar, ANomes);
    else if (v == AAcao.end())
      continue; // the new action's default
    else
      valor = LerCampo(c, *v, lugar);
    c.Gravar(*acao, valor);
    // A number the property cannot hold comes back changed.
    if (c.Ler(*acao) != valor) lugar.Falha(chave, "valor fora da faixa do campo");
  }
  return acao;
}

// Counting starts at 2, so the first copy of "X" becomes "X (2)"; the loop ends only when the
// lookup reports a name that is free.
std::string NomeLivre(const std::string& ANome, const TNomesConfiguracao& ANomes) {
  if (!ANomes.ProcessoExiste(ANome)) return ANome;
  for (int i = 2;; ++i) {
    std::string nome = ANome + " (" + std::to_string(i) + ")";
    if (!ANomes.ProcessoExiste(nome)) return nome;
  }
}

} // namespace

// Process fields whose VersaoArquivo is 0 are not part of the file; import skips them the same
// way.
std::string ExportarProcessoJson(const TProcesso& AProcesso, const TNomesConfiguracao& ANomes) {
  TJson processo = TJson::object();
  for (const TCampoProcesso& c : CamposProcesso())
    if (c.VersaoArquivo != 0)
      processo[ChaveNoArquivo(c)] = EscreverCampoProcesso(c, AProcesso, ANomes);
  TJson acoes = TJson::array();
  for (const auto& a : AProcesso.Acoes()) {
    // The kind's table decides what is written: secrets are skipped and references become names.
    const TTipoAcao& tipo = TipoAcao(a->Tipo());
    TJson acao = TJson::object();
    acao["Tipo"] = tipo.Nome;
    for (const TCampoAcao& c : tipo.Campos) {
      if (Segredo(c.Tipo)) continue;
      const TReferencia ref = Referencia(c.Nome);
      if (ref != TReferencia::rNenhuma)
        acao[ChaveReferencia(ref)] =
            EscreverReferencia(ref, std::get<std::int64_t>(c.Ler(*a)), ANomes);
      else
        acao[c.Nome] = EscreverCampo(c, c.Ler(*a));
    }
    acoes.push_back(std::move(acao));
  }
  TJson arquivo = TJson::object();
  arquivo["formato"] = KFormato;
  // A process with at least one schedule is written as version 4 with an "agendamentos" key; one
  // without is written as version 3 with no such key, and the reader accepts that key only from
  // version 4.
  arquivo["versao"] = AProcesso.Agendamentos().empty() ? KVersaoSemAgenda : KVersao;
  arquivo["processo"] = std::move(processo);
  arquivo["acoes"] = std::move(acoes);
  if (!AProcesso.Agendamentos().empty())
    arquivo["agendamentos"] = AgendamentosParaJson(AProcesso.Agendamentos());
  // Text that is not valid UTF-8 is written with replacement characters.
  return arquivo.dump(2, ' ', false, TJson::error_handler_t::replace) + "\n";
}

std::unique_ptr<TProcesso> LerProcessoJson(std::string_view ATexto,
                                           const TNomesConfiguracao& ANomes) {
  // Checked before parsing so that an oversized text is never parsed.
  if (ATexto.size() > KTamanhoMaximo) throw EProcessoJson("Arquivo grande demais.");
  TJson arquivo;
  try {
    // The callback keeps every value; an EProcessoJson thrown here is not a TJson::exception, so
    // it passes the catch below unchanged.
    arquivo = TJson::parse(ATexto, [](int AProfundidade, TJson::parse_event_t, TJson&) {
      if (AProfundidade > KProfundidadeMaxima) throw EProcessoJson("JSON aninhado demais.");
      return true;
    });
  } catch (const TJson::exception& e) {
    // Syntax errors from the parser are rewrapped, so callers deal with one exception type.
    throw EProcessoJson(std::string("Arquivo não é um JSON válido: ") + e.what());
  }
  const TLugar raiz{"arquivo"};
  if (!arquivo.is_object()) throw EProcessoJson("Arquivo não é um objeto JSON.");
  const auto formato = arquivo.find("formato");
  if (formato == arquivo.end() || *formato != KFormato)
    raiz.Falha("formato", std::string("formato desconhecido; esperado \"") + KFormato + "\"");
  const auto versao = arquivo.find("versao");
  // A missing or non-integer version reads as 0 and is refused; 2.0 counts as non-integer because
  // nlohmann keeps it as a float.
  const std::int64_t numeroVersao =
      versao != arquivo.end() && versao->is_number_integer() ? versao->get<std::int64_t>() : 0;
  if (numeroVersao < 1 || numeroVersao > KVersao)
    raiz.Falha("versao", "versão desconhecida; esta versão do programa lê as versões 1 a 4");
  // An "agendamentos" key in a file below version 4 counts as unknown.
  SoConhecidas(arquivo, raiz, [numeroVersao](const std::string& k) {
    return k == "formato" || k == "versao" || k == "processo" || k == "acoes" ||
           (k == "agendamentos" && numeroVersao >= 4);
  });

  const TLugar lugar{"processo"};
  const auto dados = arquivo.find("processo");
  if (dados == arquivo.end() || !dados->is_object()) raiz.Falha("processo", "esperado um objeto");
  // A field comes with the file version that brought it in (version 1 knew no exclusive
  // runs: its processes read as not exclusive; versions 1 and 2 knew no variables for the
  // API: their processes take none).
  SoConhecidas(*dados, lugar, [numeroVersao](const std::string& k) {
    // A field's key is known only from its VersaoArquivo on: in a version 2 file, a field brought
    // in by version 3 is refused, not ignored.
    for (const TCampoProcesso& c : CamposProcesso())
      if (c.VersaoArquivo != 0 && k == ChaveNoArquivo(c)) return c.VersaoArquivo <= numeroVersao;
    return false;
  });
  auto processo = std::make_unique<TProcesso>();
  for (const TCampoProcesso& c : CamposProcesso()) {
    if (c.VersaoArquivo == 0) continue;
    const auto v = dados->find(ChaveNoArquivo(c));
    const TJson* valor = v == dados->end() ? nullptr : &*v;
    // A reference is always read, so a file without Conexao or Email fails.
    if (const TReferencia ref = Referencia(c.Nome); ref != TReferencia::rNenhuma) {
      c.Gravar(*processo, LerReferencia(ref, valor, lugar, ANomes));
    } else if (std::string_view(c.Nome) == "Nome") {
      // Required; the process gets a free name once the whole file is read.
      if (!valor || !valor->is_string() || valor->get_ref<const std::string&>().empty())
        lugar.Falha("Nome", "esperado um texto não vazio");
    } else if (valor) {
      // Absent non-reference fields keep the values the new TProcesso starts with.
      c.Gravar(*processo, LerCampo(c, *valor, lugar));
    }
  }

  // Without an "acoes" key the process keeps the action list it was created with.
  const auto acoes = arquivo.find("acoes");
  if (acoes != arquivo.end()) {
    if (!acoes->is_array()) raiz.Falha("acoes", "esperada uma lista");
    TProcessoAcaoList lista;
    // Positions count from 1 to match the numbering in messages.
    for (size_t i = 0; i < acoes->size(); ++i)
      lista.push_back(LerAcao((*acoes)[i], i + 1, ANomes));
    processo->SetAcoes(std::move(lista));
  }
  if (const auto agenda = arquivo.find("agendamentos"); agenda != arquivo.end()) {
    try {
      // Schedule errors are rethrown as EProcessoJson with the same message.
      processo->SetAgendamentos(AgendamentosDeJson(*agenda));
    } catch (const EAgendaJson& e) {
      throw EProcessoJson(e.Message());
    }
  }
  // The editor's rule: an action fed by a select must follow one.
  if (const auto erro = processo->VerificarOrdem())
    throw EProcessoJson("ação " + std::to_string(erro->Posicao + 1) + ": " + erro->Mensagem);
  // Naming comes last, so no name is looked up for a refused file; at() finds "Nome" here because
  // it was required to be a non-empty string above.
  processo->SetNome(NomeLivre(dados->at("Nome").get<std::string>(), ANomes));
  return processo;
}

// Each lookup keeps a reference to ASessao, so the returned struct must not be used after the
// session is gone. The name lookups scan the whole list and return the first exact match.
TNomesConfiguracao NomesDaSessao(const TSession& ASessao) {
  TNomesConfiguracao n;
  n.NomeConexao = [&ASessao](std::int64_t AId) -> std::optional<std::string> {
    if (const TConnection* c = ASessao.GetConnection(AId)) return c->Name();
    return std::nullopt;
  };
  n.NomeEmail = [&ASessao](std::int64_t AId) -> std::optional<std::string> {
    if (const TEmail* e = ASessao.GetEmail(AId)) return e->Conta();
    return std::nullopt;
  };
  n.IdConexao = [&ASessao](const std::string& ANome) -> std::optional<std::int64_t> {
    for (const auto& c : ASessao.Connections())
      if (c->Name() == ANome) return c->Id();
    return std::nullopt;
  };
  n.IdEmail = [&ASessao](const std::string& ANome) -> std::optional<std::int64_t> {
    for (const auto& e : ASessao.Emails())
      if (e->Conta() == ANome) return e->Id();
    return std::nullopt;
  };
  n.ProcessoExiste = [&ASessao](const std::string& ANome) {
    return ASessao.GetProcesso(ANome) != nullptr;
  };
  return n;
}

std::string ExportarProcesso(const TSession& ASessao, const TProcesso& AProcesso) {
  return ExportarProcessoJson(AProcesso, NomesDaSessao(ASessao));
}

// The reference is taken before SalvarProcesso takes over the unique_ptr, and the new id is read
// through it afterwards.
std::int64_t ImportarProcesso(TSession& ASessao, std::string_view ATexto) {
  std::unique_ptr<TProcesso> processo = LerProcessoJson(ATexto, NomesDaSessao(ASessao));
  TProcesso& salvo = *processo;
  ASessao.SalvarProcesso(processo); // one transaction; the session owns it afterwards
  return salvo.Id();
}

} // namespace vc
