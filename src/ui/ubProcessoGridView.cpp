#include "ui/ubProcessoGridView.h"

#include <QLabel>
#include <QVBoxLayout>

namespace vc::ui {

TProcessoGridView::TProcessoGridView(QWidget* AOwner) : QDialog(AOwner) {
  setObjectName("TProcessoGridView");
  setWindowTitle("Cadastro de processos");
  setMinimumSize(718, 433);
  auto* LLayout = new QVBoxLayout(this);
  auto* LTexto =
      new QLabel("O cadastro de processos ainda não está disponível nesta versão.", this);
  LTexto->setAlignment(Qt::AlignCenter);
  LLayout->addWidget(LTexto);
}

} // namespace vc::ui
