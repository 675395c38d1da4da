#pragma once
// The connection list "Cadastro de conexões" (and the picking list of connection lookups):
// a filter over every column, sorting by column title, Enter to confirm.

#include "ui/ubGridView.h"

class QLineEdit;

namespace vc {
class TConnection;
class TSession;
} // namespace vc

namespace vc::ui {

class TConfigConexaoDBGridView : public TRegistroGridView {
  Q_OBJECT
public:
  // The list of ASessao's connections.
  TConfigConexaoDBGridView(QWidget* AOwner, TSession& ASessao, bool AIsLookup = false);
  static TConfigConexaoDBGridView* CreateLookup(QWidget* AOwner, TSession& ASessao) {
    return new TConfigConexaoDBGridView(AOwner, ASessao, true);
  }
  TConnection* GetSelectedObject() const;
  // Rows whose columns contain the trimmed text, without regard to case; all rows when empty.
  void Filtrar();

protected:
  std::vector<TColunaGrid> Colunas() const override;
  void Preencher() override;
  std::int64_t DoAdicionar() override;
  std::int64_t DoEditar(std::int64_t AId) override;
  QString PerguntaRemover() const override;
  void DoRemover(std::int64_t AId) override;
  void keyPressEvent(QKeyEvent* AEvento) override;

private:
  TSession& FSessao;
  QLineEdit* EditFiltro;
};

} // namespace vc::ui
