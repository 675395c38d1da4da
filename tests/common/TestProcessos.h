#pragma once
// Processes for the tests and the benchmarks, built in one expression:
//   TProcessoTeste("Vendas").Conexao(1).Log(TAcaoLogLevel::allWarn, "rodou %PNOME%").Salvar(s);
// and the actions they are made of, for a test that adds one to a run of its own. Free of
// any test framework: the benchmarks build their processes with it too.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/ubProcesso.h"
#include "engine/ubProcessoAcao.h"
#include "store/ubSession.h"

namespace vc::test {

// A new action of kind T, with AAjuste applied to it.
template <typename T> std::unique_ptr<T> NovaAcao(const std::function<void(T&)>& AAjuste = {}) {
  auto LAcao = std::make_unique<T>();
  if (AAjuste) AAjuste(*LAcao);
  return LAcao;
}

// A new action of kind T at the end of AProcesso, numbered by its place; the caller sets its
// fields through the answer.
template <typename T> T& AcrescentarAcao(TProcesso& AProcesso) {
  auto LAcao = std::make_unique<T>();
  LAcao->SetOrder(static_cast<std::int32_t>(AProcesso.Acoes().size()));
  T& LRef = *LAcao;
  AProcesso.Acoes().push_back(std::move(LAcao));
  return LRef;
}

inline std::unique_ptr<TProcessoAcaoLog> AcaoLog(TAcaoLogLevel ANivel, std::string AMensagem) {
  auto LAcao = std::make_unique<TProcessoAcaoLog>();
  LAcao->SetLogLevel(ANivel);
  LAcao->SetMensagem(std::move(AMensagem));
  return LAcao;
}

inline std::unique_ptr<TProcessoAcaoExecutarSQL> AcaoSql(std::int64_t AIdConexao,
                                                         TExecutarSqlTipo ATipo, std::string ASql) {
  auto LAcao = std::make_unique<TProcessoAcaoExecutarSQL>();
  LAcao->SetIdConexao(AIdConexao);
  LAcao->SetExecutarSqlTipo(ATipo);
  LAcao->SetSql(std::move(ASql));
  return LAcao;
}

// A process: its settings, then its actions in order. Criar hands the process over once
// (the builder keeps no action); the actions are numbered by their place, as the process
// editor stores them.
class TProcessoTeste {
public:
  explicit TProcessoTeste(std::string ANome = {}) : FNome(std::move(ANome)) {}

  TProcessoTeste& Conexao(std::int64_t AIdConexao) {
    FIdConexao = AIdConexao;
    return *this;
  }
  TProcessoTeste& Descricao(std::string ADescricao) {
    FDescricao = std::move(ADescricao);
    return *this;
  }
  // Run in one transaction (a run refuses it).
  TProcessoTeste& Transacao(bool ATransacao = true) {
    FTransacao = ATransacao;
    return *this;
  }
  // At most one run at a time on every machine of the store.
  TProcessoTeste& Exclusiva() {
    FExclusiva = true;
    return *this;
  }
  TProcessoTeste& RetornarJSON() {
    FRetornarJSON = true;
    return *this;
  }
  TProcessoTeste& VariaveisApi(std::vector<std::string> ANomes) {
    FVariaveisApi = std::move(ANomes);
    return *this;
  }
  // When it runs by itself, in this order.
  TProcessoTeste& Agendamentos(TAgendamentos AAgendamentos) {
    FAgendamentos = std::move(AAgendamentos);
    return *this;
  }
  // No e-mail about the run, whatever the connection's settings say.
  TProcessoTeste& SemEmail() {
    FEnvioEmail = TModoEnvioEmail::meeNaoEnviar;
    return *this;
  }

  TProcessoTeste& Acao(std::unique_ptr<TProcessoAcao> AAcao) {
    FAcoes.push_back(std::move(AAcao));
    return *this;
  }
  // An action of kind T, with AAjuste applied to it.
  template <typename T> TProcessoTeste& Acao(const std::function<void(T&)>& AAjuste = {}) {
    return Acao(NovaAcao<T>(AAjuste));
  }
  TProcessoTeste& Log(TAcaoLogLevel ANivel, std::string AMensagem) {
    return Acao(AcaoLog(ANivel, std::move(AMensagem)));
  }
  // At the kind's own level (TRACE).
  TProcessoTeste& Log(std::string AMensagem) {
    return Acao<TProcessoAcaoLog>([&](auto& a) { a.SetMensagem(std::move(AMensagem)); });
  }
  // An SQL action on the named connection AIdConexao, with AAjuste applied to it (a file
  // to save, its variables).
  TProcessoTeste& Sql(std::int64_t AIdConexao, TExecutarSqlTipo ATipo, std::string ASql,
                      const std::function<void(TProcessoAcaoExecutarSQL&)>& AAjuste = {}) {
    auto LAcao = AcaoSql(AIdConexao, ATipo, std::move(ASql));
    if (AAjuste) AAjuste(*LAcao);
    return Acao(std::move(LAcao));
  }
  TProcessoTeste& Python(std::string AScript) {
    return Acao<TProcessoAcaoPythonScript>([&](auto& a) { a.SetScript(std::move(AScript)); });
  }
  TProcessoTeste& SetarVariavel(std::string AVariavel, std::string AValor) {
    return Acao<TProcessoAcaoSetVariavel>([&](auto& a) {
      a.SetVariavel(std::move(AVariavel));
      a.SetValor(std::move(AValor));
    });
  }

  // The process, as a T (TProcessoExecutavel for a run of one's own).
  template <typename T = TProcesso> std::unique_ptr<T> Criar() {
    auto LProcesso = std::make_unique<T>();
    LProcesso->SetNome(FNome);
    LProcesso->SetDescricao(FDescricao);
    LProcesso->SetIdConexao(FIdConexao);
    LProcesso->SetTransacao(FTransacao);
    LProcesso->SetExecucaoExclusiva(FExclusiva);
    LProcesso->SetRetornarJSON(FRetornarJSON);
    LProcesso->SetVariaveisApi(FVariaveisApi);
    LProcesso->SetEnvioEmail(FEnvioEmail);
    LProcesso->SetAgendamentos(FAgendamentos);
    for (size_t i = 0; i < FAcoes.size(); ++i)
      FAcoes[i]->SetOrder(static_cast<std::int32_t>(i));
    LProcesso->SetAcoes(std::move(FAcoes));
    FAcoes.clear();
    return LProcesso;
  }
  // The process inserted through the session, which owns it from then on.
  TProcesso& Salvar(TSession& ASessao) {
    auto LProcesso = Criar();
    TProcesso& LSalvo = *LProcesso;
    ASessao.SalvarProcesso(LProcesso);
    return LSalvo;
  }

private:
  std::string FNome, FDescricao;
  std::int64_t FIdConexao = 0;
  bool FTransacao = false, FExclusiva = false, FRetornarJSON = false;
  std::vector<std::string> FVariaveisApi;
  TAgendamentos FAgendamentos;
  TModoEnvioEmail FEnvioEmail = TModoEnvioEmail::meeConformeConfiguracao;
  TProcessoAcaoList FAcoes;
};

} // namespace vc::test
