#pragma once
// The e-mail account list "Cadastro de email" (and the picking list of e-mail lookups).

#include "ui/ubGridView.h"

namespace vc {
class TEmail;
class TSession;
} // namespace vc

namespace vc::ui {

class TEmailGridView : public TRegistroGridView {
  Q_OBJECT
public:
  // The list of ASessao's accounts.
  TEmailGridView(QWidget* AOwner, TSession& ASessao, bool AIsLookup = false);
  static TEmailGridView* CreateLookup(QWidget* AOwner, TSession& ASessao) {
    return new TEmailGridView(AOwner, ASessao, true);
  }
  // The session's account of the selected row, or nullptr.
  TEmail* GetSelectedObject() const;

protected:
  std::vector<TColunaGrid> Colunas() const override;
  void Preencher() override;
  std::int64_t DoAdicionar() override;
  std::int64_t DoEditar(std::int64_t AId) override;
  std::int64_t DoClonar(std::int64_t AId) override;
  QString PerguntaRemover() const override;
  void DoRemover(std::int64_t AId) override;

private:
  // Opens the editor with AOrigem (nothing for a new account); on OK a new account filled
  // from it is saved; returns its id, 0 on Cancel.
  std::int64_t SalvarNovo(const TEmail* AOrigem);

  TSession& FSessao;
};

} // namespace vc::ui
