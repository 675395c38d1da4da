/*
 * Builds a labelled lookup field inside a placeholder panel and keeps the id and description of
 * the chosen entry. The search button opens the list made by CriarLista and captioned by
 * CaptionLista. The id picked there goes to UpdateObject, which a subclass supplies and which
 * fills the pair through Guardar. Refresh writes "id - description" into the read-only box. Both
 * buttons run their actions through Protegido with the panel.
 */
#include "ui/ubLookup.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>
#include <memory>

#include "ui/ubDMResources.h"
#include "ui/ubErrorHandler.h"
#include "ui/ubGridView.h"

namespace vc::ui {

TLookup::TLookup(QWidget* APanel) : FParentPanel(APanel) {
  FParentPanel->setMinimumHeight(40);
  auto* LLayout = new QVBoxLayout(FParentPanel);
  LLayout->setContentsMargins(0, 0, 0, 0);
  LLayout->setSpacing(1);
  FLabel = new QLabel(FParentPanel);
  LLayout->addWidget(FLabel);

  FPanelLookup = new QWidget(FParentPanel);
  FPanelLookup->setMinimumHeight(27);
  auto* LLinha = new QHBoxLayout(FPanelLookup);
  LLinha->setContentsMargins(0, 2, 0, 2);
  LLinha->setSpacing(2);
  FEditLookup = new QLineEdit(FPanelLookup);
  FEditLookup->setObjectName("EditLookup");
  FEditLookup->setReadOnly(true);
  FButtonLookup =
      TDMResources::CriarBotao(FPanelLookup, TDMResources::imgLookup, "ButtonLookup", "Pesquisar");
  FButtonClearLookup =
      TDMResources::CriarBotao(FPanelLookup, TDMResources::imgClear, "ButtonClearLookup", "Limpar");
  for (QToolButton* b : {FButtonLookup, FButtonClearLookup})
    b->setFixedSize(23, 23);
  LLinha->addWidget(FEditLookup, 1);
  LLinha->addWidget(FButtonLookup);
  LLinha->addWidget(FButtonClearLookup);
  LLayout->addWidget(FPanelLookup);
  // The caption's mnemonic moves focus to the box.
  FLabel->setBuddy(FEditLookup);

  QObject::connect(FButtonClearLookup, &QToolButton::clicked, FButtonClearLookup,
                   Protegido(FParentPanel, [this] { Clear(); }));
  QObject::connect(FButtonLookup, &QToolButton::clicked, FButtonLookup,
                   Protegido(FParentPanel, [this] { SelectObject(); }));
}

TLookup::~TLookup() {
  delete FLabel;
  // Both widgets are children of the placeholder panel, so they are removed from it along with the
  // lookup.
  delete FPanelLookup;
}

QString TLookup::Label() const { return FLabel->text(); }

void TLookup::SetLabel(const QString& ALabel) {
  FLabel->setText(ALabel);
  FEditLookup->setAccessibleName(ALabel);
}

void TLookup::Refresh() {
  // For example, id 42 and description "Caixa" show "42 - Caixa". Id 0 shows an empty box.
  FEditLookup->setText(FIdObject == 0 ? QString()
                                      : QString("%1 - %2").arg(FIdObject).arg(FDsObject));
  // Shows the start of a text longer than the box.
  FEditLookup->setCursorPosition(0);
}

void TLookup::Clear() {
  FIdObject = 0;
  FDsObject.clear();
  Refresh();
}

void TLookup::SelectObject() {
  // The list belongs to the placeholder panel; freed when it closes.
  std::unique_ptr<TRegistroGridView> LLista(CriarLista(FParentPanel));
  LLista->UpdateCaption(CaptionLista());
  if (LLista->exec() == QDialog::Accepted && LLista->TemSelecao()) {
    // If the picked id yields no entry, the field is cleared instead of keeping the old choice.
    if (!UpdateObject(LLista->IdSelecionado())) Clear();
    Refresh();
  }
}

void TLookup::SetEnabled(bool AEnabled) {
  FEditLookup->setEnabled(AEnabled);
  // Reads the edit's effective state back, so a disabled ancestor also disables the label and
  // buttons.
  const bool LEstado = FEditLookup->isEnabled();
  FLabel->setEnabled(LEstado);
  FButtonLookup->setEnabled(LEstado);
  FButtonClearLookup->setEnabled(LEstado);
}

bool TLookup::Enabled() const { return FEditLookup->isEnabled(); }

void TLookup::SetObject(std::int64_t AIdObject) {
  // An id of 0 is not looked up at all.
  if (AIdObject == 0 || !UpdateObject(AIdObject)) {
    FIdObject = 0;
    FDsObject.clear();
  }
  Refresh();
}

void TLookup::SetObject(std::int64_t AIdObject, const QString& ADsObject) {
  // Stores the pair as given, without asking UpdateObject.
  FIdObject = AIdObject;
  FDsObject = ADsObject;
  Refresh();
}

} // namespace vc::ui
