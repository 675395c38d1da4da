/*
 * Lists the session's users in a grid with ID and user-name columns, and implements the base grid
 * view's add, edit, clone and remove hooks against the TSession it was given. Adding and cloning
 * share SalvarNovo, which runs the editor with the password obligatory. Editing writes back into
 * the session's own user object. Each hook returns the affected id, or 0 when the editor is
 * cancelled or the user is not found.
 */
#include "ui/ubUsuarioGridView.h"

#include <memory>

#include "store/ubSession.h"
#include "ui/ubUsuarioCadView.h"

namespace vc::ui {

namespace {
// A new user filled from the editor loaded with AOrigem (a password is obligatory); 0 on Cancel.
std::int64_t SalvarNovo(QWidget* AOwner, TSession& ASessao, const TUsuario* AOrigem) {
  TUsuarioCadView LEditor(AOwner);
  LEditor.SetUsuario(AOrigem, true);
  if (LEditor.exec() != QDialog::Accepted) return 0;
  auto LUsuario = std::make_unique<TUsuario>();
  LEditor.GetUsuario(*LUsuario);
  // The pointer is taken before the unique_ptr is handed to SalvarUsuario, which can move it away;
  // the id is read only after the save.
  TUsuario* LNovo = LUsuario.get();
  ASessao.SalvarUsuario(LUsuario);
  return LNovo->Id();
}
} // namespace

TUsuarioGridView::TUsuarioGridView(QWidget* AOwner, TSession& ASessao)
    : TRegistroGridView(AOwner, false,
                        {"Cadastro de usuário", "Usuários", QSize(718, 433), /*ComClone*/ true,
                         /*ComConfirm*/ false, /*CursorNoPrimeiro*/ false}),
      FSessao(ASessao) {
  setObjectName("TUsuarioGridView");
}

std::vector<TColunaGrid> TUsuarioGridView::Colunas() const {
  return {{"ID", 8, true}, {"NOMEUSUARIO", 70, false}};
}

void TUsuarioGridView::Preencher() {
  for (const auto& u : FSessao.Usuarios())
    AdicionarLinha(
        {QVariant::fromValue<qlonglong>(u->Id()), QString::fromStdString(u->NomeUsuario())});
}

std::int64_t TUsuarioGridView::DoAdicionar() { return SalvarNovo(this, FSessao, nullptr); }

std::int64_t TUsuarioGridView::DoEditar(std::int64_t AId) {
  TUsuario* LUsuario = FSessao.GetUsuario(AId);
  if (LUsuario == nullptr) return 0;
  TUsuarioCadView LEditor(this);
  // Editing does not force a password: leaving the box off keeps the stored one.
  LEditor.SetUsuario(LUsuario, false);
  if (LEditor.exec() != QDialog::Accepted) return 0;
  // The editor writes straight into the object the session returned, before SalvarUsuario is
  // called with it.
  LEditor.GetUsuario(*LUsuario);
  FSessao.SalvarUsuario(*LUsuario);
  return LUsuario->Id();
}

std::int64_t TUsuarioGridView::DoClonar(std::int64_t AId) {
  const TUsuario* LUsuario = FSessao.GetUsuario(AId);
  // Cloning loads the source user into a new-user editor, so the copy's password must be typed
  // again because the box is forced on.
  return LUsuario ? SalvarNovo(this, FSessao, LUsuario) : 0;
}

QString TUsuarioGridView::PerguntaRemover() const {
  return QString("Deseja excluir o usuário '%1'?").arg(ValorSelecionado("NOMEUSUARIO"));
}

void TUsuarioGridView::DoRemover(std::int64_t AId) {
  if (TUsuario* LUsuario = FSessao.GetUsuario(AId)) FSessao.DeletarUsuario(*LUsuario);
}

} // namespace vc::ui
