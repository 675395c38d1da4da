#pragma once
// The registry list window every list of stored entities shares: a group box with a
// read-only grid over an in-memory table (whose first column is "ID"), a strip of square
// buttons (add, remove, edit, clone, confirm from the right edge), refresh on show, locate
// after a change, and the picking mode of the lookup fields.

#include <QDialog>
#include <QString>
#include <QVariant>
#include <cstdint>
#include <vector>

class QGroupBox;
class QHBoxLayout;
class QSortFilterProxyModel;
class QStandardItemModel;
class QTableView;
class QToolButton;
class QVBoxLayout;

namespace vc::ui {

struct TColunaGrid {
  QString Nome;
  int Largura;   // display width in characters
  bool Numerica; // 64-bit integer (sorts as a number)
};

class TRegistroGridView : public QDialog {
  Q_OBJECT
public:
  struct TOpcoes {
    QString Caption;
    QString Grupo;
    QSize Cliente;
    bool ComClone = false;
    bool ComConfirm = false;
    bool CursorNoPrimeiro = false; // after a refresh: first row (else the last)
  };
  TRegistroGridView(QWidget* AOwner, bool AIsLookup, const TOpcoes& AOpcoes);

  void UpdateCaption(const QString& ACaption) { setWindowTitle(ACaption); }
  bool IsLookup() const { return FIsLookup; }
  // A row is selected when the table has rows and a current one.
  bool TemSelecao() const;
  // "ID" of the current row (0 without a selection) and the text of a column there.
  std::int64_t IdSelecionado() const;
  QString ValorSelecionado(const QString& AColuna) const;
  // Empties the table, fills it from the session and puts the cursor on the first or last row.
  void Refresh();
  // Moves the cursor to the row whose "ID" is AId; the first row when none has it.
  void Locate(std::int64_t AId);

  QTableView* Grid() const { return FGrid; }
  QStandardItemModel* MemTable() const { return FMemTable; }
  QSortFilterProxyModel* DataSource() const { return FDataSource; }

  // The registry commands (buttons, double click); each does nothing without a selection
  // where it needs one.
  void Adicionar();
  void Editar();
  void Remover();
  void Clonar();
  void Confirmar();

protected:
  virtual std::vector<TColunaGrid> Colunas() const = 0;
  // Appends one row per entity of the session's list, with AdicionarLinha.
  virtual void Preencher() = 0;
  // Add/edit/clone: open the editor and save on OK; return the id to locate (0: nothing done).
  virtual std::int64_t DoAdicionar() { return 0; }
  virtual std::int64_t DoEditar(std::int64_t /*AId*/) { return 0; }
  virtual std::int64_t DoClonar(std::int64_t /*AId*/) { return 0; }
  // The removal question of the current row, and the removal.
  virtual QString PerguntaRemover() const { return {}; }
  virtual void DoRemover(std::int64_t /*AId*/) {}

  void AdicionarLinha(const std::vector<QVariant>& AValores);
  // Sorting by a click on a column title (A, then D, then A ...).
  void HabilitarOrdenacao();
  void showEvent(QShowEvent* AEvento) override;

  QVBoxLayout* LayoutPrincipal() const { return FLayoutPrincipal; }
  QHBoxLayout* Strip() const { return FStrip; }
  QGroupBox* GroupBox() const { return FGroupBox; }

  QToolButton* ButtonAdd = nullptr;
  QToolButton* ButtonRemove = nullptr;
  QToolButton* ButtonEdit = nullptr;
  QToolButton* ButtonClone = nullptr;
  QToolButton* ButtonConfirm = nullptr;

private:
  void CriarTabela();
  void AjustarColunas();
  void IrPara(int ALinhaProxy);
  void OrdenarPor(int AColuna);

  bool FIsLookup;
  TOpcoes FOpcoes;
  bool FTabelaCriada = false;
  QVBoxLayout* FLayoutPrincipal;
  QGroupBox* FGroupBox;
  QTableView* FGrid;
  QHBoxLayout* FStrip;
  QStandardItemModel* FMemTable;
  QSortFilterProxyModel* FDataSource;
};

} // namespace vc::ui
