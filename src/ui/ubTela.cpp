#include "ui/ubTela.h"

#include <QAbstractButton>
#include <QBoxLayout>
#include <QScreen>
#include <QScrollArea>
#include <QWidget>
#include <algorithm>

namespace vc::ui {

namespace {

// A scroll area that asks for the whole of its content (the toolkit's own caps its wish at
// a few dozen lines), so a window that has the room shows no scroll bar.
class TAreaRolavel final : public QScrollArea {
public:
  using QScrollArea::QScrollArea;
  QSize sizeHint() const override {
    const int moldura = 2 * frameWidth();
    return widget() == nullptr ? QScrollArea::sizeHint()
                               : widget()->sizeHint() + QSize(moldura, moldura);
  }
};

// The strip of buttons at a window's bottom: a layout, or a panel of fixed height with
// buttons.
bool FaixaDeBotoes(QLayoutItem* AItem) {
  if (AItem->layout() != nullptr) return true;
  const QWidget* w = AItem->widget();
  return w != nullptr && w->minimumHeight() == w->maximumHeight() &&
         w->findChild<QAbstractButton*>() != nullptr;
}

// Moves the items of the window's top layout into a scroll area that takes their place;
// the strip of buttons at the bottom stays outside, in sight.
void Rolar(QWidget* AJanela, QBoxLayout* ATopo) {
  auto* area = new TAreaRolavel(AJanela);
  area->setObjectName("AreaRolavel");
  area->setWidgetResizable(true);
  area->setFrameShape(QFrame::NoFrame);
  auto* conteudo = new QWidget(area);
  auto* corpo = new QBoxLayout(ATopo->direction(), conteudo);
  corpo->setContentsMargins(0, 0, 0, 0);
  corpo->setSpacing(ATopo->spacing());
  int fim = ATopo->count();
  if (fim > 1 && FaixaDeBotoes(ATopo->itemAt(fim - 1))) --fim;
  for (int i = 0; i < fim; ++i) {
    const int esticar = ATopo->stretch(0);
    QLayoutItem* item = ATopo->takeAt(0);
    if (QWidget* w = item->widget()) {
      corpo->addWidget(w, esticar, item->alignment());
      delete item;
    } else if (QLayout* l = item->layout()) {
      corpo->addLayout(l, esticar);
    } else {
      corpo->addItem(item);
      corpo->setStretch(corpo->count() - 1, esticar);
    }
  }
  area->setWidget(conteudo);
  ATopo->insertWidget(0, area, 1);
}

} // namespace

void CaberEm(QWidget* AJanela, QSize ADisponivel) {
  const QSize area = (ADisponivel - KMolduraJanela).expandedTo(QSize(200, 150));
  auto* topo = qobject_cast<QBoxLayout*>(AJanela->layout());
  if (topo != nullptr) {
    topo->activate();
    const QSize precisa = AJanela->minimumSizeHint();
    if (precisa.width() > area.width() || precisa.height() > area.height()) Rolar(AJanela, topo);
  }
  // Explicit least sizes give way to the screen; so does the size of a fixed window.
  AJanela->setMinimumSize(AJanela->minimumSize().boundedTo(area));
  QSize maximo = AJanela->maximumSize();
  if (maximo.width() < QWIDGETSIZE_MAX)
    maximo.setWidth(std::max(std::min(maximo.width(), area.width()), AJanela->minimumWidth()));
  if (maximo.height() < QWIDGETSIZE_MAX)
    maximo.setHeight(std::max(std::min(maximo.height(), area.height()), AJanela->minimumHeight()));
  AJanela->setMaximumSize(maximo);
  const QSize atual =
      AJanela->testAttribute(Qt::WA_Resized) ? AJanela->size() : AJanela->sizeHint();
  if (AJanela->testAttribute(Qt::WA_Resized) || atual.width() > area.width() ||
      atual.height() > area.height())
    AJanela->resize(atual.boundedTo(area).expandedTo(AJanela->minimumSize()));
}

void CaberNaTela(QWidget* AJanela) {
  if (const QScreen* tela = AJanela->screen()) CaberEm(AJanela, tela->availableGeometry().size());
}

} // namespace vc::ui
