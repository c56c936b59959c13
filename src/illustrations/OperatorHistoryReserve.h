// The "History of Operators" illustration: the chain of operators from the original studiable down
// to the frame's studiable, as a column of boxes joined by short connectors.
#pragma once

#include <vector>

#include "MetrologyReserve.h"

class COperator;

class COperatorHistoryReserve : public CMetrologyReserve {
  DECLARE_SERIAL(COperatorHistoryReserve)
 public:
  static constexpr UINT kSchema = 2;
  // Below this unit height (screen pixels) the boxes carry no text.
  static constexpr int kTextThreshold = 15;

  COperatorHistoryReserve();
  COperatorHistoryReserve(CView* pView, const CRect& rect, int nBankPosition);

  void Serialize(CArchive& ar) override;
  // Rebuilds the chain and its texts.
  BOOL InitReserve() override;
  void DoDrawings(CDC* pDC, int left, int top, int right, int bottom) override;
  CReserve* Clone() const override;
  BOOL OnCommand(UINT nID) override;
  void OnUpdateCommandUI(CCmdUI* pCmdUI) override;
  int GetMinHeight() const override { return 35 * m_nOperatorCount + 105; }
  void SaveSettings(BOOL bFull, const CString& strProfile) override { SaveSettingsOf(*this, bFull, strProfile); }
  BOOL LoadSettings(BOOL bFull, const CString& strProfile) override { return LoadSettingsOf(*this, bFull, strProfile); }
  using CMetrologyReserve::LoadSettings;
  BOOL ExchangeSettings(CSettingsExchange& x) override;
  BOOL BuildContextMenu() override;
  // The frame's own toolbar in the study bar while it is active.
  void ShowPropertiesBar() override;

  // The bank positions from the frame's item up the chain: the items made by operators, then the
  // original one. A missing input, or an input that names no item, ends the chain there as at an
  // original studiable; a chain never takes more steps than the bank has items.
  std::vector<int> WalkChain() const;
  // Whether white text reads better than black on the standard colour.
  static BOOL NeedsWhiteText(int nColor);

  int m_OperatorColor = 13;
  int m_SurfaceColor = 34;
  int m_BackColor = 4;
  int m_LineColor = 0;
  int m_nPenWidth = 1;
  int m_nOperatorCount = 0;
  // Entry 0 the current studiable's kind, 1..n the operators from the last applied, n + 1 the original.
  std::vector<CString> m_Texts;

 private:
  void InitHistoryDefaults();
};
