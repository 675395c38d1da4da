#pragma once
// The application-wide error handler: every error that escapes a window's handler is
// written to the integrator log at ERROR and then shown in the error box; the silent
// abort is ignored. Slots are wrapped with Protegido so no error crosses the toolkit.

#include <QApplication>
#include <exception>
#include <utility>

namespace vc::ui {

// Handles the error in flight (call from a catch block, or with a captured error).
void TratarErro(QWidget* AJanela, std::exception_ptr AErro);

// Runs AAcao; an error goes to the handler.
template <typename F> void ExecutarProtegido(QWidget* AJanela, F&& AAcao) {
  try {
    AAcao();
  } catch (...) {
    TratarErro(AJanela, std::current_exception());
  }
}

// A slot body whose errors go to the handler (for connect()).
template <typename F> auto Protegido(QWidget* AJanela, F AAcao) {
  return [AJanela, acao = std::move(AAcao)](auto&&...) { ExecutarProtegido(AJanela, acao); };
}

// The application object: an error that still escapes an event goes to the handler too.
class TVApplication : public QApplication {
public:
  TVApplication(int& argc, char** argv) : QApplication(argc, argv) {}
  bool notify(QObject* AReceptor, QEvent* AEvento) override;
};

} // namespace vc::ui
