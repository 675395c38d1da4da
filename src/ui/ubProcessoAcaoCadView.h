#pragma once
// The action editor "Ação": a drop-down list of the kind and one page per kind. It never
// changes the action it is given; GetProcessoAcao builds a new one from the page on screen.

#include <QDialog>
#include <memory>
#include <vector>

class QComboBox;
class QPushButton;
class QStackedWidget;

namespace vc {
class TProcessoAcao;
class TSession;
} // namespace vc

namespace vc::ui {

class TPaginaAcao;

class TProcessoAcaoCadView : public QDialog {
  Q_OBJECT
public:
  // The lookups of the pages offer ASessao's connections and accounts.
  TProcessoAcaoCadView(QWidget* AOwner, TSession& ASessao);
  ~TProcessoAcaoCadView() override;
  // Resets every page; with an action, selects its kind and loads its fields.
  void SetProcessoAcao(const TProcessoAcao* AProcessoAcao);
  // Builds a new action of the chosen kind from its page, raising the first broken rule
  // (EProcessoAcao). The caller owns the result.
  std::unique_ptr<TProcessoAcao> GetProcessoAcao() const;

private:
  // Builds the action to check the page, then closes with OK.
  void Salvar();

  QComboBox* ComboBoxTipo;
  QStackedWidget* PageControl1;
  QPushButton* ButtonSalvar;
  QPushButton* ButtonCancelar;
  // The page of each kind, by ordinal (owned by PageControl1).
  std::vector<TPaginaAcao*> FPaginas;
};

} // namespace vc::ui
