// The schedules in the windows: the "Agendamento" page of the process editor (the next fire
// times as the user types, the fault in their place, the save refused and then kept in the
// store) and the "Próxima execução" column of the process list.
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTableView>
#include <QtTest>

#include "TestProcessos.h"
#include "UiTestSupport.h"
#include "engine/ubAgendaCron.h"
#include "store/ubConnection.h"
#include "ui/ubMessageBox.h"
#include "ui/ubProcessoCadView.h"
#include "ui/ubProcessoGridView.h"

using namespace vc;
using namespace vc::ui;
using vc::test::AoAbrirModal;
using vc::test::Clicar;
using vc::test::PorCaption;
using vc::test::TConfiguracaoUi;
using vc::test::TProcessoTeste;

namespace {

// Saves a connection named "Producao" in the UI session and returns its id. The pointer is taken
// before c is handed to SalvarConnection, so the id is read through p rather than through c after
// the call.
std::int64_t NovaConexao() {
  auto c = std::make_unique<TConnection>();
  c->SetName("Producao");
  TConnection* p = c.get();
  vc::test::SessaoUi().SalvarConnection(c);
  return p->Id();
}

// Clears the field, then sends the text key by key through QTest, so the field gets the same input
// events a user's typing would give, unlike setText.
void Digitar(QLineEdit* ACampo, const QString& ATexto) {
  ACampo->clear();
  QTest::keyClicks(ACampo, ATexto);
}

// Gives the message the schedule code itself produces for AExpressao, by building a TExpressaoCron
// and catching EAgenda. It returns an empty string when the expression is accepted, so the test
// can compare the editor's label with the exact text without writing it out here.
QString FaltaDe(const std::string& AExpressao) {
  try {
    TExpressaoCron LExpressao(AExpressao);
  } catch (const EAgenda& e) {
    return QString::fromStdString(e.Message());
  }
  return {};
}

// The column of ALista titled ATitulo, at the row whose NOME is ANome.
QString Celula(TProcessoGridView& ALista, const QString& ANome, const QString& ATitulo) {
  // Column indexes are found by header text. If a title is missing its index stays -1, and
  // index(r, -1) is invalid and reads as an empty string.
  const QStandardItemModel* m = ALista.MemTable();
  int LColuna = -1, LNome = -1;
  for (int c = 0; c < m->columnCount(); ++c) {
    if (m->headerData(c, Qt::Horizontal).toString() == ATitulo) LColuna = c;
    if (m->headerData(c, Qt::Horizontal).toString() == "NOME") LNome = c;
  }
  // The first row whose NOME matches wins.
  for (int r = 0; r < m->rowCount(); ++r)
    if (m->index(r, LNome).data().toString() == ANome)
      return m->index(r, LColuna).data().toString();
  // Returned when no row matches. It can never equal an expected empty cell, so a missing process
  // fails the check instead of passing as "no next run".
  return "<sem linha>";
}

} // namespace

class TAgendaTest : public QObject {
  Q_OBJECT
private slots:
  // Message boxes stay in answering mode for the whole class, and their record is cleared before
  // each test. Each test's counts of TMessageBox::Shown() therefore start at zero.
  void initTestCase() { TMessageBox::SetAnsweringMode(true); }
  void init() { TMessageBox::Clear(); }

  void EditorMostraDisparosRecusaFaltaEGuarda() {
    TConfiguracaoUi LPasta;
    LPasta.Carregar();
    TProcesso LModelo;
    LModelo.SetIdConexao(NovaConexao());
    TProcessoGridView LLista(nullptr, vc::test::SessaoUi(), vc::test::ServicosUi());
    LLista.show();
    // The expression is invalid; its fault text is taken from the schedule code. The QVERIFY makes
    // sure it really is refused, or the checks below would prove nothing.
    const QString LInvalida = "*/0 * * * *";
    const QString LFalta = FaltaDe(LInvalida.toStdString());
    QVERIFY(!LFalta.isEmpty());
    // Five weekday mornings at 02:30 in São Paulo (no summer time there since 2019).
    const QRegularExpression LHorario("\\d{4}-\\d\\d-\\d\\dT02:30:00-03:00");
    // Set inside the modal callback and checked after it. A failing QCOMPARE inside the lambda
    // only leaves the lambda, so the result must be carried out.
    bool LRecusado = false;
    AoAbrirModal([&](QWidget* w) {
      // LModelo lives in the enclosing scope, so it outlives the dialog. It carries the connection
      // id that NovaConexao made.
      static_cast<TProcessoCadView*>(w)->SetProcesso(&LModelo);
      PorCaption<QLineEdit>(w, "Nome")->setText("Noturno");
      auto* LPaginas = w->findChild<QTabWidget*>("PageControlActions");
      // Checks that the second tab is the schedule page before switching to it by index.
      QCOMPARE(LPaginas->tabText(1), QString("Agendamento"));
      LPaginas->setCurrentIndex(1);
      // Adds a schedule row so that its Expressão, Fuso horário and LabelDisparos widgets exist
      // and can be found by caption.
      Clicar(w, "ButtonAdicionarAgenda");
      auto* LExpressao = PorCaption<QLineEdit>(w, "Expressão");
      auto* LFuso = PorCaption<QComboBox>(w, "Fuso horário");
      auto* LDisparos = w->findChild<QLabel*>("LabelDisparos");
      QVERIFY(LExpressao && LFuso && LDisparos);
      // The zone is set before the expression, so the first list of fire times is already in São
      // Paulo time.
      LFuso->setEditText("America/Sao_Paulo");
      Digitar(LExpressao, "30 2 * * MON-FRI");
      QCOMPARE(LDisparos->text().count(LHorario), 5);

      // The invalid text replaces the list of fire times with the fault. The field keeps what was
      // typed.
      Digitar(LExpressao, LInvalida);
      QCOMPARE(LDisparos->text(), LFalta);
      QCOMPARE(LExpressao->text(), LInvalida);
      // Leaving the schedule page before saving lets LRecusado show that the refusal brings page 1
      // back.
      LPaginas->setCurrentIndex(0);
      Clicar(w, "ButtonSalvar");
      LRecusado = w->isVisible() && LPaginas->currentIndex() == 1;
      QCOMPARE(TMessageBox::Shown().size(), 1);
      // The fault is prefixed with the schedule's number, counted from 1.
      QCOMPARE(TMessageBox::Shown()[0].Texto, "Agendamento 1: " + LFalta);
      QVERIFY(vc::test::SessaoUi().GetProcesso(std::string_view("Noturno")) == nullptr);

      // A zone the system does not know: the same, with the zone's fault.
      Digitar(LExpressao, "30 2 * * MON-FRI");
      LFuso->setEditText("America/Atlantida");
      QCOMPARE(LDisparos->text(), QString("Fuso horário desconhecido: \"America/Atlantida\"."));
      LFuso->setEditText("America/Sao_Paulo");
      QCOMPARE(LDisparos->text().count(LHorario), 5);

      // Every setting here differs from what the check at the end expects as default, so each one
      // must reach the store.
      PorCaption<QComboBox>(w, "Disparos perdidos")->setCurrentText("Todas (até 100)");
      PorCaption<QComboBox>(w, "Sobreposição")->setCurrentText("Enfileirar");
      PorCaption<QCheckBox>(w, "Ativo")->setChecked(false);
      PorCaption<QSpinBox>(w, "Tentativas")->setValue(3);
      PorCaption<QSpinBox>(w, "Pausa entre tentativas (s)")->setValue(120);
      // Dropped so that the check after the modal returns sees only boxes from the second save.
      TMessageBox::Clear();
      Clicar(w, "ButtonSalvar");
    });
    // Opens the editor modally. The callback above runs inside it, and the click returns after the
    // dialog closes.
    Clicar(&LLista, "ButtonAdd");
    QVERIFY(LRecusado);
    // value(0) gives an empty default when nothing was shown, so the failure text is only built
    // from a real box.
    QVERIFY2(TMessageBox::Shown().isEmpty(), qPrintable(TMessageBox::Shown().value(0).Texto));

    // As a program started afresh reads it.
    const TProcesso* LLido = LPasta.Reabrir().GetProcesso(std::string_view("Noturno"));
    QVERIFY(LLido != nullptr);
    QCOMPARE(LLido->Agendamentos().size(), size_t{1});
    TAgendamento LEsperado;
    // The id is assigned on save, so it is copied from what was read. Its being non-zero is
    // checked on its own.
    LEsperado.Id = LLido->Agendamentos()[0].Id;
    LEsperado.Expressao = "30 2 * * MON-FRI";
    LEsperado.FusoHorario = "America/Sao_Paulo";
    LEsperado.Ativo = false;
    LEsperado.Perdidas = TPerdidasAgenda::paTodas;
    LEsperado.Sobreposicao = TSobreposicaoAgenda::saEnfileirar;
    LEsperado.Tentativas = 3;
    LEsperado.PausaSegundos = 120;
    QVERIFY(LEsperado.Id != 0);
    QVERIFY(LLido->Agendamentos()[0] == LEsperado);
  }

  // The earliest next tick among the active schedules only; empty without one.
  void ListaMostraProximaExecucao() {
    TConfiguracaoUi LPasta;
    LPasta.Carregar();
    const std::int64_t LConexao = NovaConexao();
    // Every schedule is in UTC, so the expected text carries +00:00 whatever the machine's zone.
    const auto LNova = [](const char* AExpressao, bool AAtivo) {
      TAgendamento a;
      a.Expressao = AExpressao;
      a.FusoHorario = "UTC";
      a.Ativo = AAtivo;
      return a;
    };
    // "Parado" has only an inactive every-minute schedule. "Semestral" has the same one plus two
    // active yearly ones. If inactive schedules counted, both would show the next minute; an empty
    // cell and the semester date show they are skipped.
    for (const auto& [LNome, LAgenda] :
         {std::pair<std::string, TAgendamentos>{"Sem agenda", {}},
          {"Parado", {LNova("* * * * *", false)}},
          {"Semestral",
           {LNova("* * * * *", false), LNova("0 0 1 1 *", true), LNova("0 0 1 7 *", true)}}}) {
      TProcessoTeste(LNome).Conexao(LConexao).Agendamentos(LAgenda).Salvar(vc::test::SessaoUi());
    }
    // Before July, the nearer of 1 January and 1 July is 1 July of this year. From July on it is 1
    // January of next year, so in March the cell reads "<year>-07-01T00:00:00+00:00".
    const QDate LHoje = QDateTime::currentDateTimeUtc().date();
    const QString LSemestre = LHoje.month() < 7
                                  ? QString("%1-07-01T00:00:00+00:00").arg(LHoje.year())
                                  : QString("%1-01-01T00:00:00+00:00").arg(LHoje.year() + 1);
    // The list is built on the reopened store, so it shows what TProcessoTeste saved.
    TProcessoGridView LLista(nullptr, LPasta.Reabrir(), vc::test::ServicosUi());
    LLista.show();
    const QString LTitulo = "Próxima execução";
    QCOMPARE(Celula(LLista, "Semestral", LTitulo), LSemestre);
    QCOMPARE(Celula(LLista, "Parado", LTitulo), QString());
    QCOMPARE(Celula(LLista, "Sem agenda", LTitulo), QString());
  }
};

QTEST_MAIN(TAgendaTest)
#include "ui_agenda_test.moc"
