#include "ui/ubProcessoAcaoCadView.h"

#include <QDialogButtonBox>
#include <QVBoxLayout>

#include "engine/ubProcessoAcao.h"

namespace vc::ui {

// A placeholder until the pages are built: keeps a copy of the action it was given and
// hands a copy back.
TProcessoAcaoCadView::TProcessoAcaoCadView(QWidget* AOwner) : QDialog(AOwner) {
  setObjectName("TProcessoAcaoCadView");
  setWindowTitle("Ação");
  auto* LBotoes = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(LBotoes, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(LBotoes, &QDialogButtonBox::rejected, this, &QDialog::reject);
  (new QVBoxLayout(this))->addWidget(LBotoes);
}

TProcessoAcaoCadView::~TProcessoAcaoCadView() = default;

void TProcessoAcaoCadView::SetProcessoAcao(const TProcessoAcao* AProcessoAcao) {
  FAcao = AProcessoAcao ? AProcessoAcao->Clone() : nullptr;
}

std::unique_ptr<TProcessoAcao> TProcessoAcaoCadView::GetProcessoAcao() const {
  if (!FAcao) return std::make_unique<TProcessoAcaoLog>();
  return FAcao->Clone();
}

} // namespace vc::ui
