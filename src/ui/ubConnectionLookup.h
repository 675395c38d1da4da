#pragma once
// The named connection lookup: caption "Conexão", picking list "Connections".

#include "ui/ubLookup.h"

namespace vc::ui {

class TConnectionLookup : public TLookup {
public:
  explicit TConnectionLookup(QWidget* APanel);

protected:
  bool UpdateObject(std::int64_t AId) override;
  TRegistroGridView* CriarLista(QWidget* AOwner) override;
  QString CaptionLista() const override { return "Connections"; }
};

} // namespace vc::ui
