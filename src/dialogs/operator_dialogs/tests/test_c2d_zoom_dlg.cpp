// The profile zoom dialog run as a user runs it: the part kept as start, end and length in points,
// lengths or percent, typed or from the rectangle; values outside the profile refused on OK with the
// last good ones restored; fewer than 4 points refused.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "C2DZoomDlg.h"
#include "DialogPictures.h"
#include "DialogTestKit.h"
#include "DocumentPalettes.h"
#include "KXMatrix16.h"
#include "KXMatrix16Series.h"
#include "MessageBoxes.h"
#include "TestInput.h"
#include "WinApp.h"
#include "ZoomOperator.h"
#include "afxres.h"
#include "resource.h"

namespace {

std::unique_ptr<CKXMatrix16> MakeZoomProfile(int n = 1000) {
  auto p = std::make_unique<CKXMatrix16>(n, 1);
  for (int i = 0; i < n; ++i) p->At(i, 0) = (i * 37) % 200;
  p->SetStep(AXIS_X, 1.0);  // 1 µm: the profile is 1 mm long
  p->RecomputeZRange();
  return p;
}

CString EditText(CDialog* d, UINT id) {
  CString s;
  d->GetDlgItemText(static_cast<int>(id), s);
  return s;
}

std::string Edits(CDialog* d) {
  return (EditText(d, IDC_ZOOM2D_START) + u" " + EditText(d, IDC_ZOOM2D_END) + u" " + EditText(d, IDC_ZOOM2D_LENGTH)).ToUtf8();
}

// A click on a radio button's circle: the toolkit's button takes clicks on its circle and text only.
CDialogScript::Step ClickRadio(UINT nID) {
  return [nID](CDialog* p) {
    CWnd* radio = p->GetDlgItem(static_cast<int>(nID));
    CRect rc;
    radio->GetClientRect(&rc);
    QTestClick(radio, CPoint(6, rc.Height() / 2));
  };
}

class ProfileZoomDialog : public ::testing::Test {
 public:
  // The rectangle from point a to point b of the n points.
  std::unique_ptr<C2DZoomDlg> Make(CKXObject* source, double a, double b, int n = 1000, int nUnits = ZOOM_BY_POINTS) {
    record = std::make_unique<CZoomDialogRecord>(u"C2DZoomDlg");
    record->m_pInput = source;
    record->m_nUnitSelected = nUnits;
    record->m_Corners[0] = CRealPoint(a / (n - 1), 0.0);
    record->m_Corners[1] = CRealPoint(b / (n - 1), 1.0);
    auto dlg = std::make_unique<C2DZoomDlg>(0, nullptr, nullptr);
    dlg->SetRecord(*record);
    return dlg;
  }
  CWinApp app{u"profile zoom"};
  view_test::CDocumentPalettes palettes;
  std::unique_ptr<CZoomDialogRecord> record;
};

}  // namespace

TEST_F(ProfileZoomDialog, TheEditsFollowTheRectangleAndATypedLengthMovesTheEnd) {
  auto profile = MakeZoomProfile();
  auto dlg = Make(profile.get(), 100, 199);
  std::string first, typed, percent, lengths;
  int zoomedPoints = 0;
  std::vector<std::string> problems;
  CDialogScript script;
  script.Do([&](CDialog* p) {
    first = Edits(p);
    problems = DialogLooksProblems(p);
  });
  script.Grab(DialogPicture("profile-zoom"));
  script.Type(IDC_ZOOM2D_LENGTH, u"50").Leave(IDC_ZOOM2D_LENGTH);
  script.Do([&](CDialog* p) {
    typed = Edits(p);
    auto* d = static_cast<C2DZoomDlg*>(p);
    zoomedPoints = d->m_pZoomed ? static_cast<CKXMatrix16*>(d->m_pZoomed.get())->GetNx() : 0;
  });
  script.Do(ClickRadio(IDC_ZOOM2D_PERCENT));
  script.Do([&](CDialog* p) { percent = Edits(p); });
  script.Do(ClickRadio(IDC_ZOOM2D_UNIT));
  script.Do([&](CDialog* p) { lengths = Edits(p); });
  script.Click(IDOK);
  EXPECT_EQ(RunScripted(*dlg, script), IDOK);
  EXPECT_TRUE(problems.empty()) << (problems.empty() ? "" : problems[0]);
  EXPECT_EQ(first, "100 199 100");
  EXPECT_EQ(typed, "100 149 50");
  EXPECT_EQ(zoomedPoints, 50);
  EXPECT_EQ(percent, "10 15 5");
  EXPECT_EQ(lengths, "0.1 0.149 0.049");
  dlg->GetRecord(*record);
  EXPECT_EQ(record->m_nUnitSelected, ZOOM_BY_LENGTHS);
  EXPECT_NEAR(record->m_Corners[0].x, 100.0 / 999, 1e-9);
  EXPECT_NEAR(record->m_Corners[1].x, 149.0 / 999, 1e-9);
  EXPECT_FALSE(record->m_bNotZoomed);
}

TEST_F(ProfileZoomDialog, RefusedValuesAndTooFewPointsKeepTheDialogOpen) {
  struct Case {
    const char* name;
    UINT edit;
    const char16_t* typed;
    bool okEnabled;
    const char* boxes;  // every box, in order
    const char* after;  // the edits after Enter
    INT_PTR result;
  };
  const Case cases[] = {
      {"end past the profile", IDC_ZOOM2D_END, u"1200", false,
       "Some edited values are invalid.\nThe last good values will be displayed.|", "100 199 100", IDCANCEL},
      // The entry is refused at once and the last good values come back.
      {"start not a number", IDC_ZOOM2D_START, u"x", true, "Please enter a number.|", "", IDOK},
      {"three points", IDC_ZOOM2D_LENGTH, u"3", false, "Not enough points to zoom this studiable!|", "100 102 3",
       IDCANCEL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto profile = MakeZoomProfile();
    auto dlg = Make(profile.get(), 100, 199);
    CMessageBoxRecorder boxes;
    std::string after, shown;
    BOOL okEnabled = TRUE;
    CDialogScript script;
    script.Type(c.edit, c.typed).Leave(c.edit);
    script.Do([&](CDialog* p) {
      okEnabled = p->GetDlgItem(IDOK)->IsWindowEnabled();
      // Enter, as the keyboard gives it even while OK is disabled.
      p->SendMessage(WM_COMMAND, IDOK);
      if (!p->m_hWnd || !p->IsWindowVisible()) return;
      after = Edits(p);
    });
    script.Click(IDCANCEL);
    EXPECT_EQ(RunScripted(*dlg, script), c.result);
    std::string texts;
    for (const auto& b : boxes.m_boxes) texts += b.strText.ToUtf8() + "|";
    EXPECT_EQ(okEnabled, c.okEnabled);
    EXPECT_EQ(texts, c.boxes);
    if (c.result == IDCANCEL) {
      EXPECT_EQ(after, c.after);
    }
  }
}

TEST_F(ProfileZoomDialog, EveryProfileOfASeriesIsZoomedOnTheSameBounds) {
  auto series = std::make_unique<CKXMatrix16Series>(3);
  for (int k = 0; k < 3; ++k) series->SetMember(k, MakeZoomProfile(200).release());
  series->RecomputeZRange();
  auto dlg = Make(series.get(), 20, 59, 200);
  std::vector<int> sizes;
  CDialogScript script;
  script.Do([&](CDialog* p) {
    auto* zoomed = dynamic_cast<CKXMatrix16Series*>(static_cast<C2DZoomDlg*>(p)->m_pZoomed.get());
    for (INT_PTR i = 0; zoomed && i < zoomed->GetMemberArraySize(); ++i)
      sizes.push_back(zoomed->GetMember(i) ? zoomed->GetMember(i)->GetNx() : -1);
  });
  script.Click(IDOK);
  EXPECT_EQ(RunScripted(*dlg, script), IDOK);
  EXPECT_EQ(sizes, (std::vector<int>{40, 40, 40}));
}

TEST_F(ProfileZoomDialog, AnotherKindOfSourceAbortsTheDialog) {
  auto surface = std::make_unique<CKXMatrix16>(20, 20);
  surface->RecomputeZRange();
  auto dlg = Make(surface.get(), 2, 9, 20);
  EXPECT_EQ(RunScripted(*dlg, CDialogScript()), IDABORT);
}

TEST_F(ProfileZoomDialog, DraggingTheRectangleKeepsItsLength) {
  for (const int units : {ZOOM_BY_POINTS, ZOOM_BY_LENGTHS}) {
    SCOPED_TRACE(units);
    auto profile = MakeZoomProfile();
    auto dlg = Make(profile.get(), 100, 199, 1000, units);
    std::string before, after;
    CDialogScript script;
    script.Do([&](CDialog* p) {
      auto* d = static_cast<C2DZoomDlg*>(p);
      before = Edits(d);
      const CPoint* dev = d->m_pSourceView->GetMainSnake()->GetDevicePointBuffer();
      // The middle of the rectangle (corners TL and BR), in the dialog's client area.
      const CPoint from((dev[0].x + dev[4].x) / 2 + d->m_rcSource.left, (dev[0].y + dev[4].y) / 2 + d->m_rcSource.top);
      const CPoint to(from.x + 60, from.y);
      d->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(from.x, from.y));
      d->SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(to.x, to.y));
      d->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(to.x, to.y));
      after = Edits(d);
    });
    script.Click(IDCANCEL);
    EXPECT_EQ(RunScripted(*dlg, script), IDCANCEL);
    EXPECT_NE(after, before);
    // The length (last field) is the one shown before the drag.
    EXPECT_EQ(after.substr(after.rfind(' ')), before.substr(before.rfind(' '))) << before << " -> " << after;
  }
}
