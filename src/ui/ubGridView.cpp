/*
 * Base dialog that lists stored records in a read-only table. Subclasses name the columns, fill
 * the rows and may handle add, edit, clone and remove. Rows go into a QStandardItemModel seen
 * through a QSortFilterProxyModel, so row numbers from the view are proxy rows, and column 0 holds
 * the id. Every show rebuilds the rows through Preencher, and after a change the cursor moves to
 * the changed id. In lookup mode the editing buttons are hidden, and a double click or confirm
 * accepts the dialog when a row is current.
 */
#include "ui/ubGridView.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "ui/ubDMResources.h"
#include "ui/ubErrorHandler.h"
#include "ui/ubMessageBox.h"
#include "ui/ubTela.h"
#include "ui/ubUIUtils.h"

namespace vc::ui {

TRegistroGridView::TRegistroGridView(QWidget* AOwner, bool AIsLookup, const TOpcoes& AOpcoes)
    : QDialog(AOwner), FIsLookup(AIsLookup), FOpcoes(AOpcoes) {
  setWindowTitle(AOpcoes.Caption);
  setMinimumSize(AOpcoes.Cliente);
  resize(AOpcoes.Cliente);

  FLayoutPrincipal = new QVBoxLayout(this);
  FLayoutPrincipal->setContentsMargins(4, 4, 4, 4);
  FGroupBox = new QGroupBox(AOpcoes.Grupo, this);
  FGroupBox->setObjectName("GroupBox");
  FLayoutPrincipal->addWidget(FGroupBox, 1);
  auto* LGrupo = new QVBoxLayout(FGroupBox);

  FGrid = new QTableView(FGroupBox);
  FGrid->setObjectName("DBGrid");
  FGrid->setAccessibleName(AOpcoes.Grupo);
  FGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  FGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
  FGrid->setSelectionMode(QAbstractItemView::SingleSelection);
  FGrid->setShowGrid(true);
  FGrid->verticalHeader()->setVisible(true);
  FGrid->verticalHeader()->setDefaultSectionSize(FGrid->fontMetrics().height() + 6);
  FGrid->horizontalHeader()->setSectionsClickable(true);
  FGrid->horizontalHeader()->setHighlightSections(false);
  FGrid->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  FGrid->horizontalHeader()->setStretchLastSection(false);
  LGrupo->addWidget(FGrid, 1);

  auto* LFaixa = new QWidget(FGroupBox);
  LFaixa->setMinimumHeight(35);
  FStrip = new QHBoxLayout(LFaixa);
  FStrip->setContentsMargins(0, 4, 0, 4);
  FStrip->setSpacing(4);
  FStrip->addStretch(1);
  LGrupo->addWidget(LFaixa);

  // From the right edge: add, remove, edit, clone, confirm.
  ButtonConfirm =
      TDMResources::CriarBotao(LFaixa, TDMResources::imgConfirm, "ButtonConfirm", "Confirmar");
  // Without ComClone, ButtonClone stays null, which the loops and the connect below check for.
  if (AOpcoes.ComClone)
    ButtonClone = TDMResources::CriarBotao(LFaixa, TDMResources::imgClone, "ButtonClone", "Clonar");
  ButtonEdit = TDMResources::CriarBotao(LFaixa, TDMResources::imgEdit, "ButtonEdit", "Editar");
  ButtonRemove =
      TDMResources::CriarBotao(LFaixa, TDMResources::imgRemove, "ButtonRemove", "Remover");
  ButtonAdd = TDMResources::CriarBotao(LFaixa, TDMResources::imgAdd, "ButtonAdd", "Adicionar");
  // The buttons follow the stretch, so they stand against the right edge.
  for (QToolButton* b : {ButtonConfirm, ButtonClone, ButtonEdit, ButtonRemove, ButtonAdd})
    if (b != nullptr) FStrip->addWidget(b);

  // Confirm is shown only for a lookup that asked for it; the editing buttons are shown only
  // outside a lookup.
  const bool LConfirmVisivel = AOpcoes.ComConfirm && FIsLookup;
  ButtonConfirm->setVisible(LConfirmVisivel);
  for (QToolButton* b : {ButtonClone, ButtonEdit, ButtonRemove, ButtonAdd})
    if (b != nullptr) b->setVisible(!FIsLookup);

  // Each slot runs under Protegido, so an error raised by a command reaches the error handler
  // instead of Qt's event loop.
  connect(ButtonAdd, &QToolButton::clicked, this, Protegido(this, [this] { Adicionar(); }));
  connect(ButtonEdit, &QToolButton::clicked, this, Protegido(this, [this] { Editar(); }));
  connect(ButtonRemove, &QToolButton::clicked, this, Protegido(this, [this] { Remover(); }));
  if (ButtonClone)
    connect(ButtonClone, &QToolButton::clicked, this, Protegido(this, [this] { Clonar(); }));
  connect(ButtonConfirm, &QToolButton::clicked, this, Protegido(this, [this] { Confirmar(); }));
  // The view reports a double click only over a data row.
  connect(FGrid, &QTableView::doubleClicked, this, Protegido(this, [this] {
            // A lookup picks the row; a registry list opens it for editing.
            if (FIsLookup)
              Confirmar();
            else
              Editar();
          }));

  FMemTable = new QStandardItemModel(this);
  FDataSource = new QSortFilterProxyModel(this);
  FDataSource->setSourceModel(FMemTable);
  // With -1, a filter matches text in any column, ignoring case.
  FDataSource->setFilterKeyColumn(-1);
  FDataSource->setFilterCaseSensitivity(Qt::CaseInsensitive);
  // The proxy compares the QVariant values given to AdicionarLinha, so a value stored as an
  // integer sorts numerically.
  FDataSource->setSortRole(Qt::DisplayRole);
  CaberNaTela(this);
}

void TRegistroGridView::CriarTabela() {
  // Columns are asked for once, on the first Refresh, because Colunas is pure virtual and cannot
  // be called from the base constructor.
  if (FTabelaCriada) return;
  FTabelaCriada = true;
  const auto LColunas = Colunas();
  FMemTable->setColumnCount(static_cast<int>(LColunas.size()));
  for (int c = 0; c < static_cast<int>(LColunas.size()); ++c) {
    FMemTable->setHeaderData(c, Qt::Horizontal, LColunas[static_cast<size_t>(c)].Nome);
    TUIUtils::SetFieldWidth(FMemTable, LColunas[static_cast<size_t>(c)].Nome,
                            LColunas[static_cast<size_t>(c)].Largura);
  }
  // The view gets the proxy only after the columns exist.
  FGrid->setModel(FDataSource);
  AjustarColunas();
}

void TRegistroGridView::AjustarColunas() {
  // Each column takes its display width in characters; when they do not fit, the columns
  // after "ID" share the room in the same proportions, and the last one takes what is left.
  const int LCaractere = FGrid->fontMetrics().averageCharWidth();
  // With an average char width of 7 and field widths 10, 30 and 20, the widths are 78, 218 and 148
  // (total 444). In a 300 px viewport, 298 are available, so the rest (366) is scaled to
  // max(298-78, 120) = 220, giving 131 and 88, which sum with 78 to 297.
  std::vector<int> LLarguras;
  int LTotal = 0;
  for (int c = 0; c < FMemTable->columnCount(); ++c) {
    LLarguras.push_back(TUIUtils::FieldWidth(FMemTable, c) * LCaractere + 8);
    LTotal += LLarguras.back();
  }
  const int LDisponivel = FGrid->viewport()->width() - 2;
  if (LTotal > LDisponivel && LLarguras.size() > 1) {
    const int LResto = LTotal - LLarguras[0];
    const int LEspaco =
        std::max(LDisponivel - LLarguras[0], 60 * static_cast<int>(LLarguras.size() - 1));
    for (size_t c = 1; c < LLarguras.size(); ++c)
      LLarguras[c] = LLarguras[c] * LEspaco / LResto;
  }
  for (size_t c = 0; c < LLarguras.size(); ++c)
    FGrid->setColumnWidth(static_cast<int>(c), LLarguras[c]);
  // Turned on only after the widths are set; the last column then stretches to the viewport's
  // edge.
  FGrid->horizontalHeader()->setStretchLastSection(true);
}

void TRegistroGridView::AdicionarLinha(const std::vector<QVariant>& AValores) {
  QList<QStandardItem*> LLinha;
  for (const QVariant& v : AValores) {
    auto* LItem = new QStandardItem;
    // Values keep their QVariant type; that type decides how the proxy sorts them.
    LItem->setData(v, Qt::DisplayRole);
    LItem->setEditable(false);
    LLinha << LItem;
  }
  FMemTable->appendRow(LLinha);
}

void TRegistroGridView::Refresh() {
  CriarTabela();
  // Updates are off during the refill so the view repaints once.
  FGrid->setUpdatesEnabled(false);
  // Only the rows go; the columns and headers made by CriarTabela stay.
  FMemTable->removeRows(0, FMemTable->rowCount());
  Preencher();
  // Uses the proxy's row count. With no rows, 0 or -1 is out of range and IrPara clears the
  // cursor.
  IrPara(FOpcoes.CursorNoPrimeiro ? 0 : FDataSource->rowCount() - 1);
  FGrid->setUpdatesEnabled(true);
}

void TRegistroGridView::IrPara(int ALinhaProxy) {
  if (ALinhaProxy < 0 || ALinhaProxy >= FDataSource->rowCount()) {
    FGrid->setCurrentIndex({});
    return;
  }
  FGrid->setCurrentIndex(FDataSource->index(ALinhaProxy, 0));
  FGrid->selectRow(ALinhaProxy);
}

void TRegistroGridView::Locate(std::int64_t AId) {
  FGrid->setUpdatesEnabled(false);
  int LLinha = 0;
  // Searches proxy rows, so the row found is the one shown under the current sort. An id not in
  // the list, or 0, lands on the first row.
  for (int r = 0; r < FDataSource->rowCount(); ++r)
    if (FDataSource->index(r, 0).data().toLongLong() == AId) {
      LLinha = r;
      break;
    }
  IrPara(LLinha);
  FGrid->setUpdatesEnabled(true);
}

bool TRegistroGridView::TemSelecao() const {
  return FDataSource->rowCount() > 0 && FGrid->currentIndex().isValid();
}

std::int64_t TRegistroGridView::IdSelecionado() const {
  if (!TemSelecao()) return 0;
  // The current row is a proxy row, so the id is read through the proxy, not the source model.
  return FDataSource->index(FGrid->currentIndex().row(), 0).data().toLongLong();
}

QString TRegistroGridView::ValorSelecionado(const QString& AColuna) const {
  if (!TemSelecao()) return {};
  for (int c = 0; c < FMemTable->columnCount(); ++c)
    if (FMemTable->headerData(c, Qt::Horizontal).toString() == AColuna)
      return FDataSource->index(FGrid->currentIndex().row(), c).data().toString();
  return {};
}

void TRegistroGridView::Adicionar() {
  // A returned 0 means nothing was saved, so the list is left untouched.
  if (const std::int64_t LId = DoAdicionar(); LId != 0) {
    Refresh();
    Locate(LId);
  }
}

void TRegistroGridView::Editar() {
  if (!TemSelecao()) return;
  if (const std::int64_t LId = DoEditar(IdSelecionado()); LId != 0) {
    Refresh();
    Locate(LId);
  }
}

void TRegistroGridView::Clonar() {
  if (!TemSelecao()) return;
  if (const std::int64_t LId = DoClonar(IdSelecionado()); LId != 0) {
    Refresh();
    Locate(LId);
  }
}

void TRegistroGridView::Remover() {
  if (!TemSelecao()) return;
  // Nothing is removed unless the user says yes to the subclass's question.
  if (!TMessageBox::Question(this, PerguntaRemover())) return;
  DoRemover(IdSelecionado());
  Refresh();
  // The removed row is gone, so the cursor goes to the first row.
  IrPara(0);
}

void TRegistroGridView::Confirmar() {
  // Accepts only with a row current, so a caller reading IdSelecionado after exec gets a real id.
  if (TemSelecao()) accept();
}

void TRegistroGridView::HabilitarOrdenacao() {
  // Header clicks sort only in subclasses that call this.
  connect(FGrid->horizontalHeader(), &QHeaderView::sectionClicked, this,
          [this](int AColuna) { ExecutarProtegido(this, [&] { OrdenarPor(AColuna); }); });
}

void TRegistroGridView::OrdenarPor(int AColuna) {
  Qt::SortOrder LOrdem = Qt::AscendingOrder;
  // A click on the column already sorted ascending reverses it; any other click sorts ascending.
  // Clicks on columns 2, 2, 2, then 1 give A, D, A on 2, then A on 1.
  if (FDataSource->sortColumn() == AColuna && FDataSource->sortOrder() == Qt::AscendingOrder)
    LOrdem = Qt::DescendingOrder;
  FDataSource->sort(AColuna, LOrdem);
  FGrid->horizontalHeader()->setSortIndicatorShown(true);
  FGrid->horizontalHeader()->setSortIndicator(AColuna, LOrdem);
  // The cursor moves to the first row of the new order.
  IrPara(0);
}

void TRegistroGridView::showEvent(QShowEvent* AEvento) {
  QDialog::showEvent(AEvento);
  // Runs on every show, not just the first; the columns are fitted again once the viewport has its
  // shown width.
  ExecutarProtegido(this, [this] {
    Refresh();
    AjustarColunas();
  });
}

} // namespace vc::ui
