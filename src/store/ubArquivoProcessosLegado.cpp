/*
 * Reads an old process file, a JSON document written by an object marshaller, into TProcesso
 * objects with their actions. The text is first repaired to valid UTF-8, then parsed without
 * exceptions; text that is not JSON gives nullopt. TLeitor indexes objects by id, resolves "ref"
 * objects, unwraps list objects to their item arrays, and fills processes and actions from the
 * field tables, using only Legado fields read by F-prefixed name through the lenient TCampos. A
 * bad value throws EArquivoProcessosLegado naming its place. Null items remain until
 * LimparListaProcessos drops them and renumbers the actions.
 */
#include "store/ubArquivoProcessosLegado.h"

#include <nlohmann/json.hpp>

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <span>
#include <vector>

#include "base/uIniFileReader.h"
#include "engine/ubProcessoAcaoTipos.h"
#include "engine/ubProcessoCampos.h"

namespace vc {

namespace {

using json = nlohmann::json;

// Every reading fault ends here, with the same prefix and a final period.
[[noreturn]] void Falhar(const std::string& ADetalhe) {
  throw EArquivoProcessosLegado("Arquivo de processos inválido: " + ADetalhe + ".");
}

// A value for messages: scalars as written (cut short), containers by their kind.
std::string Mostrar(const json& AValor) {
  if (AValor.is_object()) return "um objeto";
  if (AValor.is_array()) return "uma lista";
  // The replace handler keeps dump from throwing on invalid UTF-8 inside a string. Text longer
  // than 60 characters becomes its first 57 plus "...", so the result is at most 60 long.
  std::string LTexto = AValor.dump(-1, ' ', false, json::error_handler_t::replace);
  if (LTexto.size() > 60) LTexto = LTexto.substr(0, 57) + "...";
  return LTexto;
}

// Each byte that does not start a well-formed UTF-8 sequence becomes U+FFFD.
std::string Utf8Corrigido(std::string_view ATexto) {
  // The accepted lead and continuation ranges follow UTF-8, which excludes overlong forms,
  // surrogates and code points above U+10FFFF. A bad sequence consumes only its first byte, and
  // the following bytes are tried again as starts. For example, E2 82 41 gives U+FFFD for E2,
  // U+FFFD for the lone 82, and then "A".
  std::string LSaida;
  LSaida.reserve(ATexto.size());
  size_t i = 0;
  // True when the byte k places after the lead exists and lies in [lo, hi]; running past the end
  // counts as malformed.
  auto LContinuacao = [&](size_t k, unsigned char lo, unsigned char hi) {
    if (i + k >= ATexto.size()) return false;
    const auto c = static_cast<unsigned char>(ATexto[i + k]);
    return c >= lo && c <= hi;
  };
  while (i < ATexto.size()) {
    const auto c = static_cast<unsigned char>(ATexto[i]);
    size_t LTam = 0;
    if (c < 0x80)
      LTam = 1;
    else if (c >= 0xC2 && c <= 0xDF)
      LTam = LContinuacao(1, 0x80, 0xBF) ? 2 : 0;
    else if (c == 0xE0)
      LTam = LContinuacao(1, 0xA0, 0xBF) && LContinuacao(2, 0x80, 0xBF) ? 3 : 0;
    else if ((c >= 0xE1 && c <= 0xEC) || c == 0xEE || c == 0xEF)
      LTam = LContinuacao(1, 0x80, 0xBF) && LContinuacao(2, 0x80, 0xBF) ? 3 : 0;
    else if (c == 0xED)
      LTam = LContinuacao(1, 0x80, 0x9F) && LContinuacao(2, 0x80, 0xBF) ? 3 : 0;
    else if (c == 0xF0)
      LTam =
          LContinuacao(1, 0x90, 0xBF) && LContinuacao(2, 0x80, 0xBF) && LContinuacao(3, 0x80, 0xBF)
              ? 4
              : 0;
    else if (c >= 0xF1 && c <= 0xF3)
      LTam =
          LContinuacao(1, 0x80, 0xBF) && LContinuacao(2, 0x80, 0xBF) && LContinuacao(3, 0x80, 0xBF)
              ? 4
              : 0;
    else if (c == 0xF4)
      LTam =
          LContinuacao(1, 0x80, 0x8F) && LContinuacao(2, 0x80, 0xBF) && LContinuacao(3, 0x80, 0xBF)
              ? 4
              : 0;
    if (LTam == 0) {
      LSaida += "\xEF\xBF\xBD";
      ++i;
    } else {
      LSaida.append(ATexto, i, LTam);
      i += LTam;
    }
  }
  return LSaida;
}

// Accepts signed integers, unsigned ones up to INT64_MAX, and floats with no fraction below 9e18
// in magnitude, which stays under INT64_MAX. It also accepts strings that hold only a decimal
// integer once trimmed. For example, 3.0 gives 3, 3.5 gives nothing, " 42 " gives 42 and "4x"
// gives nothing.
std::optional<std::int64_t> Inteiro(const json& AValor) {
  if (AValor.is_number_integer() && !AValor.is_number_unsigned()) return AValor.get<std::int64_t>();
  if (AValor.is_number_unsigned()) {
    const auto v = AValor.get<std::uint64_t>();
    if (v <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
      return static_cast<std::int64_t>(v);
    return std::nullopt;
  }
  if (AValor.is_number_float()) {
    const double v = AValor.get<double>();
    if (std::isfinite(v) && std::trunc(v) == v && std::fabs(v) < 9.0e18)
      return static_cast<std::int64_t>(v);
    return std::nullopt;
  }
  if (AValor.is_string()) {
    const std::string_view t = TrimView(AValor.get_ref<const std::string&>());
    std::int64_t v = 0;
    auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
    if (!t.empty() && ec == std::errc() && p == t.data() + t.size()) return v;
  }
  return std::nullopt;
}

// The class name of an object's "type" without its unit and generic arguments
// ("System.Generics.Collections.TObjectList<ubProcesso.TProcesso>" -> "TObjectList").
std::string Classe(const json& AObjeto) {
  if (!AObjeto.is_object()) return {};
  auto it = AObjeto.find("type");
  if (it == AObjeto.end() || !it->is_string()) return {};
  std::string_view LNome = it->get_ref<const std::string&>();
  // Generic arguments are cut first, so dots inside them are ignored: "A.B<C.D>" becomes "A.B" and
  // then "B".
  LNome = LNome.substr(0, LNome.find('<'));
  const size_t LPonto = LNome.rfind('.');
  if (LPonto != std::string_view::npos) LNome.remove_prefix(LPonto + 1);
  return std::string(LNome);
}

bool ComecaCom(std::string_view ATexto, std::string_view APrefixo) {
  // Compares the prefix without regard to case, through SameText.
  return ATexto.size() >= APrefixo.size() && SameText(ATexto.substr(0, APrefixo.size()), APrefixo);
}

// The fields of one object, read by their declared names.
class TCampos {
public:
  // Keeps a reference to the fields object, so that object must outlive the TCampos.
  TCampos(const json& ACampos, std::string AOnde) : FCampos(ACampos), FOnde(std::move(AOnde)) {}

  // Exact name first; then, without regard to case, the name with or without its leading F.
  const json* Campo(std::string_view ANome) const {
    // A null value counts as absent. The fallback also matches the name without its first
    // character, whatever that character is, so "FNome" finds "Nome" or "nome".
    auto it = FCampos.find(std::string(ANome));
    if (it != FCampos.end()) return it->is_null() ? nullptr : &*it;
    for (auto m = FCampos.begin(); m != FCampos.end(); ++m)
      if (SameText(m.key(), ANome) || SameText(m.key(), ANome.substr(1)))
        return m->is_null() ? nullptr : &*m;
    return nullptr;
  }

  // An absent field gives nullopt, and a present value that is not a string throws.
  std::optional<std::string> Texto(std::string_view ANome) const {
    const json* v = Campo(ANome);
    if (v == nullptr) return std::nullopt;
    if (!v->is_string()) Erro(ANome, *v, "um texto");
    return v->get<std::string>();
  }

  // Any form Inteiro accepts is allowed, provided it fits in int32; a value out of that range
  // throws.
  std::optional<std::int32_t> Int32(std::string_view ANome) const {
    const json* v = Campo(ANome);
    if (v == nullptr) return std::nullopt;
    const auto n = Inteiro(*v);
    if (!n || *n < std::numeric_limits<std::int32_t>::min() ||
        *n > std::numeric_limits<std::int32_t>::max())
      Erro(ANome, *v, "um número inteiro");
    return static_cast<std::int32_t>(*n);
  }

  // Accepts JSON booleans, "true" or "false" in any case with surrounding blanks, and numbers or
  // numeric text, where non-zero means true. For example, "1" and 2.0 both give true. Objects,
  // arrays and other text throw.
  std::optional<bool> Booleano(std::string_view ANome) const {
    const json* v = Campo(ANome);
    if (v == nullptr) return std::nullopt;
    if (v->is_boolean()) return v->get<bool>();
    if (v->is_string()) {
      const std::string_view t = TrimView(v->get_ref<const std::string&>());
      if (SameText(t, "true")) return true;
      if (SameText(t, "false")) return false;
    }
    if (!v->is_string() && !v->is_number()) Erro(ANome, *v, "true ou false");
    const auto n = Inteiro(*v);
    if (!n) Erro(ANome, *v, "true ou false");
    return *n != 0;
  }

  // The ordinal of an enumerator given by name (without regard to case) or by ordinal.
  std::optional<int> Ordinal(std::string_view ANome, std::span<const char* const> ANomes,
                             const char* ATipo) const {
    // Names are tried first. Otherwise a number or numeric text must be a valid index: with three
    // names, "2" gives 2 and 3 throws.
    const json* v = Campo(ANome);
    if (v == nullptr) return std::nullopt;
    if (v->is_string())
      for (size_t i = 0; i < ANomes.size(); ++i)
        if (SameText(TrimView(v->get_ref<const std::string&>()), ANomes[i]))
          return static_cast<int>(i);
    const auto n = (v->is_string() || v->is_number()) ? Inteiro(*v) : std::nullopt;
    if (!n || *n < 0 || *n >= static_cast<std::int64_t>(ANomes.size())) Erro(ANome, *v, ATipo);
    return static_cast<int>(*n);
  }

  const std::string& Onde() const { return FOnde; }

private:
  [[noreturn]] void Erro(std::string_view ANome, const json& AValor, const char* AEsperado) const {
    // Produces messages such as "processo 2, ação 1: FTipo tem o valor 9, que não é um tipo de
    // ação conhecido".
    Falhar(FOnde + ": " + std::string(ANome) + " tem o valor " + Mostrar(AValor) + ", que não é " +
           AEsperado);
  }

  const json& FCampos;
  std::string FOnde;
};

class TLeitor {
public:
  // Indexing happens at construction, so a "ref" may point to an object written before it or after
  // it.
  explicit TLeitor(const json& ARaiz) { Indexar(ARaiz); }

  TProcessoLegadoList Lista(const json& ARaiz) {
    const json* LItens = Itens(ARaiz, "documento");
    if (LItens == nullptr) Falhar("o documento não é uma lista de processos");
    TProcessoLegadoList LLista;
    // Positions are 1-based and count null items too, so messages follow the order of the file.
    size_t LPosicao = 0;
    for (const json& LItem : *LItens) {
      ++LPosicao;
      LLista.push_back(LItem.is_null() ? nullptr : Processo(LItem, LPosicao));
    }
    return LLista;
  }

private:
  // Every written object ("id" without "ref"), the first of each id; walked without recursion.
  void Indexar(const json& ARaiz) {
    // An explicit stack avoids deep recursion. Objects carrying "ref", and ids that are not
    // integers, are not indexed. When an id repeats, emplace keeps whichever object this walk pops
    // first, and children are popped in reverse order.
    std::vector<const json*> LPilha{&ARaiz};
    while (!LPilha.empty()) {
      const json* j = LPilha.back();
      LPilha.pop_back();
      if (j->is_object()) {
        auto LId = j->find("id");
        if (LId != j->end() && !j->contains("ref"))
          if (const auto n = Inteiro(*LId)) FObjetos.emplace(*n, j);
      }
      if (j->is_structured())
        for (const json& LFilho : *j)
          LPilha.push_back(&LFilho);
    }
  }

  // The object itself, or the one its "ref" names.
  const json& Resolver(const json& AObjeto, const std::string& AOnde) {
    // An object with "fields" is used as written even if it also has "ref". A ref that is not an
    // integer, or that names no indexed id, throws.
    if (!AObjeto.is_object() || AObjeto.contains("fields")) return AObjeto;
    auto LRef = AObjeto.find("ref");
    if (LRef == AObjeto.end()) return AObjeto;
    const auto n = Inteiro(*LRef);
    auto it = n ? FObjetos.find(*n) : FObjetos.end();
    if (it == FObjetos.end())
      Falhar(AOnde + ": referência a um objeto que não existe (" + Mostrar(*LRef) + ")");
    return *it->second;
  }

  static const json& CamposDe(const json& AObjeto, const std::string& AOnde) {
    auto it = AObjeto.find("fields");
    // Without "fields", the object itself is read as the field map.
    if (it == AObjeto.end()) return AObjeto;
    if (!it->is_object()) Falhar(AOnde + ": \"fields\" não é um objeto");
    return *it;
  }

  // The items of a list value: a plain array or the marshaller's list object; nullptr when
  // the value is neither.
  const json* Itens(const json& AValor, const std::string& AOnde) {
    if (AValor.is_array()) return &AValor;
    if (!AValor.is_object()) return nullptr;
    const json& LObjeto = Resolver(AValor, AOnde);
    const TCampos LCampos(CamposDe(LObjeto, AOnde), AOnde);
    // FItems is tried before FListHelper. An array counts as the items only if every element is an
    // object or null, so an empty array qualifies and an array of numbers does not.
    for (const char* LNome : {"FItems", "FListHelper"}) {
      const json* v = LCampos.Campo(LNome);
      if (v == nullptr || !v->is_array()) continue;
      // FListHelper holds the items only in some versions; elsewhere it is the count.
      bool LSoObjetos = true;
      for (const json& e : *v)
        LSoObjetos = LSoObjetos && (e.is_object() || e.is_null());
      if (LSoObjetos) return v;
    }
    return nullptr;
  }

  std::unique_ptr<TProcesso> Processo(const json& AItem, size_t APosicao) {
    const std::string LOnde = "processo " + std::to_string(APosicao);
    if (!AItem.is_object()) Falhar(LOnde + ": " + Mostrar(AItem) + " não é um processo");
    const json& LObjeto = Resolver(AItem, LOnde);
    const std::string LClasse = Classe(LObjeto);
    // Refuses action classes and list classes as processes; an object with no type class is
    // accepted.
    if (ComecaCom(LClasse, "TProcessoAcao") || LClasse.find("List") != std::string::npos)
      Falhar(LOnde + ": um objeto " + LClasse + " não é um processo");
    const TCampos c(CamposDe(LObjeto, LOnde), LOnde);

    auto p = std::make_unique<TProcesso>();
    for (const TCampoProcesso& LCampo : CamposProcesso())
      if (LCampo.Legado)
        if (auto v = LerCampo(LCampo, c)) LCampo.Gravar(*p, std::move(*v));

    // FAcoes is optional, but when present it must be a list. Null actions are kept as null
    // entries.
    if (const json* LAcoes = c.Campo("FAcoes")) {
      const json* LItens = Itens(*LAcoes, LOnde);
      if (LItens == nullptr) Falhar(LOnde + ": FAcoes não é uma lista de ações");
      size_t LPos = 0;
      for (const json& LAcao : *LItens) {
        ++LPos;
        p->Acoes().push_back(
            LAcao.is_null() ? nullptr : Acao(LAcao, LOnde + ", ação " + std::to_string(LPos)));
      }
    }
    return p;
  }

  std::unique_ptr<TProcessoAcao> Acao(const json& AItem, const std::string& AOnde) {
    if (!AItem.is_object()) Falhar(AOnde + ": " + Mostrar(AItem) + " não é uma ação");
    const json& LObjeto = Resolver(AItem, AOnde);
    const std::string LClasse = Classe(LObjeto);
    // An action with no type class is accepted; one with a class must start with TProcessoAcao.
    if (!LClasse.empty() && !ComecaCom(LClasse, "TProcessoAcao"))
      Falhar(AOnde + ": um objeto " + LClasse + " não é uma ação");
    const TCampos c(CamposDe(LObjeto, AOnde), AOnde);

    const auto& LTipos = TiposAcao();
    std::vector<const char*> LNomesTipos;
    for (const TTipoAcao& t : LTipos)
      LNomesTipos.push_back(t.Nome);
    // FTipo wins. Without it, the class name is compared with each kind's Classe, ignoring case.
    std::optional<int> LTipo = c.Ordinal("FTipo", LNomesTipos, "um tipo de ação conhecido");
    for (size_t i = 0; !LTipo && i < LTipos.size(); ++i)
      if (SameText(LClasse, LTipos[i].Classe)) LTipo = static_cast<int>(i);
    if (!LTipo) Falhar(AOnde + ": a ação não tem FTipo");

    // The index is in range here: either Ordinal checked it against the names, or it came from the
    // loop over LTipos.
    return NovaAcao(LTipos[static_cast<size_t>(*LTipo)], c);
  }

  // The fields of the kind that the old file carries, by their names with the leading F;
  // the others keep their defaults.
  static std::unique_ptr<TProcessoAcao> NovaAcao(const TTipoAcao& ATipo, const TCampos& c) {
    // Starts from the kind's new object and overwrites only the Legado fields the file actually
    // holds.
    auto LAcao = ATipo.Criar();
    for (const TCampoAcao& LCampo : ATipo.Campos)
      if (LCampo.Legado)
        if (auto v = LerCampo(LCampo, c)) LCampo.Gravar(*LAcao, std::move(*v));
    return LAcao;
  }

  // A field the old file carries, by its name with the leading F; nullopt when the file
  // leaves it out.
  static std::optional<TValorCampo> LerCampo(const TCampoDescricao& ACampo, const TCampos& c) {
    // Booleans and ordinals are handed on as int64 values, with booleans as 1 or 0. Falhar does
    // not return, so the default case needs no return.
    const std::string LNome = std::string("F") + ACampo.Nome;
    switch (ACampo.Tipo) {
    case TCampoTipo::ctTexto:
      if (auto v = c.Texto(LNome)) return *v;
      return std::nullopt;
    case TCampoTipo::ctInteiro:
      if (auto v = c.Int32(LNome)) return std::int64_t{*v};
      return std::nullopt;
    case TCampoTipo::ctBooleano:
      if (auto v = c.Booleano(LNome)) return std::int64_t{*v ? 1 : 0};
      return std::nullopt;
    case TCampoTipo::ctOrdinal: {
      // LTipo lives until the call ends, so the c_str pointer stays valid for any error message
      // Ordinal raises.
      const std::string LTipo = std::string("um ") + ACampo.NomeEnum;
      if (auto v = c.Ordinal(LNome, ACampo.Enumeradores, LTipo.c_str())) return std::int64_t{*v};
      return std::nullopt;
    }
    default: Falhar(c.Onde() + ": campo " + LNome + " sem leitura no arquivo antigo");
    }
  }

  std::map<std::int64_t, const json*> FObjetos;
};

} // namespace

std::optional<TProcessoLegadoList> LerArquivoProcessosLegado(std::string_view ATexto) {
  // With exceptions turned off, a syntax error yields a discarded value instead of throwing.
  // Faults in the document's content still throw EArquivoProcessosLegado later.
  json LRaiz = json::parse(Utf8Corrigido(ATexto), nullptr, false);
  if (LRaiz.is_discarded()) return std::nullopt;
  // LRaiz outlives the temporary TLeitor, which holds pointers into it.
  return TLeitor(LRaiz).Lista(LRaiz);
}

void LimparListaProcessos(TProcessoLegadoList& ALista) {
  // Drops null processes and null actions, then numbers each process's remaining actions from 0 in
  // list order. For example, [a, null, b] becomes a:0, b:1.
  std::erase(ALista, nullptr);
  for (auto& p : ALista) {
    std::erase(p->Acoes(), nullptr);
    std::int32_t LOrdem = 0;
    for (auto& a : p->Acoes())
      a->SetOrder(LOrdem++);
  }
}

} // namespace vc
