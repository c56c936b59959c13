// Motifs of a surface by watershed: the surface (smoothed first) is cut into the basins of its peaks
// or of its pits, the motifs that fail a minimum height or area are merged, and the frame shows
// them over the image, alone, one colour each, or selectable with a click, with the outlines and a
// marker on each extremum. It reports the number and mean measures of the motifs, or the measures
// of the selected one, and writes the motif table to a text file.
#pragma once

#include <memory>

#include "CurveDescriptor.h"
#include "ImageReserve.h"
#include "List.h"
#include "StudyFrameOf.h"

class CLpe;
class CMask;

class CLpeReserve : public CStudyFrameOf<CLpeReserve, CImageReserve, 200, 200> {
  DECLARE_SERIAL(CLpeReserve)
 public:
  // Display modes.
  enum { DISPLAY_OVERLAY = 1, DISPLAY_MOTIFS = 2, DISPLAY_COLOURS = 3, DISPLAY_SELECTABLE = 4 };
  // Displayed values: rows 0 to 3 global, 4 to 7 of the selected motif.
  enum {
    VALUE_COUNT_OF_MOTIFS,
    VALUE_MEAN_HEIGHT,
    VALUE_MEAN_AREA,
    VALUE_MEAN_VOLUME,
    VALUE_MOTIF_TYPE,
    VALUE_HEIGHT,
    VALUE_AREA,
    VALUE_VOLUME,
    VALUE_COUNT
  };

  CLpeReserve();
  CLpeReserve(CView* pView, const CRect& rect, int nBankPosition = -1);
  CLpeReserve(const CLpeReserve& other);
  ~CLpeReserve() override;

  // Schema 2; 1 read.
  void Serialize(CArchive& ar) override;
  BOOL InitReserve() override;
  void DoDrawings(CDC* pDC, int left, int top, int right, int bottom) override;
  void OnLButtonDown(UINT nFlags, int x, int y) override;
  void UpdateCursor(UINT nFlags, int x, int y) override;
  BOOL OnCommand(UINT nID) override;
  void OnUpdateCommandUI(CCmdUI* pCmdUI) override;
  using CImageReserve::LoadSettings;
  BOOL ExchangeSettings(CSettingsExchange& x) override;
  BOOL BuildContextMenu() override;
  void CustomizeToolbar() override;
  // Rebuilds the frame's image for the display mode; FALSE without a working matrix.
  BOOL InvalidateResults() override;
  void UpdateResultsTable(int left, int top, int right, int bottom) override;
  void GetResultsTableSize(int& nColumns, int& nRows) const override;
  void GetMargins(int* pLeft, int* pTop, int* pRight, int* pBottom) const override;

  virtual void UpdateGlobalResults();
  virtual void UpdateSelectedMotifResults();

  void SetDefaults();
  // The working matrix from the studiable: smoothed by the mean filter, or a plain copy.
  BOOL PrepareWorkMatrix();
  BOOL ComputeSegmentation();
  BOOL ApplyCriteriaAndRun();
  void ResetSegmentation();
  void BuildMotifOutlines();
  void BuildSelectedMotifOutline();
  // Writes the motif table; FALSE when there is no segmentation or the file cannot be made.
  BOOL WriteMotifsData(const CString& strPath) const;
  void ExportMotifsData();
  // The image rectangle inside the frame's graph area (page coordinates).
  CRect GetImageRect() const;
  void SetDisplay(int nDisplay);
  const CLpe* GetLpe() const { return m_pLpe.get(); }
  const CKXMatrix16* GetWorkMatrix() const { return m_pWorkMatrix.get(); }

  std::unique_ptr<CLpe> m_pLpe;
  std::unique_ptr<CKXMatrix16> m_pWorkMatrix;
  int m_PointColor = 6;
  int m_LPEColor = 0;
  CCurveDescriptor m_PointsDescriptor;
  int m_nDisplay = DISPLAY_OVERLAY;
  BOOL m_bAnalysePeaks = TRUE;
  int m_nFilterSize = 3;
  BOOL m_bUseHeightAsThreshold = TRUE;
  double m_dThresholdHeight = 0.05;
  BOOL m_bUseAreaAsThreshold = FALSE;
  double m_dThresholdArea = 0.001;
  BOOL m_bShowOpenedMotifs = TRUE;
  BOOL m_bShowClosedMotifs = TRUE;
  int m_nSelectedMotif = -1;
  double m_dSelectedX = -1;
  double m_dSelectedY = -1;
  CObList m_SelectedOutline;
  CObList m_MotifOutlines;
  UINT m_nPendingColourCommand = 0;

 protected:
  BOOL Visible(int nValue) const;
  // Lays the results area out again and refills the table.
  void RefreshResults();
  void Redraw();
  // One name and value text into the next row of the results list.
  void AddResultRow(int nValue, int& nRow, const CString& strText);
  static void EmptyOutlines(CObList& list);
  // image: in the device's pixels; outlines: the same rectangle in screen pixels, which the outlines
  // take since they scale themselves to a printer.
  void DrawOutlinesAndMarkers(CDC* pDC, const CRect& image, const CRect& outlines);
};

CReserve* NewLpeReserve(CView* pView, const CRect& rect, int nBankPosition);
