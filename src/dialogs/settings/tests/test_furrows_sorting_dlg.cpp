// "Furrows sorting" as the network frame runs it: the caller's bounds open in their mode, typed
// values and the slider give the bounds back, the preview and the strip take the pseudo-colour
// palette for the kept furrows and the photo palette for the others, split at the threshold.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "DIB.h"
#include "DialogPictures.h"
#include "DialogTestKit.h"
#include "FurrowsSortingDlg.h"
#include "KXMatrix16.h"
#include "TestInput.h"
#include "ZAxisDisplayPrefs.h"
#include "resource.h"
#include "settings_looks.h"

namespace {

// A 40 x 40 surface and its network: depths 0..D µm, three horizontal furrows 1, 4 and 7 µm deep.
struct TNetwork {
  CKXMatrix16 surface{40, 40};
  CKXMatrix16 network{40, 40};
  CSKVectorArray vectors;
  CZAxisDisplayPrefs prefs;
  TDisplayedValueDescriptorArray values;

  explicit TNetwork(double D) {
    for (CKXMatrix16* m : {&surface, &network}) {
      for (SHORT axis : {AXIS_X, AXIS_Y, AXIS_Z}) {
        m->SetStep(axis, 1.0);
        m->SetUnitRatio(axis, 1.0);
        m->SetLengthUnit(axis, CString(u"\u00B5m"));
      }
    }
    network.SetZRange(2, static_cast<short>(2 + D));
    prefs.m_nDisplayType = 0;
    prefs.m_nRangeMode = 1;
    prefs.m_dUserMin = 0;
    prefs.m_dUserMax = D;
    const double depths[3] = {1, 4, 7}, rows[3] = {0.2, 0.5, 0.8};
    vectors.SetSize(3);
    for (int k = 0; k < 3; ++k) {
      vectors[k].x1 = 0.1, vectors[k].x2 = 0.9;
      vectors[k].y1 = vectors[k].y2 = rows[k];
      vectors[k].dDepth = depths[k];
    }
    for (const char16_t* name : {u"Maximum depth of furrows", u"Mean depth of furrows", u"Mean density of furrows"})
      values.Add(new CDisplayedValueDescriptor(CStyleDescriptor(), 0, TRUE, FALSE, 0, name, u""));
  }
  ~TNetwork() { DeleteObArrayElements(values); }
};

double Shown(CDialog* p, UINT id) {
  CString text;
  p->GetDlgItemText(id, text);
  return std::stod(text.ToUtf8());
}

int CheckedMode(CDialog* p) {
  for (int k = 0; k < 3; ++k)
    if (p->IsDlgButtonChecked(IDC_FURROWS_ALL + k)) return k;
  return -1;
}

bool IsGrey(const CDIB& dib, int entry) {
  std::unique_ptr<RGBQUAD[]> t(dib.GetColorTable());
  const RGBQUAD& q = t[static_cast<size_t>(entry)];
  return q.rgbRed == q.rgbGreen && q.rgbGreen == q.rgbBlue;
}

// The colour entry of a furrow of that depth in the preview (0..249 over 0..D).
int EntryOfDepth(double depth, double D) { return static_cast<int>(std::lround(depth * 250 / D)); }

}  // namespace

TEST(FurrowsSortingDlg, OpensInTheCallersModeAndGivesTheChosenBoundsBack) {
  const struct {
    const char* name;
    BOOL hasThreshold;
    double lower, upper;
    int openMode;
    double openDepth, openPercent;
    UINT modeClicked;         // 0: none
    const char16_t* typed;    // into the percentage, nullptr: none
    int mode;
    double lower2, upper2;
    const char* picture;
  } rows[] = {
      {"all", FALSE, 0, 0, FURROWS_ALL, 8, 100, 0, nullptr, FURROWS_ALL, 0, 8, "furrows-sorting-all"},
      {"small, 50 % typed", TRUE, 0, 2, FURROWS_SMALL, 2, 25, 0, u"50", FURROWS_SMALL, 0, 4, "furrows-sorting-small"},
      {"deep", TRUE, 6, 8, FURROWS_DEEP, 6, 75, 0, nullptr, FURROWS_DEEP, 6, 8, "furrows-sorting-deep"},
      {"all chosen from deep", TRUE, 6, 8, FURROWS_DEEP, 6, 75, IDC_FURROWS_ALL, nullptr, FURROWS_ALL, 0, 8, nullptr},
      {"a percentage past 100 is clamped", TRUE, 0, 2, FURROWS_SMALL, 2, 25, 0, u"140", FURROWS_SMALL, 0, 8, nullptr},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    TNetwork n(8);
    CFurrowsSortingDlg dlg(n.values);
    dlg.Init(&n.surface, &n.network, r.hasThreshold, &n.vectors, 3, 6, r.lower, r.upper, n.prefs);
    int openMode = -1;
    double openDepth = -1, openPercent = -1;
    bool helpShown = true;
    std::string looks, unit;
    CDialogScript script;
    script.Do([&](CDialog* p) {
      openMode = CheckedMode(p);
      openDepth = Shown(p, IDC_FURROWS_DEPTH);
      openPercent = Shown(p, IDC_FURROWS_PERCENT);
      helpShown = p->GetDlgItem(ID_HELP)->IsWindowVisible();
      CString u;
      p->GetDlgItemText(IDC_FURROWS_UNIT, u);
      unit = u.ToUtf8();
      looks = Problems(p);
    });
    if (r.picture) script.Grab(DialogPicture(r.picture));
    if (r.modeClicked) script.ClickRadio(r.modeClicked);
    if (r.typed) script.Type(IDC_FURROWS_PERCENT, r.typed).Leave(IDC_FURROWS_PERCENT);
    script.Click(IDOK);
    ASSERT_EQ(RunScripted(dlg, script), IDOK);
    EXPECT_EQ(openMode, r.openMode);
    EXPECT_DOUBLE_EQ(openDepth, r.openDepth);
    EXPECT_DOUBLE_EQ(openPercent, r.openPercent);
    EXPECT_FALSE(helpShown);
    EXPECT_EQ(unit, "\u00B5m");
    EXPECT_EQ(looks, "");
    double lower = -1, upper = -1;
    int mode = -1;
    dlg.GetDepths(lower, mode, upper);
    EXPECT_EQ(mode, r.mode);
    EXPECT_DOUBLE_EQ(lower, r.lower2);
    EXPECT_DOUBLE_EQ(upper, r.upper2);
  }
}

TEST(FurrowsSortingDlg, KeptFurrowsTakeThePseudoColoursAndTheSplitFollowsTheThreshold) {
  // At 50 %: e = round(50 x 2.49) = 125 splits the strip, 249 - e = 124 the network.
  const struct {
    const char* name;
    double lower, upper;
    bool shallowKept, middleKept, deepKept;
    bool stripTopGrey, stripBottomGrey;
    int netSplit, stripSplit;  // the last entry of the lower range
  } rows[] = {
      {"small", 0, 4, true, true, false, false, true, 124, 124},
      {"deep", 4, 8, false, false, true, true, false, 123, 125},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    TNetwork n(8);
    CFurrowsSortingDlg dlg(n.values);
    dlg.Init(&n.surface, &n.network, TRUE, &n.vectors, 3, 6, r.lower, r.upper, n.prefs);
    CDialogScript script;
    script.Do([&](CDialog*) {
      ASSERT_TRUE(dlg.m_pNetworkImage && dlg.m_pStrip);
      const CDIB& net = *dlg.m_pNetworkImage;
      const CDIB& strip = *dlg.m_pStrip;
      EXPECT_EQ(dlg.m_Sorting.SplitIndex(), 125);
      EXPECT_EQ(!IsGrey(net, EntryOfDepth(1, 8)), r.shallowKept);
      EXPECT_EQ(!IsGrey(net, EntryOfDepth(3.9, 8)), r.middleKept);
      EXPECT_EQ(!IsGrey(net, EntryOfDepth(7, 8)), r.deepKept);
      // The exact split: the shared entry goes to the pseudo-colours.
      EXPECT_NE(IsGrey(net, r.netSplit), IsGrey(net, r.netSplit + 1));
      EXPECT_EQ(IsGrey(net, r.netSplit), IsGrey(net, 0));
      EXPECT_NE(IsGrey(strip, r.stripSplit), IsGrey(strip, r.stripSplit + 1));
      EXPECT_EQ(IsGrey(strip, r.stripSplit), IsGrey(strip, 0));
      // The strip's top is the highest point (entry 249), its bottom the full depth (entry 0).
      EXPECT_EQ(IsGrey(strip, 249), r.stripTopGrey);
      EXPECT_EQ(IsGrey(strip, 0), r.stripBottomGrey);
      // The shallow furrow is drawn in its entry on the preview.
      EXPECT_EQ(*net.GetPixelAddress(net.Width() / 2, net.Height() - 1 - std::lround(0.2 * (net.Height() - 1))),
                EntryOfDepth(1, 8));
    });
    script.Click(IDCANCEL);
    EXPECT_EQ(RunScripted(dlg, script), IDCANCEL);
  }
}

TEST(FurrowsSortingDlg, TheSliderSetsTheThresholdAndLeavesModeAllAndAFlatNetworkKeepsEverything) {
  TNetwork n(8);
  CFurrowsSortingDlg dlg(n.values);
  dlg.Init(&n.surface, &n.network, FALSE, &n.vectors, 3, 6, 0, 0, n.prefs);
  int mode = -1;
  double percent = -1;
  CDialogScript script;
  script.Do([&](CDialog* p) {
    // The thumb hangs above its point: pressed just above it, dropped at the track's middle.
    const CRect track = dlg.m_Slider.GetTrackRect();
    const CPoint thumb = dlg.m_Slider.GetThumbPosition(1);
    const CPoint from(thumb.x, thumb.y - 2), to(thumb.x, track.top + track.Height() / 2);
    QTestMouseMove(&dlg.m_Slider, from);
    QTestMouseButton(&dlg.m_Slider, from, 1, true);
    QTestMouseMove(&dlg.m_Slider, to);
    QTestMouseButton(&dlg.m_Slider, to, 1, false);
    mode = CheckedMode(p);
    percent = Shown(p, IDC_FURROWS_PERCENT);
  });
  script.Click(IDOK);
  ASSERT_EQ(RunScripted(dlg, script), IDOK);
  EXPECT_EQ(mode, FURROWS_SMALL);
  EXPECT_NEAR(percent, 50, 1);
  double lower = -1, upper = -1;
  int outMode = -1;
  dlg.GetDepths(lower, outMode, upper);
  EXPECT_EQ(outMode, FURROWS_SMALL);
  EXPECT_NEAR(upper, 4, 0.08);

  // No depth at all: whatever depth is typed, everything is kept at 100 %.
  TNetwork flat(0);
  CFurrowsSortingDlg flatDlg(flat.values);
  flatDlg.Init(&flat.surface, &flat.network, FALSE, &flat.vectors, 3, 6, 0, 0, flat.prefs);
  double flatPercent = -1;
  CDialogScript typed;
  typed.Type(IDC_FURROWS_DEPTH, u"3").Leave(IDC_FURROWS_DEPTH).Do([&](CDialog* p) {
    flatPercent = Shown(p, IDC_FURROWS_PERCENT);
  });
  typed.Click(IDOK);
  ASSERT_EQ(RunScripted(flatDlg, typed), IDOK);
  EXPECT_DOUBLE_EQ(flatPercent, 100);
}
