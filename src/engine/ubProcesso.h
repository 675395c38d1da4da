#pragma once
// A process: a named, ordered list of actions plus its process-wide settings.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/ubAgendamento.h"
#include "engine/ubProcessoAcao.h"
#include "engine/ubProcessoEnums.h"

namespace vc {

// An owning list of actions in execution order.
using TProcessoAcaoList = std::vector<std::unique_ptr<TProcessoAcao>>;

// The action-order rule: an action fed by the rows of the select just before it (an insert
// of the last select's rows, a transmission of CSV, an e-mail with CSV) must follow an SQL
// "Select" directly ("Select JSON" does not count). Without one it never runs.
struct TErroOrdemAcao {
  size_t Posicao = 0;   // 0-based place of the action
  std::string Mensagem; // what the editor and the import say
};
// Whether AAcoes[APosicao] needs a select just before it, and whether it has one.
bool PrecisaDeSelect(const TProcessoAcao& AAcao);
bool SelectAnterior(const TProcessoAcaoList& AAcoes, size_t APosicao);
// The first action, by position, that breaks the rule; nullopt when none does.
std::optional<TErroOrdemAcao> VerificarOrdemAcoes(const TProcessoAcaoList& AAcoes);

// A run variable's name as a caller outside the process gives it (the API): a letter or
// "_", then letters, digits or "_", 64 at most, so that %NOME% and :NOME find it.
bool NomeVariavelValido(std::string_view ANome);

class TProcesso {
public:
  TProcesso() = default;
  virtual ~TProcesso() = default;
  TProcesso(const TProcesso&) = delete;
  TProcesso& operator=(const TProcesso&) = delete;

  // Deep copy: every field (Id included) and a clone of every action, in order.
  virtual std::unique_ptr<TProcesso> Clone() const;

  std::int64_t Id() const { return FId; }
  void SetId(std::int64_t AValor) { FId = AValor; }
  std::int64_t IdTemplate() const { return FIdTemplate; }
  void SetIdTemplate(std::int64_t AValor) { FIdTemplate = AValor; }
  const std::string& Nome() const { return FNome; }
  void SetNome(std::string AValor) { FNome = std::move(AValor); }
  const std::string& Descricao() const { return FDescricao; }
  void SetDescricao(std::string AValor) { FDescricao = std::move(AValor); }
  const TProcessoAcaoList& Acoes() const { return FAcoes; }
  TProcessoAcaoList& Acoes() { return FAcoes; }
  // Destroys the current actions and takes ownership of the new list.
  void SetAcoes(TProcessoAcaoList AValor) { FAcoes = std::move(AValor); }
  // The action-order rule over this process's actions (VerificarOrdemAcoes).
  std::optional<TErroOrdemAcao> VerificarOrdem() const { return VerificarOrdemAcoes(FAcoes); }
  std::int64_t IdConexao() const { return FIdConexao; }
  void SetIdConexao(std::int64_t AValor) { FIdConexao = AValor; }
  TConsultaEmpresas ConsultaEmpresas() const { return FConsultaEmpresas; }
  void SetConsultaEmpresas(TConsultaEmpresas AValor) { FConsultaEmpresas = AValor; }
  const std::string& FuncaoConsultaEmpresas() const { return FFuncaoConsultaEmpresas; }
  void SetFuncaoConsultaEmpresas(std::string AValor) {
    FFuncaoConsultaEmpresas = std::move(AValor);
  }
  TFlagExecucao FlagExecucao() const { return FFlagExecucao; }
  void SetFlagExecucao(TFlagExecucao AValor) { FFlagExecucao = AValor; }
  const std::string& ConsultaFlagExecucao() const { return FConsultaFlagExecucao; }
  void SetConsultaFlagExecucao(std::string AValor) { FConsultaFlagExecucao = std::move(AValor); }
  TModoEnvioEmail EnvioEmail() const { return FEnvioEmail; }
  void SetEnvioEmail(TModoEnvioEmail AValor) { FEnvioEmail = AValor; }
  bool RetornarJSON() const { return FRetornarJSON; }
  void SetRetornarJSON(bool AValor) { FRetornarJSON = AValor; }
  bool Transacao() const { return FTransacao; }
  void SetTransacao(bool AValor) { FTransacao = AValor; }
  // "Execução exclusiva": at most one run of the process at a time, on every machine that
  // shares the store.
  bool ExecucaoExclusiva() const { return FExecucaoExclusiva; }
  void SetExecucaoExclusiva(bool AValor) { FExecucaoExclusiva = AValor; }
  // "Variáveis aceitas pela API": the run variables a caller of the API may set, none
  // unless listed (the operator's own runs set any).
  const std::vector<std::string>& VariaveisApi() const { return FVariaveisApi; }
  void SetVariaveisApi(std::vector<std::string> AValor) { FVariaveisApi = std::move(AValor); }
  bool AceitaVariavelApi(std::string_view ANome) const;
  // When the process runs by itself ("Agendamento"), in the order the user gave.
  const TAgendamentos& Agendamentos() const { return FAgendamentos; }
  void SetAgendamentos(TAgendamentos AValor) { FAgendamentos = std::move(AValor); }
  bool Excluido() const { return FExcluido; }
  void SetExcluido(bool AValor) { FExcluido = AValor; }

protected:
  // Copies every field but the actions from ASource (the schedules too).
  void CopiarCampos(const TProcesso& ASource);
  static TProcessoAcaoList ClonarAcoes(const TProcessoAcaoList& AAcoes);

private:
  std::int64_t FId = 0;
  std::int64_t FIdTemplate = 0;
  std::string FNome;
  std::string FDescricao;
  TProcessoAcaoList FAcoes;
  std::int64_t FIdConexao = 0;
  TConsultaEmpresas FConsultaEmpresas = TConsultaEmpresas::ceNenhum;
  std::string FFuncaoConsultaEmpresas;
  TFlagExecucao FFlagExecucao = TFlagExecucao::feIsGerarBI;
  std::string FConsultaFlagExecucao;
  TModoEnvioEmail FEnvioEmail = TModoEnvioEmail::meeConformeConfiguracao;
  bool FRetornarJSON = false;
  bool FTransacao = false;
  bool FExecucaoExclusiva = false;
  std::vector<std::string> FVariaveisApi;
  TAgendamentos FAgendamentos;
  bool FExcluido = false;
};

} // namespace vc
