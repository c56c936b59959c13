// The fill-in dialog of non-measured points run as a user runs it: the choices the operator or the
// load-time treatment may offer, the filled studiable it hands over, and a fill that fails.
#include <gtest/gtest.h>

#include <QImage>
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "DefectErasing.h"
#include "DialogPictures.h"
#include "DialogTestKit.h"
#include "DocumentPalettes.h"
#include "FillNonMeasured.h"
#include "NonMeasuredTreatment.h"
#include "KXMatrix16.h"
#include "KXMatrix16Series.h"
#include "Mask.h"
#include "NonMeasuredPointsDlg.h"
#include "ProfileAccess.h"
#include "RetouchOperators.h"
#include "StandardColors.h"
#include "SurfaceView.h"
#include "TestInput.h"
#include "WinApp.h"
#include "afxres.h"
#include "resource.h"

namespace nmp_dialog_test {

// A slope with a square hole (and, for a surface, a second one) of non-measured points.
std::unique_ptr<CKXMatrix16> WithHoles(int nx, int ny) {
  // Heights rise by 10 per column and 3 per row, with a small ripple of 0 to 6 on top, so
  // neighbouring points differ and a filled hole can be told from its surroundings.
  auto m = std::make_unique<CKXMatrix16>(nx, ny);
  for (int y = 0; y < ny; ++y)
    for (int x = 0; x < nx; ++x) m->At(x, y) = 10 * x + 3 * y + (x * y) % 7;
  for (int axis : {AXIS_X, AXIS_Y, AXIS_Z}) m->SetStep(axis, 1.0);
  m->NewMask();
  m->GetMask()->Fill(MASK_MEASURED);
  // The hole is 6 columns wide and starts at a third of the width. A 40 x 30 surface has it at x
  // 13 to 18 and y 10 to 15, which is 36 points; a 200 x 1 profile has it at x 66 to 71 of its
  // single row, which is 6 points.
  const int y0 = ny > 1 ? ny / 3 : 0, y1 = ny > 1 ? ny / 3 + 6 : 1;
  for (int y = y0; y < y1; ++y)
    for (int x = nx / 3; x < nx / 3 + 6; ++x) m->GetMask()->Cell(x, y) = MASK_NOT_MEASURED;
  m->RecomputeZRange();
  return m;
}

// A matrix without a mask counts as having no holes, so a result passes as filled whether its mask
// was cleared or dropped.
int Holes(const CKXMatrix16& m) { return m.GetMask() ? m.GetMask()->CountValue(MASK_NOT_MEASURED) : 0; }

// Returns the position in the list of the first checked button, or -1 if none is checked. The
// order in which a caller lists the ids therefore decides what the number means.
int CheckedOf(CDialog* p, std::initializer_list<UINT> ids) {
  int i = 0;
  for (UINT id : ids) {
    if (p->IsDlgButtonChecked(static_cast<int>(id))) return i;
    ++i;
  }
  return -1;
}

// The ids are listed in the order of the stored method numbers: 0 leave, 1 smooth, 2 value, 3
// line. This lets the tests compare the result directly with m_nFillInMethod; reordering the list
// would break that.
int ShownMethod(CDialog* p) { return CheckedOf(p, {IDC_NMP_LEAVE, IDC_NMP_SMOOTH, IDC_NMP_VALUE, IDC_NMP_LINE}); }

BOOL Enabled(CDialog* p, UINT id) { return p->GetDlgItem(static_cast<int>(id))->IsWindowEnabled(); }
BOOL Visible(CDialog* p, UINT id) { return p->GetDlgItem(static_cast<int>(id))->IsWindowVisible(); }

// Make builds a new record on each call and keeps it in the fixture, so that a test can read the
// choices back into it with GetRecord after the dialog has ended. The source stays owned by the
// test and has to outlive the dialog.
class NonMeasuredPointsDialog : public ::testing::Test {
 public:
  std::unique_ptr<CNonMeasuredPointsDlg> Make(CKXObject* source, int nMethod) {
    record = std::make_unique<CNonMeasuredPointsDialogRecord>(u"CNonMeasuredPointsDlg");
    record->m_pInput = source;
    record->m_nFillInMethod = nMethod;
    record->m_nValue = 1;
    record->m_dDilation = 1.0;
    record->m_strDilationUnit = u"µm";
    auto dlg = std::make_unique<CNonMeasuredPointsDlg>(0, nullptr, nullptr);
    dlg->SetRecord(*record);
    return dlg;
  }
  // Members are constructed in the order they are declared, so the application object exists
  // before the palettes and the record, and is destroyed after them.
  CWinApp app{u"non-measured points"};
  view_test::CDocumentPalettes palettes;
  std::unique_ptr<CNonMeasuredPointsDialogRecord> record;
};


// Opened by the operator, "Leave" is never offered, and a surface has no straight line.
TEST_F(NonMeasuredPointsDialog, TheOperatorsChoicesShowAsTheDialogCanOfferThem) {
  // "stored" is the method number put in the record, "shown" the one the dialog is expected to
  // select instead, and "line" whether the straight line choice is visible.
  struct Case {
    const char* name;
    bool surface;
    int stored, shown;
    bool line;
  };
  // A method that cannot be offered turns into 2, the value method: leave (0) on a profile and
  // line (3) on a surface both do so. A line on a profile and a smooth fill on a surface stay as
  // stored.
  const Case cases[] = {
      {"profile, stored leave", false, 0, 2, true},
      {"profile, stored line", false, 3, 3, true},
      {"surface, stored line", true, 3, 2, false},
      {"surface, stored smooth", true, 1, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto source = c.surface ? WithHoles(40, 30) : WithHoles(200, 1);
    auto dlg = Make(source.get(), c.stored);
    int shown = -1;
    BOOL leaveEnabled = TRUE, lineVisible = FALSE, okEnabled = FALSE;
    std::vector<std::string> problems;
    CDialogScript script;
    // The controls can only be read while the dialog runs, so the state is copied into locals here
    // and checked after RunScripted returns.
    script.Do([&](CDialog* p) {
      shown = ShownMethod(p);
      leaveEnabled = Enabled(p, IDC_NMP_LEAVE);
      lineVisible = Visible(p, IDC_NMP_LINE);
      okEnabled = Enabled(p, IDOK);
      problems = DialogLooksProblems(p);
    });
    // Of the two cases for each kind only one takes the picture, as both would write to the same
    // name.
    if (c.stored != 3) script.Grab(DialogPicture(c.surface ? "non-measured-points-surface" : "non-measured-points-profile"));
    script.Click(IDOK);
    ASSERT_EQ(RunScripted(*dlg, script), IDOK);
    for (const std::string& s : problems) ADD_FAILURE() << s;
    EXPECT_EQ(shown, c.shown);
    EXPECT_FALSE(leaveEnabled);
    EXPECT_EQ(lineVisible != FALSE, c.line);
    EXPECT_TRUE(okEnabled);
    // GetRecord brings back the method actually used, not the one stored at the start, together
    // with the result.
    dlg->GetRecord(*record);
    EXPECT_EQ(record->m_nFillInMethod, c.shown);
    // The filled studiable passes to the operator: every hole filled.
    ASSERT_EQ(record->m_PreviewResults.GetSize(), 1);
    const auto* filled = dynamic_cast<CKXMatrix16*>(record->m_PreviewResults[0]);
    ASSERT_TRUE(filled);
    EXPECT_EQ(Holes(*filled), 0);
    // The array holds plain pointers, and the test is their last holder once the dialog has handed
    // them over.
    DeleteAllObjects(record->m_PreviewResults);
  }
}

TEST_F(NonMeasuredPointsDialog, AValueKindSelectsTheValueMethodAndATypedSizeChecksSmallZones) {
  auto source = WithHoles(40, 30);
  auto dlg = Make(source.get(), 1);
  int afterMax = -1, valueKind = -1;
  BOOL smallChecked = FALSE;
  // The two start values differ, so the comparison below fails if the script step leaves early for
  // lack of a result.
  LONG filledValue = 0, highest = 1;
  CDialogScript script;
  script.ClickRadio(IDC_NMP_MAX).Do([&](CDialog* p) {
    afterMax = ShownMethod(p);
    valueKind = CheckedOf(p, {IDC_NMP_MAX, IDC_NMP_MIN, IDC_NMP_MEAN});
    const auto* result = dynamic_cast<const CKXMatrix16*>(static_cast<CNonMeasuredPointsDlg*>(p)->GetResult());
    if (!result) return;
    // Column 13, row 10 is the first corner of the hole. The highest measured height of this slope
    // is at the opposite end, (39, 29): 390 + 87 + 4 = 481, far above the heights around the hole.
    filledValue = result->At(40 / 3, 10);
    highest = *std::max_element(result->GetSamples(), result->GetSamples() + result->GetSampleCount());
  });
  // A hole of 36 points is not below 10 points: it stays once the size is typed.
  script.Type(IDC_NMP_ZONE_SIZE, u"10").Leave(IDC_NMP_ZONE_SIZE).Do([&](CDialog* p) {
    // The script never clicks this check box; typing a size has to check it.
    smallChecked = p->IsDlgButtonChecked(IDC_NMP_SMALL_ZONES);
  });
  script.Click(IDOK);
  ASSERT_EQ(RunScripted(*dlg, script), IDOK);
  EXPECT_EQ(afterMax, 2);
  EXPECT_EQ(valueKind, 0);
  // The hole takes the highest height.
  EXPECT_EQ(filledValue, highest);
  EXPECT_TRUE(smallChecked);
  dlg->GetRecord(*record);
  EXPECT_TRUE(record->m_bOnlySmallZones);
  EXPECT_EQ(record->m_nSmallZoneSize, 10);
  ASSERT_EQ(record->m_PreviewResults.GetSize(), 1);
  // OK is accepted although the hole remains: all 36 points are still non-measured in the result
  // handed over.
  EXPECT_EQ(Holes(*static_cast<CKXMatrix16*>(record->m_PreviewResults[0])), 36);
  DeleteAllObjects(record->m_PreviewResults);
}

// A fill that fails (a dilation by a negative distance) leaves no result: the result view shows
// nothing and OK stays disabled, so the dialog never hands over a half-filled copy; a method chosen
// then is retried with a value of the selection.
TEST_F(NonMeasuredPointsDialog, AFillThatFailsLeavesNoResult) {
  auto source = WithHoles(30, 30);
  auto dlg = Make(source.get(), 1);
  struct Seen {
    // The pointers start as a non-null marker that is never dereferenced. The null expected after
    // a failed fill must therefore have been written by the probe.
    const CKXObject* result = reinterpret_cast<const CKXObject*>(1);
    const CKXObject* shown = reinterpret_cast<const CKXObject*>(1);
    BOOL ok = TRUE;
    int method = -1;
  };
  Seen typed, chosen, healed;
  // Builds a script step that fills the given Seen. The step keeps a reference, so the three
  // objects must live until the script has run.
  const auto look = [](Seen& seen) {
    return [&seen](CDialog* p) {
      auto* d = static_cast<CNonMeasuredPointsDlg*>(p);
      seen.result = d->GetResult();
      seen.ok = Enabled(p, IDOK);
      seen.method = ShownMethod(p);
      CWnd* view = nullptr;
      // Looks for the result view among the child windows by its control id. If there is none,
      // "shown" is null, the same as for a view without a studiable.
      for (CWnd* w = p->GetWindow(GW_CHILD); w; w = w->GetWindow(GW_HWNDNEXT))
        if (w->GetDlgCtrlID() == 1481) view = w;
      seen.shown = view ? static_cast<CSurfaceView*>(view)->GetStudiable() : nullptr;
    };
  };
  CDialogScript script;
  script.Click(IDC_NMP_DILATE).Type(IDC_NMP_DILATION, u"-1").Leave(IDC_NMP_DILATION).Do(look(typed));
  // Enter comes to OK even while it is disabled.
  script.Do([](CDialog* p) { p->SendMessage(WM_COMMAND, IDOK); });
  script.ClickRadio(IDC_NMP_SMOOTH).Do(look(chosen));
  script.Type(IDC_NMP_DILATION, u"1").Leave(IDC_NMP_DILATION).Do(look(healed));
  script.Click(IDCANCEL);
  EXPECT_EQ(RunScripted(*dlg, script), IDCANCEL);
  for (const Seen* s : {&typed, &chosen}) {
    EXPECT_EQ(s->result, nullptr);
    EXPECT_EQ(s->shown, nullptr);
    EXPECT_FALSE(s->ok);
  }
  // The script clicked smooth (1), yet the selection shows 2, the value method used for the retry.
  EXPECT_EQ(chosen.method, 2);
  // With the distance back at 1 the fill succeeds again, and the view must show the very object
  // that the dialog would hand over.
  EXPECT_NE(healed.result, nullptr);
  EXPECT_EQ(healed.shown, healed.result);
  EXPECT_TRUE(healed.ok);
}

// The non-measured points of the source are painted in the non-measured colour.
TEST_F(NonMeasuredPointsDialog, TheSourceShowsItsHolesInTheNonMeasuredColour) {
  auto source = WithHoles(30, 30);
  // Replaces the small hole: only columns 0 to 4 stay measured, 150 of the 900 points, so the
  // middle of the surface is non-measured.
  source->GetMask()->Fill(MASK_NOT_MEASURED);
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 5; ++x) source->GetMask()->Cell(x, y) = MASK_MEASURED;
  auto dlg = Make(source.get(), 1);
  const std::string picture = DialogPicture("non-measured-points-holes");
  CRect view;
  CDialogScript script;
  script.Do([&](CDialog* p) {
    // The rectangle comes in screen coordinates and is converted to those of the dialog, in which
    // the pixel of the picture is looked up later.
    p->GetDlgItem(IDC_NMP_SURFACE_SOURCE_PLACE)->GetWindowRect(&view);
    p->ScreenToClient(&view);
  });
  script.Grab(picture).Click(IDCANCEL);
  RunScripted(*dlg, script);
  const QImage img(QString::fromStdString(picture));
  ASSERT_FALSE(img.isNull());
  const COLORREF want = GetStandardColor(25);
  const QRgb c = img.pixel(view.CenterPoint().x, view.CenterPoint().y);
  // The channels are compared one by one because COLORREF and QRgb store red and blue in opposite
  // order. A difference of up to 3 per channel is accepted.
  EXPECT_LE(std::abs(qRed(c) - static_cast<int>(GetRValue(want))), 3) << std::hex << c;
  EXPECT_LE(std::abs(qGreen(c) - static_cast<int>(GetGValue(want))), 3) << std::hex << c;
  EXPECT_LE(std::abs(qBlue(c) - static_cast<int>(GetBValue(want))), 3) << std::hex << c;
}

// At load time: the stored settings of the studiable's kind are offered, and OK puts the filled samples
// and mask into the loaded studiable and stores the choices.
TEST_F(NonMeasuredPointsDialog, ALoadedStudiableWithHolesIsFilledInPlace) {
  struct Case {
    const char* name;
    const WCHAR* section;
    int kind;
  };
  const Case cases[] = {
      {"surface", u"NMPManagementForSurfacesLoading", STUDIABLE_SURFACE},
      {"profile", u"NMPManagementForProfilesLoading", STUDIABLE_PROFILE},
      {"series of profiles", u"NMPManagementForSeriesProfilesLoading", STUDIABLE_PROFILE_SERIES},
  };
  // The treatment reaches its dialog through this installed function. The previous one is kept and
  // put back at the end of the test.
  const PFN_NON_MEASURED_POINTS_DIALOG previous = SetNonMeasuredPointsDialog(&RunNonMeasuredPointsLoadDialog);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // These settings must show up in the dialog: method 2 is the value method, value 2 the mean
    // (third in the list maximum, minimum, mean), and the size 80.
    ShellWriteProfileInt(c.section, u"Method", 2);
    ShellWriteProfileInt(c.section, u"Value", 2);
    ShellWriteProfileInt(c.section, u"SmallZoneSize", 80);
    ShellWriteProfileInt(c.section, u"CheckOnlySmallZones", 0);
    ShellWriteProfileInt(c.section, u"DilationBeforeFilling", 0);
    std::unique_ptr<CKXObject> loaded;
    std::unique_ptr<CKXObject> expected;
    if (c.kind == STUDIABLE_PROFILE_SERIES) {
      auto series = std::make_unique<CKXMatrix16Series>(2);
      // Each profile is released to the series, and the summary is updated once both members are
      // in place.
      for (int k = 0; k < 2; ++k) series->SetMember(k, WithHoles(100, 1).release());
      series->UpdateSummaryMatrix();
      loaded = std::move(series);
    } else {
      loaded = c.kind == STUDIABLE_SURFACE ? WithHoles(40, 30) : WithHoles(100, 1);
    }
    int shownMethod = -1, shownValue = -1;
    CString size;
    CDialogScript script;
    script.Do([&](CDialog* p) {
      shownMethod = ShownMethod(p);
      shownValue = CheckedOf(p, {IDC_NMP_MAX, IDC_NMP_MIN, IDC_NMP_MEAN});
      p->GetDlgItemText(IDC_NMP_ZONE_SIZE, size);
      // The comparison takes place after the dialog has ended, so a copy of its result is kept.
      expected.reset(static_cast<CNonMeasuredPointsDlg*>(p)->GetResult()->Clone());
    });
    script.ClickRadio(IDC_NMP_MAX).Do([&](CDialog* p) {
      // Choosing the maximum changes the fill, so the copy taken for the mean is replaced by the
      // one OK will apply.
      expected.reset(static_cast<CNonMeasuredPointsDlg*>(p)->GetResult()->Clone());
    });
    script.Click(IDOK);
    // The dialog is opened inside the treatment, not by the test, so the script has to be queued
    // before the call.
    CDialogScriptRunner runner;
    runner.Then(script);
    BOOL bCancelled = FALSE;
    EXPECT_EQ(RunNonMeasuredPointsTreatment(loaded.get(), bCancelled, FALSE), 1);
    EXPECT_FALSE(bCancelled);
    EXPECT_EQ(shownMethod, 2);
    EXPECT_EQ(shownValue, 2);
    EXPECT_EQ(size.ToUtf8(), "80");
    // OK has overwritten the stored 2 with 0, the position of the maximum. The default of -1 would
    // reveal a missing entry.
    EXPECT_EQ(ShellGetProfileInt(c.section, u"Value", -1), 0);
    ASSERT_TRUE(expected);
    // Gives a series as its members and a single matrix as a list of one, so that the loop below
    // serves all three kinds.
    auto matrices = [](CKXObject* o) {
      std::vector<CKXMatrix16*> v;
      if (auto* s = dynamic_cast<CKXMatrix16Series*>(o))
        for (INT_PTR k = 0; k < s->GetMemberArraySize(); ++k) v.push_back(s->GetMember(k));
      else
        v.push_back(dynamic_cast<CKXMatrix16*>(o));
      return v;
    };
    const auto got = matrices(loaded.get()), want = matrices(expected.get());
    // The loop indexes both lists by the same k, so unequal sizes have to stop the test here.
    ASSERT_EQ(got.size(), want.size());
    for (size_t k = 0; k < got.size(); ++k) {
      EXPECT_EQ(Holes(*got[k]), 0);
      EXPECT_TRUE(std::equal(got[k]->GetSamples(), got[k]->GetSamples() + got[k]->GetSampleCount(),
                             want[k]->GetSamples()));
    }
  }
  // Cancel reports the cancellation and leaves the studiable as it was.
  auto loaded = WithHoles(40, 30);
  // A new surface with its hole intact is used, since those of the loop have been filled in place.
  CDialogScriptRunner runner;
  runner.Then(CDialogScript().Click(IDCANCEL));
  BOOL bCancelled = FALSE;
  RunNonMeasuredPointsTreatment(loaded.get(), bCancelled, FALSE);
  EXPECT_TRUE(bCancelled);
  EXPECT_EQ(Holes(*loaded), 36);
  SetNonMeasuredPointsDialog(previous);
}

}  // namespace nmp_dialog_test
