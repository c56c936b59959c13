// The record behind a profile that another program measures and streams to the main window point by
// point: it writes each block into the first studiable of the bank and reveals the block on the first
// frame of the page gradually, one timer step at a time, so that the curve grows smoothly.
#pragma once

#include "WinTypes.h"

class CKXDocument;
class CKXMatrix16;
class CKXMatrix16Series;
class CReserve;
class CView;

// What a profile frame offers a running acquisition: the width of its plot and drawing the curve
// from one point on only. Profile frames implement it.
class IAcquisitionPlot {
 public:
  virtual ~IAcquisitionPlot() = default;
  virtual int GetPlotWidth() const = 0;
  // While set, the frame draws only its curve, from nFirstPoint on.
  virtual void SetPartialDrawing(BOOL bPartial, int nFirstPoint) = 0;
};

// What a frame of a series of profiles adds: the profile it shows while one member is measured.
class IAcquisitionSeriesPlot {
 public:
  virtual ~IAcquisitionSeriesPlot() = default;
  // Made on first use as a copy of the profile the frame shows, and made again when the series'
  // point count changed; owned by the frame.
  virtual CKXMatrix16* GetAcquisitionProfile() = 0;
  // While set, the frame shows the acquisition profile; clearing keeps the profile for the next one.
  virtual void EnableAcquisitionProfile(BOOL bEnable) = 0;
};

struct CAcquisitionRefreshing {
  static constexpr int kProfile = 1;
  static constexpr int kSeriesProfile = 4;

  int m_nRefreshKind = kProfile;
  CKXMatrix16Series* m_pProfileSeries = nullptr;
  CKXMatrix16* m_pProfile = nullptr;
  CReserve* m_pFirstReserve = nullptr;
  IAcquisitionPlot* m_pProfileReserve = nullptr;
  IAcquisitionPlot* m_pSeriesReserve = nullptr;
  IAcquisitionSeriesPlot* m_pSeriesFrame = nullptr;  // m_pSeriesReserve's acquisition side
  int m_nSeriesIndex = 0;
  int m_nStep = 1;
  DWORD m_dwLastUpdate = 0;
  int m_nBlockStart = 0;
  int m_nInterval = 0;
  int m_nPeriod = 0;
  int m_nShown = 0;
  int m_nReceivedEnd = 0;
  int m_nPointsPerPixel = 0;

  // The millisecond clock; tests set their own.
  static DWORD (*s_pfnClock)();
  // The active document of the main frame; null without one (installed by the main frame).
  static CKXDocument* (*s_pfnActiveDocument)();

  BOOL InitFirstStudiablePtr();
  BOOL InitFirstReservePtr();
  BOOL Start(int nRate, int nPeriod);
  BOOL Update(int nFirst, const LONG* pSamples, int nSamples, CView* pView);
  void OnTimer(CView* pView);
  void Stop();
  BOOL SetAcquiredCount(int nCount);
  void RedrawReserve(int nFirstPoint, CView* pView);
  void StoreSeriesProfile(int nSeriesIndex);
  void UpdateDocument();

  // The number of points of the profile that receives the points (0 without one).
  int GetPointCount() const;
  // The highest refresh rate per second for a profile of n points: 30 up to 5,000, 20 from 80,000.
  static int GetMaxRefreshRate(int n);

 private:
  void Reveal(int nFrom, int nTo);
  // The profile made ready to receive: every point hidden, every sample 0.
  void PrepareProfile();
  // Kind 4: the series and its frame found again before a block, since a controller may replace the
  // series (another point count) or the page may change between two blocks. FALSE when either is gone.
  BOOL FollowSeries(CView* pView);
  // Kind 1: the profile is still the first studiable of the bank.
  BOOL ProfileStillFirst() const;
};
