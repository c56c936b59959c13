// The axis edition operator: a copy of a profile or surface whose X, Y and Z axes get a new length,
// spacing, offset, unit or name.
#pragma once

#include "Operator.h"
#include "OperatorHost.h"

class CKXMatrix16;

// The edition of one axis. Lengths, spacings and offsets are in the axis length unit; the length
// is n x spacing with n the point count less one (the Z range in samples for Z).
struct TAxisEdition {
  BOOL m_bLengthModified = FALSE;
  BOOL m_bSpacingModified = FALSE;
  BOOL m_bOffsetModified = FALSE;
  BOOL m_bUnitModified = FALSE;
  BOOL m_bNameModified = FALSE;
  double m_dNewLength = 0.0;
  double m_dNewSpacing = 0.0;
  double m_dNewOffset = 0.0;
  CString m_sNewUnit;
  CString m_sNewName;
};

// What "CAxisEditionDlg" takes and gives back.
class CAxisEditionDialogRecord : public COperatorDialogRecord {
 public:
  CAxisEditionDialogRecord() : COperatorDialogRecord(u"CAxisEditionDlg") {}
  TAxisEdition m_XAxis, m_YAxis, m_ZAxis;
};

class CAxisEditionOperator : public COperator {
  DECLARE_SERIAL(CAxisEditionOperator)

 public:
  CAxisEditionOperator() = default;
  explicit CAxisEditionOperator(UINT nInputId) : COperator(nInputId) {}

  // Schema 1. Which records are stored follows the input's type as determined (or as read), so a
  // document saves even when the input has left the bank.
  void Serialize(CArchive& ar) override;
  static constexpr UINT CURRENT_SCHEMA = 1;

  BOOL InitOperator(BOOL bArg) override;
  BOOL DefineOperator(CView* pView) override;
  BOOL RunOperator() override;
  CString GetDescription(int nKind, const CKXObject* pResult) const override;

  // Applies a record to axis 1 to 3 of a matrix. n = nx - 1, ny - 1, or Z max - Z min; with n = 0
  // a new length leaves the step as it is.
  static void ApplyAxisEdition(const TAxisEdition& record, CKXMatrix16& matrix, SHORT nAxis);
  // A record whose unit is a length unit of the other unit system than the user's is converted to
  // the user's, its unit prefix made readable.
  static void ConvertAxisRecordToUserUnits(TAxisEdition& record);

  TAxisEdition m_XAxis, m_YAxis, m_ZAxis, m_TAxis;

 private:
  BOOL HasYRecord() const;
  BOOL HasTRecord() const;
  BOOL m_bStoredY = FALSE;  // as read, for an input no longer in the bank
  BOOL m_bStoredT = FALSE;
  BOOL m_bStoredKnown = FALSE;
};
