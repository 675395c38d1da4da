#pragma once
// What the window tests share: a real configuration folder as the current directory with
// the process-wide session loaded from it, a hook that acts on the next modal window, and
// finding controls by their caption.

#include <QApplication>
#include <QString>
#include <QWidget>
#include <functional>

#include "StoreTestSupport.h"
#include "store/ubSession.h"

namespace vc::test {

// A fresh folder as current directory; the session and the definition registry start empty
// and are freed afterwards.
class TConfiguracaoUi {
public:
  TConfiguracaoUi();
  ~TConfiguracaoUi();
  // Loads the process-wide session from the folder (creating its database).
  TSession& Carregar();
  const TStoreDir& Pasta() const { return FPasta; }

private:
  TStoreDir FPasta;
};

// Runs AAcao on the next modal window that opens (checked from the event loop), so a test
// can fill and close dialogs that the code under test opens with exec().
void AoAbrirModal(std::function<void(QWidget*)> AAcao);

// Clicks the button named ANome inside AJanela (a failed check when there is none).
void Clicar(QWidget* AJanela, const char* ANome);

// The child control whose accessible name is ACaption, or nullptr.
template <typename T = QWidget> T* PorCaption(QWidget* ARaiz, const QString& ACaption) {
  for (T* w : ARaiz->findChildren<T*>())
    if (w->accessibleName() == ACaption) return w;
  return nullptr;
}

} // namespace vc::test
