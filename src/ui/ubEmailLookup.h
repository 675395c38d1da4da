#pragma once
// The e-mail account lookup: caption "Email", picking list "Emails".

#include "ui/ubLookup.h"

namespace vc {
class TSession;
}

namespace vc::ui {

class TEmailLookup : public TLookup {
public:
  // The lookup over ASessao's accounts.
  TEmailLookup(QWidget* APanel, TSession& ASessao);

protected:
  bool UpdateObject(std::int64_t AId) override;
  TRegistroGridView* CriarLista(QWidget* AOwner) override;
  QString CaptionLista() const override { return "Emails"; }

private:
  TSession& FSessao;
};

} // namespace vc::ui
