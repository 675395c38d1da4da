/*
 * Shared widget helpers. They refill combo boxes quietly and store a per-column display width in a
 * model's header data under a private role. They also link captions to their controls for buddies
 * and accessibility, build the Salvar/Cancelar strip, and define the display texts that the
 * combo-box templates map to enumeration ordinals.
 */
#include "ui/ubUIUtils.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QLabel>
#include <QSignalBlocker>
#include <QStandardItemModel>

namespace vc::ui {

const std::array<const char*, 4> EmailTipoTexto = {"Não suportado", "Implícito", "Requerido",
                                                   "Explícito"};
const std::array<const char*, 7> ProtocoloSegurancaTexto = {
    "SSL 2.0", "SSL 2.0/3.0", "SSL 3.0", "TLS 1.0", "TLS 1.1", "TLS 1.2", "Automático"};

namespace {
// A private item-data role for column widths, offset from Qt::UserRole so it stays clear of the
// built-in roles and of plain UserRole.
constexpr int KPapelLargura = Qt::UserRole + 100;
}

void TUIUtils::InicializarComboBox(QComboBox* AComboBox, const QStringList& ANames) {
  // Repaints are suspended and signals blocked so that listeners never see the cleared,
  // half-filled list. The blocker's scope ends before setCurrentIndex, so that selection does
  // emit.
  AComboBox->setUpdatesEnabled(false);
  {
    const QSignalBlocker LBloqueio(AComboBox);
    AComboBox->clear();
    AComboBox->addItems(ANames);
  }
  // An empty list gets -1, meaning no selection.
  AComboBox->setCurrentIndex(ANames.isEmpty() ? -1 : 0);
  AComboBox->setUpdatesEnabled(true);
}

void TUIUtils::SetFieldWidth(QStandardItemModel* ADataSet, const QString& AFieldName, int AWidth) {
  // Columns are matched by header display text, and only the first match receives the width.
  for (int c = 0; c < ADataSet->columnCount(); ++c)
    if (ADataSet->headerData(c, Qt::Horizontal).toString() == AFieldName) {
      ADataSet->setHeaderData(c, Qt::Horizontal, AWidth, KPapelLargura);
      return;
    }
}

int TUIUtils::FieldWidth(const QStandardItemModel* ADataSet, int AColuna) {
  // toInt gives 0 when the role was never set.
  return ADataSet->headerData(AColuna, Qt::Horizontal, KPapelLargura).toInt();
}

QHBoxLayout* TUIUtils::FaixaSalvarCancelar(QWidget* AParent, QPushButton* AEsquerda,
                                           QPushButton*& ASalvar, QPushButton*& ACancelar) {
  auto* LFaixa = new QHBoxLayout;
  ASalvar = new QPushButton("Salvar", AParent);
  ASalvar->setObjectName("ButtonSalvar");
  ACancelar = new QPushButton("Cancelar", AParent);
  ACancelar->setObjectName("ButtonCancelar");
  if (AEsquerda != nullptr) {
    // autoDefault is off on every button so that Enter in a field presses none of them.
    AEsquerda->setAutoDefault(false);
    LFaixa->addWidget(AEsquerda);
  }
  LFaixa->addStretch(1);
  for (QPushButton* b : {ASalvar, ACancelar}) {
    b->setMinimumSize(75, 25);
    b->setAutoDefault(false);
    LFaixa->addWidget(b);
  }
  return LFaixa;
}

void TUIUtils::Rotular(QLabel* ALabel, QWidget* AControle) {
  ALabel->setBuddy(AControle);
  // The accessible name is copied at call time, so later caption changes do not follow.
  AControle->setAccessibleName(ALabel->text());
}

QLabel* TUIUtils::Legendar(QWidget* AParent, QBoxLayout* AColuna, QWidget* AControle,
                           const QString& ACaption) {
  auto* LLabel = new QLabel(ACaption, AParent);
  Rotular(LLabel, AControle);
  AColuna->addWidget(LLabel);
  AColuna->addWidget(AControle);
  return LLabel;
}

QCheckBox* TUIUtils::NovaCaixa(QWidget* AParent, const char* ANome, const QString& ACaption) {
  auto* LCaixa = new QCheckBox(ACaption, AParent);
  LCaixa->setObjectName(ANome);
  LCaixa->setAccessibleName(ACaption);
  return LCaixa;
}

} // namespace vc::ui
