/*
 * Shows modal message boxes, or records them when answering mode is on. The state is one
 * process-wide object. In answering mode a box is added to Mostradas instead of being shown. A
 * question takes its answer from the Respostas queue and counts as No when the queue is empty.
 * Clear empties both lists but leaves the mode as it is.
 */
#include "ui/ubMessageBox.h"

#include <QMessageBox>
#include <QQueue>

namespace vc::ui {

namespace {
struct TEstado {
  bool Respondendo = false;
  QQueue<bool> Respostas;
  QList<TMensagemMostrada> Mostradas;
};
TEstado& Estado() {
  static TEstado LEstado;
  return LEstado;
}

// Records the box in answering mode; true when it was recorded (and must not be shown).
bool Registrar(TTipoMensagem ATipo, const QString& ATexto) {
  // Outside answering mode nothing is recorded and the caller shows a real box.
  if (!Estado().Respondendo) return false;
  Estado().Mostradas.append({ATipo, ATexto});
  return true;
}

void Mostrar(QWidget* AParent, QMessageBox::Icon AIcone, const QString& ATitulo,
             const QString& ATexto) {
  QMessageBox LBox(AIcone, ATitulo, ATexto, QMessageBox::Ok, AParent);
  LBox.exec();
}
} // namespace

void TMessageBox::Plain(QWidget* AParent, const QString& ATexto) {
  if (!Registrar(TTipoMensagem::tmPlain, ATexto))
    Mostrar(AParent, QMessageBox::NoIcon, "Varentim Connect", ATexto);
}

void TMessageBox::Information(QWidget* AParent, const QString& ATexto) {
  if (!Registrar(TTipoMensagem::tmInformation, ATexto))
    Mostrar(AParent, QMessageBox::Information, "Informação", ATexto);
}

void TMessageBox::Error(QWidget* AParent, const QString& ATexto) {
  if (!Registrar(TTipoMensagem::tmError, ATexto))
    Mostrar(AParent, QMessageBox::Critical, "Erro", ATexto);
}

bool TMessageBox::Question(QWidget* AParent, const QString& ATexto) {
  if (Registrar(TTipoMensagem::tmQuestion, ATexto))
    return !Estado().Respostas.isEmpty() && Estado().Respostas.dequeue();
  QMessageBox LBox(QMessageBox::Question, "Confirmação", ATexto, QMessageBox::Yes | QMessageBox::No,
                   AParent);
  // Pressing Enter on a real question box answers No.
  LBox.setDefaultButton(QMessageBox::No);
  return LBox.exec() == QMessageBox::Yes;
}

void TMessageBox::SetAnsweringMode(bool AAtivo) { Estado().Respondendo = AAtivo; }
void TMessageBox::SetNextAnswer(bool ASim) { Estado().Respostas.enqueue(ASim); }
const QList<TMensagemMostrada>& TMessageBox::Shown() { return Estado().Mostradas; }
void TMessageBox::Clear() {
  Estado().Mostradas.clear();
  Estado().Respostas.clear();
}

} // namespace vc::ui
