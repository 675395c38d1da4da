/*
 * The process list window, built on TRegistroGridView. It adds run, history, export and import
 * buttons to the base strip and fills one row per session process. Each row's next scheduled run
 * is computed when the list is filled. Add and clone both go through SalvarNovo, which saves a new
 * process from the modal editor; edit instead writes back into the stored process. Every button
 * handler is wrapped in Protegido. Each action looks the selected id up in the session again and
 * does nothing when it is no longer there.
 */
#include "ui/ubProcessoGridView.h"

#include <QHBoxLayout>
#include <QToolButton>
#include <algorithm>
#include <chrono>
#include <memory>

#include "engine/ubProcesso.h"
#include "store/ubSession.h"
#include "ui/ubDMResources.h"
#include "ui/ubErrorHandler.h"
#include "ui/ubExecucaoView.h"
#include "ui/ubHistoricoView.h"
#include "ui/ubProcessoAgendaPagina.h"
#include "ui/ubProcessoCadView.h"
#include "ui/ubProcessoExportacao.h"

namespace vc::ui {

TProcessoGridView::TProcessoGridView(QWidget* AOwner, TSession& ASessao,
                                     TServicosExecucao AServicos)
    : TRegistroGridView(AOwner, false,
                        {"Cadastro de processos", "Processos", QSize(738, 433), /*ComClone*/ true,
                         /*ComConfirm*/ false, /*CursorNoPrimeiro*/ false}),
      FSessao(ASessao), FServicos(std::move(AServicos)) {
  setObjectName("TProcessoGridView");
  // The new buttons share the parent of the base class's add button, so they sit in the same
  // strip.
  QWidget* LFaixa = ButtonAdd->parentWidget();
  ButtonExecutar =
      TDMResources::CriarBotao(LFaixa, TDMResources::imgExecutar, "ButtonExecutar", "Executar");
  // Index 0 puts Executar first, and Histórico follows at index 1, both left of the base buttons.
  Strip()->insertWidget(0, ButtonExecutar);
  // The run history of the selected process, beside the run button.
  ButtonHistorico = new QToolButton(LFaixa);
  ButtonHistorico->setObjectName("ButtonHistorico");
  ButtonHistorico->setText("Histórico");
  ButtonHistorico->setAccessibleName("Histórico");
  ButtonHistorico->setMinimumWidth(70);
  Strip()->insertWidget(1, ButtonHistorico);
  ButtonExport = TDMResources::CriarBotao(LFaixa, TDMResources::imgUp, "ButtonExport", "Exportar");
  ButtonImport =
      TDMResources::CriarBotao(LFaixa, TDMResources::imgDown, "ButtonImport", "Importar");
  for (QToolButton* b : {ButtonExport, ButtonImport}) {
    b->setText(b->accessibleName());
    b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // 70 pixels at the least; wider when the caption and its icon need it.
    b->setMinimumWidth(std::max(70, b->sizeHint().width()));
    // Export is inserted first and Import then takes index 3 ahead of it, which yields the import,
    // export order.
    Strip()->insertWidget(3, b); // right of the stretch: import, export, clone ...
  }
  connect(ButtonHistorico, &QToolButton::clicked, this,
          Protegido(this, [this] { MostrarHistorico(); }));
  connect(ButtonExport, &QToolButton::clicked, this, Protegido(this, [this] { Exportar(); }));
  connect(ButtonImport, &QToolButton::clicked, this, Protegido(this, [this] { Importar(); }));
  connect(ButtonExecutar, &QToolButton::clicked, this, Protegido(this, [this] { Executar(); }));
}

std::vector<TColunaGrid> TProcessoGridView::Colunas() const {
  return {{"ID", 8, true},
          {"NOME", 25, false},
          {"DESCRICAO", 38, false},
          {"Próxima execução", 28, false}};
}

void TProcessoGridView::Preencher() {
  // Now as Unix seconds, taken once so that every row's next run is measured against the same
  // instant.
  const std::int64_t LAgora = std::chrono::duration_cast<std::chrono::seconds>(
                                  std::chrono::system_clock::now().time_since_epoch())
                                  .count();
  for (const auto& p : FSessao.Processos())
    AdicionarLinha({QVariant::fromValue<qlonglong>(p->Id()), QString::fromStdString(p->Nome()),
                    QString::fromStdString(p->Descricao()),
                    ProximaExecucao(p->Agendamentos(), LAgora)});
}

// Shared by add and clone. The editor never saves, so only an accepted dialog leads to a new
// TProcesso and a save.
std::int64_t TProcessoGridView::SalvarNovo(const TProcesso* AOrigem) {
  TProcessoCadView LEditor(this, FSessao);
  LEditor.SetProcesso(AOrigem);
  if (LEditor.exec() != QDialog::Accepted) return 0;
  std::unique_ptr<TProcesso> LProcesso = std::make_unique<TProcesso>();
  LEditor.GetProcesso(*LProcesso);
  // The raw pointer is taken before the unique_ptr is handed to SalvarProcesso, so the id can
  // still be read after the handover.
  TProcesso* LNovo = LProcesso.get();
  FSessao.SalvarProcesso(LProcesso); // a failed insert leaves it with us
  return LNovo->Id();
}

std::int64_t TProcessoGridView::DoAdicionar() { return SalvarNovo(nullptr); }

std::int64_t TProcessoGridView::DoEditar(std::int64_t AId) {
  TProcesso* LProcesso = FSessao.GetProcesso(AId);
  if (LProcesso == nullptr) return 0;
  TProcessoCadView LEditor(this, FSessao);
  LEditor.SetProcesso(LProcesso);
  // Editing an existing process opens with the header collapsed, unlike add and clone.
  LEditor.CollapseHeader(true);
  if (LEditor.exec() != QDialog::Accepted) return 0;
  // On OK the editor writes straight into the stored process, which is then saved in place.
  LEditor.GetProcesso(*LProcesso);
  FSessao.SalvarProcesso(*LProcesso);
  return LProcesso->Id();
}

std::int64_t TProcessoGridView::DoClonar(std::int64_t AId) {
  const TProcesso* LProcesso = FSessao.GetProcesso(AId);
  if (LProcesso == nullptr) return 0;
  // The copy lives while the editor is open, so the editor's "process being edited" never
  // matches a stored one.
  std::unique_ptr<TProcesso> LCopia = LProcesso->Clone();
  // The copy gets template id 0 and " (COPIA)" appended to its name, so "Backup" becomes "Backup
  // (COPIA)".
  LCopia->SetIdTemplate(0);
  LCopia->SetNome(LCopia->Nome() + " (COPIA)");
  return SalvarNovo(LCopia.get());
}

QString TProcessoGridView::PerguntaRemover() const {
  return QString("Deseja excluir o processo '%1'?").arg(ValorSelecionado("NOME"));
}

void TProcessoGridView::DoRemover(std::int64_t AId) {
  // An id no longer in the session removes nothing.
  if (TProcesso* LProcesso = FSessao.GetProcesso(AId)) FSessao.DeletarProcesso(*LProcesso);
}

void TProcessoGridView::Executar() {
  if (!TemSelecao()) return;
  const TProcesso* LProcesso = FSessao.GetProcesso(IdSelecionado());
  // The selection can outlive its process, so a missing one opens no window.
  if (LProcesso == nullptr) return;
  TExecucaoView LJanela(this, *LProcesso, FServicos);
  LJanela.exec();
}

void TProcessoGridView::MostrarHistorico() {
  if (!TemSelecao()) return;
  const TProcesso* LProcesso = FSessao.GetProcesso(IdSelecionado());
  if (LProcesso == nullptr) return;
  THistoricoView LJanela(this, LProcesso->Id(), QString::fromStdString(LProcesso->Nome()));
  LJanela.exec();
}

void TProcessoGridView::Exportar() {
  if (!TemSelecao()) return;
  if (const TProcesso* LProcesso = FSessao.GetProcesso(IdSelecionado()))
    ExportarProcessoArquivo(this, FSessao, *LProcesso);
}

void TProcessoGridView::Importar() {
  const std::int64_t LId = ImportarProcessoArquivo(this, FSessao);
  // 0 means cancelled or refused. Otherwise the list is refreshed first, so that the new row
  // exists when Locate selects it.
  if (LId == 0) return;
  Refresh();
  Locate(LId);
}

} // namespace vc::ui
