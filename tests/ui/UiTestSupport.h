#pragma once
// What the window tests share: a real configuration folder as the current directory with
// a run environment (its session loaded from the folder) built over it as the desktop's
// entry builds one, a hook that acts on the next modal window, and
// finding controls by their caption.

#include <QApplication>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>

#include "StoreTestSupport.h"
#include "execucao/ubAmbienteExecucao.h"
#include "store/ubSession.h"

namespace vc::test {

// A fresh folder as current directory and the run environment of the windows over it
// (built by Carregar, freed with this).
class TConfiguracaoUi {
public:
  TConfiguracaoUi();
  ~TConfiguracaoUi();
  // The run environment of the folder (made on the first call), its session loaded
  // (creating its database); a second call loads the same session again.
  TSession& Carregar();
  // A new run environment of the folder, loaded (the program started again).
  TSession& Reabrir();
  // The environment (and its session) of the last Carregar, built without loading when none.
  TAmbienteExecucao& Ambiente();
  TSession& Sessao() { return Ambiente().Sessao(); }
  const TServicosExecucao& Servicos() { return Ambiente().Servicos(); }
  const TStoreDir& Pasta() const { return FPasta; }

private:
  TStoreDir FPasta;
  std::unique_ptr<TAmbienteExecucao> FAmbiente;
};

// The session of the configuration the running test made (its latest TConfiguracaoUi), for
// the helpers of a test file that check what the windows saved.
TSession& SessaoUi();
// Its run environment.
TAmbienteExecucao& AmbienteUi();
// The run services of that configuration.
const TServicosExecucao& ServicosUi();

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
