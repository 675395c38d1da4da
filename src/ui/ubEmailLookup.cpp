/*
 * Looks up an e-mail record in the session by id and shows it as "id - account -> recipient". The
 * picking list is the e-mail grid in its lookup mode.
 */
#include "ui/ubEmailLookup.h"

#include "store/ubSession.h"
#include "ui/ubEmailGridView.h"

namespace vc::ui {

TEmailLookup::TEmailLookup(QWidget* APanel, TSession& ASessao) : TLookup(APanel), FSessao(ASessao) {
  SetLabel("Email");
}

bool TEmailLookup::UpdateObject(std::int64_t AId) {
  const TEmail* LEmail = FSessao.GetEmail(AId);
  if (LEmail == nullptr) return false;
  // An unknown id returns false and stores nothing; id 42 with account a and recipient b is stored
  // as 42 with the text "42 - a -> b".
  Guardar(LEmail->Id(),
          QString::fromStdString(Format("%lld - %s -> %s", static_cast<long long>(LEmail->Id()),
                                        LEmail->Conta().c_str(), LEmail->Destinatario().c_str())));
  return true;
}

TRegistroGridView* TEmailLookup::CriarLista(QWidget* AOwner) {
  return TEmailGridView::CreateLookup(AOwner, FSessao);
}

} // namespace vc::ui
