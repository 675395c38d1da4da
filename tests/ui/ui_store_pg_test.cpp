// The desktop on a store shared on PostgreSQL: the process list shows what another machine
// saved there, and a process edited in the window (its "Execução exclusiva" switched on) is
// what a second machine then reads.
#include <QCheckBox>
#include <QLineEdit>
#include <QtTest>

#include "StoreBackendSupport.h"
#include "TestProcessos.h"
#include "UiTestSupport.h"
#include "store/ubConnection.h"
#include "store/ubProcessoDAO.h"
#include "ui/ubMessageBox.h"
#include "ui/ubProcessoGridView.h"

using namespace vc;
using namespace vc::ui;
using vc::test::AoAbrirModal;
using vc::test::Clicar;
using vc::test::Consulta;
using vc::test::PorCaption;
using vc::test::TBackendTeste;
using vc::test::TConfiguracaoUi;
using vc::test::TStoreBackend;

class TStorePgTest : public QObject {
  Q_OBJECT
private slots:
  void initTestCase() { TMessageBox::SetAnsweringMode(true); }

  void ListaEEditaOsProcessosDoStoreCompartilhado() {
    if (vc::test::ServiceValue("PG_PORT").empty()) QSKIP("the test PostgreSQL is not running");
    TConfiguracaoUi LPasta;
    TStoreBackend LStore(TBackendTeste::btPostgres);
    {
      // Another machine: a connection and a process saved straight into the store.
      TSession LOutra;
      LStore.Configurar(LOutra);
      LOutra.Load();
      auto c = std::make_unique<TConnection>();
      c->SetName("Principal");
      LOutra.SalvarConnection(c);
      vc::test::TProcessoTeste("Compartilhado").Conexao(1).Salvar(LOutra);
    }
    TSession& LSessao = vc::test::SessaoUi();
    LStore.Configurar(LSessao);
    LSessao.Initialize();
    LSessao.Load();

    TProcessoGridView LLista(nullptr, vc::test::SessaoUi(), vc::test::ServicosUi());
    LLista.show();
    QCOMPARE(LLista.IdSelecionado(), std::int64_t{1});
    AoAbrirModal([](QWidget* w) {
      QCOMPARE(PorCaption<QLineEdit>(w, "Nome")->text(), QString("Compartilhado"));
      auto* LExclusiva = PorCaption<QCheckBox>(w, "Execução exclusiva");
      QVERIFY(LExclusiva != nullptr);
      QVERIFY(!LExclusiva->isChecked());
      LExclusiva->setChecked(true);
      Clicar(w, "ButtonSalvar");
    });
    Clicar(&LLista, "ButtonEdit");
    QVERIFY2(TMessageBox::Shown().isEmpty(), qPrintable(TMessageBox::Shown().value(0).Texto));

    // What the store holds now, as any other machine reads it.
    auto LBanco = LStore.Abrir();
    QCOMPARE(Consulta(*LBanco, "SELECT DSNAME, FLEXCLUSIVE FROM PROCESS"),
             std::string("Compartilhado,1;"));
    auto LLidos = TProcessoDAO(*LBanco).Select();
    QCOMPARE(LLidos->size(), size_t{1});
    QVERIFY((*LLidos)[0]->ExecucaoExclusiva());
  }
};

QTEST_MAIN(TStorePgTest)
#include "ui_store_pg_test.moc"
