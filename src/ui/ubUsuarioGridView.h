#pragma once
// The user list "Cadastro de usuário" (no picking mode).

#include "ui/ubGridView.h"

namespace vc {
class TSession;
}

namespace vc::ui {

class TUsuarioGridView : public TRegistroGridView {
  Q_OBJECT
public:
  // The list of ASessao's users.
  TUsuarioGridView(QWidget* AOwner, TSession& ASessao);

protected:
  std::vector<TColunaGrid> Colunas() const override;
  void Preencher() override;
  std::int64_t DoAdicionar() override;
  std::int64_t DoEditar(std::int64_t AId) override;
  std::int64_t DoClonar(std::int64_t AId) override;
  QString PerguntaRemover() const override;
  void DoRemover(std::int64_t AId) override;

private:
  TSession& FSessao;
};

} // namespace vc::ui
