#pragma once
// The lookup field: a composite field built inside an empty placeholder panel of a form
// (caption, read-only box, a magnifier that opens the entity's picking list and a button
// that clears the choice), holding one registry entry by its identifier.

#include <QString>
#include <cstdint>

class QLabel;
class QLineEdit;
class QToolButton;
class QWidget;

namespace vc::ui {

class TRegistroGridView;

class TLookup {
public:
  explicit TLookup(QWidget* APanel);
  virtual ~TLookup();
  TLookup(const TLookup&) = delete;
  TLookup& operator=(const TLookup&) = delete;

  QString Label() const;
  virtual void SetLabel(const QString& ALabel);
  virtual void Refresh();
  virtual void Clear();
  virtual void SelectObject();
  virtual void SetEnabled(bool AEnabled);
  virtual bool Enabled() const;
  // 0 clears; otherwise the session's entity of that id, or cleared when there is none.
  virtual void SetObject(std::int64_t AIdObject);
  virtual void SetObject(std::int64_t AIdObject, const QString& ADsObject);
  std::int64_t GetIdObject() const { return FIdObject; }
  QString DsObject() const { return FDsObject; }
  QLineEdit* EditLookup() const { return FEditLookup; }

protected:
  // Takes identifier and description of the session's entity AId; false when there is none.
  virtual bool UpdateObject(std::int64_t AId) = 0;
  // The entity's list in picking mode, owned by AOwner, and its caption.
  virtual TRegistroGridView* CriarLista(QWidget* AOwner) = 0;
  virtual QString CaptionLista() const = 0;
  void Guardar(std::int64_t AId, const QString& ADs) {
    FIdObject = AId;
    FDsObject = ADs;
  }

private:
  std::int64_t FIdObject = 0;
  QString FDsObject;
  QWidget* FParentPanel;
  QLabel* FLabel;
  QWidget* FPanelLookup;
  QLineEdit* FEditLookup;
  QToolButton* FButtonClearLookup;
  QToolButton* FButtonLookup;
};

} // namespace vc::ui
