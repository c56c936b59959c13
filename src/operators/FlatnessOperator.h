// The flatness operator: the part of a surface above a height threshold kept as the surface to
// study, spikes removed by erosion, the form removed and a smoothing filter applied.
#pragma once

#include <memory>

#include "Operator.h"
#include "OperatorHost.h"

class CKXMatrix16;

// What "CFlatnessDlg" takes and gives back; its preview result, when it made one, is the modified
// surface.
class CFlatnessDialogRecord : public COperatorDialogRecord {
 public:
  CFlatnessDialogRecord() : COperatorDialogRecord(u"CFlatnessDlg") {}
  int m_nIteration = 2;
  int m_nFilterSizeIndex = 0;  // 3 x 3, 5 x 5, 7 x 7
  int m_nFilterTypeIndex = 0;  // median, arithmetic mean
  BOOL m_bApplyFilter = TRUE;
  BOOL m_bRemoveSpikes = TRUE;
  int m_nThresholdPercent = 0;
};

class CFlatnessOperator : public COperator {
  DECLARE_SERIAL(CFlatnessOperator)

 public:
  CFlatnessOperator();
  explicit CFlatnessOperator(UINT nInputId);
  ~CFlatnessOperator() override;

  void Serialize(CArchive& ar) override;
  static constexpr UINT CURRENT_SCHEMA = 1;

  BOOL InitOperator(BOOL bArg) override;
  BOOL DefineOperator(CView* pView) override;
  BOOL RunOperator() override;
  CString GetDescription(int nKind, const CKXObject* pResult) const override;

  std::unique_ptr<CKXMatrix16> m_pDialogResult;  // used once by the next run
  int m_nIteration = 2;
  int m_nFilterSizeIndex = 0;
  int m_nFilterTypeIndex = 0;
  BOOL m_bApplyFilter = TRUE;
  BOOL m_bRemoveSpikes = TRUE;
  double m_dThreshold = 0.0;  // fraction of the Z range
};
