// The operators on binary images: opening, closing, erosion and dilation of the grains (with the
// removal of those touching the border and a relabelling), and the sorting of the grains by one of
// their measures into the grains that reach a threshold and the others.
#pragma once

#include <memory>

#include "BinaryMatrix.h"
#include "Operator.h"
#include "OperatorHost.h"

// Operations of the binary morphology.
constexpr int BINARY_MORPHO_OPENING = 0;
constexpr int BINARY_MORPHO_CLOSING = 1;
constexpr int BINARY_MORPHO_EROSION = 2;
constexpr int BINARY_MORPHO_DILATION = 3;

// What "CMorphoOperatorDlg" takes and gives back; its preview result, when it made one, is the image.
class CMorphoDialogRecord : public COperatorDialogRecord {
 public:
  using COperatorDialogRecord::COperatorDialogRecord;
  int m_nOperation = BINARY_MORPHO_OPENING;
  BOOL m_bRemoveEdges = FALSE;
  UINT m_nDeepness = 4;
  UINT m_nIteration = 1;
};

class CMorphoOperator : public COperator {
  DECLARE_SERIAL(CMorphoOperator)

 public:
  CMorphoOperator();
  explicit CMorphoOperator(UINT nInputId);
  ~CMorphoOperator() override;

  // Schema 10; reads schemas 1 to 10 (before 10 without deepness and iterations).
  void Serialize(CArchive& ar) override;
  static constexpr UINT CURRENT_SCHEMA = 10;

  BOOL InitOperator(BOOL bArg) override;
  BOOL DefineOperator(CView* pView) override;
  BOOL RunOperator() override;
  CString GetDescription(int nKind, const CKXObject* pResult) const override;

  // The labelled image that the parameters make of the input (the dialog's preview too); null when
  // memory runs out.
  std::unique_ptr<CBinaryMatrix> ComputeMorphology(const CBinaryMatrix& input) const;

  std::unique_ptr<CBinaryMatrix> m_pPreviewBinary;
  int m_nOperation = BINARY_MORPHO_OPENING;
  BOOL m_bRemoveEdges = FALSE;
  UINT m_nDeepness = 4;
  UINT m_nIteration = 1;
};

// Grain measures a sorting may use (the codes of the grain parameters).
constexpr UINT GRAIN_CRITERION_FIRST = 1;   // area
constexpr UINT GRAIN_CRITERION_LAST = 11;   // compactness

// What "CGrainSortingDlg" takes and gives back. Its preview results, when it computed them, are the
// "above" image then the "below" image (either may be null).
class CGrainSortingDialogRecord : public COperatorDialogRecord {
 public:
  using COperatorDialogRecord::COperatorDialogRecord;
  BOOL m_bReadOnly = FALSE;  // the document re-applies its operators
  int m_nCriterionIndex = 0;  // the criterion - 1
  double m_dThreshold = 0.0;
  BOOL m_bAboveImage = TRUE, m_bBelowImage = FALSE;
};

class CGrainSortingOperator : public COperator {
  DECLARE_SERIAL(CGrainSortingOperator)

 public:
  CGrainSortingOperator();
  // The parameters of the last dialog (section "Dialogs\GrainSorting").
  explicit CGrainSortingOperator(UINT nInputId);
  ~CGrainSortingOperator() override;

  // Schema 2; reads schemas 1 and 2.
  void Serialize(CArchive& ar) override;
  static constexpr UINT CURRENT_SCHEMA = 2;

  BOOL InitOperator(BOOL bArg) override;
  BOOL DefineOperator(CView* pView) override;
  BOOL RunOperator() override;
  CString GetDescription(int nKind, const CKXObject* pResult) const override;

  // The grains of the input that reach the threshold of the criterion and the others, as two label
  // images (the dialog's preview too). FALSE on a cancel or exhausted memory (both then null).
  BOOL SortGrains(const CBinaryMatrix& input, UINT nCriterion, double dThreshold,
                  std::unique_ptr<CBinaryMatrix>& above, std::unique_ptr<CBinaryMatrix>& below) const;

  UINT m_nCriterion = 0;
  double m_dThreshold = 0.0;
  BOOL m_bAboveImage = TRUE;
  BOOL m_bBelowImage = FALSE;
  std::unique_ptr<CBinaryMatrix> m_pPreviewAbove;
  std::unique_ptr<CBinaryMatrix> m_pPreviewBelow;
};
