// The segmentation workbench of the "/DEBUG" runs: a surface prepared (smoothed, filtered), cut into
// motifs by the watershed, pruned by thresholds, shown with its statistics, and a motif's own
// measures under a click. It changes nothing in the document.
#pragma once

#include <memory>

#include "BaseDialog.h"
#include "ImagingHost.h"
#include "SurfaceView.h"

class CKXMatrix16;
class CLpe;
class CSegmentationDlg;

// The result image; a left click reports its point to the dialog.
class CSegmentationView : public CSurfaceView {
 public:
  CSegmentationDlg* m_pOwner = nullptr;
  using CSurfaceView::OnLButtonDown;
  void OnLButtonDown(UINT nFlags, int x, int y) override;
};

class CSegmentationDlg : public CBaseDialog {
 public:
  explicit CSegmentationDlg(CWnd* pParent);
  ~CSegmentationDlg() override;

  void SetSurface(const CKXMatrix16* pSurface) { m_pSource = pSurface; }
  // The palettes behind the palette buttons (the document's list).
  void SetPalettes(const CKXPaletteArray* pPalettes) { m_pPalettes = pPalettes; }
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* pDX) override;

  // The motif under a point of the result view (view pixels).
  void ShowZoneAt(int x, int y);

  const CKXMatrix16* GetWorkingImage() const { return m_pWorking.get(); }
  const CKXMatrix16* GetRenderedImage() const { return m_pRendered.get(); }
  CLpe* GetSegmentation() const { return m_pLpe.get(); }

  int m_bSmooth = 1, m_nSmoothing = 0, m_bNoFilter = 0, m_nFilterType = 0, m_nFilterSize = 0;
  int m_nDirection = 0, m_nPalette = 0, m_nRendering = 0, m_nLevel = 100, m_nResolution = 12;
  int m_nPruning = 0, m_nComparison = 0;
  int m_bDepth = 0, m_bPerimeter = 0, m_bArea = 0, m_bVolume = 0;
  double m_dDepth = 0, m_dPerimeter = 0, m_dArea = 0, m_dVolume = 0;

 protected:
  DECLARE_MESSAGE_MAP()
  void OnPreparationChanged(UINT nID);
  void OnSegmentationChanged(UINT nID);
  void OnRenderingChanged(UINT nID);
  void OnPaletteChanged(UINT nID);
  void OnLButtonDown(UINT nFlags, CPoint point);

  BOOL BuildWorkingImage();
  void NewSegmentation();
  // Tree, pruning and the rendered image with no motif highlighted; the statistics follow.
  BOOL ComputeResult();
  std::unique_ptr<CKXMatrix16> Render(int nSelected) const;
  void ShowImage(CKXMatrix16* pImage);
  void ApplyPalette();

  const CKXMatrix16* m_pSource = nullptr;
  const CKXPaletteArray* m_pPalettes = nullptr;
  std::unique_ptr<CKXMatrix16> m_pWorking;
  std::unique_ptr<CLpe> m_pLpe;
  std::unique_ptr<CKXMatrix16> m_pRendered;
  std::unique_ptr<CKXMatrix16> m_pHighlight;
  CSegmentationView m_View;
};
