// The table of results: a two-column spreadsheet of result names and values, either every value a
// source study publishes (rebuilt at each of its recomputations) or results picked by hand with blank
// separator rows.
#pragma once

#include <memory>
#include <vector>

#include "MetrologyReserve.h"
#include "SpreadSheet.h"

class CResultManager;

using TSpreadSheetLines = std::vector<std::unique_ptr<CSpreadSheetListInfo>>;

class CSpreadSheetReserve : public CMetrologyReserve {
  DECLARE_SERIAL(CSpreadSheetReserve)
 public:
  static constexpr UINT kSchema = 2;
  // A stored table wider than this, or with more rows than it lists results, is no table of ours.
  static constexpr int kMaxColumns = 2;

  CSpreadSheetReserve();
  CSpreadSheetReserve(CView* pView, const CRect& rect, int nBankPosition = -1);
  ~CSpreadSheetReserve() override;

  void Serialize(CArchive& ar) override;
  BOOL InitReserve() override;
  void DoDrawings(CDC* pDC, int left, int top, int right, int bottom) override;
  CReserve* Clone() const override;
  BOOL OnCommand(UINT nID) override;
  void OnUpdateCommandUI(CCmdUI*) override {}
  int GetMinWidth() const override;
  int GetMinHeight() const override;
  void UpdateAfterRecompute() override;
  BOOL IsResultTracking() const override { return TRUE; }
  BOOL CanCopyFrame() const override { return FALSE; }
  void ShowPropertiesBar() override;

  void RebuildTable();

  int m_nBackgroundColor = 6;
  CSpreadSheetFrame m_Frame;
  TSpreadSheetLines m_Lines;
  int m_nSelectionMode = 0;
  int m_nSourceStudyId = 0;
  UINT m_nLastMenuCommand = 0;

 private:
  void InitDefaults();
  CResultManager* GetResultManager() const;
};

CReserve* NewSpreadSheetReserve(CView* pView, const CRect& rect, int nBankPosition);
