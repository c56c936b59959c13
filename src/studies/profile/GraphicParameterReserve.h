// The control chart of a series of profiles or surfaces: the first parameter of a list computed on
// every member and plotted with point symbols along the series axis.
#pragma once

#include <memory>

#include "CurveDescriptor.h"
#include "ParamList.h"
#include "ProfileReserve.h"
#include "StudyFrameOf.h"

class CKXMatrix16;
class CKXMatrix16Series;
class CKXMenu;

class CGraphicParameterReserve : public CStudyFrameOf<CGraphicParameterReserve, CProfileReserve> {
  DECLARE_SERIAL(CGraphicParameterReserve)
 public:
  static constexpr int kSymbolKinds = 7;

  CGraphicParameterReserve();
  CGraphicParameterReserve(CView* pView, const CRect& rect, int nBankPosition = -1);
  CGraphicParameterReserve(const CGraphicParameterReserve& other);
  ~CGraphicParameterReserve() override;

  // Schema 10; 1 to 9 read.
  void Serialize(CArchive& ar) override;
  BOOL InitReserve() override;
  void DoDrawings(CDC* pDC, int left, int top, int right, int bottom) override;
  void CustomizeToolbar() override;
  BOOL OnCommand(UINT nID) override;
  void OnUpdateCommandUI(CCmdUI* pCmdUI) override;
  BOOL BuildContextMenu() override;
  void UpdateAxes() override;
  void InitAxisDescriptor() override;
  // Both the plotted curve, so that the axes and the vertical scale follow it.
  CKXMatrix16* GetMatrix() const override;
  CKXObject* GetStudiable() const override;

  // The first entry of the list computed on the member; null for a missing member.
  virtual TParamEntry* ComputeParameterValue(CKXMatrix16* pMember, CKXMatrix16* pDisplayMember);
  // The plotted curve from the values: one point per member, missing where no value.
  virtual void BuildCurve(CKXObject* pSeries);

  // One value per member; FALSE for an empty series.
  BOOL ComputeValues(CKXMatrix16Series* pSeries, CKXMatrix16Series* pDisplaySeries);
  // The smallest and largest computed value (both 0 when none).
  void GetValueRange(double& dMin, double& dMax) const;
  BOOL EditParameterList();
  // The bound series and its display series, when both are series.
  BOOL GetSeries(CKXMatrix16Series*& pSeries, CKXMatrix16Series*& pDisplay) const;
  // "Representation of %s parameter" with the first value's name; empty without values.
  CString GetCaption() const;

  CParamList m_ParamList;
  CParamList m_Values;
  std::unique_ptr<CKXMatrix16> m_pCurve;
  CCurveDescriptor m_CurveDescriptor;
  BOOL m_bHasCurve = TRUE;
  BOOL m_bParamListSet = FALSE;
  // The unit of the values: the first computed member's.
  CString m_strValuesUnit;

 private:
  void InitChartDefaults();
  CKXMenu* NewSymbolMenu() const;
};

CReserve* NewGraphicParameterReserve(CView* pView, const CRect& rect, int nBankPosition);
