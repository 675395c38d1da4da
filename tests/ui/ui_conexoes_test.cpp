// The connection list, the connection settings dialog and the general settings dialog,
// against the PostgreSQL test server where a connection is opened.
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QToolButton>
#include <QtTest>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "UiTestSupport.h"
#include "base/uIniFileReader.h"
#include "store/uVManager.h"
#include "ui/ubConfigConexaoDBGridView.h"
#include "ui/ubConfigConexaoDBView.h"
#include "ui/ubConfiguracoesGeraisIntegradorView.h"
#include "ui/ubEmailLookup.h"
#include "ui/ubMainView.h"
#include "ui/ubMessageBox.h"

using namespace vc;
using namespace vc::ui;
using vc::test::AoAbrirModal;
using vc::test::Clicar;
using vc::test::PorCaption;
using vc::test::ServiceValue;
using vc::test::TConfiguracaoUi;

namespace {

// Saves a connection named ANome and returns a reference to it. The pointer is read before c is
// handed to SalvarConnection.
TConnection& NovaConexao(const std::string& ANome) {
  auto c = std::make_unique<TConnection>();
  c->SetName(ANome);
  TConnection* p = c.get();
  vc::test::SessaoUi().SalvarConnection(c);
  return *p;
}

// Reads the display text of one column, row by row, from the model the grid shows. Rows hidden by
// the filter are absent, and sorting changes the order.
QStringList Coluna(const TConfigConexaoDBGridView& ALista, int AColuna) {
  QStringList LValores;
  const auto* m = ALista.Grid()->model();
  for (int r = 0; r < m->rowCount(); ++r)
    LValores << m->index(r, AColuna).data().toString();
  return LValores;
}

// Clicks 5 pixels inside the left edge of the section. sectionViewportPosition already allows for
// horizontal scrolling.
void ClicarTitulo(QTableView* AGrid, int AColuna) {
  auto* h = AGrid->horizontalHeader();
  QTest::mouseClick(h->viewport(), Qt::LeftButton, {},
                    QPoint(h->sectionViewportPosition(AColuna) + 5, 5));
}

// A socket on loopback that takes connections and never says a word.
class TServidorMudo {
public:
  // sin_port is zero from a{}, so bind lets the system choose a free port, and getsockname reads
  // it back. accept is never called. Clients finish connecting through the listen queue of 8 but
  // never receive a byte.
  TServidorMudo() {
    FSocket = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(FSocket, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(FSocket, 8);
    socklen_t n = sizeof a;
    ::getsockname(FSocket, reinterpret_cast<sockaddr*>(&a), &n);
    FPorta = ntohs(a.sin_port);
  }
  // Closes the listening socket when the object goes out of scope at the end of the test.
  ~TServidorMudo() { ::close(FSocket); }
  int Porta() const { return FPorta; }

private:
  int FSocket;
  int FPorta;
};

// The test server counts as present when the PG_PORT service value is set.
bool ServidorPg() { return !ServiceValue("PG_PORT").empty(); }

// A definition file with one PostgreSQL definition of the test server.
void DefinicaoPg(const vc::test::TStoreDir& APasta, const std::string& ANome,
                 const std::string& AUsuario, const std::string& ASenha) {
  // Writes the whole DBConexoes.ini, replacing any earlier content, with one PG section named
  // ANome. Host, port and database come from the service values.
  vc::test::WriteFileBytes(APasta / "DBConexoes.ini",
                           "[" + ANome + "]\nDriverID=PG\nServer=" + ServiceValue("PG_HOST") +
                               "\nPort=" + ServiceValue("PG_PORT") +
                               "\nDatabase=" + ServiceValue("PG_DATABASE") +
                               "\nUser_Name=" + AUsuario + "\nPassword=" + ASenha + "\n");
}

} // namespace

class TConexoesTest : public QObject {
  Q_OBJECT
private slots:
  void initTestCase() { TMessageBox::SetAnsweringMode(true); }
  void init() { TMessageBox::Clear(); }

  void FiltroLiteralEOrdenacaoPorTitulo() {
    TConfiguracaoUi LPasta;
    LPasta.Carregar();
    // Eleven connections get ids 1 to 11 in this order, which the checks on the "1" filter rely
    // on.
    for (const char* n :
         {"Prod-A", "teste", "PRODUCAO", "x(prod", "b", "c", "d", "e", "f", "g", "h"})
      NovaConexao(n);
    TConfigConexaoDBGridView LLista(nullptr, vc::test::SessaoUi());
    LLista.show();
    QCOMPARE(LLista.Grid()->currentIndex().row(), 0);
    auto* LFiltro = PorCaption<QLineEdit>(&LLista, "Filtro");
    // Surrounding blanks are ignored and case does not matter. "Prod" matches Prod-A, PRODUCAO and
    // x(prod, and not teste.
    QTest::keyClicks(LFiltro, "  Prod ");
    QCOMPARE(Coluna(LLista, 1), QStringList({"Prod-A", "PRODUCAO", "x(prod"}));
    // "x(" is matched as plain text, bracket included.
    LFiltro->setText("x(");
    QCOMPARE(Coluna(LLista, 1), QStringList({"x(prod"}));
    // "1" matches the ids 1, 10 and 11, and no name.
    LFiltro->setText("1"); // the identifier column is filtered too
    QCOMPARE(Coluna(LLista, 0), QStringList({"1", "10", "11"}));
    LFiltro->clear();
    QCOMPARE(LLista.Grid()->model()->rowCount(), 11);

    // The first click sorts names ascending by character code. Capitals come before small letters,
    // so "PRODUCAO" precedes "Prod-A" and "b". The second click reverses the order and puts
    // "x(prod" first.
    ClicarTitulo(LLista.Grid(), 1);
    QCOMPARE(Coluna(LLista, 1).first(), QString("PRODUCAO"));
    ClicarTitulo(LLista.Grid(), 1);
    QCOMPARE(Coluna(LLista, 1).first(), QString("x(prod"));
    QCOMPARE(LLista.Grid()->currentIndex().row(), 0);
    // "ID" sorts as a number: 2 before 10.
    ClicarTitulo(LLista.Grid(), 0);
    QCOMPARE(Coluna(LLista, 0).mid(0, 3), QStringList({"1", "2", "3"}));
    ClicarTitulo(LLista.Grid(), 0);
    QCOMPARE(Coluna(LLista, 0).first(), QString("11"));
  }

  void EnterConfirmaNasDuasFormas() {
    TConfiguracaoUi LPasta;
    LPasta.Carregar();
    NovaConexao("Base");
    for (bool LEscolha : {true, false}) {
      // The lookup form shows Confirm and hides Add; the plain list does the reverse. In both,
      // Return on the grid accepts the dialog with the only row, "Base".
      std::unique_ptr<TConfigConexaoDBGridView> LLista(
          LEscolha ? TConfigConexaoDBGridView::CreateLookup(nullptr, vc::test::SessaoUi())
                   : new TConfigConexaoDBGridView(nullptr, vc::test::SessaoUi()));
      LLista->show();
      QCOMPARE(LLista->findChild<QToolButton*>("ButtonConfirm")->isVisible(), LEscolha);
      QCOMPARE(LLista->findChild<QToolButton*>("ButtonAdd")->isVisible(), !LEscolha);
      QTest::keyClick(LLista->Grid(), Qt::Key_Return);
      QCOMPARE(LLista->result(), int(QDialog::Accepted));
      QCOMPARE(LLista->GetSelectedObject()->Name(), std::string("Base"));
    }
  }

  void NovaConexaoComPortaInvalidaENomeEmBranco() {
    TConfiguracaoUi LPasta;
    LPasta.Carregar();
    TConfigConexaoDBGridView LLista(nullptr, vc::test::SessaoUi());
    LLista.show();
    bool LAbertoDepoisDoErro = false;
    bool LFocoNoNome = false;
    AoAbrirModal([&](QWidget* w) {
      QCOMPARE(w->windowTitle(), QString("Configurações de conexão"));
      QCOMPARE(PorCaption<QComboBox>(w, "Driver:")->currentText(), QString("PG"));
      // A name of only blanks counts as empty. It gives one error box, keeps the dialog open and
      // moves focus to the name field or its line edit.
      PorCaption<QComboBox>(w, "Conexao:")->setEditText("   ");
      Clicar(w, "ButtonSalvar");
      LAbertoDepoisDoErro = w->isVisible();
      LFocoNoNome = w->focusWidget() == PorCaption<QComboBox>(w, "Conexao:") ||
                    w->focusWidget() == PorCaption<QComboBox>(w, "Conexao:")->lineEdit();
      PorCaption<QComboBox>(w, "Conexao:")->setEditText("Nova");
      // "54a2" is not a number. It is stored as port 0 with no message, as the single box in the
      // record shows.
      PorCaption<QLineEdit>(w, "Port:")->setText("54a2");
      PorCaption<QLineEdit>(w, "Database:")->setText("vendas");
      Clicar(w, "ButtonSalvar");
    });
    Clicar(&LLista, "ButtonAdd");
    QVERIFY(LAbertoDepoisDoErro);
    QVERIFY(LFocoNoNome);
    QCOMPARE(TMessageBox::Shown().size(), 1);
    QCOMPARE(TMessageBox::Shown()[0].Texto, QString("Nome da conexão não pode ser vazio."));
    const TConexaoDBConfig* LConfig =
        vc::test::SessaoUi().ConexaoDBConfigList().GetConnection("Nova");
    QVERIFY(LConfig != nullptr);
    QCOMPARE(LConfig->Port(), 0);
    QCOMPARE(LConfig->Database(), std::string("vendas"));
    QCOMPARE(LConfig->DriverID(), TDriverIDConexaoDB::dbPostgreSQL);
    QCOMPARE(Coluna(LLista, 1), QStringList({"Nova"}));
    // After saving, the list selects the new connection, the only one in the session.
    QCOMPARE(LLista.IdSelecionado(), vc::test::SessaoUi().Connections().front()->Id());

    // Removal asks with the id and the name.
    TMessageBox::SetNextAnswer(true);
    Clicar(&LLista, "ButtonRemove");
    QCOMPARE(TMessageBox::Shown().last().Texto,
             QString("Deseja excluir a connection '1 -> Nova'?"));
    QVERIFY(vc::test::SessaoUi().Connections().empty());
  }

  void ConexaoSemConfiguracaoDaUmErroClaro() {
    TConfiguracaoUi LPasta;
    LPasta.Carregar();
    // No DBConexoes definition exists for "Sem", so editing it yields an error box that names it
    // in quotes.
    NovaConexao("Sem"); // saved without rebuilding the configurations
    TConfigConexaoDBGridView LLista(nullptr, vc::test::SessaoUi());
    LLista.show();
    Clicar(&LLista, "ButtonEdit");
    QCOMPARE(TMessageBox::Shown().size(), 1);
    QCOMPARE(TMessageBox::Shown()[0].Tipo, TTipoMensagem::tmError);
    QVERIFY(TMessageBox::Shown()[0].Texto.contains("'Sem'"));
  }

  void TestarMostraAMensagemDoServidor() {
    if (!ServidorPg()) {
      if (vc::test::ServicesRequired()) QFAIL("test server missing: PG_PORT");
      QSKIP("PostgreSQL test server not running; start it with tests/services/start");
    }
    TConfiguracaoUi LPasta;
    // The definition's password is wrong, so the first test must fail with the server's own
    // message.
    DefinicaoPg(LPasta.Pasta(), "PgSenha", ServiceValue("PG_PASSWORD_USER"), "errada");
    LPasta.Carregar();
    TConnection& LConexao = NovaConexao("PgSenha");
    // Reloaded after the connection is saved, so the dialog finds the "PgSenha" definition and
    // fills the port from it.
    vc::test::SessaoUi().ReloadConexaoDBConfig();
    TConfigConexaoDBView LDialogo(nullptr, vc::test::SessaoUi());
    LDialogo.SetConnection(&LConexao);
    LDialogo.show();
    QCOMPARE(PorCaption<QLineEdit>(&LDialogo, "Port:")->text(),
             QString::fromStdString(ServiceValue("PG_PORT")));
    Clicar(&LDialogo, "ButtonTestar");
    QCOMPARE(TMessageBox::Shown().size(), 1);
    QCOMPARE(TMessageBox::Shown()[0].Tipo, TTipoMensagem::tmError);
    QVERIFY2(TMessageBox::Shown()[0].Texto.contains("password authentication failed"),
             qPrintable(TMessageBox::Shown()[0].Texto));
    // After the failure the dialog stays open and usable.
    QVERIFY(LDialogo.isVisible());
    QVERIFY(LDialogo.isEnabled());

    TMessageBox::Clear();
    // The password typed in the dialog is used for the second test, in place of the wrong one in
    // the file.
    PorCaption<QLineEdit>(&LDialogo, "Password:")
        ->setText(QString::fromStdString(ServiceValue("PG_PASSWORD_SECRET")));
    Clicar(&LDialogo, "ButtonTestar");
    QCOMPARE(TMessageBox::Shown().size(), 1);
    QCOMPARE(TMessageBox::Shown()[0].Tipo, TTipoMensagem::tmInformation);
    QCOMPARE(TMessageBox::Shown()[0].Texto, QString("Sucesso!!!"));
  }

  void TestarDesisteDeUmServidorMudo() {
    // A listening socket that never answers: the test gives up after our time-out.
    TServidorMudo LMudo;
    TConfiguracaoUi LPasta;
    LPasta.Carregar();
    // The 1500 ms limit is set before the dialog is built. It is put back to 20000 right after the
    // click, before any check, so a failing check cannot leave the short limit for later tests.
    TConfigConexaoDBView::SetTempoLimiteTeste(1500);
    TConfigConexaoDBView LDialogo(nullptr, vc::test::SessaoUi());
    // With no connection the dialog starts a new definition, filled here before it is shown.
    LDialogo.SetConnection(nullptr);
    PorCaption<QComboBox>(&LDialogo, "Conexao:")->setEditText("Muda");
    PorCaption<QLineEdit>(&LDialogo, "Server/Host:")->setText("127.0.0.1");
    PorCaption<QLineEdit>(&LDialogo, "Port:")->setText(QString::number(LMudo.Porta()));
    PorCaption<QLineEdit>(&LDialogo, "Database:")->setText("x");
    LDialogo.show();
    Clicar(&LDialogo, "ButtonTestar");
    TConfigConexaoDBView::SetTempoLimiteTeste(20000);
    QCOMPARE(TMessageBox::Shown().size(), 1);
    QCOMPARE(TMessageBox::Shown()[0].Tipo, TTipoMensagem::tmError);
    // After giving up, the dialog is enabled again.
    QVERIFY(LDialogo.isEnabled());
  }

  void ConfiguracoesGeraisGravamNivelEEmail() {
    if (!ServidorPg()) {
      if (vc::test::ServicesRequired()) QFAIL("test server missing: PG_PORT");
      QSKIP("PostgreSQL test server not running; start it with tests/services/start");
    }
    TConfiguracaoUi LPasta;
    // Uses PG_USER with an empty password in the definition.
    DefinicaoPg(LPasta.Pasta(), "Principal", ServiceValue("PG_USER"), "");
    LPasta.Carregar();
    NovaConexao("Principal");
    auto e = std::make_unique<TEmail>();
    e->SetConta("avisos");
    e->SetDestinatario("ti");
    vc::test::SessaoUi().SalvarEmail(e);
    vc::test::SessaoUi().ReloadConexaoDBConfig();

    TBussinessIntelligenceView LJanela(vc::test::AmbienteUi());
    AoAbrirModal([](QWidget* w) {
      auto* d = static_cast<TConfiguracoesGeraisIntegradorView*>(w);
      QCOMPARE(d->windowTitle(), QString("Configurações gerais"));
      // The Host field is either missing or hidden in this dialog.
      QVERIFY(PorCaption<QWidget>(d, "Host") == nullptr ||
              !PorCaption<QWidget>(d, "Host")->isVisible());
      PorCaption<QComboBox>(d, "Nível de logs")->setCurrentText("DEBUG");
      PorCaption<QCheckBox>(d, "Enviar email")->setChecked(true);
      // Selects the email with id 1. Unchecking "Enviar email" disables the lookup but keeps that
      // id, which EMAIL/ID still holds in the file.
      d->EmailLookup().SetObject(1);
      PorCaption<QCheckBox>(d, "Enviar email")->setChecked(false);
      QVERIFY(!d->EmailLookup().Enabled());
      d->findChild<QPushButton*>("ButtonSalvar")->click();
    });
    // Opens the general settings modally; the callback saves and closes it. The test then expects
    // the database settings button to be disabled.
    LJanela.findChild<QPushButton*>("FButtonConfigurarIntegrador")->click();
    QVERIFY2(TMessageBox::Shown().isEmpty(), qPrintable(TMessageBox::Shown().value(0).Texto));
    QVERIFY(!LJanela.findChild<QPushButton*>("FButtonConfiguracaoDB")->isEnabled());
    TIniFile LIni = LoadIniFile("VarentimConnect.ini");
    // The defaults -1 and true differ from the expected values, so a key that is not written
    // fails. "DEBUG" is stored as level 5.
    QCOMPARE(LIni.ReadInteger("LOG", "LEVEL", -1), std::int64_t{5});
    QCOMPARE(LIni.ReadInteger("EMAIL", "ID", -1), std::int64_t{1});
    QCOMPARE(LIni.ReadBool("EMAIL", "NOTIFICACAO", true), false);
  }
};

QTEST_MAIN(TConexoesTest)
#include "ui_conexoes_test.moc"
