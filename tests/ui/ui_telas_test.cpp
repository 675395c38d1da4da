// Every window on a 1280x800 screen, run once at 100 % and once at 200 % (QT_SCALE_FACTOR=2,
// which leaves 640x400): the window and the least size of its controls fit the screen, no
// control lies outside the window (a window too small for them scrolls them instead), and
// every caption names its control.
#include <QAbstractScrollArea>
#include <QCheckBox>
#include <QLabel>
#include <QScreen>
#include <QScrollArea>
#include <QtTest>
#include <functional>
#include <memory>

#include "TestProcessos.h"
#include "UiTestSupport.h"
#include "app/ubOperacoesLinhaComando.h"
#include "engine/ubProcessoAcaoTipos.h"
#include "store/ubHistorico.h"
#include "ui/ubConfigConexaoDBGridView.h"
#include "ui/ubConfigConexaoDBView.h"
#include "ui/ubConfiguracoesGeraisIntegradorView.h"
#include "ui/ubEmailCadView.h"
#include "ui/ubEmailGridView.h"
#include "ui/ubExecucaoView.h"
#include "ui/ubHelpView.h"
#include "ui/ubHistoricoView.h"
#include "ui/ubMainView.h"
#include "ui/ubMessageBox.h"
#include "ui/ubProcessoAcaoCadView.h"
#include "ui/ubProcessoCadView.h"
#include "ui/ubProcessoGridView.h"
#include "ui/ubTela.h"
#include "ui/ubUsuarioCadView.h"
#include "ui/ubUsuarioGridView.h"

using namespace vc;
using namespace vc::ui;
using vc::test::TConfiguracaoUi;
using vc::test::TProcessoTeste;

namespace {

using TFabrica = std::function<std::unique_ptr<QWidget>()>;

// Walks up from the control's parent and stops at the window, answering true if some ancestor in
// between is a scroll area (list, table and text views count too), since such a control may lie
// beyond the window and be scrolled into view. A chain that never meets the window ends at null
// and answers false.
bool DentroDeRolagem(const QWidget* AWidget, const QWidget* AJanela) {
  for (const QWidget* w = AWidget->parentWidget(); w != nullptr && w != AJanela;
       w = w->parentWidget())
    if (qobject_cast<const QAbstractScrollArea*>(w) != nullptr) return true;
  return false;
}

} // namespace

// Qt Test runs initTestCase first and then the private slots in declared order, so the screen is
// checked before any window is built.
class TTelasTest : public QObject {
  Q_OBJECT
private slots:
  void initTestCase() { TMessageBox::SetAnsweringMode(true); }

  // The screen the run was given: 1280x800, at the scale the environment sets.
  void TelaConfigurada() {
    // geometry() is in device-independent pixels: at QT_SCALE_FACTOR=2 a 1280x800 screen reports
    // 640x400, and 640x400 times 2.0 gives back 1280x800. An unset variable counts as 1.0, and a
    // value that is not a number reads as 0 and fails.
    const QSize LTela = QGuiApplication::primaryScreen()->geometry().size();
    const double LEscala = qEnvironmentVariableIsSet("QT_SCALE_FACTOR")
                               ? qEnvironmentVariable("QT_SCALE_FACTOR").toDouble()
                               : 1.0;
    QCOMPARE(LTela * LEscala, QSize(1280, 800));
  }

  void CadaJanelaCabeNaTela() {
    TConfiguracaoUi LPasta;
    // The factories below call front() on Connections() and ConexaoDBConfigList(), so the file and
    // the saved connection must be in place before any window is built.
    vc::test::WriteFileBytes("DBConexoes.ini", "[BI]\nDriverID=SQLite\nDatabase=./bi.db\n");
    TSession& LSessao = LPasta.Carregar();
    auto LConexao = std::make_unique<TConnection>();
    LConexao->SetName("BI");
    LSessao.SalvarConnection(LConexao);
    LSessao.ReloadConexaoDBConfig();
    // A process of one log action.
    TProcessoTeste("Vendas")
        .Descricao("Vendas do dia")
        .Conexao(LSessao.Connections().front()->Id())
        .Log("oi")
        .Salvar(LSessao);
    THistoricoExecucao LExecucao;
    LExecucao.IdProcesso = LSessao.Processos().front()->Id();
    LExecucao.NomeProcesso = "Vendas";
    THistoricoBanco().Gravar(LExecucao);
    // Stays open as parent of the windows below; the "principal" entry builds a second, separate
    // main window.
    TBussinessIntelligenceView LPrincipal(vc::test::AmbienteUi());
    LPrincipal.show();
    // The process list reloads the processes: each window takes the current one.
    const auto LProcesso = [&LSessao]() -> TProcesso& { return *LSessao.Processos().front(); };

    // Each factory builds its window only when the loop reaches it, so every window sees the
    // session as the earlier windows left it, and one tested window is alive at a time.
    const std::vector<std::pair<const char*, TFabrica>> LJanelas = {
        {"principal",
         [] { return std::make_unique<TBussinessIntelligenceView>(vc::test::AmbienteUi()); }},
        {"ajuda", [&] { return std::make_unique<THelpView>(&LPrincipal, vc::ComandosAjuda()); }},
        {"emails",
         [&] { return std::make_unique<TEmailGridView>(&LPrincipal, vc::test::SessaoUi()); }},
        {"email", [&] { return std::make_unique<TEmailCadView>(&LPrincipal); }},
        {"usuarios",
         [&] { return std::make_unique<TUsuarioGridView>(&LPrincipal, vc::test::SessaoUi()); }},
        {"usuario", [&] { return std::make_unique<TUsuarioCadView>(&LPrincipal); }},
        {"conexoes",
         [&] {
           return std::make_unique<TConfigConexaoDBGridView>(&LPrincipal, vc::test::SessaoUi());
         }},
        {"conexao",
         [&] {
           auto w = std::make_unique<TConfigConexaoDBView>(&LPrincipal, vc::test::SessaoUi());
           w->SetConnection(LSessao.Connections().front().get());
           return w;
         }},
        {"configuracoes",
         [&] {
           return std::make_unique<TConfiguracoesGeraisIntegradorView>(
               &LPrincipal, LSessao, *LSessao.ConexaoDBConfigList().front(), nullptr);
         }},
        {"processos",
         [&] {
           return std::make_unique<TProcessoGridView>(&LPrincipal, vc::test::SessaoUi(),
                                                      vc::test::ServicosUi());
         }},
        {"processo",
         [&] {
           auto w = std::make_unique<TProcessoCadView>(&LPrincipal, vc::test::SessaoUi());
           w->SetProcesso(&LProcesso());
           return w;
         }},
        {"execucao",
         [&] {
           return std::make_unique<TExecucaoView>(&LPrincipal, LProcesso(), vc::test::ServicosUi());
         }},
        {"historico",
         [&] { return std::make_unique<THistoricoView>(&LPrincipal, LProcesso().Id(), "Vendas"); }},
    };
    // The fixed list first, then one entry per action kind named "acao <kind>"; the names appear
    // only in failure messages.
    std::vector<std::pair<QString, TFabrica>> LTodas;
    for (const auto& [n, f] : LJanelas)
      LTodas.emplace_back(n, f);
    // The action editor with each kind's page.
    for (const TTipoAcao& t : TiposAcao())
      LTodas.emplace_back(QString("acao %1").arg(t.Nome), [&t, &LPrincipal] {
        auto w = std::make_unique<TProcessoAcaoCadView>(&LPrincipal, vc::test::SessaoUi());
        auto a = t.Criar();
        // A new transmission's protocol (the BI server) is not one the page offers.
        if (auto* x = dynamic_cast<TProcessoAcaoTransmitir*>(a.get()))
          x->SetTransmitirProtocolo(TTransmitirProtocolo::tfSFtp);
        // A fresh action from its kind's Criar, so each editor opens on that kind's own page.
        w->SetProcessoAcao(a.get());
        return w;
      });

    // availableGeometry leaves out panels and docks and is in logical pixels, so at scale 2 it is
    // at most 640x400.
    const QRect LArea = QGuiApplication::primaryScreen()->availableGeometry();
    for (const auto& [LNome, LFabrica] : LTodas) {
      const std::unique_ptr<QWidget> LJanela = LFabrica();
      LJanela->show();
      // Waiting until the window is exposed lets the layout settle, so the sizes and positions
      // read below are the ones on screen.
      QVERIFY(QTest::qWaitForWindowExposed(LJanela.get()));
      const QByteArray LCaso = LNome.toUtf8();
      // size() is the client area without the frame the window manager draws, so KMolduraJanela is
      // added before comparing.
      const QSize LComMoldura = LJanela->size() + KMolduraJanela;
      QVERIFY2(LComMoldura.width() <= LArea.width() && LComMoldura.height() <= LArea.height(),
               LCaso);
      // The larger of the layout's least size and an explicit minimum in each direction: a hint of
      // 500x300 and a minimum of 600x200 give 600x300.
      const QSize LMinimo = LJanela->minimumSizeHint().expandedTo(LJanela->minimumSize());
      QVERIFY2(LMinimo.width() <= LArea.width() && LMinimo.height() <= LArea.height(), LCaso);
      for (QWidget* w : LJanela->findChildren<QWidget*>()) {
        // findChildren reaches every depth; isVisible is false under any hidden ancestor, such as
        // a tab page not shown, so those controls are not checked.
        if (!w->isVisible() || DentroDeRolagem(w, LJanela.get())) continue;
        // At x 1200 with width 100 a control's right edge is 1299, outside a 1240-wide window
        // whose rect ends at 1239.
        const QRect LLugar(w->mapTo(LJanela.get(), QPoint(0, 0)), w->size());
        QVERIFY2(LJanela->rect().contains(LLugar),
                 qPrintable(LNome + ": " + w->objectName() + " " + w->accessibleName()));
      }
      // A caption may carry a note after it ("Consulta de empresas (...)").
      for (QLabel* l : LJanela->findChildren<QLabel*>())
        if (l->buddy() != nullptr)
          QVERIFY2(!l->buddy()->accessibleName().isEmpty() &&
                       l->text().startsWith(l->buddy()->accessibleName()),
                   qPrintable(LNome + ": " + l->text()));
      // A check box is its own caption, so its accessible name must equal its text exactly, with
      // no note allowed.
      for (QCheckBox* c : LJanela->findChildren<QCheckBox*>())
        QVERIFY2(c->accessibleName() == c->text(), qPrintable(LNome + ": " + c->text()));
      // Closed here and destroyed when LJanela leaves scope, before the next factory runs.
      LJanela->close();
    }
  }
};

QTEST_MAIN(TTelasTest)
#include "ui_telas_test.moc"
