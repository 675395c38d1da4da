/*
 * Tests the e-mail notice sent when a run ends. TNotificadorTeste plays the e-mail side: it
 * answers the settings lookup, the account check and the send from fields a test sets, and records
 * each message handed to it. TRunNotificado wires that notifier into a run set to send according
 * to configuration, optionally adding an action that throws. The tests check the account, subject
 * and body of sent mail, the log lines written around it, and how errors on the e-mail side affect
 * the run's error code.
 */
#include <gtest/gtest.h>

#include "engine_support.h"

using namespace vc;
using vc::test::TAcaoTeste;
using vc::test::TLogCapture;
using vc::test::TRun;

namespace {

// The e-mail side as the settings would answer it; records the messages handed over.
class TNotificadorTeste : public TNotificador {
public:
  // When set, Configuracao throws the same error as a missing database connection.
  bool SemConexao = false;
  // The fields are the enabled flag, then the account; the default sends to account 44.
  TConfiguracaoNotificacao Config{true, 44};
  bool Existe = true;
  bool EnvioFalha = false;
  struct TMensagem {
    std::int64_t Conta;
    std::string Assunto, Corpo;
  };
  std::vector<TMensagem> Enviadas;

  TConfiguracaoNotificacao Configuracao(std::int64_t) override {
    if (SemConexao)
      throw EProcessoExecutavel("Nenhuma conexão configurada! > Configuração de BD <");
    return Config;
  }
  bool EmailExiste(std::int64_t) override { return Existe; }
  void Enviar(std::int64_t AConta, const std::string& AAssunto,
              const std::string& ACorpo) override {
    Enviadas.push_back({AConta, AAssunto, ACorpo});
    // The message is recorded before the throw, so a failed send still appears in Enviadas.
    if (EnvioFalha) throw Exception("smtp fora do ar");
  }
};

struct TRunNotificado : TRun {
  std::shared_ptr<TNotificadorTeste> Notificador = std::make_shared<TNotificadorTeste>();
  // AFalha appends an action that throws "quebrou " plus the name, which makes the run end with
  // code -1.
  explicit TRunNotificado(const std::string& ANome, bool AFalha = false) {
    Processo.SetNome(ANome);
    Processo.SetEnvioEmail(TModoEnvioEmail::meeConformeConfiguracao);
    Processo.SetNotificador(Notificador);
    if (AFalha)
      Processo.Acoes().push_back(std::make_unique<TAcaoTeste>(
          [ANome](TProcessoManager&) -> void { throw Exception("quebrou " + ANome); }));
  }
};

} // namespace

TEST(ProcessoNotificacao, SuccessIsMailedWithTheLoopDate) {
  TLogCapture log;
  TRunNotificado run("NotOk");
  run.Processo.Acoes().push_back(std::make_unique<TAcaoTeste>(
      [](TProcessoManager& m) { m.SetDataLoop(EncodeDate(2024, 2, 29)); }));
  run.Executar();
  EXPECT_EQ(run.M().ErrorCode(), 0);
  ASSERT_EQ(run.Notificador->Enviadas.size(), 1u);
  EXPECT_EQ(run.Notificador->Enviadas[0].Conta, 44);
  EXPECT_EQ(run.Notificador->Enviadas[0].Assunto, "Sucesso durante geração do processo NotOk");
  // The body is the process name, a period, CRLF, and the loop date set by the action in
  // yyyy-mm-dd form.
  EXPECT_EQ(run.Notificador->Enviadas[0].Corpo, "NotOk.\r\nData: 2024-02-29");
  EXPECT_EQ(log.Conta("[INFO]: Sucesso no procedimento NotOk."), 1);
  EXPECT_GE(log.Conta("[DEBUG]: Iniciando processo de envio de email."), 1);
}

TEST(ProcessoNotificacao, FailureIsMailedAndASendErrorIgnored) {
  TLogCapture log;
  TRunNotificado run("NotErro", true);
  // The throw from Enviar is swallowed: the error is still mailed, the code stays -1, and no log
  // line mentions the send failure.
  run.Notificador->EnvioFalha = true;
  run.Executar();
  EXPECT_EQ(run.M().ErrorCode(), -1);
  ASSERT_EQ(run.Notificador->Enviadas.size(), 1u);
  EXPECT_EQ(run.Notificador->Enviadas[0].Assunto, "Erro durante geração do processo NotErro");
  EXPECT_EQ(run.Notificador->Enviadas[0].Corpo,
            "Ocorreu erro ao realizar o procedimento NotErro.\r\nErro: quebrou NotErro.");
  EXPECT_EQ(log.Conta("[ERROR]: quebrou NotErro"), 1);
  EXPECT_EQ(log.Conta("[INFO]: Erro no procedimento NotErro."), 1);
  for (const auto& l : log.Linhas())
    EXPECT_EQ(l.find("smtp"), std::string::npos);
}

TEST(ProcessoNotificacao, NotConfiguredOrInvalidAccount) {
  using V = std::vector<std::string>;
  const struct {
    const char* nome;
    bool falha, ligada, existe;
    std::int64_t conta;
    std::vector<std::string> linhas;
  } casos[] = {
      {"NotDesligadaErro",
       true,
       false,
       true,
       44,
       {"[INFO]: Erro no procedimento NotDesligadaErro.",
        "[INFO]: Envio de email não configurado."}},
      {"NotSemContaErro",
       true,
       true,
       true,
       0,
       {"[INFO]: Erro no procedimento NotSemContaErro.",
        "[INFO]: Envio de email não configurado."}},
      {"NotInvalidaErro",
       true,
       true,
       false,
       44,
       {"[INFO]: Erro no procedimento NotInvalidaErro.", "[ERROR]: Email configurado é inválido."}},
      {"NotInvalidaOk",
       false,
       true,
       false,
       44,
       {"[INFO]: Sucesso no procedimento NotInvalidaOk.",
        "[ERROR]: Email configurado é inválido."}},
      {"NotDesligadaOk", false, false, true, 44, {}},
  };
  // No case sends mail. A disabled setting or an account of 0 is logged at info as not configured,
  // and a missing account is logged as an error, after failed and successful runs alike. A
  // successful run with sending disabled writes no outcome line at all.
  for (const auto& c : casos) {
    TLogCapture log;
    TRunNotificado run(c.nome, c.falha);
    run.Notificador->Config = {c.ligada, c.conta};
    run.Notificador->Existe = c.existe;
    run.Executar();
    EXPECT_EQ(run.M().ErrorCode(), c.falha ? -1 : 0) << c.nome;
    EXPECT_TRUE(run.Notificador->Enviadas.empty()) << c.nome;
    // The line naming the process and the one written right after it.
    const V linhas = log.Linhas();
    V nossas;
    for (size_t i = 0; i < linhas.size(); ++i)
      if (linhas[i].find(c.nome) != std::string::npos &&
          linhas[i].find("procedimento") != std::string::npos) {
        nossas.push_back(linhas[i]);
        if (i + 1 < linhas.size()) nossas.push_back(linhas[i + 1]);
      }
    if (c.linhas.empty())
      EXPECT_TRUE(nossas.empty()) << c.nome;
    else
      EXPECT_EQ(nossas, c.linhas) << c.nome;
  }
}

TEST(ProcessoNotificacao, MissingNamedConnectionFailsEveryRun) {
  // In both modes the settings lookup throws. Sending by configuration logs that error twice and
  // fails the run, although the run has no actions. With meeNaoEnviar the error never appears and
  // the code stays 0.
  for (const bool naoEnviar : {false, true}) {
    TLogCapture log;
    TRunNotificado run(naoEnviar ? "NotSemConexaoNaoEnviar" : "NotSemConexao");
    run.Notificador->SemConexao = true;
    if (naoEnviar) run.Processo.SetEnvioEmail(TModoEnvioEmail::meeNaoEnviar);
    run.Executar();
    const int erros = log.Conta("[ERROR]: Nenhuma conexão configurada! > Configuração de BD <");
    EXPECT_EQ(erros, naoEnviar ? 0 : 2);
    EXPECT_EQ(run.M().ErrorCode(), naoEnviar ? 0 : -1);
  }
}

TEST(ProcessoNotificacao, WithoutTheEmailSideNotificationIsNotConfigured) {
  TLogCapture log;
  // With no notifier set, a successful run still ends with code 0.
  TRun ok;
  ok.Processo.SetEnvioEmail(TModoEnvioEmail::meeConformeConfiguracao);
  ok.Executar();
  EXPECT_EQ(ok.M().ErrorCode(), 0);
  TRun erro;
  erro.Processo.SetNome("NotSemLado");
  erro.Processo.SetEnvioEmail(TModoEnvioEmail::meeConformeConfiguracao);
  // The message names a variable that is never set, so the action fails and the run has an error
  // to report.
  erro.Add<TProcessoAcaoLog>().SetMensagem("%NADA_NOT%");
  erro.Executar();
  EXPECT_EQ(erro.M().ErrorCode(), -1);
  EXPECT_EQ(log.Conta("[INFO]: Erro no procedimento NotSemLado."), 1);
  EXPECT_GE(log.Conta("[INFO]: Envio de email não configurado."), 1);
}
