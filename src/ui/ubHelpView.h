#pragma once
// The help window (F1 in the main window): the command line with its commands and return
// codes (the descriptions read from the command table and the exception code table), and
// where the user guide is.

#include <QDialog>
#include <QString>
#include <span>

#include "execucao/ubEntradaJanelas.h"

class QGroupBox;
class QVBoxLayout;

namespace vc::ui {

class THelpView : public QDialog {
  Q_OBJECT
public:
  // AComandos: the command line's commands, as the executable hands them to the windows.
  THelpView(QWidget* AOwner, std::span<const TComandoAjuda> AComandos);
  // A new group box that fills the remaining space (the earlier ones shrink to their rows).
  void AdicionarGrupo(const QString& ACaption, int ALarguraChave);
  // A row of the newest group; raises "Grupo não criado." before any group.
  void AdicionarLinha(const QString& AChave, const QString& ADescricao);

private:
  QVBoxLayout* FLayout;
  QGroupBox* FGrupo = nullptr;
  QVBoxLayout* FLayoutGrupo = nullptr;
  int FLarguraChave = 0;
};

} // namespace vc::ui
