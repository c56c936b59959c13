// The profile envelope operator: a profile replaced by its opening with a flat segment or a disc of a
// size in millimetres (its lower envelope).
#pragma once

#include <memory>

#include "Operator.h"
#include "OperatorHost.h"

class CKXMatrix16;

// Units in which the dialog shows the size (m_nSizeUnit).
constexpr int ENVELOPE_UNIT_MM = 2;
constexpr int ENVELOPE_UNIT_PERCENT = 11;
constexpr int ENVELOPE_UNIT_POINTS = 14;

// What "C2DEnvelopeDlg" takes and gives back; the envelope it computed for its preview, if any.
class CEnvelopeDialogRecord : public COperatorDialogRecord {
 public:
  CEnvelopeDialogRecord();
  ~CEnvelopeDialogRecord() override;
  double m_dElementSize = 0.1;
  int m_nSizeUnit = ENVELOPE_UNIT_MM;
  BOOL m_bFlatElement = FALSE;
  std::unique_ptr<CKXObject> m_pResult;
};

class CEnvelopeOperator : public COperator {
  DECLARE_SERIAL(CEnvelopeOperator)

 public:
  CEnvelopeOperator();
  explicit CEnvelopeOperator(UINT nInputId);
  ~CEnvelopeOperator() override;

  void Serialize(CArchive& ar) override;
  static constexpr UINT CURRENT_SCHEMA = 1;

  BOOL InitOperator(BOOL bArg) override;
  BOOL DefineOperator(CView* pView) override;
  BOOL RunOperator() override;
  CString GetDescription(int nKind, const CKXObject* pResult) const override;

  // "FlatElement" and "ElementSize" of "Dialogs\EnvelopeOperator", the members as defaults.
  void LoadDefaults();
  void SaveDefaults() const;

  double m_dElementSize = 0.1;  // mm
  int m_nSizeUnit = ENVELOPE_UNIT_MM;
  BOOL m_bFlatElement = FALSE;
  std::unique_ptr<CKXMatrix16> m_pPreview;
};
