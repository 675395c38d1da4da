#pragma once
// The shared image list: ten 16x16 pictures drawn for this program (SVG, embedded as Qt
// resources), and the small square buttons that show them.

#include <QIcon>
#include <QString>

class QToolButton;
class QWidget;

namespace vc::ui {

class TDMResources {
public:
  enum TImagem {
    imgEdit = 0,
    imgAdd = 1,
    imgRemove = 2,
    imgExecutar = 3,
    imgClone = 4,
    imgDown = 5,
    imgUp = 6,
    imgConfirm = 7,
    imgLookup = 8,
    imgClear = 9
  };
  static constexpr int Count = 10;
  // The picture of an index (0..9) at 16x16.
  static QIcon Imagem(int AIndice);
  // A square button of 23 by 25 showing the image without a caption; AObjectName names it
  // (ButtonAdd, ...) and ADica is its tool tip and accessible name.
  static QToolButton* CriarBotao(QWidget* AParent, int AImagem, const QString& AObjectName,
                                 const QString& ADica);
};

} // namespace vc::ui
