#pragma once
// The e-mail account lookup: caption "Email", picking list "Emails".

#include "ui/ubLookup.h"

namespace vc::ui {

class TEmailLookup : public TLookup {
public:
  explicit TEmailLookup(QWidget* APanel);

protected:
  bool UpdateObject(std::int64_t AId) override;
  TRegistroGridView* CriarLista(QWidget* AOwner) override;
  QString CaptionLista() const override { return "Emails"; }
};

} // namespace vc::ui
