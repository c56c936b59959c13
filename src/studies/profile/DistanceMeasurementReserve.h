// The distance study on a profile: pairs of measure bars (one to five, dragged by the user) with the
// distances, heights, slopes, angles and fitted radius between the two bars of each pair, or a cursor
// line with the coordinates of the profile's lowest, highest and cursor points. Every shown value is
// published in the document's results.
#pragma once

#include <array>
#include <vector>

#include "DistanceMeasures.h"
#include "ProfileMeasureReserve.h"
#include "StudyFrameOf.h"

// The distance frame's looks and measuring settings: what a copy takes over.
struct TDistanceOptions {
  // The measure types.
  enum { TYPE_DISTANCES = 0, TYPE_COORDINATES = 1 };

  int m_nType = TYPE_DISTANCES;
  int m_nNbMeasures = 1;
  // The last values of every pair, active or not: m_Values[value][pair].
  std::array<std::vector<double>, DISTANCE_VALUE_COUNT> m_Values;
};

class C2DDistanceMeasurementReserve : public CStudyFrameOf<C2DDistanceMeasurementReserve, CProfileMeasureReserve, 200, 0>,
                                      public TDistanceOptions {
  DECLARE_SERIAL(C2DDistanceMeasurementReserve)
 public:
  // Displayed values 0-12 are the pair values (EDistanceValue), then the three points.
  enum { VALUE_MIN_HEIGHT = DISTANCE_VALUE_COUNT, VALUE_MAX_HEIGHT, VALUE_CURSOR, DISPLAYED_VALUE_COUNT };
  static constexpr int MAX_MEASURES = 5;           // from the dialog and the settings
  static constexpr int MAX_ARCHIVED_MEASURES = 6;  // accepted from documents
  static constexpr int DEFAULT_BAR_COUNT = 20;

  C2DDistanceMeasurementReserve();
  // Also what the legacy profile measurement frame of older documents is replaced by.
  C2DDistanceMeasurementReserve(CView* pView, const CRect& rect, int nBankPosition = -1);
  C2DDistanceMeasurementReserve(const C2DDistanceMeasurementReserve& other);
  ~C2DDistanceMeasurementReserve() override;

  // Schema 11; 1 to 10 read.
  void Serialize(CArchive& ar) override;
  BOOL InitReserve() override;
  BOOL BuildContextMenu() override;
  BOOL OnCommand(UINT nID) override;
  void OnUpdateCommandUI(CCmdUI* pCmdUI) override;
  int GetMinHeight() const override;
  BOOL ExchangeSettings(CSettingsExchange& x) override;
  void RegisterResultTitle(UINT nCommandId) override;
  void ComputeResults() override { ComputeMeasure(); }
  void UpdateResultsTable(int left, int top, int right, int bottom) override;
  void GetResultsTableSize(int& nColumns, int& nRows) const override;
  void DrawResultsList(CDC* pDC, const CRect& rect) override;
  void ComputeMeasure() override;

  // Type 0: the values of every pair, published for the active ones; the fits are skipped while a
  // bar is dragged. Type 1: the coordinates of the points.
  void ComputeMeasures();
  void ComputeCoordinates();
  void FillDistanceTable(int& nRow, int& nColumn);
  void FillCoordinatesTable(int& nRow, int& nColumn);

  void InitDefaults(BOOL bRebuild);
  void InitDescriptors();
  BOOL IsValueVisible(int nValue) const;
  static BOOL IsShownByDefault(int nValue);
  // Bars 2j and 2j+1 and mover j shown exactly for the active pairs of type 0.
  void ActivatePairs();
  // 41076: the values of the type and the number of pairs; TRUE when the user's choice was taken.
  BOOL EditParameterList();
  // 42368 / 42369; FALSE when the frame has that type already.
  BOOL SetMeasureType(int nType);
  int GetPairCount() const { return static_cast<int>(m_Bars.size() / 2); }


 private:
  // An even number of bars, at least two (else the default count), with their movers linked.
  void EnsureBarPairs();
  void LinkPairMovers();
  void RecomputeWithoutDrag();
  // The results list laid out again after a change of the values shown; the graph keeps its size.
  void RefreshResultsArea();
  void ApplyValueStyles();
};

CReserve* New2DDistanceMeasurementReserve(CView* pView, const CRect& rect, int nBankPosition);
