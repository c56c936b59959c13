// The binarization dialog run as a user runs it: the threshold keeps its height whatever the reference,
// the grains are the points strictly above it or those at or below it, a typed threshold recomputes
// the image, a refused entry is restored on OK, the slider moves the colours at once and the image on
// release, and a flat surface opens with every depth at 0.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "BinaryMatrix.h"
#include "BinaryThresholdDlg.h"
#include "DIB.h"
#include "DialogItemText.h"
#include "DialogPictures.h"
#include "DialogTestKit.h"
#include "DocumentPalettes.h"
#include "KXPalette.h"
#include "Mask.h"
#include "StandardColors.h"
#include "TestInput.h"
#include "ThresholdingOperator.h"
#include "WinApp.h"
#include "afxres.h"
#include "resource.h"

namespace {

// Heights 0 to 1000 steps of 0.01 length unit: the Z extent is 10, and each column holds one height, so the
// bearing curve is a straight line (the ratio is the depth fraction).
std::unique_ptr<CKXMatrix16> MakeRamp(int ny = 8) {
  auto s = std::make_unique<CKXMatrix16>(101, ny);
  for (int j = 0; j < ny; ++j)
    for (int i = 0; i < 101; ++i) s->At(i, j) = i * 10;
  s->SetStep(AXIS_Z, 10.0);  // length unit ratio 1000
  s->RecomputeZRange();
  return s;
}

int SetPoints(const CBinaryMatrix* image, int row = -1) {
  if (!image) return -1;
  int n = 0;
  for (int j = 0; j < image->GetNy(); ++j)
    for (int i = 0; i < image->GetNx(); ++i)
      if ((row < 0 || j == row) && image->At(i, j) != 0) ++n;
  return n;
}

class BinaryThresholdDialog : public ::testing::Test {
 public:
  std::unique_ptr<CBinaryThresholdDlg> Make(CKXMatrix16* source, double dPercent, int nReference, BOOL bBelow) {
    record = std::make_unique<CBinaryThresholdDialogRecord>(u"CBinaryThresholdDlg");
    record->m_pInput = source;
    record->m_dPercent = dPercent;
    record->m_nReference = nReference;
    record->m_bBelow = bBelow;
    auto dlg = std::make_unique<CBinaryThresholdDlg>(0, nullptr, nullptr);
    dlg->SetRecord(*record);
    return dlg;
  }
  CWinApp app{u"binarization"};
  view_test::CDocumentPalettes palettes;
  std::unique_ptr<CBinaryThresholdDialogRecord> record;
};

}  // namespace

TEST_F(BinaryThresholdDialog, SwitchingTheReferenceNeverMovesTheThreshold) {
  auto ramp = MakeRamp();
  // Depth 2 of 10 from the highest point.
  auto dlg = Make(ramp.get(), 20.0, BINARY_DEPTH_FROM_HIGHEST, FALSE);
  CString shown[3];
  double depths[3] = {0, 0, 0};
  const CBinaryMatrix* images[3] = {nullptr, nullptr, nullptr};
  CDialogScript script;
  script.Do([&](CDialog* p) {
    auto* d = static_cast<CBinaryThresholdDlg*>(p);
    const UINT ids[3] = {IDC_BINARY_FROM_LOWEST, IDC_BINARY_FROM_MEAN_PLANE, IDC_BINARY_DEPTH_FROM_HIGHEST};
    for (int k = 0; k < 3; ++k) {
      QTestClick(d->GetDlgItem(static_cast<int>(ids[k])));
      shown[k] = DialogItemText(d, IDC_BINARY_THRESHOLD_EDIT);
      depths[k] = d->m_dDepth;
      images[k] = d->m_pBinary.get();
    }
  });
  script.Click(IDOK);
  EXPECT_EQ(RunScripted(*dlg, script), IDOK);
  EXPECT_EQ(shown[0], CString(u"8"));
  EXPECT_EQ(shown[1], CString(u"8"));  // the highest point is 10 above the zero of Z, 2 above the lowest
  EXPECT_EQ(shown[2], CString(u"2"));
  for (int k = 0; k < 3; ++k) {
    EXPECT_DOUBLE_EQ(depths[k], 2.0);
    EXPECT_EQ(images[k], images[0]);  // no recomputation: the threshold did not move
  }
  dlg->GetRecord(*record);
  EXPECT_EQ(record->m_nReference, BINARY_DEPTH_FROM_HIGHEST);
  EXPECT_DOUBLE_EQ(record->m_dPercent, 20.0);
  ASSERT_EQ(record->m_PreviewResults.GetSize(), 1);
  EXPECT_EQ(dlg->m_pBinary, nullptr);  // the record owns the image now
}

TEST_F(BinaryThresholdDialog, GrainsAreStrictlyAboveOrAtAndBelowAndNonMeasuredPointsAreBackground) {
  struct Case {
    const char* name;
    BOOL bBelow;
    int nRowSet;  // set points of a row of 101 heights 0..100 with the threshold at 70
  };
  const Case cases[] = {{"above", FALSE, 30}, {"below", TRUE, 71}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto ramp = MakeRamp(4);
    auto* mask = new CMask(101, 4);
    mask->Fill(MASK_MEASURED);
    for (int i = 0; i < 101; ++i) mask->Cell(i, 3) = MASK_NOT_MEASURED;
    ramp->SetMask(mask);
    auto dlg = Make(ramp.get(), 30.0, BINARY_DEPTH_FROM_HIGHEST, c.bBelow);
    int row0 = -2, row3 = -2;
    CDialogScript script;
    script.Do([&](CDialog* p) {
      auto* d = static_cast<CBinaryThresholdDlg*>(p);
      row0 = SetPoints(d->m_pBinary.get(), 0);
      row3 = SetPoints(d->m_pBinary.get(), 3);
    });
    script.Click(IDCANCEL);
    EXPECT_EQ(RunScripted(*dlg, script), IDCANCEL);
    EXPECT_EQ(row0, c.nRowSet);
    EXPECT_EQ(row3, 0);
  }
}

TEST_F(BinaryThresholdDialog, ATypedThresholdMovesTheCouplingsAndRecomputesTheImage) {
  // Left: the entry is reported when the field is left; Enter: OK comes before the typing pause.
  for (const bool leave : {true, false}) {
    SCOPED_TRACE(leave ? "left" : "enter");
    auto ramp = MakeRamp(2);
    auto dlg = Make(ramp.get(), 50.0, BINARY_FROM_LOWEST, FALSE);
    int before = 0, after = 0;
    double percent = 0, ratio = 0, thumb = 0;
    CDialogScript script;
    script.Do([&](CDialog* p) { before = SetPoints(static_cast<CBinaryThresholdDlg*>(p)->m_pBinary.get()); });
    // 7 above the lowest point: depth 3, 30 %.
    script.Type(IDC_BINARY_THRESHOLD_EDIT, u"7");
    if (leave) {
      script.Leave(IDC_BINARY_THRESHOLD_EDIT);
      script.Do([&](CDialog* p) {
        auto* d = static_cast<CBinaryThresholdDlg*>(p);
        after = SetPoints(d->m_pBinary.get());
        percent = d->m_dPercent;
        ratio = d->m_dRatio;
        thumb = d->m_DepthSlider.GetThumbFraction(1).y;
      });
      script.Click(IDOK);
    } else {
      script.Key(VK_RETURN);
    }
    EXPECT_EQ(RunScripted(*dlg, script), IDOK);
    EXPECT_EQ(before, 2 * 50);
    if (leave) {
      EXPECT_EQ(after, 2 * 30);
      EXPECT_NEAR(percent, 30.0, 1e-9);
      EXPECT_NEAR(ratio, 300.0, 10.0);  // one depth class of the straight bearing curve
      EXPECT_NEAR(thumb, 0.30, 0.01);
    }
    dlg->GetRecord(*record);
    EXPECT_NEAR(record->m_dPercent, 30.0, 1e-9);
    ASSERT_EQ(record->m_PreviewResults.GetSize(), 1);
    EXPECT_EQ(SetPoints(static_cast<CBinaryMatrix*>(record->m_PreviewResults[0])), 2 * 30);
  }
}

TEST_F(BinaryThresholdDialog, ARefusedEntryIsRestoredOnOk) {
  struct Case {
    const char* name;
    const char16_t* typed;
    const char* firstBox;  // the entry's own box, if any
  };
  const Case cases[] = {{"not a number", u"abc", "Please enter a number."}, {"above the highest point", u"12", ""},
                        {"below the lowest point", u"-1", ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto ramp = MakeRamp(2);
    auto dlg = Make(ramp.get(), 40.0, BINARY_FROM_LOWEST, FALSE);
    CMessageBoxRecorder boxes;
    CString restored;
    int valid = -1;
    CDialogScript script;
    script.Type(IDC_BINARY_THRESHOLD_EDIT, c.typed).Leave(IDC_BINARY_THRESHOLD_EDIT);
    script.Do([&](CDialog* p) { valid = static_cast<CBinaryThresholdDlg*>(p)->m_bValid; });
    if (c.firstBox[0]) script.Type(IDC_BINARY_THRESHOLD_EDIT, u"99").Leave(IDC_BINARY_THRESHOLD_EDIT);
    script.Click(IDOK);
    script.Do([&](CDialog* p) { restored = DialogItemText(p, IDC_BINARY_THRESHOLD_EDIT); });
    script.Click(IDOK);
    EXPECT_EQ(RunScripted(*dlg, script), IDOK);
    EXPECT_EQ(valid, 0);
    std::string texts;
    for (const auto& b : boxes.m_boxes) texts += b.strText.ToUtf8() + "|";
    EXPECT_EQ(texts, std::string(c.firstBox[0] ? std::string(c.firstBox) + "|" : "") +
                         "Some edited values are invalid.\nThe last good values will be displayed.|");
    EXPECT_EQ(restored, CString(u"6"));
    EXPECT_DOUBLE_EQ(dlg->m_dPercent, 40.0);
  }
}

TEST_F(BinaryThresholdDialog, OutOfRangeStoredThresholdsAndAFlatSurfaceOpenOnTheCurve) {
  struct Case {
    const char* name;
    bool flat;
    double percent;
    double shownPercent;
    const char16_t* shown;  // depth from the highest point
  };
  const Case cases[] = {{"above the highest point", false, -30.0, 100.0, u"10"},
                        {"below the lowest point", false, 130.0, 100.0, u"10"},
                        {"flat", true, 40.0, 40.0, u"0"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto surface = MakeRamp(2);
    if (c.flat) {
      for (int i = 0; i < 101; ++i) surface->At(i, 0) = surface->At(i, 1) = 500;
      surface->RecomputeZRange();
    }
    auto dlg = Make(surface.get(), c.percent, BINARY_DEPTH_FROM_HIGHEST, FALSE);
    CString shown;
    double ratio = -1;
    CDialogScript script;
    script.Do([&](CDialog* p) {
      shown = DialogItemText(p, IDC_BINARY_THRESHOLD_EDIT);
      ratio = static_cast<CBinaryThresholdDlg*>(p)->m_dRatio;
    });
    script.Type(IDC_BINARY_THRESHOLD_EDIT, u"0").Leave(IDC_BINARY_THRESHOLD_EDIT);
    script.Click(IDOK);
    EXPECT_EQ(RunScripted(*dlg, script), IDOK);
    EXPECT_EQ(shown, CString(c.shown));
    EXPECT_TRUE(std::isfinite(ratio));
    EXPECT_TRUE(std::isfinite(dlg->m_dPercent));
    EXPECT_TRUE(std::isfinite(dlg->m_dDepth));
    if (!c.flat) {
      EXPECT_DOUBLE_EQ(dlg->m_dPercent, 0.0);  // the typed depth 0
    }
  }
}

namespace {

// Entries of a colour table as COLORREF.
COLORREF Entry(const CDIB* dib, int k) {
  std::unique_ptr<RGBQUAD[]> t(dib->GetColorTable());
  return t ? RGB(t[k].rgbRed, t[k].rgbGreen, t[k].rgbBlue) : 0xFFFFFFFF;
}

// The colour of a palette at one end of its ramp stretched over a band of n entries.
COLORREF RampEnd(const CKXPalette* palette, int n, bool last) {
  COLORREF c = 0;
  palette->GetColours(n, &c, 1, last ? n - 1 : 0);
  return c;
}

}  // namespace

TEST_F(BinaryThresholdDialog, TheThumbMovesValueAndColoursAtOnceAndTheImageOnRelease) {
  auto ramp = MakeRamp(2);
  auto dlg = Make(ramp.get(), 50.0, BINARY_DEPTH_FROM_HIGHEST, FALSE);
  struct Seen {
    CString value;
    double percent = 0, ratio = 0;
    int set = 0;
    COLORREF first = 0, lastBackground = 0, firstGrain = 0, last = 0, scaleFirstGrain = 0;
  } during, after;
  std::vector<std::string> problems;
  CPoint from, to;
  const CKXPalette* grain = palettes.m_list[3];
  const CKXPalette* background = GetDefaultPhotoPalette();
  auto look = [&](Seen& s) {
    return [&](CDialog* p) {
      auto* d = static_cast<CBinaryThresholdDlg*>(p);
      s.value = DialogItemText(d, IDC_BINARY_THRESHOLD_EDIT);
      s.percent = d->m_dPercent;
      s.ratio = d->m_dRatio;
      s.set = SetPoints(d->m_pBinary.get());
      const int a = static_cast<int>((100.0 - d->m_dPercent) * 2.49);
      CDIB* image = d->m_SourceView.GetImage();
      s.first = Entry(image, 0);
      s.lastBackground = Entry(image, a - 1);
      s.firstGrain = Entry(image, a);
      s.last = Entry(image, 249);
      s.scaleFirstGrain = Entry(d->m_pColourScale.get(), a);
    };
  };
  CDialogScript script;
  script.Do([&](CDialog* p) {
    auto* d = static_cast<CBinaryThresholdDlg*>(p);
    problems = DialogLooksProblems(d);
    const CRect track = d->m_DepthSlider.GetTrackRect();
    // Thumb 1 hangs above its point.
    const CPoint thumb = d->m_DepthSlider.GetThumbPosition(1);
    from = CPoint(thumb.x, thumb.y - 2);
    to = CPoint(thumb.x, track.top + track.Height() * 3 / 10);
  });
  script.Grab(DialogPicture("binarization-at-rest"));
  // The points are known only once the dialog is up: the drag is scripted from inside.
  script.Do([&](CDialog* p) {
    CWnd* slider = &static_cast<CBinaryThresholdDlg*>(p)->m_DepthSlider;
    QTestMouseMove(slider, from);
    QTestMouseButton(slider, from, 1, true);
    QTestMouseMove(slider, to);
    look(during)(p);
    QTestMouseButton(slider, to, 1, false);
    look(after)(p);
  });
  script.Grab(DialogPicture("binarization-after-drag"));
  script.Click(IDOK);
  EXPECT_EQ(RunScripted(*dlg, script), IDOK);
  EXPECT_TRUE(problems.empty()) << (problems.empty() ? "" : problems[0]);
  EXPECT_NEAR(during.percent, 30.0, 1.5);
  EXPECT_NE(during.value, CString(u"5"));
  EXPECT_EQ(during.set, 2 * 50);  // the image waits for the release
  EXPECT_EQ(after.set, 2 * static_cast<int>(std::lround(during.percent)));
  // The grains are above: the background palette below the threshold, the grain palette from it up.
  const int a = static_cast<int>((100.0 - during.percent) * 2.49);
  EXPECT_EQ(during.first, RampEnd(background, a, false));
  EXPECT_EQ(during.lastBackground, RampEnd(background, a, true));
  EXPECT_EQ(during.firstGrain, RampEnd(grain, 250 - a, false));
  EXPECT_EQ(during.last, RampEnd(grain, 250 - a, true));
  EXPECT_EQ(during.scaleFirstGrain, during.firstGrain);
}
