// The tolerance-limits frame: follows one published result of the document and shows whether it lies
// inside its interval, as a styled result line, an optional message, the limits and a traffic light.
// The interval lives in the tracked holder; the frame keeps the binding (owner id and key) and a copy of
// the interval so both survive a save. It never keeps a pointer to a holder: it finds it each time.
#pragma once

#include "MetrologyReserve.h"
#include "StyleDescriptor.h"

class CResultHolder;
class CResultManager;

class CResultTrackingReserve : public CMetrologyReserve {
  DECLARE_SERIAL(CResultTrackingReserve)
 public:
  static constexpr UINT kSchema = 11;
  static constexpr int kLightMargin = 100;
  static constexpr int kLightWidth = 59;

  CResultTrackingReserve();
  CResultTrackingReserve(CView* pView, const CRect& rect, int nBankPosition = -1);
  ~CResultTrackingReserve() override;

  void Serialize(CArchive& ar) override;
  BOOL InitReserve() override;
  void DoDrawings(CDC* pDC, int left, int top, int right, int bottom) override;
  CReserve* Clone() const override;
  BOOL OnCommand(UINT nID) override;
  void OnUpdateCommandUI(CCmdUI*) override {}
  int GetMinHeight() const override;
  void SaveSettings(BOOL bFull, const CString& strProfile) override { SaveSettingsOf(*this, bFull, strProfile); }
  BOOL LoadSettings(BOOL bFull, const CString& strProfile) override { return LoadSettingsOf(*this, bFull, strProfile); }
  using CMetrologyReserve::LoadSettings;
  BOOL ExchangeSettings(CSettingsExchange& x) override;
  void UpdateAfterRecompute() override;
  void OnStudiableReplaced(const CStudiableRef*, CKXObject*) override {}
  BOOL BuildContextMenu() override;
  BOOL IsResultTracking() const override { return TRUE; }
  BOOL CanCopyFrame() const override { return FALSE; }
  void ShowPropertiesBar() override;
  void UpdateResultsTable(int left, int top, int right, int bottom) override;
  void GetResultsTableSize(int& nColumns, int& nRows) const override;
  void GetMargins(int* pLeft, int* pTop, int* pRight, int* pBottom) const override;

  // The holder whose tracking list holds this frame's id, looked up now; null when there is none.
  CResultHolder* FindTrackedHolder() const;
  // Whether v lies strictly inside the holder's interval; -8888 is incorrect, an unknown interval kind
  // keeps bPrevious.
  static BOOL IsInside(const CResultHolder& holder, double v, BOOL bPrevious);
  // The results list laid out in the frame's results band (right of it left free for the light).
  CRect GetTableRect() const;
  CRect GetLightRect(const CRect& frame) const;
  // Takes the frame's id into the chosen holder's list and out of every other.
  void BindTo(CResultHolder* pHolder);

  BOOL m_bTracking = FALSE;
  BOOL m_bUseDecoratedName = TRUE;
  BOOL m_bDisplayLimits = TRUE;
  BOOL m_bDisplayMessageBAD = FALSE;
  BOOL m_bDisplayMessageOK = FALSE;
  BOOL m_bDisplayTrafficLights = FALSE;
  CString m_strMessageBAD;
  CString m_strMessageOK;
  CStyleDescriptor m_OkStyle;
  CStyleDescriptor m_BadStyle;
  BOOL m_bCorrect = FALSE;
  int m_nSavedOwnerId = -1;
  CString m_strSavedResultName;
  int m_nSavedIntervalKind = 0;
  double m_dSavedFirst = 0.0;
  double m_dSavedSecond = 0.0;
  CString m_strSavedFirstUnit;
  CString m_strSavedSecondUnit;

 private:
  void InitDefaults();
  void SetDefaultStyles();
  CResultManager* GetResultManager() const;
  void Refresh();
};

CReserve* NewResultTrackingReserve(CView* pView, const CRect& rect, int nBankPosition);
