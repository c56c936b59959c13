// The operators that combine surfaces of the bank: several surfaces patched into one by their X and Y
// origins (optionally all surfaces loaded from disc, gathered again at every run), and a surface
// masked by a binary image.
#pragma once

#include <vector>

#include "Operator.h"
#include "OperatorHost.h"

class CKXMatrix16;

// What "CSurfacePatchingDlg" takes and gives back: the used surfaces in order.
class CSurfacePatchingDialogRecord : public COperatorDialogRecord {
 public:
  CSurfacePatchingDialogRecord() : COperatorDialogRecord(u"CSurfacePatchingDlg") {}
  int m_nFixedXSize = 256;
  int m_nFixedYSize = 256;
  BOOL m_bFixedDimensions = FALSE;
  BOOL m_bAlwaysPatchAll = FALSE;
  std::vector<const CKXObject*> m_used;
};

class CSurfacePatchingOperator : public COperator {
  DECLARE_SERIAL(CSurfacePatchingOperator)

 public:
  CSurfacePatchingOperator();
  explicit CSurfacePatchingOperator(UINT nInputId);

  // Schema 3; reads 1 to 3.
  void Serialize(CArchive& ar) override;
  static constexpr UINT CURRENT_SCHEMA = 3;

  BOOL InitOperator(BOOL bArg) override;
  BOOL DefineOperator(CView* pView) override;
  BOOL RunOperator() override;
  CString GetDescription(int nKind, const CKXObject* pResult) const override;
  BOOL CanLoseInputs() const override { return TRUE; }
  // With every disc surface wanted: a surface loaded since the last run.
  BOOL InputsOutOfDate() const override;
  BOOL DefersInputUpdate() const override { return m_bAlwaysPatchAll; }

  // The ids of the bank's surfaces loaded from disc: those before the first entry an operator made.
  std::vector<UINT> GetDiscSurfaceIds() const;

  BOOL m_bFixedDimensions = FALSE;
  BOOL m_bAlwaysPatchAll = FALSE;
  int m_nFixedXSize = 256;
  int m_nFixedYSize = 256;
};

// What "CBinaryMaskingDlg" takes and gives back.
class CBinaryMaskingDialogRecord : public COperatorDialogRecord {
 public:
  CBinaryMaskingDialogRecord() : COperatorDialogRecord(u"CBinaryMaskingDlg") {}
  BOOL m_bUseOffsets = FALSE;
  const CKXObject* m_pSurface = nullptr;
  const CKXObject* m_pBinaryImage = nullptr;
};

class CBinaryMaskingOperator : public COperator {
  DECLARE_SERIAL(CBinaryMaskingOperator)

 public:
  CBinaryMaskingOperator() = default;
  explicit CBinaryMaskingOperator(UINT nInputId);

  // Schema 2; reads 1 and 2.
  void Serialize(CArchive& ar) override;
  static constexpr UINT CURRENT_SCHEMA = 2;

  BOOL InitOperator(BOOL) override { return TRUE; }
  BOOL DefineOperator(CView* pView) override;
  BOOL RunOperator() override;
  CString GetDescription(int nKind, const CKXObject* pResult) const override;
  CDIB* MakeProfileThumbnail(CBankList*, CDC*, const RECT&, const CKXPalette*, int) override { return nullptr; }
  CDIB* MakeSurfaceThumbnail(CBankList*, const RECT&, const CKXPalette*, int) override { return nullptr; }

  // Binary images of more than one line in the document's bank.
  int CountBinarySurfaces(const CKXDocument* pDocument) const;

  BOOL m_bUseOffsets = FALSE;
};
