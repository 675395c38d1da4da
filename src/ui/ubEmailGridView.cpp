/*
 * Lists the session's e-mail accounts in a grid with ID, CONTA and DESTINATARIO columns. It
 * carries out the grid's add, edit, clone and remove by opening TEmailCadView and saving through
 * the session. Add and clone share SalvarNovo. Add, edit and clone return 0 when the editor is
 * cancelled, and edit and clone also return 0 when the id is not found.
 */
#include "ui/ubEmailGridView.h"

#include <memory>

#include "store/ubSession.h"
#include "ui/ubEmailCadView.h"

namespace vc::ui {

TEmailGridView::TEmailGridView(QWidget* AOwner, TSession& ASessao, bool AIsLookup)
    : TRegistroGridView(AOwner, AIsLookup,
                        {"Cadastro de email", "Emails", QSize(718, 433), /*ComClone*/ true,
                         /*ComConfirm*/ true,
                         /*CursorNoPrimeiro*/ false}),
      FSessao(ASessao) {
  setObjectName("TEmailGridView");
}

std::vector<TColunaGrid> TEmailGridView::Colunas() const {
  return {{"ID", 8, true}, {"CONTA", 70, false}, {"DESTINATARIO", 70, false}};
}

void TEmailGridView::Preencher() {
  for (const auto& e : FSessao.Emails())
    AdicionarLinha({QVariant::fromValue<qlonglong>(e->Id()), QString::fromStdString(e->Conta()),
                    QString::fromStdString(e->Destinatario())});
}

TEmail* TEmailGridView::GetSelectedObject() const {
  return TemSelecao() ? FSessao.GetEmail(IdSelecionado()) : nullptr;
}

std::int64_t TEmailGridView::SalvarNovo(const TEmail* AOrigem) {
  TEmailCadView LEditor(this);
  LEditor.SetEmail(AOrigem);
  if (LEditor.exec() != QDialog::Accepted) return 0;
  // The account is created only after OK. If GetEmail then throws on a bad port, the unique_ptr
  // frees the new account.
  auto LEmail = std::make_unique<TEmail>();
  LEditor.GetEmail(*LEmail);
  // The raw pointer is taken before SalvarEmail receives the unique_ptr, so the id can still be
  // read after the account has left LEmail.
  TEmail* LNovo = LEmail.get();
  FSessao.SalvarEmail(LEmail); // a failed insert leaves it with us, freed here
  return LNovo->Id();
}

std::int64_t TEmailGridView::DoAdicionar() { return SalvarNovo(nullptr); }

std::int64_t TEmailGridView::DoEditar(std::int64_t AId) {
  TEmail* LEmail = FSessao.GetEmail(AId);
  if (LEmail == nullptr) return 0;
  TEmailCadView LEditor(this);
  LEditor.SetEmail(LEmail);
  if (LEditor.exec() != QDialog::Accepted) return 0;
  // Editing happens in place on the session's own object. A bad port makes GetEmail throw before
  // any field is changed, so nothing is saved.
  LEditor.GetEmail(*LEmail);
  FSessao.SalvarEmail(*LEmail);
  return LEmail->Id();
}

// Cloning opens the editor prefilled from the source account. SalvarNovo always saves a fresh
// TEmail, so the source account itself is never modified.
std::int64_t TEmailGridView::DoClonar(std::int64_t AId) {
  const TEmail* LEmail = FSessao.GetEmail(AId);
  return LEmail ? SalvarNovo(LEmail) : 0;
}

QString TEmailGridView::PerguntaRemover() const {
  return QString("Deseja excluir o email '%1 -> %2'?")
      .arg(ValorSelecionado("CONTA"), ValorSelecionado("DESTINATARIO"));
}

void TEmailGridView::DoRemover(std::int64_t AId) {
  if (TEmail* LEmail = FSessao.GetEmail(AId)) FSessao.DeletarEmail(*LEmail);
}

} // namespace vc::ui
