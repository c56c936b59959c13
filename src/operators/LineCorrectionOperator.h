// The line correction operator: every scan line (or column) of a surface levelled or centred on its
// own, so that the offsets between successive scans disappear, optionally computed only on the
// points that exclusion zones leave in use.
#pragma once

#include <memory>

#include "LevelOperation.h"
#include "Operator.h"
#include "OperatorHost.h"

class CKXMatrix16;

constexpr int LINE_CORRECTION_LEVELLING = 0;
constexpr int LINE_CORRECTION_CENTRING = 1;

// What "CLineCorrectionDlg" takes and gives back; its preview result, when it computed one, is the
// corrected surface. The record owns its mask and steps.
class CLineCorrectionDialogRecord : public COperatorDialogRecord {
 public:
  using COperatorDialogRecord::COperatorDialogRecord;
  ~CLineCorrectionDialogRecord() override { DeleteAllObjects(m_Steps); }
  BOOL m_bHorizontal = FALSE;
  int m_nMethod = LINE_CORRECTION_LEVELLING;
  BOOL m_bUseExclusion = FALSE;
  BOOL m_bModifyZAxisOrigin = FALSE;
  CLevelOpArray m_Steps;
  std::unique_ptr<CMask> m_pMask;
};

class CLineCorrectionOperator : public COperator {
  DECLARE_SERIAL(CLineCorrectionOperator)

 public:
  CLineCorrectionOperator();
  explicit CLineCorrectionOperator(UINT nInputId);
  ~CLineCorrectionOperator() override;

  // Schema 12; reads schemas 1 to 12.
  void Serialize(CArchive& ar) override;
  static constexpr UINT CURRENT_SCHEMA = 12;

  BOOL InitOperator(BOOL bArg) override;
  BOOL DefineOperator(CView* pView) override;
  BOOL RunOperator() override;
  CString GetDescription(int nKind, const CKXObject* pResult) const override;
  CMask* GetPreviewMask() const override { return m_pPreviewMask.get(); }
  CDIB* MakeSurfaceThumbnail(CBankList* pBank, const RECT& rect, const CKXPalette* pPalette,
                             int nNonMeasuredColor) override;
  // "SET_2_VERTICAL_BANDS a b c d unit": two vertical reference bands, then a run again.
  BOOL ExecuteModifyCommand(const CString& strArguments) override;
  // Empties the array (without deleting what it held) and appends deep copies of the steps.
  virtual void CopyLevelOperations(CLevelOpArray& target) const;

  BOOL m_bHorizontal = FALSE;
  int m_nMethod = LINE_CORRECTION_LEVELLING;
  BOOL m_bUseExclusion = FALSE;
  BOOL m_bModifyZAxisOrigin = FALSE;
  CLevelOpArray m_aLevelOperations;  // owned
  std::unique_ptr<CKXMatrix16> m_pResult;
  std::unique_ptr<CMask> m_pPreviewMask;

 private:
  void ReplaceSteps(CLevelOpArray& steps);
};
