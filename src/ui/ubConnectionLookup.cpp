/*
 * Lets a lookup pick one of the session's named connections. UpdateObject resolves an id to a
 * connection and stores its id and name, returning false for an unknown id. CriarLista opens the
 * connection grid in lookup form.
 */
#include "ui/ubConnectionLookup.h"

#include "store/ubSession.h"
#include "ui/ubConfigConexaoDBGridView.h"

namespace vc::ui {

TConnectionLookup::TConnectionLookup(QWidget* APanel, TSession& ASessao)
    : TLookup(APanel), FSessao(ASessao) {
  SetLabel("Conexão");
}

bool TConnectionLookup::UpdateObject(std::int64_t AId) {
  const TConnection* LConnection = FSessao.GetConnection(AId);
  if (LConnection == nullptr) return false;
  Guardar(LConnection->Id(), QString::fromStdString(LConnection->Name()));
  return true;
}

TRegistroGridView* TConnectionLookup::CriarLista(QWidget* AOwner) {
  return TConfigConexaoDBGridView::CreateLookup(AOwner, FSessao);
}

} // namespace vc::ui
