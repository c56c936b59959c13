// The statistical summary: a table of the statistics of the chosen statistical parameters, one row per
// parameter, one column per statistic (as the document's results hold them for the population, or for
// all documents) or per site (one document's value), and a column of units.
#pragma once

#include <memory>

#include "Array.h"
#include "StatisticalReserve.h"
#include "StudyFrameOf.h"

class CCmdUI;
class CSpreadSheetFrame;

// A site tag names one document of one population: "[#SITE_DEF#" uid "#" index "#]" text.
struct TSiteTag {
  int nUid = -1;
  int nIndex = -1;
  CString strText;
};

class CStatisticalSummaryReserve : public CStudyFrameOf<CStatisticalSummaryReserve, CStatisticalReserve> {
  DECLARE_SERIAL(CStatisticalSummaryReserve)
 public:
  static constexpr double kDefaultRowHeight = 22.0;
  // Tags are short; a longer one is not one the parameters dialog made.
  static constexpr int kMaxSiteTagLength = 64;

  CStatisticalSummaryReserve();
  CStatisticalSummaryReserve(CView* pView, const CRect& rect, int nBankPosition = -1);
  CStatisticalSummaryReserve(const CStatisticalSummaryReserve& other);
  ~CStatisticalSummaryReserve() override;

  // Schema 5 on the statistics base part; 1 to 4 on the frame part (1 that part alone, 3 with the
  // population by name, 4 by its unique id).
  void Serialize(CArchive& ar) override;
  BOOL InitReserve() override;
  void DoDrawings(CDC* pDC, int left, int top, int right, int bottom) override;
  // "DISPLAY_ALL_PARAMETERS", alone or followed by a blank: every declared parameter becomes a row.
  int ExecuteTextCommand(const CString& strCommand) override;
  void MoveHandleTo(int nHandle, int x, int y, CView* pView) override;
  BOOL OnCommand(UINT nID) override;
  void OnUpdateCommandUI(CCmdUI* pCmdUI) override;
  int GetMinWidth() const override;
  int GetMinHeight() const override;
  void UpdateAfterRecompute() override;
  // The height of its rows, as a text frame takes the height of its text: a new frame placed on the
  // grid opens at its table again.
  int RequestTextResize() override;
  BOOL BuildContextMenu() override;
  CString GetTitleText() const override;

  // The cells from the two lists; the frame's height follows the row height.
  void BuildTable();
  void SelectAllParameters();
  static BOOL IsSiteTag(const CString& strText);
  // The tag's numbers and text; FALSE when it is no well-formed tag.
  static BOOL ParseSiteTagText(const CString& strText, TSiteTag& tag);
  // Valid: well formed, of an existing population, and an index within its documents.
  BOOL ParseSiteTag(const CString& strText, int& nUid, int& nIndex) const;
  BOOL EditLists();
  // Row height, looks and toolbar; with the document's results, every declared parameter and every
  // statistic but the quartiles and the median.
  void SetDefaults();

  int m_nBkColor = 6;
  CStringArray m_RowList;
  CStringArray m_ColumnList;
  std::unique_ptr<CSpreadSheetFrame> m_pTable;
  double m_dRowHeight = kDefaultRowHeight;

 private:
  // Every declared parameter, and every statistic but the quartiles and the median.
  void FillDefaultLists();
};

CReserve* NewStatisticalSummaryReserve(CView* pView, const CRect& rect, int nBankPosition);
