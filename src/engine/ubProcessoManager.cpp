/*
 * Holds a run's variables, which the actions read and write, and forwards connection, next-action
 * and stop-request calls to the single TProcessoExecutavel it wraps. Plain variables live in
 * FVarMap and arrays in FArrayMap; each of the shown setters removes the name from the other map,
 * so through them a name is in at most one map. GetValorVariavel resolves references of the form
 * "name|pattern", serving the process name and the loop and schedule dates before ordinary
 * variables. StartTransaction and CommitTransaction keep a nesting count, so only the outermost
 * pair reports that the work must really be done.
 */
#include "engine/ubProcessoManager.h"

#include <algorithm>
#include <typeinfo>

#include "base/uIntegerText.h"
#include "db/uDatabase.h"
#include "engine/ubProcessoExecutavel.h"

namespace vc {

namespace {

// Blanks and the other characters up to the space removed from both ends.
std::string_view Trim(std::string_view s) {
  size_t i = 0, f = s.size();
  // Bytes are read as unsigned, so UTF-8 bytes of 0x80 and above are never trimmed, while tabs,
  // line breaks and other control characters are.
  while (i < f && static_cast<unsigned char>(s[i]) <= ' ')
    ++i;
  while (f > i && static_cast<unsigned char>(s[f - 1]) <= ' ')
    --f;
  return s.substr(i, f - i);
}

// The trimmed name before the first "|", and the pattern between the first and the
// second "|" when there is one.
std::string_view NomeDaReferencia(std::string_view AReferencia, std::string_view& APadrao,
                                  bool& ATemPadrao) {
  // Example: "DTLOOP | dd/mm/yyyy|x" gives the name "DTLOOP" and the pattern " dd/mm/yyyy", which
  // is not trimmed. Without a "|", the substring up to npos keeps the whole text as the name.
  const size_t barra = AReferencia.find('|');
  ATemPadrao = barra != std::string_view::npos;
  if (ATemPadrao) {
    APadrao = AReferencia.substr(barra + 1);
    APadrao = APadrao.substr(0, APadrao.find('|'));
  }
  return Trim(AReferencia.substr(0, barra));
}

std::string Desconhecida(std::string_view ANome) {
  return Format("Variável '%s' desconhecida.", std::string(ANome).c_str());
}

} // namespace

TProcessoManager::TProcessoManager(TProcesso* AProcesso) : FProcesso(nullptr) {
  // typeid compares the exact class, so a null pointer and any class derived from
  // TProcessoExecutavel are both refused.
  if (AProcesso == nullptr || typeid(*AProcesso) != typeid(TProcessoExecutavel))
    throw Exception("TProcessoManager.Create(_AProcesso.Class <> TProcessoExecutavel)");
  FProcesso = static_cast<TProcessoExecutavel*>(AProcesso);
}

const std::string& TProcessoManager::NomeProcesso() const { return FProcesso->Nome(); }
TFlagExecucao TProcessoManager::FlagExecucao() const { return FProcesso->FlagExecucao(); }
const std::string& TProcessoManager::ConsultaFlagExecucao() const {
  return FProcesso->ConsultaFlagExecucao();
}
TModoEnvioEmail TProcessoManager::ModoEnvioEmail() const { return FProcesso->EnvioEmail(); }

void TProcessoManager::SetVariavel(std::string_view AVarName, std::string AValue) {
  // Keeps the name out of the array map, so GetVariavel and Variaveis never see both a plain and
  // an array value.
  if (!FArrayMap.empty()) {
    auto a = FArrayMap.find(AVarName);
    if (a != FArrayMap.end()) FArrayMap.erase(a);
  }
  auto it = FVarMap.find(AVarName);
  if (it != FVarMap.end())
    it->second = std::move(AValue);
  else
    FVarMap.emplace(std::string(AVarName), std::move(AValue));
}

bool TProcessoManager::GetVariavel(std::string_view AVarName, std::string& AValue) const {
  auto it = FVarMap.find(AVarName);
  if (it != FVarMap.end()) {
    AValue = it->second;
    return true;
  }
  // Falls back to the array's joined text, so an array read as a plain variable gives "a, b, c".
  if (GetArrayVariavelText(AVarName, AValue)) return true;
  // On a miss the output is emptied rather than left holding an old value.
  AValue.clear();
  return false;
}

bool TProcessoManager::HasVariavel(std::string_view AVarName) const {
  return FVarMap.find(AVarName) != FVarMap.end();
}

std::vector<std::pair<std::string, std::string>> TProcessoManager::Variaveis() const {
  // Arrays appear as their joined text, and the list is sorted by name, then by value.
  std::vector<std::pair<std::string, std::string>> r(FVarMap.begin(), FVarMap.end());
  for (const auto& a : FArrayMap) {
    std::string texto;
    GetArrayVariavelText(a.first, texto);
    r.emplace_back(a.first, std::move(texto));
  }
  std::sort(r.begin(), r.end());
  return r;
}

bool TProcessoManager::HasArrayVariavel(std::string_view AVarName) const {
  return FArrayMap.find(AVarName) != FArrayMap.end();
}

std::string TProcessoManager::GetValorVariavel(std::string_view AVarName) const {
  std::string_view padrao;
  bool temPadrao = false;
  const std::string_view nome = NomeDaReferencia(AVarName, padrao, temPadrao);
  // Special names win over variables of the same name. PNOME and DTLOOP always answer; DTAGENDA
  // answers only when a schedule date is set and is otherwise looked up like any variable. The
  // pattern applies only to the dates and is dropped for other names.
  if (nome == "PNOME") return FProcesso->Nome();
  if (nome == "DTLOOP") return FormatDateTime(temPadrao ? padrao : "yyyymmdd", FDataLoop);
  if (nome == "DTAGENDA" && FTemDataAgenda)
    return FormatDateTime(temPadrao ? padrao : "yyyymmdd", FDataAgenda);
  std::string valor;
  if (!GetVariavel(nome, valor)) throw Exception(Desconhecida(nome));
  return valor;
}

TDateTime TProcessoManager::GetValorVariavelAsDateTime(std::string_view AVarName) const {
  std::string_view padrao;
  bool temPadrao = false;
  const std::string_view nome = NomeDaReferencia(AVarName, padrao, temPadrao);
  if (nome == "DTLOOP") return FDataLoop;
  if (nome == "DTAGENDA" && FTemDataAgenda) return FDataAgenda;
  std::string valor;
  if (!GetVariavel(nome, valor)) throw Exception(Desconhecida(nome));
  // Eight characters (not bytes): split at character boundaries.
  std::vector<size_t> inicios;
  // A byte not of the form 10xxxxxx starts a UTF-8 character, so inicios holds one offset per
  // character. For eight digits the offsets are 0 to 7, and the end offset appended below lets
  // parte(0, 4), parte(4, 6) and parte(6, 8) cut year, month and day.
  for (size_t i = 0; i < valor.size(); ++i)
    if ((static_cast<unsigned char>(valor[i]) & 0xC0) != 0x80) inicios.push_back(i);
  if (inicios.size() != 8)
    throw Exception(Format("Variável '%s' desconhecida ou de tipo diferente de TDate [YYYYMMDD].",
                           std::string(nome).c_str()));
  inicios.push_back(valor.size());
  auto parte = [&](size_t de, size_t ate) {
    return std::string_view(valor).substr(inicios[de], inicios[ate] - inicios[de]);
  };
  // A non-numeric part or an impossible date is rethrown with the variable's name and the original
  // message.
  try {
    return EncodeDate(StrToInt(parte(0, 4)), StrToInt(parte(4, 6)), StrToInt(parte(6, 8)));
  } catch (const std::exception& e) {
    throw Exception(Format("Variável '%s' não está no formato para TDate [YYYYMMDD].\r\n%s",
                           std::string(nome).c_str(), ExceptionMessage(e).c_str()));
  }
}

void TProcessoManager::SetArrayVariavel(std::string_view AVarName,
                                        std::vector<std::string> AValue) {
  // Removes a plain variable of the same name, mirroring SetVariavel.
  auto v = FVarMap.find(AVarName);
  if (v != FVarMap.end()) FVarMap.erase(v);
  auto it = FArrayMap.find(AVarName);
  if (it != FArrayMap.end())
    it->second = std::move(AValue);
  else
    FArrayMap.emplace(std::string(AVarName), std::move(AValue));
}

void TProcessoManager::SetArrayVariavelAdd(std::string_view AVarName, std::string AValue) {
  auto v = FVarMap.find(AVarName);
  if (v != FVarMap.end()) FVarMap.erase(v);
  auto it = FArrayMap.find(AVarName);
  if (it == FArrayMap.end())
    it = FArrayMap.emplace(std::string(AVarName), std::vector<std::string>{}).first;
  it->second.push_back(std::move(AValue));
}

bool TProcessoManager::GetArrayVariavel(std::string_view AVarName, std::int32_t AIndex,
                                        std::string& AValue) const {
  auto it = FArrayMap.find(AVarName);
  // Unknown arrays and negative or out-of-range indexes all return false and leave AValue
  // untouched.
  if (it == FArrayMap.end() || AIndex < 0 || static_cast<size_t>(AIndex) >= it->second.size())
    return false;
  AValue = it->second[static_cast<size_t>(AIndex)];
  return true;
}

std::int32_t TProcessoManager::GetArrayVariavelLength(std::string_view AVarName) const {
  auto it = FArrayMap.find(AVarName);
  // -1 tells a missing array from an empty one, which gives 0.
  return it == FArrayMap.end() ? -1 : static_cast<std::int32_t>(it->second.size());
}

bool TProcessoManager::GetArrayVariavelText(std::string_view AVarName, std::string& AValue) const {
  auto it = FArrayMap.find(AVarName);
  if (it == FArrayMap.end()) return false;
  // An empty array still succeeds, with an empty text.
  AValue.clear();
  for (size_t i = 0; i < it->second.size(); ++i) {
    if (i > 0) AValue += ", ";
    AValue += it->second[i];
  }
  return true;
}

void TProcessoManager::ParseArrayVariavel(std::string_view AVarName, std::string& AVar,
                                          std::int32_t& AIndex) const {
  AVar = AVarName;
  AIndex = -1;
  const size_t abre = AVarName.find('[');
  const size_t fecha = AVarName.find(']');
  // The name is cut only when both brackets are found. "lista[2]" gives "lista" and 2, "lista[]"
  // gives "lista" and -1, and "lista" is returned whole.
  if (abre == std::string_view::npos || fecha == std::string_view::npos) return;
  AVar = AVarName.substr(0, abre);
  if (fecha > abre + 1) AIndex = StrToInt(AVarName.substr(abre + 1, fecha - abre - 1));
}

void TProcessoManager::SetQueryParameters(TDbQuery& AQuery) const {
  // DTLOOP is always bound as a date, and DTAGENDA only when a schedule date is set. Plain
  // variables are then bound as strings by name; array variables are never bound.
  if (TDbParam* p = AQuery.FindParam("DTLOOP")) p->SetAsDateTime(FDataLoop);
  if (FTemDataAgenda)
    if (TDbParam* p = AQuery.FindParam("DTAGENDA")) p->SetAsDateTime(FDataAgenda);
  for (const auto& [nome, valor] : FVarMap)
    if (TDbParam* p = AQuery.FindParam(nome)) p->SetAsString(valor);
}

TDbConnection& TProcessoManager::GetConexao(std::int64_t AIdConexao) {
  return FProcesso->GetConexao(AIdConexao);
}

bool TProcessoManager::StartTransaction() {
  // Example for a process not marked Transacao: a start returns true (count 1), a nested start
  // false (2), the inner commit false (1) and the outer commit true (0). A commit at count 0
  // leaves the count at 0 and returns false.
  const bool inicia = !FProcesso->Transacao() && FTransactionCount == 0;
  ++FTransactionCount;
  return inicia;
}

bool TProcessoManager::CommitTransaction() {
  const bool comita = !FProcesso->Transacao() && FTransactionCount == 1;
  if (FTransactionCount > 0) --FTransactionCount;
  return comita;
}

void TProcessoManager::DoLog(const std::string& AMessage, TLogLevel ALogLevel) const {
  // Messages tagged llOff or llAll are dropped rather than written.
  if (ALogLevel == TLogLevel::llOff || ALogLevel == TLogLevel::llAll) return;
  LogWrite(ALogLevel, AMessage);
}

TProcessoAcao* TProcessoManager::GetProximaAcao() const { return FProcesso->GetProximaAcao(); }

void TProcessoManager::ComoProximaAcao(const std::function<void()>& ACorpo) {
  // Passes this manager along, so the recorder attached to it sees the body as the next action's
  // work.
  FProcesso->ExecutarComoProxima(*this, ACorpo);
}

const TSolicitacaoParada& TProcessoManager::Parada() const { return FProcesso->Parada(); }

} // namespace vc
