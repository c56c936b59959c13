// The series preview: the picture of every profile with the current profile and the two envelopes drawn
// over it (checked pixel for pixel against the same curves drawn here, the envelopes computed here),
// stepping with the buttons and the slider (wrapping, clamped), the position text and the slider's ticks.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>

#include "AppGui.h"
#include "CurveDraw.h"
#include "DC.h"
#include "DIB.h"
#include "DialogTestKit.h"
#include "KXMatrix16.h"
#include "KXMatrix16Series.h"
#include "SeriesDrawing.h"
#include "SeriesPreview.h"
#include "StandardColors.h"
#include "WindowLooks.h"
#include "WndDC.h"
#include "ZAxisDisplayPrefs.h"
#include "resource.h"

namespace {

// n profiles of 60 points, each of its own shape and height.
std::unique_ptr<CKXMatrix16Series> ProfileSeries(int n, int ny = 1) {
  // The factor k % 7 + 3 changes the shape and k * 30 lifts each profile. For k = 2, x = 11, y = 0
  // the value is (55 % 50) * 20 + 60 = 160. Profiles 7 apart share a shape but differ in height.
  auto series = std::make_unique<CKXMatrix16Series>(n);
  for (int k = 0; k < n; ++k) {
    auto* m = new CKXMatrix16(60, ny);
    for (int y = 0; y < ny; ++y)
      for (int x = 0; x < 60; ++x) m->At(x, y) = ((x * (k % 7 + 3)) % 50) * 20 + k * 30 + y;
    for (SHORT axis : {AXIS_X, AXIS_Y, AXIS_Z}) m->SetStep(axis, 0.001);
    m->RecomputeZRange();
    series->SetMember(k, m);
  }
  // Comes after every member has its own range.
  series->RecomputeZRange();
  return series;
}

// The pointwise lowest or highest member, as a profile of the members' header.
std::unique_ptr<CKXMatrix16> NaiveEnvelope(const CKXMatrix16Series& s, bool upper) {
  // Starts from a copy of the first member and compares the others point by point. It avoids
  // ComputeEnvelopeProfiles on purpose, so that the dialog's envelopes are checked against an
  // independent result. Only row 0 is read, so it suits profiles, not surfaces.
  std::unique_ptr<CKXMatrix16> e(static_cast<CKXMatrix16*>(s.GetMember(0)->Clone()));
  for (int x = 0; x < e->GetNx(); ++x)
    for (INT_PTR k = 1; k < s.GetMemberArraySize(); ++k) {
      const LONG v = s.GetMember(k)->At(x, 0);
      e->At(x, 0) = upper ? std::max(e->At(x, 0), v) : std::min(e->At(x, 0), v);
    }
  e->RecomputeZRange();
  return e;
}

// A visible parent for the preview. Tests declare it before the preview, so the child is destroyed
// first.
class CHostWindow : public CWnd {
 public:
  CHostWindow() {
    CreateEx(0, AfxRegisterWndClass(0), u"host", WS_POPUP | WS_VISIBLE, 0, 0, 900, 300, nullptr, nullptr);
  }
  ~CHostWindow() override { DestroyWindow(); }
};

// A memory context over a bitmap of the preview's size, filled with one colour.
struct CCanvas {
  // The fill colour is the same in each canvas, so pixels that nothing has drawn on compare equal.
  // The bitmap is selected out again in the destructor body, before the members bmp and dc are
  // destroyed.
  CDC dc;
  CBitmap bmp;
  CBitmap* old = nullptr;
  int w, h;
  CCanvas(CWnd* like, int width, int height) : w(width), h(height) {
    CClientDC screen(like);
    dc.CreateCompatibleDC(&screen);
    bmp.CreateCompatibleBitmap(&screen, w, h);
    old = dc.SelectObject(&bmp);
    dc.FillSolidRect(0, 0, w, h, RGB(1, 2, 3));
  }
  ~CCanvas() { dc.SelectObject(old); }
  // The first pixel where the two differ, or "" when none does.
  std::string FirstDifference(CCanvas& other) {
    // Goes row by row and returns "x,y", which tells a failing test where to look. Both canvases
    // must have the same size, since only this one's is used.
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        if (dc.GetPixel(x, y) != other.dc.GetPixel(x, y))
          return std::to_string(x) + "," + std::to_string(y);
    return "";
  }
  bool Has(COLORREF c) {
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        if (dc.GetPixel(x, y) == (c & 0xFFFFFF)) return true;
    return false;
  }
};

std::string Picture(const char* name) {
  std::filesystem::create_directories(Q_DIALOG_PICTURES);
  return std::string(Q_DIALOG_PICTURES) + "/" + name;
}

}  // namespace

TEST(SeriesPreview, TheCurrentProfileAndTheEnvelopesAreDrawnOverThePicture) {
  QEnsureApplication();
  CHostWindow host;
  auto series = ProfileSeries(5);
  CSeriesPreview preview(&host);
  // Set before Create, because OnInitDialog takes the starting profile from this member.
  preview.m_nCurrent = 2;
  ASSERT_TRUE(preview.Create(series.get(), 4, 6, &host));
  CRect where;
  preview.GetWindowRect(&where);
  host.ScreenToClient(&where);
  EXPECT_EQ(where.TopLeft(), CPoint(4, 6));
  QSaveWindowPicture(preview.m_hWnd, Picture("series-preview.png").c_str());
  EXPECT_EQ(DialogLooksProblems(&preview), std::vector<std::string>{});

  CRect client;
  preview.GetClientRect(&client);
  CCanvas shown(&preview, client.Width(), client.Height());
  preview.DrawPreview(&shown.dc);

  // The same picture drawn here: every profile, then the envelopes and the third profile over it.
  CCanvas expected(&preview, client.Width(), client.Height());
  const CRect r = preview.m_rectPreview;
  CZAxisDisplayPrefs prefs;
  InitZAxisDisplayPrefs(series.get(), prefs);
  // The indexes 4 and 6, and 3 and 8 below, repeat the constants in the dialog's source and must
  // change with them.
  auto picture = DrawSeriesPreview(series.get(), &expected.dc, &prefs, 4, 6, r.left, r.top, r.right, r.bottom);
  ASSERT_TRUE(picture);
  picture->DrawInRect(&expected.dc, r.left, r.top, r.right, r.bottom);
  // Right and bottom are inclusive for the curves, hence one less than the picture's rectangle,
  // just as in DrawPreview.
  const CRect plot(r.left, r.top, r.right - 1, r.bottom - 1);
  for (bool upper : {false, true})
    DrawCurveWithDefaultStyle(NaiveEnvelope(*series, upper).get(), 3, &expected.dc, &prefs, 0, &plot, 1.0, 0.0);
  DrawCurveWithDefaultStyle(series->GetMember(2), 8, &expected.dc, &prefs, 0, &plot, 1.0, 0.0);
  // Guards the pixel comparison: if no curve were drawn in either canvas, the two would match and
  // prove nothing.
  EXPECT_TRUE(expected.Has(GetStandardColor(8)));
  EXPECT_TRUE(expected.Has(GetStandardColor(3)));
  EXPECT_EQ(shown.FirstDifference(expected), "");

  // Another current profile draws another picture.
  preview.SetCurrent(0, TRUE);
  CCanvas first(&preview, client.Width(), client.Height());
  preview.DrawPreview(&first.dc);
  // Here a difference is wanted, as the current profile moved from the third to the first.
  EXPECT_NE(first.FirstDifference(shown), "");
}

TEST(SeriesPreview, ASeriesOfSurfacesDrawsNothingOverThePicture) {
  QEnsureApplication();
  CHostWindow host;
  // Eight rows per member make these surfaces. No picture is built for them, and DrawPreview stops
  // before the curves, so the canvas keeps its fill.
  auto series = ProfileSeries(3, 8);
  CSeriesPreview preview(&host);
  ASSERT_TRUE(preview.Create(series.get(), 0, 0, &host));
  EXPECT_FALSE(preview.m_pBackground);
  CRect client;
  preview.GetClientRect(&client);
  CCanvas shown(&preview, client.Width(), client.Height());
  CCanvas untouched(&preview, client.Width(), client.Height());
  preview.DrawPreview(&shown.dc);
  EXPECT_EQ(shown.FirstDifference(untouched), "");
}

TEST(SeriesPreview, ButtonsAndSliderStepThroughTheSeries) {
  QEnsureApplication();
  CHostWindow host;
  auto series = ProfileSeries(12);
  CSeriesPreview preview(&host);
  preview.m_nCurrent = 40;  // a stored index past the end is the last profile
  ASSERT_TRUE(preview.Create(series.get(), 0, 0, &host));
  // Sends the command a real click would send, so the message map is tested along with the
  // handler.
  auto click = [&](UINT id) {
    preview.SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(preview.GetDlgItem(id)->m_hWnd));
  };
  struct TStep {
    const char* what;
    std::function<void()> act;
    int current;
    const char* text;
  };
  // Each step starts from the state the one before it left. Moving the slider by SetPos reaches
  // the dialog through the slider's own notification, and -5 is clamped to the first profile where
  // the previous button would wrap.
  const TStep steps[] = {
      {"opened", [] {}, 11, "12 / 12"},
      {"next on the last", [&] { click(IDC_SPV_NEXT); }, 0, "1 / 12"},
      {"previous on the first", [&] { click(IDC_SPV_PREVIOUS); }, 11, "12 / 12"},
      {"previous", [&] { click(IDC_SPV_PREVIOUS); }, 10, "11 / 12"},
      {"slider moved", [&] { preview.m_Slider.SetPos(2); }, 2, "3 / 12"},
      {"next", [&] { click(IDC_SPV_NEXT); }, 3, "4 / 12"},
      {"set below the first", [&] { preview.SetCurrent(-5, TRUE); }, 0, "1 / 12"},
  };
  for (const TStep& s : steps) {
    s.act();
    CString text;
    preview.GetDlgItemText(IDC_SPV_POSITION, text);
    EXPECT_EQ(preview.m_nCurrent, s.current) << s.what;
    // The slider must agree with the index whichever of the two was changed first.
    EXPECT_EQ(preview.m_Slider.GetPos(), s.current) << s.what;
    EXPECT_EQ(text.ToUtf8(), s.text) << s.what;
  }
  CString label;
  preview.GetDlgItemText(IDC_SPV_LABEL, label);
  EXPECT_EQ(label, CString(u"Profile"));
}

TEST(SeriesPreview, TheSliderTicksEveryPowerOfTenThatLeavesAtMost25) {
  QEnsureApplication();
  CHostWindow host;
  struct TCase {
    int profiles;
    UINT ticks;  // the two ends included
    int lineSize;
  };
  // 26 profiles are just over the limit: the step becomes 10, with ticks at 0, 10, 20 and the end,
  // 25. 2500 goes through 250 to 25, which is allowed, so the step is 100: 25 ticks from 0 to 2400
  // plus the end at 2499 make 26. 20 profiles keep a tick each and a line size of 0.
  const TCase cases[] = {{300, 4, 10}, {20, 20, 0}, {26, 4, 1}, {2500, 26, 10}};
  for (const TCase& c : cases) {
    auto series = ProfileSeries(c.profiles);
    CSeriesPreview preview(&host);
    ASSERT_TRUE(preview.Create(series.get(), 0, 0, &host));
    EXPECT_EQ(preview.m_Slider.GetRangeMax(), c.profiles - 1) << c.profiles;
    EXPECT_EQ(preview.m_Slider.GetNumTics(), c.ticks) << c.profiles;
    EXPECT_EQ(preview.m_Slider.GetLineSize(), c.lineSize) << c.profiles;
  }
}
