#pragma once
// The process list "Cadastro de processos", with each process's next scheduled run: add,
// edit, clone and remove processes through the process editor, run the selected one in the
// run window, see its run history, and carry processes to and from JSON files.

#include "engine/ubAmbienteAcoes.h"
#include "ui/ubGridView.h"

namespace vc {
class TProcesso;
class TSession;
} // namespace vc

namespace vc::ui {

class TProcessoGridView : public TRegistroGridView {
  Q_OBJECT
public:
  // The list of ASessao's processes; a run from it gets AServicos (the run environment's).
  TProcessoGridView(QWidget* AOwner, TSession& ASessao, TServicosExecucao AServicos);
  // Runs the selected process in the run window; nothing without a selection.
  void Executar();
  // The run history window of the selected process.
  void MostrarHistorico();
  // The selected process to a JSON file; a process from such a file, selected afterwards.
  void Exportar();
  void Importar();

protected:
  std::vector<TColunaGrid> Colunas() const override;
  void Preencher() override;
  std::int64_t DoAdicionar() override;
  std::int64_t DoEditar(std::int64_t AId) override;
  std::int64_t DoClonar(std::int64_t AId) override;
  QString PerguntaRemover() const override;
  void DoRemover(std::int64_t AId) override;

private:
  // Opens the editor with AOrigem (nothing for a new process, or a copy that no stored
  // process stands for); on OK a new process filled from it is saved; returns its id, 0 on
  // Cancel.
  std::int64_t SalvarNovo(const TProcesso* AOrigem);

  TSession& FSessao;
  const TServicosExecucao FServicos;

  QToolButton* ButtonExecutar;
  QToolButton* ButtonHistorico;
  QToolButton* ButtonExport;
  QToolButton* ButtonImport;
};

} // namespace vc::ui
