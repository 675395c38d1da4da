#include "ui/ubHelpView.h"
#include "ui/ubTela.h"

#include <QFontMetrics>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "base/uException.h"
#include "base/ubIntegrador.h"

namespace vc::ui {

THelpView::THelpView(QWidget* AOwner, std::span<const TComandoAjuda> AComandos)
    : QDialog(AOwner, Qt::Tool) {
  setObjectName("THelpView");
  setWindowTitle("Help");
  setMinimumSize(560, 420);
  FLayout = new QVBoxLayout(this);
  FLayout->setContentsMargins(4, 4, 4, 4);

  AdicionarGrupo("Parâmetros", 190);
  AdicionarLinha("-<NOMEPROCESSO>", "Executar o processo com nome = <NOMEPROCESSO>.");
  // The commands of the command line, from the table the command line itself dispatches on.
  for (const TComandoAjuda& o : AComandos)
    AdicionarLinha(
        QString::fromUtf8(o.Nome) +
            (*o.Argumentos ? QStringLiteral(" ") + QString::fromUtf8(o.Argumentos) : QString()),
        QString::fromUtf8(o.Descricao));
  AdicionarGrupo("Códigos de retorno", 60);
  for (int LCodigo : KCodigosAjudaJanela)
    AdicionarLinha(QString::number(LCodigo),
                   QString::fromUtf8(IntegradorMensagens[static_cast<size_t>(LCodigo)]));
  AdicionarGrupo("Guia", 100);
  AdicionarLinha("docs/guia.md", "Da instalação a um processo agendado (no pacote: "
                                 "/usr/share/doc/varentim-connect/guia.md).");
  CaberNaTela(this);
}

void THelpView::AdicionarGrupo(const QString& ACaption, int ALarguraChave) {
  // The earlier group keeps only the height of its rows; the newest takes the rest.
  if (FGrupo != nullptr) {
    FLayout->setStretchFactor(FGrupo, 0);
    FGrupo->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
  }
  FGrupo = new QGroupBox(ACaption, this);
  FGrupo->setObjectName("GroupBoxHelp");
  FLayoutGrupo = new QVBoxLayout(FGrupo);
  FLayoutGrupo->setContentsMargins(10, 5, 10, 5);
  FLayoutGrupo->setSpacing(0);
  FLayoutGrupo->addStretch(1);
  FLarguraChave = ALarguraChave;
  FLayout->addWidget(FGrupo, 1);
}

void THelpView::AdicionarLinha(const QString& AChave, const QString& ADescricao) {
  if (FGrupo == nullptr) throw Exception("Grupo não criado.");
  auto* LLinha = new QWidget(FGrupo);
  LLinha->setObjectName("PanelLinha");
  LLinha->setAttribute(Qt::WA_StyledBackground, true);
  LLinha->setStyleSheet("#PanelLinha { border-bottom: 1px solid palette(mid); }");
  auto* LLayout = new QHBoxLayout(LLinha);
  LLayout->setContentsMargins(10, 2, 10, 2);
  auto* LChave = new QLabel(LLinha);
  LChave->setObjectName("LabelChave");
  LChave->setFixedWidth(FLarguraChave);
  // A key longer than its column (a command with its arguments) goes on at the next line
  // from its last blank that fits; a hyphen never breaks it.
  QString LTexto = AChave;
  const QFontMetrics LMetricas(LChave->font());
  const int LLargura = FLarguraChave - 2 * LChave->margin() - 4;
  if (LMetricas.horizontalAdvance(LTexto) > LLargura) {
    for (int i = LTexto.lastIndexOf(' '); i > 0; i = LTexto.lastIndexOf(' ', i - 1))
      if (LMetricas.horizontalAdvance(LTexto.left(i)) <= LLargura) {
        LTexto[i] = '\n';
        break;
      }
  }
  LChave->setText(LTexto);
  LChave->setAccessibleName(AChave);
  LChave->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  auto* LDescricao = new QLabel(ADescricao, LLinha);
  LDescricao->setObjectName("LabelDescricao");
  LDescricao->setWordWrap(true);
  LDescricao->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  LLayout->addWidget(LChave);
  LLayout->addWidget(LDescricao, 1);
  LLinha->setMinimumHeight(13 + 4);
  // Rows stand one under the other at the top, above the stretch.
  FLayoutGrupo->insertWidget(FLayoutGrupo->count() - 1, LLinha);
}

} // namespace vc::ui
