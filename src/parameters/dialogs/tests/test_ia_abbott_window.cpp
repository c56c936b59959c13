// The interactive bearing-ratio window hosted in a plain window: levels typed as ratios, heights and
// differences and refused as the window's bounds say, the last accepted values back when an edit is
// left, both sliders at their ends, Enter and Escape kept, the depth read on a sine's curve, and its
// pictures on screen and drawn on a page.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "DC.h"
#include "DialogServices.h"
#include "DialogTestKit.h"
#include "GdiQt.h"
#include "IAAbbottWindow.h"
#include "ParameterTestProfiles.h"
#include "Reserve.h"
#include "WindowLooks.h"
#include "resource.h"

namespace {

// Checks the window from outside, through the messages that edits and drags cause, and from
// inside, through its ratio, depth and validity members. Hosted builds an owner, a sine profile
// and the window at 600 by 440, and its Type, Leave and Shown act on the window's edits. Ratios
// are kept in tenths of a percent while the edits show percents, and depths run down from the
// highest point in µm. The flat profile's test sets up its own window, because Hosted is tied to
// the sine.
constexpr double kAmplitude = 1000.0;  // nm: the curve's range is 2 µm

// The window keeps a raw pointer to the profile, so wnd is declared last: members are destroyed in
// reverse order, and the window object goes before the profile, the study and the owner do.
struct Hosted {
  CWnd owner;
  CReserve study;
  std::unique_ptr<CKXMatrix16> profile = MakeSine(4000, 2000, kAmplitude);
  CIAAbbottWindow wnd;
  explicit Hosted(int nHeightMode = 1) {
    EXPECT_TRUE(owner.CreateEx(0, AfxRegisterWndClass(0), u"host", WS_POPUP | WS_VISIBLE, 0, 0, 640, 480, nullptr,
                               nullptr));
    // The studiable and the height mode go in before the window is created, because the tests read
    // levels and range straight after creation without sending it anything else.
    wnd.m_pStudiable = profile.get();
    wnd.m_nHeightMode = nHeightMode;
    EXPECT_TRUE(wnd.CreateForReserve(&study, &owner));
    wnd.MoveWindow(0, 0, 600, 440);
  }
  ~Hosted() {
    // The window is destroyed before its owner, and only if it still has a handle, so a creation
    // that failed does not lead to a second failure here.
    if (wnd.m_hWnd) wnd.DestroyWindow();
    owner.DestroyWindow();
  }
  void Type(UINT id, const char16_t* text) {
    wnd.SetDlgItemText(id, text);
    wnd.SendMessage(WM_COMMAND, MAKEWPARAM(id, EN_CHANGE), reinterpret_cast<LPARAM>(wnd.GetDlgItem(id)->m_hWnd));
  }
  void Leave(UINT id) {
    wnd.SendMessage(WM_COMMAND, MAKEWPARAM(id, EN_KILLFOCUS), reinterpret_cast<LPARAM>(wnd.GetDlgItem(id)->m_hWnd));
  }
  double Shown(UINT id) {
    CString text;
    wnd.GetDlgItemText(id, text);
    // std::stod throws on text that does not start with a number, so an edit holding "abc" must be
    // left, which restores its value, before it is read with this.
    return std::stod(text.ToUtf8());
  }
};

std::string PictureDir() {
  const std::string dir = Q_DIALOG_PICTURES;
  // A directory that already exists is no error here, so the tests can call this in any order and
  // as often as they like.
  std::filesystem::create_directories(dir);
  return dir;
}

TEST(IAAbbottWindow, StartsAtFiveAndNinetyFivePercent) {
  Hosted h;
  EXPECT_DOUBLE_EQ(2.0, h.wnd.GetRange());
  EXPECT_DOUBLE_EQ(5.0, h.Shown(IDC_IAA_RATIO1));
  EXPECT_DOUBLE_EQ(95.0, h.Shown(IDC_IAA_RATIO2));
  EXPECT_DOUBLE_EQ(90.0, h.Shown(IDC_IAA_RATIO_DIFFERENCE));
  EXPECT_LT(h.wnd.m_dDepth[0], h.wnd.m_dDepth[1]);
  // The streamed part is evaluated only when the expectation fails, so [0] is not read from an
  // empty list.
  EXPECT_TRUE(DialogLooksProblems(&h.wnd).empty()) << DialogLooksProblems(&h.wnd)[0];
  EXPECT_TRUE(QSaveWindowPicture(h.wnd.m_hWnd, (PictureDir() + "/ia_abbott_depths.png").c_str()));
}

TEST(IAAbbottWindow, TypedValues) {
  const struct {
    const char* name;
    UINT id;
    const char16_t* text;
    bool accepted;
    std::function<void(Hosted&)> check;
  } cases[] = {
      {"ratio 2 above 100 is 100", IDC_IAA_RATIO2, u"150", true,
       [](Hosted& h) {
         EXPECT_EQ(1000.0, h.wnd.m_dRatio[1]);
         EXPECT_NEAR(2.0, h.wnd.m_dDepth[1], 0.002);
       }},
      {"ratio 1 above ratio 2", IDC_IAA_RATIO1, u"96", false, [](Hosted& h) { EXPECT_EQ(50.0, h.wnd.m_dRatio[0]); }},
      {"negative ratio 1", IDC_IAA_RATIO1, u"-1", false, [](Hosted&) {}},
      {"not a number", IDC_IAA_RATIO2, u"abc", false, [](Hosted&) {}},
      {"ratio 1", IDC_IAA_RATIO1, u"20", true,
       [](Hosted& h) {
         EXPECT_EQ(200.0, h.wnd.m_dRatio[0]);
         // Ratio 2 stays at 95 %, so the difference edit must follow the typed ratio: 95 - 20 =
         // 75.
         EXPECT_DOUBLE_EQ(75.0, h.Shown(IDC_IAA_RATIO_DIFFERENCE));
       }},
      {"ratio difference 0", IDC_IAA_RATIO_DIFFERENCE, u"0", true,
       [](Hosted& h) {
         EXPECT_EQ(h.wnd.m_dRatio[0], h.wnd.m_dRatio[1]);
         EXPECT_EQ(h.wnd.m_dDepth[0], h.wnd.m_dDepth[1]);
       }},
      {"height difference 0", IDC_IAA_HEIGHT_DIFFERENCE, u"0", true,
       [](Hosted& h) {
         EXPECT_EQ(h.wnd.m_dRatio[0], h.wnd.m_dRatio[1]);
         EXPECT_EQ(h.wnd.m_dDepth[0], h.wnd.m_dDepth[1]);
       }},
      {"ratio difference past 100", IDC_IAA_RATIO_DIFFERENCE, u"99", false, [](Hosted&) {}},
      {"height difference past the range", IDC_IAA_HEIGHT_DIFFERENCE, u"3", false, [](Hosted&) {}},
      {"height 1 below height 2", IDC_IAA_HEIGHT1, u"0.9", true,
       [](Hosted& h) {
         EXPECT_EQ(0.9, h.wnd.m_dDepth[0]);
         // the share of the sine above 0.1 µm
         EXPECT_NEAR(1000 * std::acos(0.1) / M_PI, h.wnd.m_dRatio[0], 2.0);
       }},
      {"height 2 past the range", IDC_IAA_HEIGHT2, u"2.5", false, [](Hosted&) {}},
  };
  for (const auto& c : cases) {
    // A new window for each case, so that none starts from levels an earlier case has moved.
    Hosted h;
    const double before[4] = {h.wnd.m_dRatio[0], h.wnd.m_dRatio[1], h.wnd.m_dDepth[0], h.wnd.m_dDepth[1]};
    h.Type(c.id, c.text);
    // One false flag is enough to count as a refusal, whichever of the two levels the window
    // marks.
    EXPECT_EQ(c.accepted, h.wnd.m_bValid[0] && h.wnd.m_bValid[1]) << c.name;
    c.check(h);
    if (!c.accepted) {
      EXPECT_EQ(before[0], h.wnd.m_dRatio[0]) << c.name;
      EXPECT_EQ(before[1], h.wnd.m_dRatio[1]) << c.name;
      EXPECT_EQ(before[3], h.wnd.m_dDepth[1]) << c.name;
      // leaving the edit brings back the last accepted values
      h.Leave(c.id);
      EXPECT_TRUE(h.wnd.m_bValid[0] && h.wnd.m_bValid[1]) << c.name;
      EXPECT_DOUBLE_EQ(5.0, h.Shown(IDC_IAA_RATIO1)) << c.name;
      EXPECT_DOUBLE_EQ(95.0, h.Shown(IDC_IAA_RATIO2)) << c.name;
    }
    // The order of the two levels holds after refused input as well as after accepted input; equal
    // levels are allowed, as the cases with a difference of 0 need.
    EXPECT_LE(h.wnd.m_dRatio[0], h.wnd.m_dRatio[1]) << c.name;
    EXPECT_LE(h.wnd.m_dDepth[0], h.wnd.m_dDepth[1]) << c.name;
  }
}

TEST(IAAbbottWindow, HeightModeShowsHeightsAboveTheLowestPoint) {
  Hosted h(0);
  const double R = h.wnd.GetRange();
  // shown in the number settings' digits
  EXPECT_NEAR(R - h.wnd.m_dDepth[0], h.Shown(IDC_IAA_HEIGHT1), 5e-3);
  EXPECT_NEAR(R - h.wnd.m_dDepth[1], h.Shown(IDC_IAA_HEIGHT2), 5e-3);
  EXPECT_GE(h.Shown(IDC_IAA_HEIGHT1), h.Shown(IDC_IAA_HEIGHT2));
  // a height of 1.5 above the lowest point is a depth of 0.5
  h.Type(IDC_IAA_HEIGHT1, u"1.5");
  EXPECT_DOUBLE_EQ(0.5, h.wnd.m_dDepth[0]);
  // height 1 under height 2 is refused
  h.Type(IDC_IAA_HEIGHT1, u"0.01");
  EXPECT_FALSE(h.wnd.m_bValid[0]);
  EXPECT_TRUE(QSaveWindowPicture(h.wnd.m_hWnd, (PictureDir() + "/ia_abbott_heights.png").c_str()));
}

// Both thumbs of a slider put at fractions of its track, then the window told, as a drag tells it.
void MoveThumbs(CIAAbbottWindow& wnd, CDblSlider& slider, double f1, double f2) {
  const bool vertical = &slider == &wnd.m_DepthSlider;
  for (int k : {1, 2}) {
    // The fraction setters move whichever thumb is current, so the thumb is chosen before its
    // position is set.
    slider.m_nCurrentThumb = k;
    if (vertical) slider.SetThumbYFraction(k == 1 ? f1 : f2);
    else slider.SetThumbXFraction(k == 1 ? f1 : f2);
  }
  if (vertical) wnd.OnVerticalSliderMoved();
  else wnd.OnHorizontalSliderMoved();
}

TEST(IAAbbottWindow, SlidersAtTheirEnds) {
  Hosted h;
  MoveThumbs(h.wnd, h.wnd.m_DepthSlider, 0.0, 1.0);
  EXPECT_EQ(0.0, h.wnd.m_dDepth[0]);
  // the share of the points at the highest height, in tenths of a percent
  const CKXMatrix16& s = *h.wnd.m_pStudiable;
  // At depth 0 the ratio is not 0: the samples that lie exactly at the maximum already count as
  // material. If 2 samples of 4000 did, the ratio would be 0.5 tenths of a percent.
  const double top = static_cast<double>(std::count(s.GetSamples(), s.GetSamples() + s.GetSampleCount(), s.GetZMax()));
  EXPECT_NEAR(1000.0 * top / static_cast<double>(s.GetSampleCount()), h.wnd.m_dRatio[0], 1e-9);
  EXPECT_DOUBLE_EQ(h.wnd.GetRange(), h.wnd.m_dDepth[1]);
  EXPECT_EQ(1000.0, h.wnd.m_dRatio[1]);
  // the ratio slider at its ends: no material, all of it
  MoveThumbs(h.wnd, h.wnd.m_RatioSlider, 0.0, 1.0);
  EXPECT_EQ(0.0, h.wnd.m_dRatio[0]);
  EXPECT_EQ(1000.0, h.wnd.m_dRatio[1]);
  EXPECT_NEAR(h.wnd.GetRange(), h.wnd.m_dDepth[1], h.wnd.GetRange() / 1000);
  EXPECT_DOUBLE_EQ(100.0, h.Shown(IDC_IAA_RATIO2));
}

// The help handler is a plain function pointer and cannot carry a test's locals, so the topic it
// receives is kept in a global.
UINT g_nHelpShown = 0;
void RecordHelp(UINT nId) { g_nHelpShown = nId; }

TEST(IAAbbottWindow, EnterAndEscapeKeepTheWindowAndF1OpensTheStudysTopic) {
  Hosted h;
  // In a dialog, Enter and Escape arrive as the commands IDOK and IDCANCEL, whose usual effect is
  // to close it; a hosted window must outlast both.
  h.wnd.SendMessage(WM_COMMAND, IDOK);
  h.wnd.SendMessage(WM_COMMAND, IDCANCEL);
  EXPECT_TRUE(::IsWindow(h.wnd.m_hWnd));
  EXPECT_TRUE(h.wnd.IsWindowVisible());
  const PFN_SHOW_HELP_TOPIC previous = SetHelpTopicHandler(&RecordHelp);
  HELPINFO info{};
  info.cbSize = sizeof info;
  h.wnd.SendMessage(WM_HELP, 0, reinterpret_cast<LPARAM>(&info));
  // The earlier handler goes back before the check, so later tests do not report their topics to
  // this one.
  SetHelpTopicHandler(previous);
  EXPECT_EQ(UINT(ID_STUDIES_INTERACTIVE_ABBOTT), g_nHelpShown);
}

TEST(IAAbbottWindow, DepthOnASineCurve) {
  Hosted h;
  const double R = h.wnd.GetRange();
  for (double p : {0.05, 0.2, 0.5, 0.8, 0.95}) {
    h.Type(IDC_IAA_RATIO2, CString(std::to_string(100 * p).c_str()).GetString());
    // The fraction p of a sine's points that lie highest reaches down to 1 - cos(πp) µm below the
    // peak: p = 0.5 gives 1 µm, p = 0.2 gives 0.191 µm. The margin is a thousandth of the range,
    // 0.002 µm.
    EXPECT_NEAR(kAmplitude / 1000 * (1 - std::cos(M_PI * p)), h.wnd.m_dDepth[1], R / 1000) << p;
  }
}

// With a range of 0, a thumb's place cannot be found by dividing a depth by the range. Both depths
// and the second thumb must come out as exactly 0, and a typed ratio is still taken: 30 % becomes
// 300.
TEST(IAAbbottWindow, FlatStudiableKeepsThumbsAtTheTop) {
  CWnd owner;
  ASSERT_TRUE(owner.CreateEx(0, AfxRegisterWndClass(0), u"host", WS_POPUP, 0, 0, 640, 480, nullptr, nullptr));
  auto flat = MakeTestProfile(300, 1.0, 1.0, [](int) { return 5.0; });
  CReserve study;
  CIAAbbottWindow wnd;
  wnd.m_pStudiable = flat.get();
  ASSERT_TRUE(wnd.CreateForReserve(&study, &owner));
  EXPECT_EQ(0.0, wnd.GetRange());
  EXPECT_EQ(0.0, wnd.m_dDepth[0]);
  EXPECT_EQ(0.0, wnd.m_dDepth[1]);
  EXPECT_EQ(0.0, wnd.m_DepthSlider.GetThumbFraction(2).y);
  wnd.SetDlgItemText(IDC_IAA_RATIO1, u"30");
  wnd.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_IAA_RATIO1, EN_CHANGE), 0);
  EXPECT_EQ(300.0, wnd.m_dRatio[0]);
  wnd.DestroyWindow();
  owner.DestroyWindow();
}

TEST(IAAbbottWindow, DrawnOnAPageAsItShowsItself) {
  Hosted h;
  QImage img(700, 520, QImage::Format_RGB32);
  img.fill(Qt::white);
  CDC dc;
  ASSERT_TRUE(dc.CreateOnImage(&img));
  const POINT origin{40, 30};
  EXPECT_EQ(1, h.wnd.SendMessage(WM_IA_ABBOTT_DRAW_TO_DC, reinterpret_cast<WPARAM>(&dc), reinterpret_cast<LPARAM>(&origin)));
  // Without a device context the message answers 0, which tells a caller that nothing was drawn.
  EXPECT_EQ(0, h.wnd.SendMessage(WM_IA_ABBOTT_DRAW_TO_DC, 0, reinterpret_cast<LPARAM>(&origin)));
  dc.DeleteDC();
  EXPECT_TRUE(img.save(QString::fromStdString(PictureDir() + "/ia_abbott_on_page.png")));
  // pixel for pixel what the shown window paints, at the origin, and nothing around it
  const std::string ownPath = PictureDir() + "/ia_abbott_own.png";
  ASSERT_TRUE(QSaveWindowPicture(h.wnd.m_hWnd, ownPath.c_str()));
  // QImage's comparison also looks at the pixel format, so the picture read from disk is brought
  // to the page's format first.
  const QImage own = QImage(QString::fromStdString(ownPath)).convertToFormat(QImage::Format_RGB32);
  ASSERT_EQ(own.size(), QSize(600, 440));
  EXPECT_TRUE(img.copy(origin.x, origin.y, own.width(), own.height()) == own);
  // One point just outside each edge: (39, 30), (40, 29), (640, 30) and (40, 470) must still be
  // white.
  for (const QPoint p : {QPoint(origin.x - 1, origin.y), QPoint(origin.x, origin.y - 1), QPoint(origin.x + 600, origin.y),
                         QPoint(origin.x, origin.y + 440)})
    EXPECT_EQ(img.pixel(p) & 0xFFFFFF, 0xFFFFFFu) << p.x() << "," << p.y();
  // on a 600 dpi printer page the same picture at the printer's scale
  QImage printed(700 * 600 / 96, 520 * 600 / 96, QImage::Format_RGB32);
  // At 600 dpi the page has 700 × 600 / 96 = 4375 by 520 × 600 / 96 = 3250 pixels, 6.25 times the
  // screen's. The origin is passed unscaled, so the drawing has to apply that factor itself.
  printed.fill(Qt::white);
  CDC printer;
  ASSERT_TRUE(printer.Attach(QGdiCreatePreviewDC(&printed, 600, printed.width(), printed.height())));
  EXPECT_EQ(1, h.wnd.SendMessage(WM_IA_ABBOTT_DRAW_TO_DC, reinterpret_cast<WPARAM>(&printer), reinterpret_cast<LPARAM>(&origin)));
  printer.DeleteDC();
  EXPECT_TRUE(printed.save(QString::fromStdString(PictureDir() + "/ia_abbott_printed.png")));
  const QImage back = printed.scaled(700, 520, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  const QRgb inside = back.pixel(origin.x + 300, origin.y + 2), expected = own.pixel(300, 2);
  // Scaling down smooths the picture, so a gray difference below 16 is accepted here, and the
  // white point is taken 8 pixels off the corner, clear of blurred edges.
  EXPECT_LT(std::abs(qGray(inside) - qGray(expected)), 16);
  EXPECT_EQ(back.pixel(origin.x - 8, origin.y - 8) & 0xFFFFFF, 0xFFFFFFu);
}

}  // namespace
