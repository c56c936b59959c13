// The morphological filtering operator: a profile or a surface separated into a waviness (the
// envelope that a segment or a disc traces by closing, opening, dilation, erosion or the two
// alternating sequences) and a roughness (the studiable minus the envelope).
#pragma once

#include <memory>

#include "Operator.h"
#include "OperatorHost.h"

class CKXMatrix16;

// Element forms.
constexpr UINT MORPHO_ELEMENT_SEGMENT = 0;
constexpr UINT MORPHO_ELEMENT_DISC = 1;

// What "CMorphologicalFilteringDlg" (profiles) and "C3DMorphologicalFilteringDlg" (surfaces) take and
// give back. The surface dialog starts from the images of the operator's previous results when it
// has both. Its preview results, when it computed them, are the waviness then the roughness (each
// present when wanted).
class CMorphologicalFilteringDialogRecord : public COperatorDialogRecord {
 public:
  using COperatorDialogRecord::COperatorDialogRecord;
  BOOL m_bReadOnly = FALSE;  // the document re-applies its operators
  const CMask* m_pMask = nullptr;
  UINT m_nOperation = 0;
  double m_dElementSize = 0.0;  // mm
  UINT m_nElementForm = MORPHO_ELEMENT_SEGMENT;
  BOOL m_bWantWaviness = TRUE, m_bWantRoughness = TRUE;
  std::unique_ptr<CKXMatrix16> m_pInitialWaviness, m_pInitialRoughness;
};

class CMorphologicalFilteringOperator : public COperator {
  DECLARE_SERIAL(CMorphologicalFilteringOperator)

 public:
  CMorphologicalFilteringOperator();
  explicit CMorphologicalFilteringOperator(UINT nInputId);
  ~CMorphologicalFilteringOperator() override;

  // Schema 2, one form for every schema.
  void Serialize(CArchive& ar) override;
  static constexpr UINT CURRENT_SCHEMA = 2;

  void RemoveResult(CKXObject* pResult) override;
  BOOL InitOperator(BOOL bArg) override;
  BOOL DefineOperator(CView* pView) override;
  BOOL RunOperator() override;
  CString GetDescription(int nKind, const CKXObject* pResult) const override;
  // The names of the results keep the text they were given.
  CString ReplaceDescriptionInName(const CString& strName, const CKXObject*) const override { return strName; }
  CDIB* MakeProfileThumbnail(CBankList*, CDC*, const RECT&, const CKXPalette*, int) override { return nullptr; }
  CDIB* MakeSurfaceThumbnail(CBankList*, const RECT&, const CKXPalette*, int) override { return nullptr; }

  // The studiables of the bank this operator made: the first is the waviness when it is wanted,
  // the last other one the roughness (null when none or not a matrix).
  void FindPreviousResults(CKXMatrix16*& pWaviness, CKXMatrix16*& pRoughness) const;

  std::unique_ptr<CKXMatrix16> m_pRoughness;
  std::unique_ptr<CKXMatrix16> m_pWaviness;
  BOOL m_bWantRoughness = TRUE;
  BOOL m_bWantWaviness = TRUE;
  UINT m_nFormatCode = 11;
  UINT m_nOperation = 0;
  double m_dElementSize = 1.0;  // mm: the segment's length or the disc's radius
  UINT m_nElementForm = MORPHO_ELEMENT_SEGMENT;

 private:
  bool IsWavinessResult(const CKXObject* pResult) const;
};
