// The study of a series of profiles: every member superimposed (kept as a cached picture on screen),
// the current profile, the lower and upper envelopes and the mean; stepping through the members and
// animating them on the view's timer. No results list.
#pragma once

#include <memory>

#include "ProfileReserve.h"
#include "StudyFrameOf.h"

class CDIB;
class CKXMatrix16;
class CKXMatrix16Series;

// The series frame's profile choice and colours: what a copy takes over.
struct TProfileSeriesOptions {
  int m_nCurrentProfile = 0;
  BOOL m_bDisplayMinProfile = FALSE;
  BOOL m_bDisplayMaxProfile = FALSE;
  BOOL m_bDisplayMeanProfile = FALSE;
  BOOL m_bDisplaySumProfiles = TRUE;
  BOOL m_bDisplayCurrentProfile = TRUE;
  int m_MinMaxColor = 32;
  int m_nSeriesColor = 4;
};

class CProfileSeriesReserve : public CStudyFrameOf<CProfileSeriesReserve, CProfileReserve>,
                              public IAcquisitionSeriesPlot,
                              public TProfileSeriesOptions {
  DECLARE_SERIAL(CProfileSeriesReserve)
 public:
  // The envelope sets: raw samples, then with each member's Z offset.
  enum { ENV_LOWER = 0, ENV_UPPER = 1, ENV_MEAN = 2, ENV_WITH_OFFSETS = 3, ENV_COUNT = 6 };

  CProfileSeriesReserve();
  CProfileSeriesReserve(CView* pView, const CRect& rect, int nBankPosition = -1);
  CProfileSeriesReserve(const CProfileSeriesReserve& other);
  // Stops a running animation: the view's timer must not outlive the frame.
  ~CProfileSeriesReserve() override;

  // Schema 6; 1 to 5 read.
  void Serialize(CArchive& ar) override;
  BOOL InitReserve() override;
  // The summary matrix was the old series': it is looked up again.
  void OnStudiableReplaced(const CStudiableRef* pChange, CKXObject* pNew) override;
  void DoDrawings(CDC* pDC, int left, int top, int right, int bottom) override;
  // Mode 1 starts the animation and activates the frame in mode 0.
  void Activate(int nState = 0) override;
  // 1 when an animation was stopped.
  int Deactivate() override;
  void StopAnimation() override;
  BOOL OnCommand(UINT nID) override;
  void OnUpdateCommandUI(CCmdUI* pCmdUI) override;
  BOOL BuildContextMenu() override;
  using CProfileReserve::LoadSettings;
  BOOL ExchangeSettings(CSettingsExchange& x) override;
  void GetResultsTableSize(int& nColumns, int& nRows) const override {
    nColumns = 0;
    nRows = 0;
  }

  void InitDefaults();
  void ComputeEnvelopes();
  // The acquisition refresher shows the profile it is filling (a copy of the summary matrix).
  void SetDisplayLiveProfile(BOOL bDisplay);
  // The profile being filled: a copy of the summary matrix (else of the current member), made again
  // when the series' point count is no longer the copy's.
  CKXMatrix16* GetAcquisitionProfile() override;
  void EnableAcquisitionProfile(BOOL bEnable) override { SetDisplayLiveProfile(bEnable); }
  const CKXMatrix16* GetPartialDrawingProfile() const override;
  // The bound series of profiles, or null.
  CKXMatrix16Series* GetSeries() const;
  int GetProfileCount() const;
  // Profile # i / n  Pt = ... Scale = ...
  CString GetDimensionsText() const;
  // Current index moved by one, wrapping at both ends.
  void StepProfile(int nDelta);

  BOOL m_bAnimation = FALSE;
  std::unique_ptr<CKXMatrix16> m_pEnvelopes[ENV_COUNT];
  CKXMatrix16* m_pSummaryMatrix = nullptr;  // the series', not owned
  std::unique_ptr<CKXMatrix16> m_pLiveProfile;
  BOOL m_bDisplayLiveProfile = FALSE;
  std::unique_ptr<CDIB> m_pSeriesBitmap;
  BOOL m_bSeriesBitmapValid = FALSE;

 private:
  void InitSeriesDefaults();
  void InvalidatePicture();
  void StartTimer();
  BOOL StopTimer();
  void Redraw();
  BOOL HasEnvelopeFlag() const;
  int DefaultSeriesColour() const;
};

CReserve* NewProfileSeriesReserve(CView* pView, const CRect& rect, int nBankPosition);
