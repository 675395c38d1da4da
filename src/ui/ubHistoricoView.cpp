/*
 * Fills a dialog with the saved runs of one process and the actions of the chosen run, and draws
 * their durations as a bar chart. Recarregar reads up to KRuns runs into FLista, newest first, and
 * fills the runs table from it. It then rebuilds the chart from the first KBarras entries and
 * selects row 0. Selecting a row reaches MostrarAcoes through the selection model's
 * currentRowChanged signal; MostrarAcoes reads that run's actions and fits the actions table's
 * columns. A read that fails shows its message in the notice label above the tables, and the
 * tables stay empty.
 */
#include "ui/ubHistoricoView.h"

#include <QBarSet>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QDateTime>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QStackedBarSeries>
#include <QStandardItemModel>
#include <QStyle>
#include <QTableView>
#include <QVBoxLayout>
#include <QValueAxis>
#include <algorithm>
#include <set>

#include "engine/ubProcessoAcaoTipos.h"
#include "ui/ubTela.h"
#include "ui/ubUIUtils.h"

namespace vc::ui {

namespace {

// Upper bound passed to the history read, so the runs table never holds more rows than this.
constexpr int KRuns = 200;           // rows of the list
// Only the first this many entries of FLista, the newest runs, become bars.
constexpr int KBarras = 50;          // bars of the chart
constexpr int KDatas = 10;           // most dates written under the chart
// Column indices into FAcoes's 11 columns; KColunaResultado is the last one.
constexpr int KColunaDescricao = 2;  // the actions table's column that stretches
constexpr int KColunaResultado = 10; // and the one whose width is bounded
// Bar colours by outcome: success, failure, stop, running, interrupted.
const std::array<QColor, ResultadoExecucaoDescricao.size()> KCores = {
    QColor(0x2e, 0x8b, 0x57), QColor(0xc0, 0x39, 0x2b), QColor(0xe6, 0x7e, 0x22),
    QColor(0x29, 0x80, 0xb9), QColor(0x7f, 0x8c, 0x8d)};

// Start time in milliseconds since the epoch, shown in local time.
QString Hora(std::int64_t AMs) {
  return QDateTime::fromMSecsSinceEpoch(AMs).toLocalTime().toString(
      QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

QString Resultado(TResultadoExecucao AResultado) {
  return QString::fromUtf8(TextoEnum(ResultadoExecucaoDescricao, AResultado));
}

// Read-only table that selects one whole row at a time; its last column takes the leftover width.
QTableView* Grade(QWidget* AParent, QStandardItemModel* AModelo, const char* ANome) {
  auto* g = new QTableView(AParent);
  g->setObjectName(ANome);
  g->setModel(AModelo);
  g->setSelectionBehavior(QAbstractItemView::SelectRows);
  g->setSelectionMode(QAbstractItemView::SingleSelection);
  g->setEditTriggers(QAbstractItemView::NoEditTriggers);
  g->verticalHeader()->hide();
  g->horizontalHeader()->setStretchLastSection(true);
  return g;
}

// Makes one row of items; every column from ADireita onward is right-aligned, and callers set left
// alignment again where a column needs it.
QList<QStandardItem*> Linha(const QStringList& ATextos, int ADireita) {
  QList<QStandardItem*> l;
  for (int i = 0; i < ATextos.size(); ++i) {
    auto* item = new QStandardItem(ATextos[i]);
    if (i >= ADireita) item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    l << item;
  }
  return l;
}

// The actions table fits its width: every column as wide as its values or the longest word
// of its caption (captions wrap onto two lines), the result column at most a quarter of the
// window's width (its full text in the tooltip), the description taking what is left.
void AjustarColunasAcoes(QTableView* AGrade) {
  // Sizes are in pixels. The description column is skipped because PrepararColunasAcoes makes it
  // stretch.
  QHeaderView* cabecalho = AGrade->horizontalHeader();
  const QFontMetrics metricas = cabecalho->fontMetrics();
  // Padding added to each text width: the style's header margin on both sides, plus 4.
  const int margem =
      2 * cabecalho->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, cabecalho) + 4;
  for (int c = 0; c < AGrade->model()->columnCount(); ++c) {
    if (c == KColunaDescricao) continue;
    int largura = static_cast<const QAbstractItemView*>(AGrade)->sizeHintForColumn(c);
    const QString legenda = AGrade->model()->headerData(c, Qt::Horizontal).toString();
    // Each word of the caption must fit on its own, so a caption such as "Linhas gravadas" may
    // break between its words but never inside one.
    for (const QString& palavra : legenda.split(QLatin1Char(' ')))
      largura = std::max(largura, metricas.horizontalAdvance(palavra) + margem);
    // With a 980 px window the result column is capped at 245 px; the cap is never narrower than
    // its whole caption.
    if (c == KColunaResultado)
      largura = std::min(largura, std::max(AGrade->window()->width() / 4,
                                           metricas.horizontalAdvance(legenda) + margem));
    cabecalho->resizeSection(c, largura);
  }
}

// Captions of two lines at most, centred; the description stretches.
void PrepararColunasAcoes(QTableView* AGrade) {
  QHeaderView* cabecalho = AGrade->horizontalHeader();
  // Stretching the last column would fight the stretched description column, so only the
  // description stretches.
  cabecalho->setStretchLastSection(false);
  cabecalho->setDefaultAlignment(Qt::Alignment::fromInt(Qt::AlignCenter | Qt::TextWordWrap));
  cabecalho->setTextElideMode(Qt::ElideNone);
  // Tall enough for two wrapped caption lines plus 8 px.
  cabecalho->setMinimumHeight(2 * cabecalho->fontMetrics().lineSpacing() + 8);
  cabecalho->setSectionResizeMode(KColunaDescricao, QHeaderView::Stretch);
}

// The dates under the chart's bars (bar i, oldest first, stands at i): every k-th bar,
// counted back from the newest, gets its start date, with k so that the dates fit
// ALargura (the plot's width) side by side, at most KDatas of them. Days alone when they
// tell the labelled runs apart, else day and time. Nothing changes when the dates stay.
void RotularDatas(QCategoryAxis* AEixo, const std::vector<THistoricoExecucao>& ALista,
                  size_t ABarras, double ALargura) {
  const QFontMetrics metricas(AEixo->labelsFont());
  std::vector<std::pair<double, QString>> r;
  // The short format is tried first. The longer format is used only when two labelled runs would
  // share the same day.
  for (const QString& formato : {QStringLiteral("dd/MM"), QStringLiteral("dd/MM hh:mm")}) {
    const double largura = metricas.horizontalAdvance(formato) + 16.0;
    // How many labels fit side by side, from 1 up to KDatas. For example, a 600 px plot with a 56
    // px label gives 10.
    const auto cabem = static_cast<size_t>(std::clamp(ALargura / largura, 1.0, 1.0 * KDatas));
    // Ceiling division. With 50 bars and 10 labels, k steps by 5, so the labels fall on positions
    // 49, 44, ..., 4.
    const size_t passo = std::max<size_t>(1, (ABarras + cabem - 1) / cabem);
    r.clear();
    std::set<QString> distintos;
    // ALista[k] is drawn at position ABarras-1-k, because MontarGrafico appends the oldest bar
    // first.
    for (size_t k = 0; k < ABarras; k += passo) { // k runs back from the newest (index 0)
      r.emplace_back(
          static_cast<double>(ABarras - 1 - k),
          QDateTime::fromMSecsSinceEpoch(ALista[k].InicioMs).toLocalTime().toString(formato));
      distintos.insert(r.back().second);
    }
    // If the last format also repeats, its labels are kept and duplicates are dropped below.
    if (distintos.size() == r.size()) break;
  }
  // The category axis wants its labels in ascending position and each label once.
  QStringList rotulos;
  std::vector<double> posicoes;
  // Going backwards gives ascending positions. When a label repeats, its lowest position is kept.
  for (auto i = r.rbegin(); i != r.rend(); ++i)
    if (!rotulos.contains(i->second)) {
      rotulos << i->second;
      posicoes.push_back(i->first);
    }
  // Only the texts are compared, so the same labels at new positions leave the axis as it is.
  if (rotulos == AEixo->categoriesLabels()) return;
  for (const QString& antigo : AEixo->categoriesLabels())
    AEixo->remove(antigo);
  for (qsizetype i = 0; i < rotulos.size(); ++i)
    AEixo->append(rotulos[i], posicoes[static_cast<size_t>(i)]);
}

} // namespace

// Negative values also fall in the µs branch. Examples: 999 gives "999 µs"; 1500 gives ms with one
// decimal; 2500000 gives s with two decimals; 125000000 gives s=125, shown as "2 min 05 s".
QString TextoDuracao(std::int64_t AMicrossegundos) {
  if (AMicrossegundos < 1000) return QStringLiteral("%1 µs").arg(AMicrossegundos);
  if (AMicrossegundos < 1000000)
    return QStringLiteral("%1 ms").arg(static_cast<double>(AMicrossegundos) / 1e3, 0, 'f', 1);
  const std::int64_t s = AMicrossegundos / 1000000;
  if (s < 60)
    return QStringLiteral("%1 s").arg(static_cast<double>(AMicrossegundos) / 1e6, 0, 'f', 2);
  return QStringLiteral("%1 min %2 s").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
}

THistoricoView::THistoricoView(QWidget* AOwner, std::int64_t AIdProcesso,
                               const QString& ANomeProcesso, std::string AArquivo)
    : QDialog(AOwner), FIdProcesso(AIdProcesso), FArquivo(std::move(AArquivo)) {
  setObjectName("THistoricoView");
  setWindowTitle(QStringLiteral("Histórico - %1").arg(ANomeProcesso));
  resize(980, 680);
  auto* layout = new QVBoxLayout(this);
  FAviso = new QLabel(this);
  FAviso->setObjectName("LabelAviso");
  FAviso->setWordWrap(true);
  FAviso->hide();
  layout->addWidget(FAviso);

  // Runs table columns: start, duration, outcome, message.
  FExecucoes = new QStandardItemModel(0, 4, this);
  FExecucoes->setHorizontalHeaderLabels({QStringLiteral("Início"), QStringLiteral("Duração"),
                                         QStringLiteral("Resultado"), QStringLiteral("Mensagem")});
  // Columns 5 to 9 hold a run's figures, one per value in THistoricoAcao::Figuras.
  FAcoes = new QStandardItemModel(0, 11, this);
  FAcoes->setHorizontalHeaderLabels(
      {QStringLiteral("Nº"), QStringLiteral("Ação"), QStringLiteral("Descrição"),
       QStringLiteral("Duração"), QStringLiteral("Vezes"), QStringLiteral("Linhas lidas"),
       QStringLiteral("Linhas gravadas"), QStringLiteral("Bytes enviados"),
       QStringLiteral("E-mails enviados"), QStringLiteral("Iterações"),
       QStringLiteral("Resultado")});

  FGrafico = new QChartView(this);
  FGrafico->setObjectName("GraficoDuracoes");
  FGrafico->setRenderHint(QPainter::Antialiasing);
  FGrafico->setMinimumHeight(200);
  auto* rotuloGrafico = new QLabel(QStringLiteral("Durações (últimas 50 execuções)"), this);
  TUIUtils::Rotular(rotuloGrafico, FGrafico);

  FGridExecucoes = Grade(this, FExecucoes, "GridExecucoes");
  auto* rotuloExecucoes = new QLabel(QStringLiteral("Execuções"), this);
  TUIUtils::Rotular(rotuloExecucoes, FGridExecucoes);
  FGridAcoes = Grade(this, FAcoes, "GridAcoes");
  PrepararColunasAcoes(FGridAcoes);
  auto* rotuloAcoes = new QLabel(QStringLiteral("Ações da execução"), this);
  TUIUtils::Rotular(rotuloAcoes, FGridAcoes);

  // Chart, runs and actions each sit in their own splitter pane, with their caption above.
  auto* divisor = new QSplitter(Qt::Vertical, this);
  auto bloco = [&](QLabel* ARotulo, QWidget* AControle) {
    auto* w = new QWidget(divisor);
    auto* l = new QVBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(ARotulo);
    l->addWidget(AControle);
    divisor->addWidget(w);
  };
  bloco(rotuloGrafico, FGrafico);
  bloco(rotuloExecucoes, FGridExecucoes);
  bloco(rotuloAcoes, FGridAcoes);
  layout->addWidget(divisor, 1);

  auto* botoes = new QHBoxLayout;
  auto* atualizar = new QPushButton(QStringLiteral("Atualizar"), this);
  atualizar->setObjectName("ButtonAtualizar");
  auto* fechar = new QPushButton(QStringLiteral("Fechar"), this);
  fechar->setObjectName("ButtonFechar");
  botoes->addWidget(atualizar);
  botoes->addStretch();
  botoes->addWidget(fechar);
  layout->addLayout(botoes);
  connect(atualizar, &QPushButton::clicked, this, &THistoricoView::Recarregar);
  connect(fechar, &QPushButton::clicked, this, &QDialog::reject);
  // Picking a run loads its actions. setCurrentIndex in Recarregar also goes through this
  // connection.
  connect(FGridExecucoes->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this](const QModelIndex& AAtual) { MostrarAcoes(AAtual.row()); });
  // The first load comes after every connection exists, so selecting row 0 already fills the
  // actions table.
  CaberNaTela(this);
  Recarregar();
}

void THistoricoView::Recarregar() {
  // Clearing first means that a failed read leaves an empty list, an empty chart and no actions,
  // not stale data.
  FLista.clear();
  FExecucoes->removeRows(0, FExecucoes->rowCount());
  FAviso->hide();
  try {
    FLista = THistoricoBanco(FArquivo, 2000).Execucoes(FIdProcesso, KRuns);
  } catch (const std::exception& e) {
    FAviso->setText(QStringLiteral("Histórico indisponível: %1")
                        .arg(QString::fromStdString(ExceptionMessage(e))));
    FAviso->show();
  }
  for (const THistoricoExecucao& e : FLista) {
    auto linha = Linha({Hora(e.InicioMs), TextoDuracao(e.DuracaoUs), Resultado(e.Resultado),
                        QString::fromStdString(e.Erro)},
                       1);
    // Only the duration column stays right-aligned; outcome and message are set back to left.
    linha[2]->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    linha[3]->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    FExecucoes->appendRow(linha);
  }
  FGridExecucoes->resizeColumnsToContents();
  MontarGrafico();
  // Selecting row 0 loads the newest run's actions through currentRowChanged. With no runs, the
  // actions table is just emptied.
  if (!FLista.empty())
    FGridExecucoes->setCurrentIndex(FExecucoes->index(0, 0));
  else
    MostrarAcoes(-1);
}

void THistoricoView::MostrarAcoes(int ALinha) {
  FAcoes->removeRows(0, FAcoes->rowCount());
  // Row -1, or a row past FLista, only empties the table.
  if (ALinha < 0 || static_cast<size_t>(ALinha) >= FLista.size()) return;
  std::vector<THistoricoAcao> acoes;
  try {
    acoes = THistoricoBanco(FArquivo, 2000).Acoes(FLista[static_cast<size_t>(ALinha)].Id);
  } catch (const std::exception& e) {
    // On failure acoes stays empty, so the table stays empty; the columns are still fitted.
    FAviso->setText(QString::fromStdString(ExceptionMessage(e)));
    FAviso->show();
  }
  for (const THistoricoAcao& a : acoes) {
    // Posicao is zero-based and is shown counted from 1.
    QStringList textos = {QString::number(a.Posicao + 1),
                          QString::fromStdString(NomeTipoAcao(a.Tipo)),
                          QString::fromStdString(a.Descricao), TextoDuracao(a.DuracaoUs),
                          QString::number(a.Execucoes)};
    for (std::int64_t f : a.Figuras)
      textos << (f ? QString::number(f) : QString());
    // Result column shows the outcome name, followed by ": " and the error when there is one.
    textos << (a.Erro.empty() ? Resultado(a.Resultado)
                              : Resultado(a.Resultado) + ": " + QString::fromStdString(a.Erro));
    // Columns from duration onward are right-aligned; the text columns 1, 2 and the last are set
    // to left.
    auto linha = Linha(textos, 3);
    linha[1]->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    linha[2]->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    linha.back()->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Description and result can be cut off by column width, so their full text goes in the
    // tooltip.
    for (QStandardItem* item : {linha[KColunaDescricao], linha[KColunaResultado]})
      item->setToolTip(item->text());
    FAcoes->appendRow(linha);
  }
  AjustarColunasAcoes(FGridAcoes);
}

// One stacked series with a set per outcome: each bar has its value in its outcome's set
// only, so the bar takes that set's colour. Oldest on the left.
void THistoricoView::MontarGrafico() {
  // A new chart is built on every reload; the old one is deleted only after the view has switched
  // to it.
  auto* chart = new QChart;
  chart->legend()->setAlignment(Qt::AlignRight);
  auto* series = new QStackedBarSeries;
  std::array<QBarSet*, ResultadoExecucaoDescricao.size()> conjuntos{};
  for (size_t r = 0; r < conjuntos.size(); ++r) {
    conjuntos[r] = new QBarSet(QString::fromUtf8(ResultadoExecucaoDescricao[r]));
    conjuntos[r]->setColor(KCores[r]);
    conjuntos[r]->setBorderColor(KCores[r]);
  }
  const size_t n = std::min<size_t>(FLista.size(), KBarras);
  double maximo = 0;
  // Walks from index n-1 down to 0, so the oldest of the shown runs becomes bar 0.
  for (size_t i = n; i-- > 0;) {
    const THistoricoExecucao& e = FLista[i];
    const double segundos = static_cast<double>(e.DuracaoUs) / 1e6;
    maximo = std::max(maximo, segundos);
    // Every set gets a value for every bar, so the sets stay aligned bar by bar; only the run's
    // own outcome is nonzero.
    for (size_t r = 0; r < conjuntos.size(); ++r)
      *conjuntos[r] << (static_cast<size_t>(e.Resultado) == r ? segundos : 0.0);
  }
  // Success, failure and stop always have their place in the legend; a running or an
  // interrupted run only when the chart shows one.
  for (size_t r = 0; r < conjuntos.size(); ++r) {
    // Assumes the outcomes up to reParada come first in the enum, as the colour table's order
    // does.
    bool usado = r <= static_cast<size_t>(TResultadoExecucao::reParada);
    for (size_t i = 0; i < n && !usado; ++i)
      usado = static_cast<size_t>(FLista[i].Resultado) == r;
    if (usado)
      series->append(conjuntos[r]);
    else
      delete conjuntos[r];
  }
  chart->addSeries(series);
  auto* eixoX = new QCategoryAxis;
  eixoX->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
  // Bars stand on whole positions 0..n-1, and the ±0.5 margin centres them. With no runs the range
  // is -0.5..0.5.
  eixoX->setRange(-0.5, n > 0 ? static_cast<double>(n) - 0.5 : 0.5);
  eixoX->setStartValue(-0.5);
  eixoX->setGridLineVisible(false);
  chart->addAxis(eixoX, Qt::AlignBottom);
  series->attachAxis(eixoX);
  // Until the chart is laid out, the plot is taken as the window less the axis and legend.
  RotularDatas(eixoX, FLista, n, std::max(100, std::max(FGrafico->width(), width()) - 250));
  // Runs again with the real plot width once the chart is laid out. The axis is the connection's
  // context, so the link ends when the old chart and its axis are deleted.
  connect(chart, &QChart::plotAreaChanged, eixoX, [this, eixoX, n](const QRectF& APlot) {
    if (FGrafico->isVisible()) RotularDatas(eixoX, FLista, n, APlot.width());
  });
  auto* eixoY = new QValueAxis;
  eixoY->setTitleText(QStringLiteral("segundos"));
  // 10% headroom above the longest bar; a longest bar of 4 s gives 0..4.4. With no nonzero
  // duration the axis is 0..1.
  eixoY->setRange(0, maximo > 0 ? maximo * 1.1 : 1);
  chart->addAxis(eixoY, Qt::AlignLeft);
  series->attachAxis(eixoY);
  QChart* antigo = FGrafico->chart();
  FGrafico->setChart(chart);
  delete antigo;
}

} // namespace vc::ui
