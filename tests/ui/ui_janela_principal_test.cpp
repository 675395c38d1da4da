// The main window, the help window, the error handler and the shared helpers.
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QtTest>
#include <filesystem>

#include "UiTestSupport.h"
#include "actions/uEmail.h"
#include "app/ubOperacoesLinhaComando.h"
#include "base/ubIntegrador.h"
#include "ui/ubErrorHandler.h"
#include "ui/ubHelpView.h"
#include "ui/ubMainView.h"
#include "ui/ubMessageBox.h"
#include "ui/ubUIUtils.h"

using namespace vc;
using namespace vc::ui;
using vc::test::AoAbrirModal;
using vc::test::TConfiguracaoUi;
using vc::test::TScopedLog;

// Qt Test runs initTestCase once, then init before each private slot, in declaration order; every
// slot builds its own folder and window, so no slot depends on another.
class TJanelaPrincipalTest : public QObject {
  Q_OBJECT
private slots:
  // Answering mode makes TMessageBox record each box it is asked to show, so the slots can read
  // the type and text back from Shown() without a user.
  void initTestCase() { TMessageBox::SetAnsweringMode(true); }
  // Emptying the record before each slot makes counts such as Shown().size() == 1 refer to that
  // slot's boxes alone.
  void init() { TMessageBox::Clear(); }

  void VersaoEAjudaPorF1DeQualquerBotao() {
    TConfiguracaoUi LPasta;
    // Only this window is built with ComandosAjuda(), the list the help window draws its keys and
    // descriptions from.
    TBussinessIntelligenceView LJanela(vc::test::AmbienteUi(), vc::ComandosAjuda());
    LJanela.show();
    QCOMPARE(LJanela.findChild<QLabel*>("LabelVersao")->text(), QString("v1.6"));
    QCOMPARE(LJanela.windowTitle(), QString("Varentim Connect - Community Version"));

    QStringList LChaves, LDescricoes;
    // The handler must be registered before the key press that opens the help window; it closes
    // the window, so keyClick returns and the lists can be compared.
    AoAbrirModal([&](QWidget* w) {
      QCOMPARE(w->windowTitle(), QString("Help"));
      // A long key goes on at a second line; it is the same key.
      for (auto* l : w->findChildren<QLabel*>("LabelChave"))
        LChaves << l->text().replace('\n', ' ');
      // Descriptions are collected in widget order and match the keys by position.
      for (auto* l : w->findChildren<QLabel*>("LabelDescricao"))
        LDescricoes << l->text();
      w->close();
    });
    auto* LBotao = LJanela.findChild<QPushButton*>("FButtonCadastrarUsuarios");
    // F1 goes to a push button, not to the window itself, so the help must be reached from a child
    // widget too.
    QTest::keyClick(LBotao, Qt::Key_F1);
    // The expected keys run through the command-line options first, then the exit codes 0 to 5 and
    // 9, and end with the guide's path, 19 keys in all.
    QCOMPARE(LChaves,
             QStringList(
                 {"-<NOMEPROCESSO>", "--listar", "--exportar NOME [ARQUIVO]", "--importar ARQUIVO",
                  "--execucoes [NOME]", "--migrar-configuracao URL [--com-historico]", "--agenda",
                  "--recuperar NOME --de DATA --ate DATA [--refazer]", "--servidor", "--agendador",
                  "--ajuda", "0", "1", "2", "3", "4", "5", "9", "docs/guia.md"}));
    // Eleven option descriptions and seven exit-code descriptions, 18 in all, one fewer than the
    // keys.
    const QStringList LEsperadas = {
        "Executar o processo com nome = <NOMEPROCESSO>.",
        "os processos, um por linha: id, tabulação, nome",
        "o processo NOME em JSON, no ARQUIVO (gravado por inteiro) ou na saída padrão",
        "um processo em JSON (\"-\": da entrada padrão) como novo processo; mostra o novo id",
        "as últimas execuções (de NOME, ou de todos), uma linha JSON cada, a mais nova primeiro",
        "copia a configuração desta pasta (e o histórico) para o banco PostgreSQL vazio de URL",
        "os agendamentos com o próximo disparo de cada um, uma linha JSON cada",
        "executa NOME uma vez por disparo da sua agenda no intervalo, o mais antigo primeiro",
        "serve a API HTTP e executa os agendamentos até SIGTERM ou SIGINT (docs/api.md)",
        "executa os agendamentos sem escutar porta alguma, até SIGTERM ou SIGINT",
        "este texto",
        "Execução sem erros.",
        "Parâmetro de execução sem hífen.",
        "Parâmetro de execução inválido.",
        "Parâmetro data não informado.",
        "Parâmetro data inválido.",
        "Dados para transmissão inválidos.",
        "Exceção durante a execução, ver arquivo de logs."};
    // Only the first 18 descriptions are compared, so any label after them, such as one beside the
    // guide's path, is left unchecked.
    QCOMPARE(LDescricoes.mid(0, LEsperadas.size()), LEsperadas);
  }

  void ConfigurarIntegradorSemConexaoMostraOErroERegistra() {
    TConfiguracaoUi LPasta;
    // TScopedLog collects what is logged at error level while it lives; its Bytes() are read at
    // the end of the slot.
    TScopedLog LLog(TLogLevel::llError);
    TBussinessIntelligenceView LJanela(vc::test::AmbienteUi());
    // The fresh folder holds no connection, so the integrator's settings cannot open.
    LJanela.findChild<QPushButton*>("FButtonConfigurarIntegrador")->click();
    QCOMPARE(TMessageBox::Shown().size(), 1);
    QCOMPARE(TMessageBox::Shown()[0].Tipo, TTipoMensagem::tmError);
    QCOMPARE(TMessageBox::Shown()[0].Texto,
             QString("Nenhuma conexão configurada! > Configuração de BD <"));
    // The connection settings button stays enabled, leaving the user a way to add the missing
    // connection.
    QVERIFY(LJanela.findChild<QPushButton*>("FButtonConfiguracaoDB")->isEnabled());
    // The match stops before the accented letter, so it does not hinge on how the log encodes it.
    QVERIFY(LLog.Bytes().find("[ERROR]: Nenhuma conex") != std::string::npos);
  }

  void ConfiguracaoDBDesabilitadaDepoisDaListaDeEmails() {
    TConfiguracaoUi LPasta;
    TBussinessIntelligenceView LJanela(vc::test::AmbienteUi());
    auto* LConfiguracaoDB = LJanela.findChild<QPushButton*>("FButtonConfiguracaoDB");
    QString LCaption;
    // The handler records the dialog's title and rejects it, so click() returns.
    AoAbrirModal([&](QWidget* w) {
      LCaption = w->windowTitle();
      static_cast<QDialog*>(w)->reject();
    });
    LJanela.findChild<QPushButton*>("FButtonCadastrarEmails")->click();
    QCOMPARE(LCaption, QString("Cadastro de email"));
    // Even a rejected e-mail list leaves the connection settings button disabled.
    QVERIFY(!LConfiguracaoDB->isEnabled());
    // The connection list itself leaves the button as it is.
    TConfiguracaoUi LOutra;
    // A second folder and window start from a fresh state, so the first window's disabled button
    // cannot carry over.
    TBussinessIntelligenceView LSegunda(vc::test::AmbienteUi());
    AoAbrirModal([&](QWidget* w) {
      LCaption = w->windowTitle();
      static_cast<QDialog*>(w)->reject();
    });
    LSegunda.findChild<QPushButton*>("FButtonConfiguracaoDB")->click();
    QCOMPARE(LCaption, QString("Cadastro de conexões"));
    QVERIFY(LSegunda.findChild<QPushButton*>("FButtonConfiguracaoDB")->isEnabled());
  }

  void BackupManual() {
    TConfiguracaoUi LPasta;
    TBussinessIntelligenceView LJanela(vc::test::AmbienteUi());
    auto* LBotao = LJanela.findChild<QPushButton*>("FButtonBackupManual");
    LBotao->click();
    // A second backup into the same folder must succeed as well: two plain boxes with the same
    // text.
    LBotao->click();
    QCOMPARE(TMessageBox::Shown().size(), 2);
    for (const auto& m : TMessageBox::Shown()) {
      QCOMPARE(m.Tipo, TTipoMensagem::tmPlain);
      QCOMPARE(m.Texto, QString("Backup efetudo com sucesso!"));
    }
    QVERIFY(!std::filesystem::is_empty(LPasta.Pasta().Path() / "Backup"));
    // A backup folder that cannot be made: the message with the system's reason.
    TMessageBox::Clear();
    // A plain file named Backup takes the folder's place, so the backup folder cannot be made.
    std::filesystem::remove_all(LPasta.Pasta().Path() / "Backup");
    vc::test::WriteFileBytes(LPasta.Pasta() / "Backup", "um arquivo no lugar da pasta");
    LBotao->click();
    QCOMPARE(TMessageBox::Shown().size(), 1);
    // The fixed text ends in CRLF and the system's reason follows it; the size check proves that
    // something does follow.
    QVERIFY(TMessageBox::Shown()[0].Texto.startsWith("Não foi possível fazer o backup.\r\n"));
    QVERIFY(TMessageBox::Shown()[0].Texto.size() >
            QString("Não foi possível fazer o backup.\r\n").size());
  }

  void TratadorDeErrosIgnoraAbortERegistraOsOutros() {
    TScopedLog LLog(TLogLevel::llError);
    // An EAbort passed as an exception_ptr ends quietly: no box and nothing logged.
    TratarErro(nullptr, std::make_exception_ptr(EAbort("cancelado")));
    QVERIFY(TMessageBox::Shown().isEmpty());
    QCOMPARE(LLog.Bytes(), std::string());
    // ExecutarProtegido runs the lambda and hands what it throws to the error handler, whose
    // message becomes the box text and an error-level log line.
    ExecutarProtegido(nullptr, [] { throw Exception("Falhou aqui."); });
    QCOMPARE(TMessageBox::Shown().size(), 1);
    QCOMPARE(TMessageBox::Shown()[0].Texto, QString("Falhou aqui."));
    QVERIFY(LLog.Bytes().find("[ERROR]: Falhou aqui.") != std::string::npos);
  }

  void ComboBoxesDeEnumeracao() {
    QComboBox LCombo;
    // Six texts from ProtocoloSegurancaTexto fill the combo, which starts on index 0.
    TUIUtils::InicializarComboBox(&LCombo, Textos(ProtocoloSegurancaTexto, 6));
    QCOMPARE(LCombo.count(), 6);
    QCOMPARE(LCombo.currentIndex(), 0);
    // SetValorComboBox selects by the value's text, and GetValorComboBox maps the current text
    // back to the value.
    SetValorComboBox(&LCombo, TProtocoloSeguranca::psTLSv1_2, ProtocoloSegurancaTexto);
    QCOMPARE(LCombo.currentText(), QString("TLS 1.2"));
    QCOMPARE(GetValorComboBox<TProtocoloSeguranca>(&LCombo, ProtocoloSegurancaTexto),
             TProtocoloSeguranca::psTLSv1_2);
    // psAutomatico is expected to have no text among the six loaded entries, so setting it throws,
    // and the selection stays on "TLS 1.2".
    try {
      SetValorComboBox(&LCombo, TProtocoloSeguranca::psAutomatico, ProtocoloSegurancaTexto);
      QFAIL("no error");
    } catch (const Exception& e) {
      QCOMPARE(QString::fromStdString(e.Message()), QString("SetValorComboBox não encontrado."));
    }
    QCOMPARE(LCombo.currentText(), QString("TLS 1.2"));
    // An editable combo can hold text that is no entry, here "TLS 9", and reading it back then
    // throws.
    LCombo.setEditable(true);
    LCombo.setEditText("TLS 9");
    try {
      GetValorComboBox<TProtocoloSeguranca>(&LCombo, ProtocoloSegurancaTexto);
      QFAIL("no error");
    } catch (const Exception& e) {
      QCOMPARE(QString::fromStdString(e.Message()), QString("GetValorComboBox não encontrado."));
    }
  }
};

// QTEST_MAIN supplies main(); the .moc include is needed because the Q_OBJECT class is declared in
// this .cpp.
QTEST_MAIN(TJanelaPrincipalTest)
#include "ui_janela_principal_test.moc"
