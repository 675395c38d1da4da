/*
 * Tests the e-mail action against a real SMTP server, reading each delivered message back as JSON
 * by its recipient address. The fixture builds a manager over an empty process, using the
 * session's network services and an account whose stored recipient is "%DEST%". Before each send,
 * NovoDestino sets DEST to a fresh address, so every message can be found on its own. The tests
 * check subject, body, parts and attachment bytes, and the error text when sending fails. They
 * also check that, whether the send succeeds or fails, the account's stored recipient still reads
 * "%DEST%". The last test sends run-end notifications configured through the session's
 * configuration file.
 */
#include <gtest/gtest.h>

#include "NetTestSupport.h"
#include "TestAmbiente.h"
#include "TestSupport.h"
#include "actions/uCurl.h"
#include "actions/uHttpClient.h"
#include "actions/ubServicosRede.h"
#include "engine/ubProcessoAcao.h"
#include "engine/ubProcessoExecutavel.h"
#include "engine/ubProcessoManager.h"
#include "net_sessao_support.h"

using namespace vc;
using namespace vc::test;
using nlohmann::json;

namespace {

class EmailAcaoTest : public ::testing::Test {
protected:
  void SetUp() override {
    VC_REQUIRE_SERVICE("SMTP_PLAIN_PORT");
    // The manager keeps a pointer to FProcesso. Declaring FManager after FProcesso means it is
    // destroyed first, so the pointer never dangles.
    FManager = std::make_unique<TProcessoManager>(&FProcesso);
    FManager->SetServicos(FSessao.Servicos());
    FIdEmail = FSessao.NovaConta("%DEST%");
  }
  std::string NovoDestino() {
    // Marca gives a fresh token per call, so each send gets an address of its own and
    // MensagemRecebida cannot pick up an earlier message.
    FDestino = "dest-" + Marca() + "@exemplo.test";
    FManager->SetVariavel("DEST", FDestino);
    return FDestino;
  }

  TSessaoRede FSessao;
  TProcessoExecutavel FProcesso;
  std::unique_ptr<TProcessoManager> FManager;
  std::int64_t FIdEmail = 0;
  std::string FDestino;
};

} // namespace

TEST_F(EmailAcaoTest, EachContentKindWithSubstitutedRecipientRestoredAfterwards) {
  TTempDir dir;
  // The length is given explicitly because the literal starts with a NUL byte, which would
  // otherwise end the string.
  WriteFileBytes(dir / "relatorio.bin", std::string("\x00\x01\xfe", 3));
  FManager->SetVariavel("DIR", dir.Path().string());
  FManager->SetVariavel("CLIENTE", "Ação");
  FManager->SetJson(R"({"nome":"João"})");
  // CSV content with CRLF line ends and a non-ASCII character. It is used as the attachment when
  // the content kind is eecCsv.
  FManager->SetRequestContent("a;b\r\nç;1\r\n");
  struct Caso {
    TEnviarEmailConteudo conteudo;
    const char* arquivo;
    const char* nome;
    std::string hex;
  };
  // nome is null only for eecNenhum, which sends no attachment. The other names show %CLIENTE% and
  // %DIR% substituted in the file name, and hex holds the attachment's expected bytes.
  const Caso casos[] = {
      {TEnviarEmailConteudo::eecNenhum, "", nullptr, ""},
      {TEnviarEmailConteudo::eecJson, "dados-%CLIENTE%.json", "dados-Ação.json",
       "7b226e6f6d65223a224a6fe36f227d"}, // in the ANSI code page
      {TEnviarEmailConteudo::eecCsv, "dados.csv", "dados.csv", "613b620d0ae73b310d0a"},
      {TEnviarEmailConteudo::eecArquivo, "%DIR%/relatorio.bin", "relatorio.bin", "0001fe"},
  };
  for (const auto& c : casos) {
    const std::string para = NovoDestino();
    TProcessoAcaoEnviarEmail a;
    a.SetIdEmail(FIdEmail);
    a.SetConteudo(c.conteudo);
    a.SetArquivo(c.arquivo);
    a.SetAssunto("Relatório %CLIENTE%");
    a.SetMensagem("Olá %CLIENTE%,\nsegue.");
    a.Executar(*FManager);
    // Substituting %DEST% for this send must not overwrite the account's stored recipient.
    EXPECT_EQ(FSessao.Sessao().GetEmail(FIdEmail)->Destinatario(), "%DEST%");

    const json m = MensagemRecebida(para);
    ASSERT_FALSE(m.is_null()) << para;
    EXPECT_EQ(m["subject"], "Relatório Ação");
    EXPECT_EQ(m["from"], "integrador@exemplo.test");
    EXPECT_EQ(m["notas"]["login"], nullptr); // an account without TLS never logs in
    // One text part, plus one attachment part whenever the case names a file.
    ASSERT_EQ(m["parts"].size(), c.nome ? 2u : 1u);
    EXPECT_EQ(m["parts"][0]["content_type"], "text/plain");
    // The message's \n arrives as \r\n, and %CLIENTE% in the body is substituted too.
    EXPECT_EQ(m["parts"][0]["text"], "Olá Ação,\r\nsegue.");
    if (c.nome) {
      EXPECT_EQ(m["parts"][1]["disposition"], "attachment");
      EXPECT_EQ(m["parts"][1]["filename"], c.nome);
      EXPECT_EQ(m["parts"][1]["hex"], c.hex) << c.nome;
    }
  }
}

TEST_F(EmailAcaoTest, FailuresNameTheirCauseAndKeepTheStoredRecipient) {
  TProcessoAcaoEnviarEmail a;
  // An id 100 past the one account the fixture created, used as an id with no account behind it.
  a.SetIdEmail(FIdEmail + 100);
  try {
    a.Executar(*FManager);
    FAIL();
  } catch (const EProcessoAcao& e) {
    EXPECT_EQ(e.Message(), "Conta de e-mail [" + std::to_string(FIdEmail + 100) +
                               "] não encontrada, revise o cadastro do processo.");
  }
  NovoDestino();
  a.SetIdEmail(FIdEmail);
  a.SetConteudo(TEnviarEmailConteudo::eecArquivo);
  a.SetArquivo("/nao/existe.txt");
  try {
    a.Executar(*FManager);
    FAIL();
  } catch (const EProcessoAcao& e) {
    EXPECT_EQ(e.Message(),
              "Não foi possível abrir o arquivo \"/nao/existe.txt\": No such file or directory");
  }
  // A send that fails while opening the file still leaves the stored recipient as "%DEST%".
  EXPECT_EQ(FSessao.Sessao().GetEmail(FIdEmail)->Destinatario(), "%DEST%");
  // A content value with no matching case must raise an error that names the number, not send
  // anything.
  a.SetConteudo(static_cast<TEnviarEmailConteudo>(9));
  try {
    a.Executar(*FManager);
    FAIL();
  } catch (const EProcessoAcao& e) {
    EXPECT_EQ(e.Message(), "TProcessoAcaoEnviarEmail.Executar.Conteudo \"9\" não configurado.");
  }
  // The mail server refuses the connection: the sender's error, recipient restored.
  FSessao.Sessao().GetEmail(FIdEmail)->SetPorta(ClosedPort());
  a.SetConteudo(TEnviarEmailConteudo::eecNenhum);
  EXPECT_THROW(a.Executar(*FManager), ECurlError);
  EXPECT_EQ(FSessao.Sessao().GetEmail(FIdEmail)->Destinatario(), "%DEST%");
}

TEST_F(EmailAcaoTest, RunNotificationsReachTheMailServer) {
  // A second account with an empty recipient; each case sets its recipient directly before the
  // run.
  const std::int64_t idAviso = FSessao.NovaConta("");
  struct Caso {
    bool falha;
    int notificacao;
    bool chega;
  };
  // Each case is {run fails, NOTIFICACAO value, message expected}. A failed run and a successful
  // run are both reported when NOTIFICACAO is 1, and nothing arrives when it is 0.
  const Caso casos[] = {{true, 1, true}, {false, 1, true}, {true, 0, false}};
  for (const auto& c : casos) {
    WriteFileBytes(FSessao.Dir() / "VarentimConnect.ini",
                   "[DB]\r\nNOMECONEXAO_1=Principal\r\n[EMAIL]\r\nNOTIFICACAO=" +
                       std::to_string(c.notificacao) + "\r\nID=" + std::to_string(idAviso) +
                       "\r\n");
    // Rewriting the file alone is not enough; the reload makes the session read the new [EMAIL]
    // section before the run.
    FSessao.Sessao().ReloadConexaoDBConfig();
    const std::string para = "aviso-" + Marca() + "@exemplo.test";
    // A comma-separated recipient list; the server must receive both addresses as separate RCPT TO
    // commands.
    FSessao.Sessao().GetEmail(idAviso)->SetDestinatario(para + ", copia-" + para);
    const std::string nome = "Vendas-" + Marca();
    TProcessoExecutavel p;
    p.SetNome(nome);
    p.SetIdConexao(FSessao.IdConexao());
    // A transmit action with an empty URL makes the run fail. Its message, "Host não pode ser
    // vazio.", then appears inside the failure notification's text.
    if (c.falha) {
      auto t = std::make_unique<TProcessoAcaoTransmitir>();
      t->SetUrl("");
      t->SetTransmitirConteudo(TTransmitirConteudo::ttFile);
      p.Acoes().push_back(std::move(t));
    }
    TProcessoManager m(&p);
    m.SetServicos(FSessao.ServicosComAvisos());
    p.Executar(m);
    EXPECT_EQ(m.ErrorCode(), c.falha ? -1 : 0);
    const json recebida = MensagemRecebida(para);
    if (!c.chega) {
      EXPECT_TRUE(recebida.is_null()) << nome;
      continue;
    }
    ASSERT_FALSE(recebida.is_null()) << nome;
    EXPECT_EQ(recebida["notas"]["rcpt_tos"], json::array({para, "copia-" + para}));
    if (c.falha) {
      EXPECT_EQ(recebida["subject"], "Erro durante geração do processo " + nome);
      EXPECT_EQ(recebida["parts"][0]["text"], "Ocorreu erro ao realizar o procedimento " + nome +
                                                  ".\r\nErro: Host não pode ser vazio..");
    } else {
      EXPECT_EQ(recebida["subject"], "Sucesso durante geração do processo " + nome);
      EXPECT_EQ(recebida["parts"][0]["text"], nome + ".");
    }
  }
}
