/*
 * Switches the application to the Fusion style, then lays a dark slate-grey palette and a small
 * style sheet over it. The palette assigns surface, field, button, text and highlight colours, and
 * derives the shading roles from them. It also greys out the disabled groups. When Fusion cannot
 * be created, the function returns false before any change.
 */
#include "ui/ubStyle.h"

#include <QApplication>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>

namespace vc::ui {

bool AplicarEstiloSlateGray(QApplication& AApp) {
  QStyle* LEstilo = QStyleFactory::create("Fusion");
  // QStyleFactory::create gives null for an unavailable style; returning here leaves the style,
  // palette and sheet untouched.
  if (LEstilo == nullptr) return false;
  AApp.setStyle(LEstilo);

  const QColor LSuperficie(0x4b, 0x56, 0x63); // slate grey
  const QColor LCampo(0x3a, 0x43, 0x4e);
  const QColor LBotao(0x5d, 0x69, 0x77);
  const QColor LTexto(0xee, 0xf1, 0xf4);
  const QColor LApagado(0x9a, 0xa3, 0xad);
  const QColor LDestaque(0x8f, 0xb8, 0xe0);
  QPalette p;
  p.setColor(QPalette::Window, LSuperficie);
  p.setColor(QPalette::WindowText, LTexto);
  p.setColor(QPalette::Base, LCampo);
  p.setColor(QPalette::AlternateBase, LSuperficie);
  p.setColor(QPalette::Text, LTexto);
  p.setColor(QPalette::Button, LBotao);
  p.setColor(QPalette::ButtonText, LTexto);
  p.setColor(QPalette::ToolTipBase, LCampo);
  p.setColor(QPalette::ToolTipText, LTexto);
  p.setColor(QPalette::PlaceholderText, LApagado);
  p.setColor(QPalette::Highlight, LDestaque);
  p.setColor(QPalette::HighlightedText, QColor(0x1c, 0x24, 0x2c));
  // The shading roles are derived: lighter(130) scales the button colour's brightness by 1.3, and
  // darker(160) divides the surface colour's brightness by 1.6.
  p.setColor(QPalette::Light, LBotao.lighter(130));
  p.setColor(QPalette::Midlight, LBotao.lighter(115));
  p.setColor(QPalette::Mid, LSuperficie.darker(120));
  p.setColor(QPalette::Dark, LSuperficie.darker(160));
  p.setColor(QPalette::Shadow, QColor(0x1c, 0x22, 0x28));
  p.setColor(QPalette::Link, LDestaque);
  // Disabled text uses the muted grey. Disabled fields and buttons take the window surface colour,
  // so they blend into the window.
  for (auto r : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
    p.setColor(QPalette::Disabled, r, LApagado);
  p.setColor(QPalette::Disabled, QPalette::Base, LSuperficie);
  p.setColor(QPalette::Disabled, QPalette::Button, LSuperficie);
  AApp.setPalette(p);

  // A clear focus: a light frame around the field or button that has the keyboard.
  AApp.setStyleSheet(
      "QLineEdit:focus, QComboBox:focus, QDateEdit:focus, QSpinBox:focus {"
      " border: 1px solid #cfe6ff; border-radius: 2px; }"
      "QPushButton:focus, QToolButton:focus { border: 1px solid #cfe6ff; border-radius: 2px; }"
      "QGroupBox { font-weight: bold; }"
      "QHeaderView::section { background: #5d6977; color: #eef1f4; padding: 2px 4px;"
      " border: 0px; border-right: 1px solid #3a434e; border-bottom: 1px solid #3a434e; }"
      "QTableView { gridline-color: #5d6977; }");
  return true;
}

} // namespace vc::ui
