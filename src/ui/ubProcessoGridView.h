#pragma once
// The process list "Cadastro de processos". For now a window that names what it will hold;
// the list with its editors comes with the process windows.

#include <QDialog>

namespace vc::ui {

class TProcessoGridView : public QDialog {
  Q_OBJECT
public:
  explicit TProcessoGridView(QWidget* AOwner);
};

} // namespace vc::ui
