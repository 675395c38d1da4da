#pragma once
// The process editor "Processo": name, description, connection, the SQL of execution rules
// and variables, the e-mail sending mode, the variables the API may set, the JSON-return
// flag, the ordered actions and the schedules ("Agendamento"). It works on copies and never
// saves: the caller takes the result with GetProcesso.

#include <QDialog>
#include <memory>
#include <vector>

#include "base/uException.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStandardItemModel;
class QTabWidget;
class QTableView;
class QToolButton;
class QVBoxLayout;

namespace vc {
class TProcesso;
class TProcessoAcao;
class TSession;
} // namespace vc

namespace vc::ui {

class TConnectionLookup;
class TProcessoAgendaPagina;

class EProcessoCadView : public Exception {
public:
  using Exception::Exception;
};

class TProcessoCadView : public QDialog {
  Q_OBJECT
public:
  // Edits a process of ASessao (whose connections and accounts the lookups offer).
  TProcessoCadView(QWidget* AOwner, TSession& ASessao);
  ~TProcessoCadView() override;

  // Loads a process (nothing: the defaults of a new one). AProcesso is read only here and
  // kept as the process being edited for the duplicate-name check.
  void SetProcesso(const TProcesso* AProcesso);
  // Writes the editor into AProcesso, the hidden settings at their fixed values and fresh
  // copies of the actions.
  void GetProcesso(TProcesso& AProcesso) const;
  void CollapseHeader(bool ACollapseHeader);
  bool HeaderCollapsed() const { return FHeaderCollapsed; }

  // The action list commands (buttons, double click).
  void AdicionarAcao();
  void EditarAcao();
  void RemoverAcao();
  void MoverAcao(int ADirecao); // -1 up, +1 down
  // Checks the rules and closes with OK; the first broken rule raises EProcessoCadView (a
  // schedule that cannot be kept: with its page in front).
  void Salvar();

  // The working list, in process order.
  const std::vector<std::unique_ptr<TProcessoAcao>>& Acoes() const { return FProcessoAcaoList; }
  // The current row of the action grid, -1 when none.
  int LinhaAtual() const;

private:
  // The parts the constructor builds, in order.
  void MontarNome(QVBoxLayout* ALayout);
  void MontarCabecalho(QVBoxLayout* ALayout);
  void MontarAcoes(QVBoxLayout* ALayout);
  void Conectar();
  void PrepararCampos();
  QWidget* NovoPainel(QWidget* AParent, const char* ANome);
  void RecarregarTabela(int ALinhaAtual);
  void AplicarRegraConsultaEmpresas();
  void AplicarRegraFlagExecucao();

  QLineEdit* EditNome;
  QWidget* PanelHeader;
  QWidget* PanelHeaderConteudo;
  QToolButton* SpeedButtonHeaderCollapser;
  QLineEdit* EditDescricao;
  QWidget* PanelConexaoConsultaEmpresas;
  QWidget* PanelConsultaEmpresas;
  QLabel* LabelConsultaEmpresas;
  QComboBox* ComboBoxConsultaEmpresas;
  QLabel* LabelFuncaoConsultaEmpresa;
  QPlainTextEdit* MemoFuncaoConsultaEmpresa;
  QWidget* PanelModulo;
  QWidget* PanelFlagExecucao;
  QComboBox* ComboBoxFlagExecucao;
  QWidget* PanelConsultaFlagExecucao;
  QLabel* LabelConsultaFlagExecucao;
  QLineEdit* EditConsultaFlagExecucao;
  QComboBox* ComboBoxEnvioEmail;
  QLineEdit* EditVariaveisApi;
  QCheckBox* CheckBoxServicoInterno;
  QCheckBox* CheckBoxRetornarJSON;
  QCheckBox* CheckBoxTransacao;
  QCheckBox* CheckBoxExecucaoExclusiva;
  QTabWidget* PageControlActions;
  QTableView* DBGridAcoes;
  TProcessoAgendaPagina* PaginaAgenda;
  QToolButton* ButtonDown;
  QToolButton* ButtonUp;
  QToolButton* ButtonAdd;
  QToolButton* ButtonRemove;
  QToolButton* ButtonEdit;
  QPushButton* ButtonSalvar;
  QPushButton* ButtonCancelar;

  QStandardItemModel* FMemTable;
  std::vector<std::unique_ptr<TProcessoAcao>> FProcessoAcaoList;
  const TProcesso* FProcessoEdicao = nullptr;
  bool FHeaderCollapsed = false;
  int FHeaderHeight = 0;
  TSession& FSessao;
  std::unique_ptr<TConnectionLookup> FConnectionLookup;
};

} // namespace vc::ui
