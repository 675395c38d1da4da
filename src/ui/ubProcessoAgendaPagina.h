#pragma once
// The "Agendamento" page of the process editor: the process's schedules in a list with
// "Adicionar" and "Remover", and the fields of the selected one. Under the expression, the
// next five fire times, recomputed as the user types, or why there are none (the fault of
// the expression or the zone). It works on a copy; the editor takes the result.

#include <QString>
#include <QWidget>
#include <cstdint>

#include "engine/ubAgendamento.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QSpinBox;
class QStandardItemModel;
class QTableView;
class QToolButton;

namespace vc::ui {

class TProcessoAgendaPagina : public QWidget {
  Q_OBJECT
public:
  explicit TProcessoAgendaPagina(QWidget* AParent);

  // Loads the schedules (the first one selected) and the list as given.
  void SetAgendamentos(const TAgendamentos& AAgendamentos);
  // The schedules as edited, the user's text as typed.
  const TAgendamentos& Agendamentos() const { return FAgendamentos; }
  // Raises EAgenda, naming the schedule, the field and the fault, for the first schedule
  // that cannot be kept; the page shows that schedule.
  void Verificar();

  // The list commands: a new schedule (selected, its expression focused) and removal of
  // the selected one after a question.
  void Adicionar();
  void Remover();
  // The selected row, -1 when none.
  int LinhaAtual() const;

private:
  void MontarLista();
  void MontarCampos();
  void Conectar();
  void Selecionar(int ALinha);
  // The fields of the selected schedule into the fields, and back.
  void Mostrar();
  void Ler();
  void AtualizarLinha(int ALinha);
  void AtualizarDisparos();

  QTableView* GridAgendamentos;
  QToolButton* ButtonAdicionar;
  QToolButton* ButtonRemover;
  QWidget* PanelCampos;
  QLineEdit* EditExpressao;
  QLabel* LabelDisparos;
  QComboBox* ComboBoxFuso;
  QCheckBox* CheckBoxAtivo;
  QComboBox* ComboBoxPerdidas;
  QComboBox* ComboBoxSobreposicao;
  QSpinBox* SpinTentativas;
  QSpinBox* SpinPausa;

  QStandardItemModel* FModelo;
  TAgendamentos FAgendamentos;
  int FAtual = -1;
  bool FMostrando = false; // filling the fields: their signals change nothing
};

// The earliest next fire time after AAgoraSegundos (Unix seconds) among the active
// schedules, in ISO 8601 with its schedule zone's offset; empty when none fires.
QString ProximaExecucao(const TAgendamentos& AAgendamentos, std::int64_t AAgoraSegundos);

} // namespace vc::ui
