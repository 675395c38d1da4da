/*
 * Maps the TImagem indices to SVG files under ":/icons/" and builds icon-only tool buttons from
 * them. KArquivos must keep the enum's order: for example, index 3 (imgExecutar) loads
 * "executar.svg".
 */
#include "ui/ubDMResources.h"

#include <QToolButton>
#include <array>

// The resource file is compiled into a static library, so it is registered by hand.
static void RegistrarImagens() { Q_INIT_RESOURCE(icons); }

namespace vc::ui {

namespace {
constexpr std::array<const char*, TDMResources::Count> KArquivos = {
    "edit", "add", "remove", "executar", "clone", "down", "up", "confirm", "lookup", "clear"};
} // namespace

QIcon TDMResources::Imagem(int AIndice) {
  // The static's initializer runs only on the first Imagem call, so the resource is registered
  // before any icon is loaded.
  static const bool LRegistrado = (RegistrarImagens(), true);
  (void)LRegistrado;
  // An index outside 0..9 gives an empty icon instead of reading past the end of KArquivos.
  if (AIndice < 0 || AIndice >= Count) return {};
  return QIcon(QString(":/icons/%1.svg").arg(KArquivos[static_cast<size_t>(AIndice)]));
}

QToolButton* TDMResources::CriarBotao(QWidget* AParent, int AImagem, const QString& AObjectName,
                                      const QString& ADica) {
  auto* LBotao = new QToolButton(AParent);
  LBotao->setObjectName(AObjectName);
  LBotao->setIcon(Imagem(AImagem));
  LBotao->setIconSize(QSize(16, 16));
  LBotao->setToolButtonStyle(Qt::ToolButtonIconOnly);
  LBotao->setMinimumSize(23, 25);
  LBotao->setToolTip(ADica);
  LBotao->setAccessibleName(ADica);
  return LBotao;
}

} // namespace vc::ui
