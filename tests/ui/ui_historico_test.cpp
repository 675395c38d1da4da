// The "Histórico" window of a process (its runs, the chart of durations, the chosen run's
// actions and figures) and the export and import of a process through the file dialogs.
#include <QBarSet>
#include <QCategoryAxis>
#include <QChartView>
#include <QHeaderView>
#include <QScrollBar>
#include <QStackedBarSeries>
#include <QStandardItemModel>
#include <QTableView>
#include <QToolButton>
#include <QtTest>

#include "TestProcessos.h"
#include "UiTestSupport.h"
#include "engine/ubProcesso.h"
#include "store/ubHistorico.h"
#include "ui/ubDialogoArquivo.h"
#include "ui/ubHistoricoView.h"
#include "ui/ubMessageBox.h"
#include "ui/ubProcessoExportacao.h"
#include "ui/ubProcessoGridView.h"

using namespace vc;
using namespace vc::ui;
using vc::test::PorCaption;
using vc::test::TConfiguracaoUi;

namespace {

constexpr std::int64_t KInicio = 1765584000000; // 2025-12-13 00:00:00 UTC

// A run of process 4 starting AMinutos after KInicio, with two actions.
void Gravar(int AMinutos, TResultadoExecucao AResultado, std::int64_t ADuracaoUs,
            const std::string& AErro = {}) {
  THistoricoExecucao e;
  e.IdProcesso = 4;
  e.NomeProcesso = "Vendas";
  e.InicioMs = KInicio + AMinutos * 60000LL;
  e.FimMs = e.InicioMs + ADuracaoUs / 1000;
  e.DuracaoUs = ADuracaoUs;
  e.Resultado = AResultado;
  e.Erro = AErro;
  THistoricoAcao select;
  select.Tipo = static_cast<std::int64_t>(TProcessoAcaoTipo::patExecutarSQL);
  select.Descricao = "[Select] SELECT * FROM vendas";
  select.DuracaoUs = 1500;
  select.Execucoes = 1;
  select.Figuras[static_cast<size_t>(TFiguraAcao::faLinhasLidas)] = 1200;
  THistoricoAcao envio;
  envio.Posicao = 1;
  envio.Tipo = static_cast<std::int64_t>(TProcessoAcaoTipo::patTransmitir);
  envio.Descricao = "[tfHttp] http://bi";
  envio.DuracaoUs = 2500000;
  envio.Execucoes = 1;
  envio.Resultado = AResultado;
  envio.Erro = AErro;
  envio.Figuras[static_cast<size_t>(TFiguraAcao::faBytesEnviados)] = 48000;
  e.Acoes = {select, envio};
  THistoricoBanco().Gravar(e);
}

QStringList Linha(const QStandardItemModel* AModelo, int ALinha) {
  QStringList l;
  for (int c = 0; c < AModelo->columnCount(); ++c)
    l << AModelo->index(ALinha, c).data().toString();
  return l;
}

} // namespace

class THistoricoTest : public QObject {
  Q_OBJECT
private slots:
  void initTestCase() {
    TMessageBox::SetAnsweringMode(true);
    TDialogoArquivo::SetAnsweringMode(true);
  }
  void init() {
    TMessageBox::Clear();
    TDialogoArquivo::Clear();
  }

  void RunsNewestFirstWithChartAndActions() {
    TConfiguracaoUi pasta;
    Gravar(0, TResultadoExecucao::reSucesso, 2501500);
    Gravar(60, TResultadoExecucao::reFalha, 900000, "Erro 500");
    Gravar(120, TResultadoExecucao::reParada, 40000, "Parada solicitada.");
    THistoricoView w(nullptr, 4, "Vendas");
    QCOMPARE(w.windowTitle(), QString("Histórico - Vendas"));
    QCOMPARE(w.Execucoes()->rowCount(), 3);
    QCOMPARE(Linha(w.Execucoes(), 0),
             QStringList({"2025-12-13 02:00:00", "40.0 ms", "Parada", "Parada solicitada."}));
    QCOMPARE(Linha(w.Execucoes(), 2),
             QStringList({"2025-12-13 00:00:00", "2.50 s", "Sucesso", ""}));

    // One bar per run, oldest first, each in its outcome's set only.
    auto* series = qobject_cast<QStackedBarSeries*>(w.Grafico()->chart()->series().value(0));
    QVERIFY(series);
    QCOMPARE(series->barSets().size(), 3);
    QCOMPARE(series->barSets()[0]->at(0), 2.5015);
    QCOMPARE(series->barSets()[1]->at(0), 0.0);
    QCOMPARE(series->barSets()[1]->at(1), 0.9);
    QCOMPARE(series->barSets()[2]->at(2), 0.04);
    QVERIFY(series->barSets()[0]->color() != series->barSets()[1]->color());
    // Dates under the bars: the day alone would repeat, so day and time.
    auto* eixo = qobject_cast<QCategoryAxis*>(w.Grafico()->chart()->axes(Qt::Horizontal).value(0));
    QVERIFY(eixo);
    QCOMPARE(eixo->categoriesLabels(), QStringList({"13/12 00:00", "13/12 01:00", "13/12 02:00"}));
    QCOMPARE(eixo->endValue("13/12 02:00"), 2.0);

    // The newest run's actions are shown; choosing another shows its own.
    QCOMPARE(w.Acoes()->rowCount(), 2);
    QCOMPARE(Linha(w.Acoes(), 0), QStringList({"1", "Executar SQL", "[Select] SELECT * FROM vendas",
                                               "1.5 ms", "1", "1200", "", "", "", "", "Sucesso"}));
    auto* grade = PorCaption<QTableView>(&w, "Execuções");
    QVERIFY(grade);
    QVERIFY(PorCaption<QTableView>(&w, "Ações da execução"));
    QVERIFY(PorCaption<QChartView>(&w, "Durações (últimas 50 execuções)"));
    grade->setCurrentIndex(w.Execucoes()->index(1, 0));
    QCOMPARE(w.Acoes()->index(1, 7).data().toString(), QString("48000"));
    QCOMPARE(w.Acoes()->index(1, 10).data().toString(), QString("Falha: Erro 500"));

    // At the window's size every column of the actions table is in sight.
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    auto* acoes = PorCaption<QTableView>(&w, "Ações da execução");
    QVERIFY(acoes->horizontalHeader()->length() <= acoes->viewport()->width());
    QVERIFY(!acoes->horizontalScrollBar()->isVisible());
    QVERIFY(acoes->columnWidth(2) > 100); // the description keeps a useful width

    // A run that ends while the window is open appears on "Atualizar".
    Gravar(180, TResultadoExecucao::reSucesso, 10);
    w.Recarregar();
    QCOMPARE(w.Execucoes()->rowCount(), 4);
    QCOMPARE(w.Execucoes()->index(0, 1).data().toString(), QString("10 µs"));
  }

  void ExportThenImportThroughTheDialogs() {
    TConfiguracaoUi pasta;
    TSession& s = pasta.Carregar();
    auto c = std::make_unique<TConnection>();
    c->SetName("ERP");
    s.SalvarConnection(c);
    const TProcesso& salvo = vc::test::TProcessoTeste("Vendas")
                                 .Conexao(s.Connections().front()->Id())
                                 .Log("oi")
                                 .Salvar(s);

    const QString arquivo = QString::fromStdString(pasta.Pasta() / "saida.json");
    // Through the process list's buttons: the imported process is the selected row.
    TProcessoGridView lista(nullptr, vc::test::SessaoUi(), vc::test::ServicosUi());
    lista.show();
    QCOMPARE(lista.IdSelecionado(), salvo.Id());
    TDialogoArquivo::SetNextAnswer(arquivo);
    lista.findChild<QToolButton*>("ButtonExport")->click();
    QCOMPARE(TDialogoArquivo::Shown().value(0).NomeSugerido, QString("Vendas.json"));
    QVERIFY(QFile::exists(arquivo));

    TDialogoArquivo::SetNextAnswer(arquivo);
    lista.findChild<QToolButton*>("ButtonImport")->click();
    const std::int64_t id = lista.IdSelecionado();
    QVERIFY(id != salvo.Id());
    QCOMPARE(QString::fromStdString(s.GetProcesso(id)->Nome()), QString("Vendas (2)"));
    QCOMPARE(s.GetProcesso(id)->Acoes().size(), size_t{1});

    // Cancelled: nothing happens. A refused file: its reason in an error box, nothing saved.
    QCOMPARE(ImportarProcessoArquivo(nullptr, vc::test::SessaoUi()), std::int64_t{0});
    QVERIFY(TMessageBox::Shown().isEmpty());
    QFile ruim(arquivo);
    QVERIFY(ruim.open(QIODevice::WriteOnly));
    ruim.write(R"({"formato": "outro", "versao": 1})");
    ruim.close();
    TDialogoArquivo::SetNextAnswer(arquivo);
    QCOMPARE(ImportarProcessoArquivo(nullptr, vc::test::SessaoUi()), std::int64_t{0});
    QCOMPARE(TMessageBox::Shown().size(), 1);
    QVERIFY(TMessageBox::Shown()[0].Texto.contains("campo \"formato\""));
    QCOMPARE(s.Processos().size(), size_t{2});
  }
};

QTEST_MAIN(THistoricoTest)
#include "ui_historico_test.moc"
