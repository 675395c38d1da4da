#pragma once
// The run context: the state of one run of one process (variables, array variables, the
// hand-over slots, the loop date, explicit transaction nesting and the run's outcome).

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/uDateUtils.h"
#include "base/ubIntegrador.h"
#include "engine/ubAmbienteAcoes.h"
#include "engine/ubProcessoEnums.h"
#include "engine/ubRegistroExecucao.h"

namespace vc {

class TDbConnection;
class TDbQuery;
class TObservadorExecucao;
class TSolicitacaoParada;
class TProcesso;
class TProcessoAcao;
class TProcessoExecutavel;

class TProcessoManager {
public:
  // AProcesso must be exactly a TProcessoExecutavel; it is not owned.
  explicit TProcessoManager(TProcesso* AProcesso);
  TProcessoManager(const TProcessoManager&) = delete;
  TProcessoManager& operator=(const TProcessoManager&) = delete;

  // Hand-over slots between a query and the actions after it.
  const std::string& Json() const { return FJson; }
  void SetJson(std::string AValor) { FJson = std::move(AValor); }
  const std::string& RequestContent() const { return FRequestContent; }
  void SetRequestContent(std::string AValor) { FRequestContent = std::move(AValor); }
  // Date of the current iteration of the innermost date loop; 0 until one runs.
  TDateTime DataLoop() const { return FDataLoop; }
  void SetDataLoop(TDateTime AValor) { FDataLoop = AValor; }
  // The tick a scheduled run handles (DTAGENDA), as local time of its schedule's zone.
  bool TemDataAgenda() const { return FTemDataAgenda; }
  TDateTime DataAgenda() const { return FDataAgenda; }
  void SetDataAgenda(TDateTime AValor) {
    FDataAgenda = AValor;
    FTemDataAgenda = true;
  }
  // Outcome: 0 / "" until the run fails, then -1 and the failure's message.
  std::int32_t ErrorCode() const { return FErrorCode; }
  void SetErrorCode(std::int32_t AValor) { FErrorCode = AValor; }
  const std::string& ErrorMessage() const { return FErrorMessage; }
  void SetErrorMessage(std::string AValor) { FErrorMessage = std::move(AValor); }

  const std::string& NomeProcesso() const;
  TFlagExecucao FlagExecucao() const;
  const std::string& ConsultaFlagExecucao() const;
  TModoEnvioEmail ModoEnvioEmail() const;

  // Plain variables. Names are exact (case-sensitive, not trimmed). Setting one removes an
  // array variable of the same name.
  void SetVariavel(std::string_view AVarName, std::string AValue);
  // The plain value, or the text of an array variable of that name; false when neither.
  bool GetVariavel(std::string_view AVarName, std::string& AValue) const;
  bool HasVariavel(std::string_view AVarName) const;
  // Every variable by name: the plain ones, and the array ones as their text (as %NAME%
  // reads them).
  std::vector<std::pair<std::string, std::string>> Variaveis() const;
  bool HasArrayVariavel(std::string_view AVarName) const;
  // Value of a reference: blanks around the name are ignored, "|" starts a date pattern
  // for DTLOOP and DTAGENDA; PNOME and DTLOOP are built in, DTAGENDA in a scheduled run.
  // Raises for an unknown name.
  std::string GetValorVariavel(std::string_view AVarName) const;
  // A variable holding YYYYMMDD, or DTLOOP or DTAGENDA, read as a date.
  TDateTime GetValorVariavelAsDateTime(std::string_view AVarName) const;

  // Array variables. Setting or extending one removes a plain variable of the same name.
  void SetArrayVariavel(std::string_view AVarName, std::vector<std::string> AValue);
  void SetArrayVariavelAdd(std::string_view AVarName, std::string AValue);
  bool GetArrayVariavel(std::string_view AVarName, std::int32_t AIndex, std::string& AValue) const;
  // Number of elements, -1 when there is no such array variable.
  std::int32_t GetArrayVariavelLength(std::string_view AVarName) const;
  // Elements joined by ", "; false when there is no such array variable.
  bool GetArrayVariavelText(std::string_view AVarName, std::string& AValue) const;
  // "NAME[index]" -> NAME and index; -1 without an index. A non-integer index raises.
  void ParseArrayVariavel(std::string_view AVarName, std::string& AVar, std::int32_t& AIndex) const;

  // Binds :DTLOOP to the loop date and every parameter named like a plain variable
  // (without regard to case) to the variable's text.
  void SetQueryParameters(TDbQuery& AQuery) const;
  // The run's connection for a named connection; -1 means the process's own.
  TDbConnection& GetConexao(std::int64_t AIdConexao);

  // Explicit transaction nesting: only the outermost pair reaches the database.
  bool StartTransaction();
  bool CommitTransaction();
  bool IsInTransaction() const { return FTransactionCount != 0; }

  void DoLog(const std::string& AMessage, TLogLevel ALogLevel) const;
  // The action after the current one, or nullptr at the end.
  TProcessoAcao* GetProximaAcao() const;
  // Runs ACorpo as the work of the next action (a consumer run by the current one), so that
  // the recorder sees it as that action.
  void ComoProximaAcao(const std::function<void()>& ACorpo);

  // The stop request of the run (the runnable process's): an action with a long wait of
  // its own checks it or waits on it.
  const TSolicitacaoParada& Parada() const;
  // What the run takes from outside the engine (the run environment's services); empty
  // until the face that runs the process hands them in (set before Executar).
  const TServicosExecucao& Servicos() const { return FServicos; }
  void SetServicos(TServicosExecucao AServicos) { FServicos = std::move(AServicos); }
  // The surroundings of the actions: the services' own, or empty ones without a session.
  TAmbienteAcoes& AmbienteAcoes() const {
    return FServicos.Ambiente ? *FServicos.Ambiente : AmbienteAcoesVazio();
  }
  // The live view of this run, nullptr for none (not owned; set before Executar).
  TObservadorExecucao* Observador() const { return FObservador; }
  void SetObservador(TObservadorExecucao* AObservador) { FObservador = AObservador; }
  // The recorder of this run (the run history), nullptr for none (not owned; set before
  // Executar).
  TRegistroExecucao* Registro() const { return FRegistro; }
  void SetRegistro(TRegistroExecucao* ARegistro) { FRegistro = ARegistro; }
  // AQuantidade more of a figure for the action running; nothing without a recorder.
  void SomarFigura(TFiguraAcao AFigura, std::int64_t AQuantidade) const noexcept {
    if (FRegistro) FRegistro->Figura(AFigura, AQuantidade);
  }

private:
  struct THash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const noexcept {
      return std::hash<std::string_view>{}(s);
    }
  };
  template <typename V> using TMapa = std::unordered_map<std::string, V, THash, std::equal_to<>>;

  TProcessoExecutavel* FProcesso;
  TServicosExecucao FServicos;
  TObservadorExecucao* FObservador = nullptr;
  TRegistroExecucao* FRegistro = nullptr;
  std::string FJson;
  std::string FRequestContent;
  std::int32_t FTransactionCount = 0;
  TDateTime FDataLoop = 0;
  TDateTime FDataAgenda = 0;
  bool FTemDataAgenda = false;
  std::int32_t FErrorCode = 0;
  std::string FErrorMessage;
  TMapa<std::string> FVarMap;
  TMapa<std::vector<std::string>> FArrayMap;
};

} // namespace vc
