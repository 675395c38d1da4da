#pragma once
// "Histórico": the recorded runs of one process, newest first, a bar chart of the last 50
// durations coloured by outcome, and the actions of the chosen run with their durations
// and figures.

#include <QDialog>
#include <cstdint>
#include <string>
#include <vector>

#include "store/ubHistorico.h"

class QChartView;
class QLabel;
class QStandardItemModel;
class QTableView;

namespace vc::ui {

class THistoricoView : public QDialog {
  Q_OBJECT
public:
  // AArquivo: the history file (tests).
  THistoricoView(QWidget* AOwner, std::int64_t AIdProcesso, const QString& ANomeProcesso,
                 std::string AArquivo = THistoricoBanco::ArquivoHistorico);
  // Reads the runs again (a run that just ended appears) and shows the newest one's actions.
  void Recarregar();

  QStandardItemModel* Execucoes() const { return FExecucoes; }
  QStandardItemModel* Acoes() const { return FAcoes; }
  QChartView* Grafico() const { return FGrafico; }

private:
  void MostrarAcoes(int ALinha);
  void MontarGrafico();

  std::int64_t FIdProcesso;
  std::string FArquivo;
  std::vector<THistoricoExecucao> FLista;
  QLabel* FAviso;
  QStandardItemModel* FExecucoes;
  QStandardItemModel* FAcoes;
  QTableView* FGridExecucoes;
  QTableView* FGridAcoes;
  QChartView* FGrafico;
};

// "1,234 s", "12 ms", "2 min 05 s": a duration for people.
QString TextoDuracao(std::int64_t AMicrossegundos);

} // namespace vc::ui
