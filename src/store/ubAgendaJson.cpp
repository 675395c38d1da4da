/*
 * Converts a process's schedule list to and from JSON. AgendamentosParaJson writes every field,
 * and writes the two enums by their names from PerdidasAgendaNomes and SobreposicaoAgendaNomes.
 * AgendamentosDeJson walks each object's keys and rejects unknown keys and wrongly typed values
 * with a message that names the schedule's place and the field. It then requires Expressao and
 * finally runs ValidarAgendamentos over the whole list, rethrowing its EAgenda as EAgendaJson. A
 * key missing from an object leaves that field at its TAgendamento default.
 */
#include "store/ubAgendaJson.h"

#include <climits>
#include <span>

#include "engine/ubAgendaCron.h"

namespace vc {

namespace {

using TJson = nlohmann::ordered_json;

// Joins the names with ", " for error messages; for example, {"a", "b"} gives "a, b".
template <std::size_t N> std::string Lista(const std::array<const char*, N>& ANomes) {
  std::string s;
  for (const char* n : ANomes)
    s += (s.empty() ? "" : ", ") + std::string(n);
  return s;
}

// Maps a JSON string to the enumerator whose index in ANomes it matches exactly, case included.
// Any other string, or a value that is not a string, throws with the accepted names listed.
template <typename T, std::size_t N>
T Nome(const TJson& AValor, const std::array<const char*, N>& ANomes, const std::string& ALugar,
       const char* ACampo) {
  if (AValor.is_string())
    for (std::size_t i = 0; i < N; ++i)
      if (AValor.get_ref<const std::string&>() == ANomes[i]) return static_cast<T>(i);
  throw EAgendaJson(ALugar + ", campo \"" + ACampo + "\": esperado um de " + Lista(ANomes));
}

// Accepts only JSON integers in [0, INT32_MAX]. Floats such as 1.0, negative values and larger
// values all throw, so the narrowing cast below cannot overflow.
std::int32_t Inteiro(const TJson& AValor, const std::string& ALugar, const char* ACampo) {
  if (!AValor.is_number_integer() || AValor.get<std::int64_t>() < 0 ||
      AValor.get<std::int64_t>() > INT32_MAX)
    throw EAgendaJson(ALugar + ", campo \"" + ACampo + "\": esperado um número inteiro >= 0");
  return static_cast<std::int32_t>(AValor.get<std::int64_t>());
}

} // namespace

TJson AgendamentosParaJson(const TAgendamentos& AAgendamentos) {
  TJson lista = TJson::array();
  for (const TAgendamento& a : AAgendamentos) {
    TJson o = TJson::object();
    o["Expressao"] = a.Expressao;
    o["FusoHorario"] = a.FusoHorario;
    o["Ativo"] = a.Ativo;
    // The enum's underlying value indexes its name table, which is the reverse of what Nome does
    // on reading.
    o["Perdidas"] = PerdidasAgendaNomes[static_cast<std::size_t>(a.Perdidas)];
    o["Sobreposicao"] = SobreposicaoAgendaNomes[static_cast<std::size_t>(a.Sobreposicao)];
    o["Tentativas"] = a.Tentativas;
    o["PausaSegundos"] = a.PausaSegundos;
    lista.push_back(std::move(o));
  }
  return lista;
}

TAgendamentos AgendamentosDeJson(const TJson& ALista) {
  if (!ALista.is_array()) throw EAgendaJson("agendamentos: esperada uma lista");
  TAgendamentos r;
  for (std::size_t i = 0; i < ALista.size(); ++i) {
    // Places are 1-based, so the first object is reported as "agendamento 1".
    const std::string lugar = "agendamento " + std::to_string(i + 1);
    const TJson& o = ALista[i];
    if (!o.is_object()) throw EAgendaJson(lugar + ": esperado um objeto");
    TAgendamento a;
    for (const auto& [chave, valor] : o.items()) {
      if (chave == "Expressao" || chave == "FusoHorario") {
        if (!valor.is_string())
          throw EAgendaJson(lugar + ", campo \"" + chave + "\": esperado um texto");
        (chave == "Expressao" ? a.Expressao : a.FusoHorario) = valor.get<std::string>();
      } else if (chave == "Ativo") {
        if (!valor.is_boolean())
          throw EAgendaJson(lugar + ", campo \"Ativo\": esperado true ou false");
        a.Ativo = valor.get<bool>();
      } else if (chave == "Perdidas") {
        a.Perdidas = Nome<TPerdidasAgenda>(valor, PerdidasAgendaNomes, lugar, "Perdidas");
      } else if (chave == "Sobreposicao") {
        a.Sobreposicao =
            Nome<TSobreposicaoAgenda>(valor, SobreposicaoAgendaNomes, lugar, "Sobreposicao");
      } else if (chave == "Tentativas") {
        a.Tentativas = Inteiro(valor, lugar, "Tentativas");
      } else if (chave == "PausaSegundos") {
        a.PausaSegundos = Inteiro(valor, lugar, "PausaSegundos");
      } else {
        throw EAgendaJson(lugar + ", campo \"" + chave + "\": campo desconhecido");
      }
    }
    // Checked after the key loop because keys may come in any order; every other field may be
    // absent.
    if (o.find("Expressao") == o.end())
      throw EAgendaJson(lugar + ", campo \"Expressao\": obrigatório");
    r.push_back(std::move(a));
  }
  // List-level checks run only after every object has parsed, so a field fault is reported before
  // any fault of the list as a whole.
  try {
    ValidarAgendamentos(r);
  } catch (const EAgenda& e) {
    throw EAgendaJson(e.Message());
  }
  return r;
}

} // namespace vc
