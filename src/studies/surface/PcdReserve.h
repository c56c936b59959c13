// Peaks of a surface per altitude slice: the height range is cut into equal slices and each slice
// counts the islands that rise to it, or the watershed peaks whose top falls in it. Shown as a
// histogram of counts or densities, the area of the surface above each slice, or the counts on a
// logarithmic scale from a chosen base level.
#pragma once

#include <memory>

#include "MetrologyReserve.h"
#include "StudyFrameOf.h"

class CAxis;
class CLogAxis;
class CLpe;
class CKXMatrix16;

// Square millimetres in a square inch: densities per square inch in imperial units.
inline constexpr double kMm2PerIn2 = 645.16;

class CPcdReserve : public CStudyFrameOf<CPcdReserve, CMetrologyReserve, 170, 170> {
  DECLARE_SERIAL(CPcdReserve)
 public:
  enum { DISPLAY_HISTOGRAM = 1, DISPLAY_AREA = 2, DISPLAY_LOG = 3 };
  static constexpr int kDefaultSlices = 25;
  // The level map holds a slice in one byte; the bars dialog keeps the count in this range.
  static constexpr int kMinSlices = 20;
  static constexpr int kMaxSlices = 127;

  CPcdReserve();
  CPcdReserve(CView* pView, const CRect& rect, int nBankPosition = -1);
  CPcdReserve(const CPcdReserve& other);
  ~CPcdReserve() override;

  // Schema 6; 1 to 5 read.
  void Serialize(CArchive& ar) override;
  BOOL InitReserve() override;
  void DoDrawings(CDC* pDC, int left, int top, int right, int bottom) override;
  BOOL OnCommand(UINT nID) override;
  void OnUpdateCommandUI(CCmdUI* pCmdUI) override;
  BOOL BuildContextMenu() override;
  void UpdateAxes() override;
  void ApplyAxisStyle() override;
  using CMetrologyReserve::LoadSettings;
  BOOL ExchangeSettings(CSettingsExchange& x) override;

  void InitDefaults();
  // Computes the three profiles from the bound surface, or restores them from the cache of the
  // counting mode; FALSE without a usable surface, on cancel or when a step fails.
  BOOL ComputeDistribution();
  // The profile the current view draws (null when there is none).
  const CKXMatrix16* GetDrawnProfile() const;
  // The bars dialog, then the base-level dialog; TRUE when the user changed something.
  BOOL EditBars();
  BOOL EditBaseLevel();
  // A new number of slices (both caches go, the segmentation stays) or base level (the island
  // cache goes); each recomputes. FALSE when nothing changed or the value is refused.
  BOOL SetSliceCount(int nSlices);
  BOOL SetBaseLevel(int nBaseLevel);
  BOOL SetCountingMode(BOOL bUseLpe);
  BOOL SetDensity(BOOL bUseDensity);
  void SetDisplay(int nDisplay);

  int m_nSlices = kDefaultSlices;
  int m_nDisplay = DISPLAY_HISTOGRAM;
  int m_nBaseLevel = 1;  // 0 the lowest valley, 1 the slice of the largest count
  BOOL m_bWithLines = TRUE;
  BOOL m_bUseLpe = FALSE;
  int m_nPruningHeight = 50;  // tenths of a percent of the Z range
  BOOL m_bUseDensity = TRUE;
  BOOL m_bMetric = TRUE;  // not archived

  std::unique_ptr<CLpe> m_pLpe;
  BOOL m_bLpeBuilt = FALSE;
  std::unique_ptr<CKXMatrix16> m_pCountProfile, m_pAreaProfile, m_pLogProfile;
  BOOL m_bGrainCacheValid = FALSE;
  std::unique_ptr<CKXMatrix16> m_pGrainCountCache, m_pGrainAreaCache, m_pGrainLogCache;
  BOOL m_bPeakCacheValid = FALSE;
  std::unique_ptr<CKXMatrix16> m_pPeakCountCache, m_pPeakAreaCache;
  std::unique_ptr<CAxis> m_pAltitudeAxis, m_pCountAxis, m_pAreaAxis;
  std::unique_ptr<CLogAxis> m_pLogAxis;

 private:
  void DeleteProfiles();
  // The surface the counts are made on: the bank's display copy when the studiable has a mask.
  const CKXMatrix16* CountedSurface();
  // One N x 1 result profile with the altitude as its X axis.
  std::unique_ptr<CKXMatrix16> NewResultProfile(const CKXMatrix16& surface, double dSliceHeight) const;
  BOOL CountGrains(const CKXMatrix16& surface, double dSliceHeight);
  BOOL CountPeaks(const CKXMatrix16& surface);
  void SetAxisRanges();
  void DrawTitle(CDC* pDC, const CRect& frame, int nHeight) const;
};

CReserve* NewPcdReserve(CView* pView, const CRect& rect, int nBankPosition);
