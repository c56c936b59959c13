// The study frame base: a frame bound to a studiable of the bank that lays itself out into a graph,
// a colour-scale strip and a results band, holds the study's palette, colours, Z display settings,
// normalisation mode and displayed values, handles the study commands common to every study, keeps
// its look in the profile and archives itself. Studies derive from it and draw their results.
#pragma once

#include <memory>

#include "DisplayedValues.h"
#include "RectReserve.h"

class CDIB;
class CKXMatrix16;
class CKXPalette;
class CListText;
class CZAxisDisplayPrefs;

class CMetrologyReserve : public CRectReserve {
  DECLARE_SERIAL(CMetrologyReserve)
 public:
  // Rectangle kinds of GetLayoutRect.
  enum { LAYOUT_FRAME = 0, LAYOUT_GRAPH = 1, LAYOUT_RESULTS = 2 };

  CMetrologyReserve();
  CMetrologyReserve(CView* pView, const CRect& rect, int nBankPosition = -1);
  ~CMetrologyReserve() override;

  // Schema 24; older schemas as they were written (see the archive file).
  void Serialize(CArchive& ar) override;
  BOOL InitReserve() override;
  void DoDrawings(CDC* pDC, int left, int top, int right, int bottom) override;
  int ExecuteTextCommand(const CString& strCommand) override;
  CReserve* Clone() const override;
  BOOL OnCommand(UINT nID) override;
  void OnUpdateCommandUI(CCmdUI* pCmdUI) override;
  BOOL BuildContextMenu() override;
  void SaveSettings(BOOL bFull, const CString& strProfile) override { SaveSettingsOf(*this, bFull, strProfile); }
  BOOL LoadSettings(BOOL bFull, const CString& strProfile) override { return LoadSettingsOf(*this, bFull, strProfile); }
  using CRectReserve::LoadSettings;
  BOOL ExchangeSettings(CSettingsExchange& x) override;
  void DeleteSettings(const CString& strProfile) override;
  // The name, or string 267 when the Z range leaves the studiable's data outside.
  CString GetTitle() const override;
  // The root's move of a handle; the results list is then measured in its new band.
  void MoveHandleTo(int nHandle, int x, int y, CView* pView) override;
  void RegisterResultTitle(UINT nCommandId) override;
  void OnStudiableReplaced(const CStudiableRef* pChange, CKXObject* pNew) override;
  virtual BOOL CanExportImage() const { return TRUE; }
  virtual CKXPalette* GetPalette() const { return m_pPalette; }
  int GetMinWidth() const override { return 210; }
  int GetMinHeight() const override { return 130; }

  virtual BOOL InvalidateResults();
  virtual void ComputeResults() {}
  virtual void UpdateResultsTable(int left, int top, int right, int bottom);
  virtual void GetResultsTableSize(int& nColumns, int& nRows) const;
  virtual CRect* GetLayoutRect(CRect* pOut, int left, int top, int right, int bottom, short nFrom, short nTo,
                               BOOL bWithoutExtraMargins) const;
  virtual CRect* GetFrameRectFromGraph(CRect* pOut, const CRect& graph, const CRect& results) const;
  BOOL SetPalette(CKXPalette* pPalette) override;
  virtual void DrawPaletteScale(CDC* pDC, const CRect& strip, int nBkColor, const CRect& frame, int nNMColor);
  // The parts of the colour scale, bar being the strip itself: the palette's colours (continuous or
  // in levels) with separators of the half-width and an outline that shows on the background; the
  // graduation of the Z display, labels right of the bar or left of it; the non-measured swatch in the
  // middle third below the bar down to nFrameBottom, "NM" right or left of it.
  void DrawPaletteStrip(CDC* pDC, int nBkColor, int nSeparatorHalfWidth, const CRect& bar);
  void DrawPaletteAxis(CDC* pDC, int nBkColor, BOOL bLabelsRight, const CRect& bar, const CRect& frame);
  void DrawNonMeasuredSwatch(CDC* pDC, int nNMColor, int nFontHeight, const CRect& bar, int nFrameBottom,
                             BOOL bTextRight);
  virtual void UpdateAxes() {}
  virtual int GetResultsTableParam() const { return 6; }
  int GetResultsTableParamIfAny() const { return m_pListText ? GetResultsTableParam() : 0; }
  virtual void ApplyAxisStyle() {}
  virtual BOOL CanSetVerticalScale() const { return m_bVerticalScale; }
  virtual CKXMatrix16* GetMatrix() const;
  virtual CKXObject* GetStudiable() const { return GetNodeStudiable(); }
  virtual void GetMargins(int* pLeft, int* pTop, int* pRight, int* pBottom) const;
  virtual void GetMinimumGraphSize(int* pWidth, int* pHeight) const;
  virtual void InitAxisDescriptor() {}

  BOOL InitZDisplayFromStudiable();
  // The graph shrunk about its centre to the aspect the normalisation mode asks for.
  CRect FitRectToAspect(const CRect& graph) const;
  // A new frame on whose image the user draws shapes shows the surface in its true proportions,
  // unless the user has chosen an image normalisation in the preferences.
  void StartInTrueProportions();
  // One displayed value into cell (row, column) of the results list, then the counters advance.
  void AddResultToTable(const CDisplayedValueDescriptor& value, const CString& strValue, int& nRow, int& nColumn,
                        BOOL bNewRow);
  BOOL ChooseNormalization(BOOL bThreeD);
  BOOL EditZDisplay();
  // Frame <-> graph <-> results band of the frame rectangle, shorthand.
  CRect GetGraphRect(BOOL bWithoutExtraMargins) const;
  CRect GetResultsRect() const;
  // The height of the results band: 0 without lines or with the parameters hidden.
  int GetResultsBandHeight() const;
  // The frame rectangle and its graph (the frame itself with bGraph FALSE) in device pixels: scaled
  // to a printer. FALSE on a printer when the frame is not printed.
  BOOL GetDrawingRects(CDC* pDC, int left, int top, int right, int bottom, CRect& frame, CRect& graph,
                       BOOL bGraph = TRUE) const;
  // A colour command of the frame: the swatch picked next is for nID. The context menu's popup of nID
  // drops under its toolbar button, or the standard colours as a style menu with nChecked checked.
  void TrackColourPopup(UINT nID);
  void PopupColourChoices(UINT nID, int nChecked);
  // After a swatch was handled: the views and bars show the frame again; bTaken is the command's result.
  BOOL AfterColourPick(BOOL bTaken);

  int m_nNormalizationMode = -2;
  // Measures the results list on a screen context for the results rectangle.
  void MeasureResultsList();
  std::unique_ptr<CListText> m_pListText;
  std::unique_ptr<CDIB> m_pImageCache;
  CKXPalette* m_pPalette = nullptr;  // shared through its use count
  int m_NbColors = 1;
  BOOL m_WithScale = FALSE;
  int m_nScaleStripWidth = 62;
  std::unique_ptr<CZAxisDisplayPrefs> m_pZDisplay;
  int m_nReservedFlag = 1;
  BOOL m_bScaleAffectsResults = FALSE;
  int m_nScaleMarkerColor = 0;
  int m_BkColor = 6;
  int m_nAxisColor = 0;
  int m_nTextColor = 0;
  int m_CurveColor = 10;
  int m_BarsColor = 11;
  int m_NMPtsColor = 25;
  int m_ImageBkColor = 0;
  int m_GraphBkColor = 6;
  BOOL m_bGraphLayout = FALSE;
  int m_nScaleMode = 0;
  int m_nResultsLayout = 1;
  int m_nMarginLeft = 0, m_nMarginTop = 0, m_nMarginRight = 0, m_nMarginBottom = 0;
  BOOL m_bNMLegend = TRUE;
  TDisplayedValueDescriptorArray m_Descriptors;
  int m_nReserved1 = 0, m_nReserved2 = 0;
  BOOL m_bResultsLoaded = FALSE;
  BOOL m_bShowParameters = TRUE;
  // Whether the user may set the frame's vertical scale: FALSE for a frame that keeps its own.
  BOOL m_bVerticalScale = TRUE;

  // The eight colours from the background to the graph background, archived and copied as a block.
  static int CMetrologyReserve::* const kColourBlock[8];

 protected:
  // The clone's part: the frame's, then this class's.
  void CopyMetrologyTo(CMetrologyReserve& other) const;
  // Takes a palette read from an archive: the document keeps it (or the one equal to it already
  // there); the frame then shares it.
  void AdoptArchivedPalette(CKXPalette* pPalette, CArchive& ar);
  void ReleasePalette();
  // TRUE when the pick changed a setting.
  BOOL HandleFillinPick(int n);
  // What both constructors set beyond the members' defaults.
  void InitDefaults();
  // Whether the object is of the named class or derives from it (classes above this layer).
  BOOL IsKindOfClassNamed(const char* pszName) const;
};
