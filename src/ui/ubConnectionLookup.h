#pragma once
// The named connection lookup: caption "Conexão", picking list "Connections".

#include "ui/ubLookup.h"

namespace vc {
class TSession;
}

namespace vc::ui {

class TConnectionLookup : public TLookup {
public:
  // The lookup over ASessao's connections.
  TConnectionLookup(QWidget* APanel, TSession& ASessao);

protected:
  bool UpdateObject(std::int64_t AId) override;
  TRegistroGridView* CriarLista(QWidget* AOwner) override;
  QString CaptionLista() const override { return "Connections"; }

private:
  TSession& FSessao;
};

} // namespace vc::ui
