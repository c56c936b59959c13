// A small operator dialog for the tests: a preview of its source, a preview of a series of surfaces with
// its slider and buttons, one option, the operator band, OK and Cancel. It records what reaches its
// previews and hooks, and takes and gives back the levelling record (the option is the Z origin flag).
#pragma once

#include <string>
#include <vector>

#include "KXDialog.h"
#include "SeriesViews.h"
#include "SurfaceView.h"

class CKXMatrix16Series;
class CKXObject;
class CLevellingDialogRecord;

// Control ids of the test template.
// The test template's id: not in the program's resources, without a help topic.
constexpr UINT kTestTemplateId = 4990;
constexpr UINT IDC_TEST_SOURCE_PLACE = 2001;
constexpr UINT IDC_TEST_SERIES_PLACE = 2002;
constexpr UINT IDC_TEST_OPTION = 2003;
constexpr UINT IDC_TEST_SOURCE_VIEW = 2011;
constexpr UINT IDC_TEST_SERIES_VIEW = 2012;

class CTestOperatorDlg : public CKXDialog {
 public:
  CTestOperatorDlg(int nMacroMode, COperator* pOperator, CWnd* pParent);

  void SetRecord(CLevellingDialogRecord& record);
  void GetRecord(CLevellingDialogRecord& record) const;

  INT_PTR DoModal() override;
  // The same dialog modeless (benchmarks).
  BOOL CreateModeless(CWnd* pParent);
  BOOL OnInitDialog() override;
  CSurfaceView* HitTestPreview(POINT* pPoint, UINT nMessage) override;
  void BeforePreviewMessage(CWnd* pPreview, UINT nMessage) override;
  void AfterPreviewMessage(CWnd* pPreview, UINT nMessage) override;
  int OnVerticalSliderMoved() override;
  int OnHorizontalSliderMoved() override;
  using CKXDialog::HitTestPreview;
  using CKXDialog::AfterPreviewMessage;

  // The hit test's answers are the views' (null: never).
  BOOL m_bHitTestViews = TRUE;
  CKXObject* m_pSource = nullptr;           // not owned
  CKXMatrix16Series* m_pSeries = nullptr;   // not owned; none: no series preview
  BOOL m_bOption = FALSE;
  CSurfaceView m_SourceView;
  CSeriesSurfaceView m_SeriesView;
  // "before <message> <view>", "after ...", "hit <message>", "vertical", "horizontal" in order, while
  // recording.
  std::vector<std::string> m_events;
  BOOL m_bRecord = TRUE;

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL PlaceOf(UINT nPlaceholder, CRect& rc) const;
  std::string NameOf(CWnd* pPreview) const;
};
