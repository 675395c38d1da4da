#pragma once
// Helpers every window shares: drop-down lists of enumerations, column widths of the
// in-memory tables, captions that name their controls, and the display texts of the e-mail
// enumerations.

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QString>
#include <QStringList>
#include <array>
#include <cstddef>

#include "base/uException.h"
#include "store/ubEmail.h"

class QStandardItemModel;
class QBoxLayout;
class QCheckBox;

namespace vc::ui {

// Display texts of the e-mail account's TLS enumerations, by ordinal.
extern const std::array<const char*, 4> EmailTipoTexto;
extern const std::array<const char*, 7> ProtocoloSegurancaTexto;

class TUIUtils {
public:
  // Replaces the items with ANames in order (one update) and selects the first.
  static void InicializarComboBox(QComboBox* AComboBox, const QStringList& ANames);
  // Display width, in characters, of the named column of an in-memory table; nothing when
  // the table has no such column.
  static void SetFieldWidth(QStandardItemModel* ADataSet, const QString& AFieldName, int AWidth);
  // The display width set for a column, 0 when none.
  static int FieldWidth(const QStandardItemModel* ADataSet, int AColuna);
  // The caption names its control: the label's buddy and the control's accessible name.
  static void Rotular(QLabel* ALabel, QWidget* AControle);
  // A new control named ANome on a row of AForm, under its caption ACaption.
  template <typename T = QLineEdit>
  static T* NovoCampo(QWidget* AParent, QFormLayout* AForm, const char* ANome,
                      const QString& ACaption) {
    auto* LCampo = new T(AParent);
    LCampo->setObjectName(ANome);
    auto* LLabel = new QLabel(ACaption, AParent);
    Rotular(LLabel, LCampo);
    AForm->addRow(LLabel, LCampo);
    return LCampo;
  }
  // A caption above its control, both added to AColuna (the caption names the control).
  static QLabel* Legendar(QWidget* AParent, QBoxLayout* AColuna, QWidget* AControle,
                          const QString& ACaption);
  // A check box named ANome whose caption is its accessible name.
  static QCheckBox* NovaCaixa(QWidget* AParent, const char* ANome, const QString& ACaption);
  // The bottom strip of a dialog: AEsquerda (optional) at the left edge, "Salvar" and
  // "Cancelar" (75 by 25, Cancelar outermost) at the right; no button is a default button.
  static QHBoxLayout* FaixaSalvarCancelar(QWidget* AParent, QPushButton* AEsquerda,
                                          QPushButton*& ASalvar, QPushButton*& ACancelar);
};

// The texts of a display-text table, optionally only the first ACount.
template <std::size_t N>
QStringList Textos(const std::array<const char*, N>& ANames, std::size_t ACount = N) {
  QStringList LLista;
  for (std::size_t i = 0; i < ACount && i < N; ++i)
    LLista << QString::fromUtf8(ANames[i]);
  return LLista;
}

// The enumeration value whose display text equals the list's current text exactly.
template <typename E, std::size_t N>
E GetValorComboBox(const QComboBox* AComboBox, const std::array<const char*, N>& ANames) {
  const QString LTexto = AComboBox->currentText();
  for (std::size_t i = 0; i < N; ++i)
    if (LTexto == QString::fromUtf8(ANames[i])) return static_cast<E>(i);
  throw Exception("GetValorComboBox não encontrado.");
}

// Selects the first item whose text maps to AValue; the list is left as it was otherwise.
template <typename E, std::size_t N>
void SetValorComboBox(QComboBox* AComboBox, E AValue, const std::array<const char*, N>& ANames) {
  const auto LOrdinal = static_cast<std::size_t>(AValue);
  if (LOrdinal < N) {
    const int LIndice = AComboBox->findText(QString::fromUtf8(ANames[LOrdinal]), Qt::MatchExactly);
    if (LIndice >= 0) {
      AComboBox->setCurrentIndex(LIndice);
      return;
    }
  }
  throw Exception("SetValorComboBox não encontrado.");
}

} // namespace vc::ui
