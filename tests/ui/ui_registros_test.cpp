// The e-mail and user registries, the lookup field and the registry list conventions.
#include <QCheckBox>
#include <QDateEdit>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QToolButton>
#include <QtTest>
#include <filesystem>
#include <unistd.h>

#include "UiTestSupport.h"
#include "base/ubEncryptUtils.h"
#include "ui/ubEmailCadView.h"
#include "ui/ubEmailGridView.h"
#include "ui/ubEmailLookup.h"
#include "ui/ubMessageBox.h"
#include "ui/ubUsuarioGridView.h"

using namespace vc;
using namespace vc::ui;
using vc::test::AoAbrirModal;
using vc::test::Clicar;
using vc::test::PorCaption;
using vc::test::TConfiguracaoUi;

namespace {

// Builds an e-mail account with the given account, recipient and host on port 25 and hands it to
// the session. The raw pointer is taken before the unique_ptr goes to SalvarEmail, so the caller
// can still reach the object afterwards. The tests read its Id after saving: the third call in the
// lookup test yields Id 3.
TEmail& NovoEmail(const std::string& AConta, const std::string& ADestinatario,
                  const std::string& AHost = "smtp.x") {
  auto e = std::make_unique<TEmail>();
  e->SetConta(AConta);
  e->SetDestinatario(ADestinatario);
  e->SetHost(AHost);
  e->SetPorta(25);
  TEmail* p = e.get();
  vc::test::SessaoUi().SalvarEmail(e);
  return *p;
}

// Stores only the SHA256 digest of the given password, never the plain text, and marks the user as
// having to change it; the user test compares the digest in the database against this value.
TUsuario& NovoUsuario(const std::string& ANome, const std::string& ASenha) {
  auto u = std::make_unique<TUsuario>();
  u->SetNomeUsuario(ANome);
  u->SetSenha(THashUtils::SHA256(ASenha));
  u->SetAlterarSenha(true);
  TUsuario* p = u.get();
  vc::test::SessaoUi().SalvarUsuario(u);
  return *p;
}

// Opens a new database connection for each query. The expected results in these tests show columns
// joined by "," and rows ended by ";", with NULL for absent values, e.g.
// "1,smtp.origem,conta@x,dest@x,25;".
std::string Consultar(const std::string& ASql) {
  auto LConn = vc::test::AbrirBanco();
  return vc::test::Consulta(*LConn, ASql);
}

// Aims at the centre of column 1 of the given row, so the click lands inside a data cell and not
// on the header.
void DuploClique(QTableView* AGrid, int ALinha) {
  const QRect r = AGrid->visualRect(AGrid->model()->index(ALinha, 1));
  // A real double click starts with a press on the same row.
  QTest::mouseClick(AGrid->viewport(), Qt::LeftButton, {}, r.center());
  QTest::mouseDClick(AGrid->viewport(), Qt::LeftButton, {}, r.center());
}

} // namespace

// Each slot loads its own TConfiguracaoUi, so the Ids and row counts it checks start from an empty
// registry.
class TRegistrosTest : public QObject {
  Q_OBJECT
private slots:
  // Answering mode records each message box in TMessageBox::Shown() rather than waiting for a
  // user, so the tests can set replies and inspect texts.
  void initTestCase() { TMessageBox::SetAnsweringMode(true); }
  // Clearing before each test makes Shown().size() count only that test's messages.
  void init() { TMessageBox::Clear(); }

  // Shows how the lookup field shows a found object, empties itself for an unknown Id, and
  // disables its button.
  void LookupMostraOIdDuasVezesEEsvaziaSemOObjeto() {
    TConfiguracaoUi LPasta;
    LPasta.Carregar();
    NovoEmail("a", "b");
    NovoEmail("c", "d");
    const TEmail& e = NovoEmail("vendas", "ti");
    // Two earlier e-mails take Ids 1 and 2, so this one gets 3.
    QCOMPARE(e.Id(), std::int64_t{3});
    QWidget LPainel;
    TEmailLookup LLookup(&LPainel, vc::test::SessaoUi());
    QCOMPARE(LLookup.Label(), QString("Email"));
    LLookup.SetObject(3);
    QCOMPARE(LLookup.EditLookup()->text(), QString("3 - 3 - vendas -> ti"));
    QCOMPARE(LLookup.GetIdObject(), std::int64_t{3});
    // No e-mail has Id 99: the text is emptied and the Id reads back as 0, not 99.
    LLookup.SetObject(99);
    QCOMPARE(LLookup.EditLookup()->text(), QString());
    QCOMPARE(LLookup.GetIdObject(), std::int64_t{0});
    LLookup.SetEnabled(false);
    QVERIFY(!LPainel.findChild<QToolButton*>("ButtonLookup")->isEnabled());
  }

  // The handler runs while the picking list is open as a modal; the lookup text is checked only
  // after the modal returns.
  void ListaDeEscolhaPorDuploCliqueSoNasLinhas() {
    TConfiguracaoUi LPasta;
    LPasta.Carregar();
    NovoEmail("primeira", "p@x");
    NovoEmail("segunda", "s@x");
    QWidget LPainel;
    TEmailLookup LLookup(&LPainel, vc::test::SessaoUi());
    bool LAbertaDepoisDoTitulo = false;
    AoAbrirModal([&](QWidget* w) {
      auto* LLista = static_cast<TEmailGridView*>(w);
      QCOMPARE(LLista->windowTitle(), QString("Emails"));
      QVERIFY(!LLista->findChild<QToolButton*>("ButtonAdd")->isVisible());
      QVERIFY(LLista->findChild<QToolButton*>("ButtonConfirm")->isVisible());
      QTableView* LGrid = LLista->Grid();
      // A double click on the title row neither confirms nor edits.
      auto* LTitulos = LGrid->horizontalHeader();
      // Five pixels into section 1 and five pixels down stays inside the header band, above every
      // data row.
      const QPoint LTitulo(LTitulos->sectionPosition(1) + 5, 5);
      QTest::mouseClick(LTitulos->viewport(), Qt::LeftButton, {}, LTitulo);
      QTest::mouseDClick(LTitulos->viewport(), Qt::LeftButton, {}, LTitulo);
      // Read before the row's double click, which closes the list; true here means the title-row
      // click left it open.
      LAbertaDepoisDoTitulo = LLista->isVisible();
      DuploClique(LGrid, 0);
    });
    // Opens the picking list; AoAbrirModal's handler then runs against it.
    LPainel.findChild<QToolButton*>("ButtonLookup")->click();
    QVERIFY(LAbertaDepoisDoTitulo);
    // Row 0 is the first e-mail saved, Id 1, shown as "1 - 1 - primeira -> p@x".
    QCOMPARE(LLookup.EditLookup()->text(), QString("1 - 1 - primeira -> p@x"));
  }

  // Cloning opens the editor already filled from the selected row and saving adds a new row.
  // Removal asks first.
  void ClonarEmailCriaOutraContaIgual() {
    TConfiguracaoUi LPasta;
    LPasta.Carregar();
    TEmail& LOrigem = NovoEmail("conta@x", "dest@x", "smtp.origem");
    TEmailGridView LLista(nullptr, vc::test::SessaoUi());
    LLista.show();
    QCOMPARE(LLista.MemTable()->rowCount(), 1);
    // The clone editor shows the source's host before anything is typed; saving it unchanged
    // creates the copy.
    AoAbrirModal([](QWidget* w) {
      QCOMPARE(PorCaption<QLineEdit>(w, "Host")->text(), QString("smtp.origem"));
      Clicar(w, "ButtonSalvar");
    });
    Clicar(&LLista, "ButtonClone");
    QCOMPARE(vc::test::SessaoUi().Emails().size(), size_t{2});
    // After the clone the list selects the new row, Id 2, so the later removals act on the copy.
    QCOMPARE(LLista.IdSelecionado(), std::int64_t{2});
    QCOMPARE(QString::fromStdString(Consultar(
                 "SELECT ID, DSHOST, DSACCOUNT, DSRECIPIENT, VLPORT FROM EMAIL ORDER BY ID")),
             QString("1,smtp.origem,conta@x,dest@x,25;2,smtp.origem,conta@x,dest@x,25;"));
    // The source keeps Id 1; only the copy gets a new Id.
    QCOMPARE(LOrigem.Id(), std::int64_t{1});

    // Removal asks first; No keeps the row.
    TMessageBox::SetNextAnswer(false);
    Clicar(&LLista, "ButtonRemove");
    // The question names the account and recipient joined by " -> ".
    QCOMPARE(TMessageBox::Shown().last().Texto,
             QString("Deseja excluir o email 'conta@x -> dest@x'?"));
    QCOMPARE(vc::test::SessaoUi().Emails().size(), size_t{2});
    TMessageBox::SetNextAnswer(true);
    Clicar(&LLista, "ButtonRemove");
    QCOMPARE(vc::test::SessaoUi().Emails().size(), size_t{1});
    // One row is left in the grid as well as in the session.
    QCOMPARE(LLista.MemTable()->rowCount(), 1);
  }

  // An empty port is refused with an error message. The host typed in the same form reaches
  // neither the object in memory nor the database.
  void PortaVaziaNaoMexeNaContaEmMemoria() {
    TConfiguracaoUi LPasta;
    LPasta.Carregar();
    TEmail& LConta = NovoEmail("conta@x", "dest@x", "smtp.antigo");
    TEmailGridView LLista(nullptr, vc::test::SessaoUi());
    LLista.show();
    AoAbrirModal([](QWidget* w) {
      PorCaption<QLineEdit>(w, "Host")->setText("smtp.novo");
      PorCaption<QLineEdit>(w, "Porta")->clear();
      Clicar(w, "ButtonSalvar");
    });
    Clicar(&LLista, "ButtonEdit");
    // Exactly one message, and it is the error.
    QCOMPARE(TMessageBox::Shown().size(), 1);
    QCOMPARE(TMessageBox::Shown()[0].Tipo, TTipoMensagem::tmError);
    QCOMPARE(QString::fromStdString(LConta.Host()), QString("smtp.antigo"));
    QCOMPARE(QString::fromStdString(Consultar("SELECT DSHOST FROM EMAIL")),
             QString("smtp.antigo;"));
  }

  // Covers the password placeholder, the confirmation check, the empty validity and the digest a
  // clone stores.
  void UsuarioSenhaEValidade() {
    TConfiguracaoUi LPasta;
    LPasta.Carregar();
    TUsuario& LUsuario = NovoUsuario("ana", "segredo");
    // Copied before any edit so the unchanged save can be compared against it.
    const std::string LDigest = LUsuario.Senha();
    TUsuarioGridView LLista(nullptr, vc::test::SessaoUi());
    LLista.show();

    // Salvar without touching anything keeps the stored digest and the absent validity,
    // which the editor shows as an empty field.
    AoAbrirModal([](QWidget* w) {
      // The editor shows "-" rather than the stored digest.
      QCOMPARE(PorCaption<QLineEdit>(w, "Senha")->text(), QString("-"));
      QCOMPARE(PorCaption<QDateEdit>(w, "Validade")->text().trimmed(), QString());
      QVERIFY(!PorCaption<QCheckBox>(w, "Alterar senha")->isChecked());
      Clicar(w, "ButtonSalvar");
    });
    Clicar(&LLista, "ButtonEdit");
    QVERIFY(TMessageBox::Shown().isEmpty());
    // The digest is unchanged and the empty validity is stored as NULL.
    QCOMPARE(QString::fromStdString(Consultar("SELECT PASSWORD, VALIDITY FROM USER")),
             QString::fromStdString(LDigest + ",NULL;"));

    // With "Alterar senha" checked, the placeholder against an empty confirmation is a
    // mismatch: reported, and the editor stays open.
    bool LAbertoDepoisDoErro = false;
    AoAbrirModal([&](QWidget* w) {
      // Checking the box makes the "-" placeholder count as a new password, which the empty
      // confirmation does not match.
      PorCaption<QCheckBox>(w, "Alterar senha")->setChecked(true);
      Clicar(w, "ButtonSalvar");
      // Read right after the failed save; Cancelar then closes the editor so the next step starts
      // clean.
      LAbertoDepoisDoErro = w->isVisible();
      Clicar(w, "ButtonCancelar");
    });
    Clicar(&LLista, "ButtonEdit");
    QVERIFY(LAbertoDepoisDoErro);
    QCOMPARE(TMessageBox::Shown().size(), 1);
    QCOMPARE(TMessageBox::Shown()[0].Texto,
             QString("A confirmação da senha não é igual a senha. Revise."));

    // A new user with both boxes empty: no password; a date back at the zero date: no expiry.
    AoAbrirModal([](QWidget* w) {
      // For a new user the box starts checked and cannot be unchecked.
      QVERIFY(PorCaption<QCheckBox>(w, "Alterar senha")->isChecked());
      QVERIFY(!PorCaption<QCheckBox>(w, "Alterar senha")->isEnabled());
      PorCaption<QLineEdit>(w, "Nome de usuário")->setText("bia");
      // A real date is set first, so the field actually changes before it lands on the zero date.
      PorCaption<QDateEdit>(w, "Validade")->setDate(QDate(2030, 1, 31));
      PorCaption<QDateEdit>(w, "Validade")->setDate(QDate(1899, 12, 30));
      Clicar(w, "ButtonSalvar");
    });
    // Both password boxes were left empty and the date is the zero date, so the row holds NULL for
    // both.
    Clicar(&LLista, "ButtonAdd");
    QCOMPARE(QString::fromStdString(
                 Consultar("SELECT USERNAME, PASSWORD, VALIDITY FROM USER WHERE USERNAME = 'bia'")),
             QString("bia,NULL,NULL;"));

    // A clone must match its boxes and stores the digest of what they hold.
    AoAbrirModal([](QWidget* w) {
      PorCaption<QLineEdit>(w, "Nome de usuário")->setText("ana2");
      PorCaption<QLineEdit>(w, "Senha")->setText("nova");
      PorCaption<QLineEdit>(w, "Confirmação de senha")->setText("nova");
      PorCaption<QDateEdit>(w, "Validade")->setDate(QDate(2030, 1, 31));
      Clicar(w, "ButtonSalvar");
    });
    // Selects the original user so the clone copies ana and not the user added last.
    LLista.Locate(LUsuario.Id());
    Clicar(&LLista, "ButtonClone");
    // The stored value is the digest of "nova", the text typed into both boxes.
    QCOMPARE(QString::fromStdString(Consultar("SELECT PASSWORD FROM USER WHERE USERNAME = 'ana2'")),
             QString::fromStdString(THashUtils::SHA256("nova") + ";"));
    const TUsuario* LClone = vc::test::SessaoUi().GetUsuario(std::string_view("ana2"));
    QVERIFY(LClone != nullptr);
    QCOMPARE(LClone->Validade(), TDateTime(47514)); // 2030-01-31: days since 1899-12-30
  }

  // Sends a real test message through a local SMTP test server. The test is skipped when that
  // server is absent, or fails if services are marked as required. The message goes to the host
  // and port typed in the editor, not to the ones in the unsaved account.
  void TestarEnvioUsaOHostDaTela() {
    const std::string LPorta = vc::test::ServiceValue("SMTP_PLAIN_PORT");
    if (LPorta.empty()) {
      if (vc::test::ServicesRequired()) QFAIL("test server missing: SMTP_PLAIN_PORT");
      QSKIP("SMTP test server not running; start it with tests/services/start");
    }
    const std::string LPastaCorreio = vc::test::ServiceValue("SMTP_MAILDIR");
    TConfiguracaoUi LPasta;
    LPasta.Carregar();
    // The process id makes the recipient differ between runs, so mail left in the folder by
    // earlier runs does not match.
    const QString LDestino = QString("ui-%1@teste.local").arg(::getpid());
    TEmailCadView LEditor(nullptr);
    TEmail LConta;
    // An unreachable host in the object, so a send that used it would fail and the check below
    // would not pass.
    LConta.SetHost("servidor.inexistente.invalid");
    LConta.SetPorta(25);
    LEditor.SetEmail(&LConta);
    // Changed on screen, not saved: the test goes to the host and port typed here.
    PorCaption<QLineEdit>(&LEditor, "Host")
        ->setText(QString::fromStdString(vc::test::ServiceValue("SMTP_HOST")));
    PorCaption<QLineEdit>(&LEditor, "Porta")->setText(QString::fromStdString(LPorta));
    PorCaption<QLineEdit>(&LEditor, "Conta")->setText("remetente@teste.local");
    PorCaption<QLineEdit>(&LEditor, "Destinatário")->setText(LDestino);
    LEditor.show();
    Clicar(&LEditor, "ButtonTestarEnvioEmail");
    // Any message shown means the send failed; its text becomes the failure message.
    QVERIFY2(TMessageBox::Shown().isEmpty(), qPrintable(TMessageBox::Shown().value(0).Texto));
    QVERIFY(LEditor.isEnabled());
    bool LRecebido = false;
    // Each .json in the mail folder that names the recipient points to the .eml beside it. That
    // file must hold the subject and the sender. A later match overwrites the result of an earlier
    // one.
    for (const auto& f : std::filesystem::directory_iterator(LPastaCorreio)) {
      if (f.path().extension() != ".json") continue;
      const std::string LJson = vc::test::ReadFileBytes(f.path().string());
      if (LJson.find(LDestino.toStdString()) == std::string::npos) continue;
      auto LEml = f.path();
      LEml.replace_extension(".eml");
      const std::string LMensagem = vc::test::ReadFileBytes(LEml.string());
      LRecebido = LMensagem.find("Subject: Email de teste") != std::string::npos &&
                  LMensagem.find("remetente@teste.local") != std::string::npos;
    }
    QVERIFY(LRecebido);
    // Testing the send saves no account in the session.
    QCOMPARE(vc::test::SessaoUi().Emails().size(), size_t{0});
  }
};

QTEST_MAIN(TRegistrosTest)
#include "ui_registros_test.moc"
