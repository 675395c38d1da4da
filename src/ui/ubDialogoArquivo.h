#pragma once
// The one road of the windows' file dialogs. Tests switch it to answering mode: no dialog
// is shown, each call takes the next queued answer (empty: cancelled) and is recorded.

#include <QList>
#include <QString>

class QWidget;

namespace vc::ui {

struct TDialogoArquivoMostrado {
  bool Salvar; // a save dialog (false: open)
  QString Titulo;
  QString NomeSugerido; // save dialogs: the name offered
};

class TDialogoArquivo {
public:
  // The chosen file, empty when cancelled. AFiltro as Qt writes it: "JSON (*.json)".
  static QString Salvar(QWidget* AParent, const QString& ATitulo, const QString& ANomeSugerido,
                        const QString& AFiltro);
  static QString Abrir(QWidget* AParent, const QString& ATitulo, const QString& AFiltro);

  static void SetAnsweringMode(bool AAtivo);
  // Queues the answer of the next dialog (answering mode).
  static void SetNextAnswer(const QString& AArquivo);
  static const QList<TDialogoArquivoMostrado>& Shown();
  static void Clear();
};

} // namespace vc::ui
