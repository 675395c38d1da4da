#pragma once
// The one road of every message box, confirmation and error box of the windows. Tests
// switch it to answering mode: nothing is shown, every box is recorded, and questions take
// the answers queued for them, so no test ever waits for a click.

#include <QList>
#include <QString>

class QWidget;

namespace vc::ui {

enum class TTipoMensagem { tmPlain, tmInformation, tmError, tmQuestion };

struct TMensagemMostrada {
  TTipoMensagem Tipo;
  QString Texto;
};

class TMessageBox {
public:
  // A plain box with an OK button (no icon).
  static void Plain(QWidget* AParent, const QString& ATexto);
  static void Information(QWidget* AParent, const QString& ATexto);
  static void Error(QWidget* AParent, const QString& ATexto);
  // A confirmation with the buttons Yes and No; true for Yes.
  static bool Question(QWidget* AParent, const QString& ATexto);

  // Answering mode (tests): boxes are recorded instead of shown.
  static void SetAnsweringMode(bool AAtivo);
  // Queues the answer of the next question (answering mode; No when nothing is queued).
  static void SetNextAnswer(bool ASim);
  // The boxes recorded since the last Clear, oldest first.
  static const QList<TMensagemMostrada>& Shown();
  static void Clear();
};

} // namespace vc::ui
