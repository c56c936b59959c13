// "Visual impact of microrelief": the surface as an image on which polygons clicked by the user
// and "Exclude" or "Include" shape the analysed region; over it the horizontal and developed areas
// and the complexity, the excess of developed over horizontal area in percent.
#pragma once

#include <memory>

#include "ContourStudyFrame.h"
#include "StudyFrameOf.h"

class CMask;

class CComplexityReserve : public CStudyFrameOf<CComplexityReserve, CContourStudyFrame, 180, 180> {
  DECLARE_SERIAL(CComplexityReserve)
 public:
  enum { VALUE_HORIZONTAL, VALUE_DEVELOPED, VALUE_COMPLEXITY, VALUE_COUNT };
  enum { BUTTON_EXCLUDE = 0, BUTTON_INCLUDE = 1 };

  CComplexityReserve();
  CComplexityReserve(CView* pView, const CRect& rect, int nBankPosition = -1);
  CComplexityReserve(const CComplexityReserve& other);
  ~CComplexityReserve() override;

  // Schema 12; 1 to 11 read.
  void Serialize(CArchive& ar) override;
  BOOL InitReserve() override;
  void DoDrawings(CDC* pDC, int left, int top, int right, int bottom) override;
  // The image again (and the selection mask when it has none or another size).
  BOOL InvalidateResults() override;
  void ComputeResults() override;
  void GetResultsTableSize(int& nColumns, int& nRows) const override;
  BOOL SetPalette(CKXPalette* pPalette) override;

  void InitDefaults();
  // The complexity in percent, -8888 when either area is 0.
  double Complexity() const;
  double Value(int nValue) const override;
  CRect GetButtonRect(int nButton, const CRect& results) const;
  // The inside and outline of the contour become excluded (22) or analysed (9) in the selection mask.
  BOOL ApplyContour(BOOL bExclude);

  std::unique_ptr<CMask> m_pSelection;
  BOOL m_bExcludePressed = FALSE;
  BOOL m_bIncludePressed = FALSE;
  BOOL m_bResultsShown = TRUE;
  double m_dHorizontalArea = 0, m_dDevelopedArea = 0;

 protected:
  int ButtonAt(const CPoint& pt) const override;
  void PressButton(int nButton) override;
  BOOL ReleaseButton(const CPoint& pt) override;
  void ContourPasted() override;
  std::span<const TValueRow> GetValueRows() const override;
  CString ValueUnit(int nValue, const CKXMatrix16* m) const override;
  void ContourEdited() override { m_bResultsShown = FALSE; }
  BOOL HasResults() const override { return m_bResultsShown; }
  // The outline spans the graph's height, the image's width.
  CRect ImageOutline(const CRect& image, const CRect& graph) const override {
    return CRect(image.left, graph.top, image.right, graph.bottom);
  }
  void ApplyPalettes();
  // The selection mask at the surface's size, made when missing.
  BOOL EnsureSelection(const CKXMatrix16& surface);
};

CReserve* NewComplexityReserve(CView* pView, const CRect& rect, int nBankPosition);
