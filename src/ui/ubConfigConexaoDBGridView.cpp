/*
 * Lists the session's connections as ID and NAME rows in the shared registry grid, with a filter
 * box above the grid and sorting enabled. Adding, editing and removing each go through the
 * session: a TConfigConexaoDBView dialog fills or edits the TConnection, the session saves or
 * deletes it, and ReloadConexaoDBConfig follows every change. DoAdicionar and DoEditar return the
 * id of the row they touched, or 0 when the dialog was cancelled or the connection could not be
 * found.
 */
#include "ui/ubConfigConexaoDBGridView.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QSortFilterProxyModel>
#include <QToolButton>
#include <QVBoxLayout>
#include <memory>

#include "store/ubSession.h"
#include "ui/ubConfigConexaoDBView.h"
#include "ui/ubErrorHandler.h"
#include "ui/ubUIUtils.h"

namespace vc::ui {

TConfigConexaoDBGridView::TConfigConexaoDBGridView(QWidget* AOwner, TSession& ASessao,
                                                   bool AIsLookup)
    : TRegistroGridView(AOwner, AIsLookup,
                        {"Cadastro de conexões", "Connections", QSize(581, 410), /*ComClone*/ false,
                         /*ComConfirm*/ true, /*CursorNoPrimeiro*/ true}),
      FSessao(ASessao) {
  setObjectName("TConfigConexaoDBGridView");
  auto* LFiltro = new QWidget(this);
  LFiltro->setMinimumHeight(35);
  auto* LLinha = new QHBoxLayout(LFiltro);
  LLinha->setContentsMargins(4, 4, 4, 4);
  auto* LLabel = new QLabel("Filtro", LFiltro);
  EditFiltro = new QLineEdit(LFiltro);
  EditFiltro->setObjectName("EditFiltro");
  TUIUtils::Rotular(LLabel, EditFiltro);
  LLinha->addWidget(LLabel);
  LLinha->addWidget(EditFiltro, 1);
  // Index 0 of the main layout puts the filter row above the grid.
  LayoutPrincipal()->insertWidget(0, LFiltro);
  // These buttons take no focus, so clicking them does not pull the focus away from the grid or
  // the filter box.
  for (QToolButton* b : {ButtonAdd, ButtonRemove, ButtonEdit})
    b->setFocusPolicy(Qt::NoFocus);
  // The list is refiltered on every change of the text, including clearing it; an empty fixed
  // string matches every row again.
  connect(EditFiltro, &QLineEdit::textChanged, this, Protegido(this, [this] { Filtrar(); }));
  HabilitarOrdenacao();
}

std::vector<TColunaGrid> TConfigConexaoDBGridView::Colunas() const {
  return {{"ID", 8, true}, {"NAME", 70, false}};
}

void TConfigConexaoDBGridView::Preencher() {
  // Rows are added in the session's order; sorting and filtering are applied afterwards by the
  // DataSource proxy.
  for (const auto& c : FSessao.Connections())
    AdicionarLinha({QVariant::fromValue<qlonglong>(c->Id()), QString::fromStdString(c->Name())});
}

void TConfigConexaoDBGridView::Filtrar() {
  // The typed text is matched literally ("contains"), never read as a pattern.
  DataSource()->setFilterFixedString(EditFiltro->text().trimmed());
}

TConnection* TConfigConexaoDBGridView::GetSelectedObject() const {
  // The connection is looked up again by id in the session rather than kept from the row, so the
  // result is nullptr when nothing is selected.
  return TemSelecao() ? FSessao.GetConnection(IdSelecionado()) : nullptr;
}

std::int64_t TConfigConexaoDBGridView::DoAdicionar() {
  TConfigConexaoDBView LDialogo(this, FSessao);
  LDialogo.SetConnection(nullptr);
  if (LDialogo.exec() != QDialog::Accepted) return 0;
  auto LConnection = std::make_unique<TConnection>();
  LDialogo.GetConnection(*LConnection);
  // The raw pointer is taken before the unique_ptr is handed to SalvarConnection. The id returned
  // is whatever the object holds after saving.
  TConnection* LNova = LConnection.get();
  FSessao.SalvarConnection(LConnection);
  FSessao.ReloadConexaoDBConfig();
  return LNova->Id();
}

std::int64_t TConfigConexaoDBGridView::DoEditar(std::int64_t AId) {
  TConnection* LConnection = FSessao.GetConnection(AId);
  // A connection that is gone since the list was filled gives 0, the same result as cancelling the
  // dialog.
  if (LConnection == nullptr) return 0;
  TConfigConexaoDBView LDialogo(this, FSessao);
  LDialogo.SetConnection(LConnection);
  if (LDialogo.exec() != QDialog::Accepted) return 0;
  // The dialog writes straight into the session's own object, which SalvarConnection then stores.
  LDialogo.GetConnection(*LConnection);
  FSessao.SalvarConnection(*LConnection);
  FSessao.ReloadConexaoDBConfig();
  return LConnection->Id();
}

QString TConfigConexaoDBGridView::PerguntaRemover() const {
  // Both values come from the grid's text for the selected row, not from a fresh read of the
  // session.
  return QString("Deseja excluir a connection '%1 -> %2'?")
      .arg(ValorSelecionado("ID"), ValorSelecionado("NAME"));
}

void TConfigConexaoDBGridView::DoRemover(std::int64_t AId) {
  // An id that the session no longer knows is ignored without a message.
  if (TConnection* LConnection = FSessao.GetConnection(AId)) {
    FSessao.DeletarConnection(*LConnection);
    FSessao.ReloadConexaoDBConfig();
  }
}

void TConfigConexaoDBGridView::keyPressEvent(QKeyEvent* AEvento) {
  // Enter and Return confirm the selection here and never reach the base class; every other key
  // goes on to TRegistroGridView.
  if (AEvento->key() == Qt::Key_Return || AEvento->key() == Qt::Key_Enter) {
    ExecutarProtegido(this, [this] { Confirmar(); });
    AEvento->accept();
    return;
  }
  TRegistroGridView::keyPressEvent(AEvento);
}

} // namespace vc::ui
