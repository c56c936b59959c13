// The import questions as a user answers them: each question of the installed host shows its dialog,
// the script clicks, types and picks, and the answer comes back to the reader; the values the dialogs
// remember; the palette ramp of the layer dialog; the layout of every dialog.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "AppGui.h"
#include "Array.h"
#include "AsciiImport.h"
#include "DialogPictures.h"
#include "DialogTestKit.h"
#include "Image.h"
#include "WndDC.h"
#include "ImportDialogs.h"
#include "KXMatrix16.h"
#include "KXPalette.h"
#include "LoadQuestionsHost.h"
#include "MessageBoxes.h"
#include "NumbersPrefs.h"
#include "ProfileAccess.h"
#include "Registry.h"
#include "RegistryHelpers.h"
#include "StandardColors.h"
#include "TestInput.h"
#include "WindowLooks.h"
#include "resource.h"

namespace {

// Gives the tests a registry of their own in a temporary directory, so the values that the dialogs
// remember neither come from the user's settings nor pass from one test to the next.
class ImportQuestions : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test programs that run at the same time apart. Tests within one process
    // share the path, which is why the directory is emptied here as well as in TearDown.
    m_dir = std::filesystem::temp_directory_path() / ("import-questions-" + std::to_string(::getpid()));
    std::filesystem::remove_all(m_dir);
    std::filesystem::create_directories(m_dir);
    setenv("QUORLANDS_REGISTRY", (m_dir / "registry").c_str(), 1);
    // The variable must point to the new directory before the cache is dropped. Values cached by
    // an earlier test would otherwise outlive the files they came from.
    QRegistryDropCache();
    QEnsureApplication();
  }
  void TearDown() override { std::filesystem::remove_all(m_dir); }
  std::filesystem::path m_dir;
};

// The caller owns the matrix. Samples jump instead of rising evenly: with period 13, samples 0, 1
// and 2 become 0, 700 and 14 % 13 * 100 = 100. The Z range is recomputed once the samples are in
// place.
CKXMatrix16* Layer(const char16_t* name, int period) {
  auto* m = new CKXMatrix16(20, 12);
  for (size_t i = 0; i < m->GetSampleCount(); ++i) m->GetSamples()[i] = static_cast<LONG>((i * 7) % period) * 100;
  m->SetStep(1, 1.0);
  m->SetStep(2, 1.0);
  m->SetStep(3, 1.0);
  m->RecomputeZRange();
  m->SetName(name);
  return m;
}

// A click on the tick cell of a row of the layer list.
void ClickTick(CDialog* pDlg, int nRow) {
  auto* list = static_cast<CListCtrl*>(pDlg->GetDlgItem(IDC_LAYER_LIST));
  ASSERT_NE(list, nullptr);
  CRect row;
  list->GetItemRect(nRow, &row, LVIR_BOUNDS);
  QTestClick(list, CPoint(row.left + list->GetColumnWidth(0) / 2, row.CenterPoint().y));
}

// A control that the dialog does not have counts as disabled.
BOOL IsEnabled(CDialog* pDlg, UINT nID) {
  CWnd* w = pDlg->GetDlgItem(nID);
  return w && w->IsWindowEnabled();
}

CString QuestionText(CDialog* pDlg, UINT nID) {
  CString s;
  pDlg->GetDlgItemText(nID, s);
  return s;
}

// What a case saw while its dialog was shown.
struct Seen {
  std::vector<std::string> problems;
  CString caption;
  std::vector<BOOL> enabled;
  std::vector<CString> texts;
};

// Starts a script with a look at the dialog as it opens; the caller appends the user's actions.
// The ids are captured by value because the step runs after this function has returned. seen is
// captured by reference, so it must outlive the run, and as entries are appended, a run needs a
// fresh one.
CDialogScript Looks(Seen& seen, const char* picture, std::vector<UINT> enabledIds = {}, std::vector<UINT> textIds = {}) {
  CDialogScript s;
  s.Do([&seen, enabledIds, textIds](CDialog* p) {
    seen.problems = DialogLooksProblems(p);
    p->GetWindowText(seen.caption);
    for (UINT id : enabledIds) seen.enabled.push_back(IsEnabled(p, id));
    for (UINT id : textIds) seen.texts.push_back(QuestionText(p, id));
  });
  if (picture) s.Grab(DialogPicture(picture));
  return s;
}

}  // namespace

TEST_F(ImportQuestions, TheLayersToKeepAreTickedInTheListWithTheRequiredCount) {
  // The array holds plain pointers and frees nothing, so the same four layers serve all the cases
  // and are deleted at the end of the test.
  CObArray layers;
  layers.Add(Layer(u"Topography", 13));
  layers.Add(Layer(u"Amplitude", 7));
  layers.Add(Layer(u"Phase", 5));
  // A layer that cannot be drawn gets a blank thumbnail.
  auto* flat = new CKXMatrix16(1, 1);
  flat->SetName(u"Empty");
  layers.Add(flat);
  struct Case {
    const char* name;
    // -1 asks for no fixed number, and one ticked layer is then enough for OK. With 2 required,
    // three ticks at the start leave OK disabled until the click on row 2 brings them down to two.
    int required;
    // May hold fewer flags than there are layers: a single 0 for four layers leaves the first one
    // off and opens with the other three ticked, so 0, 1, 1, 1 comes back.
    std::vector<UINT> flagsIn;
    std::vector<int> clicks;  // rows whose tick is clicked
    bool bCancel;
    BOOL result;
    std::vector<UINT> flagsOut;
    BOOL okAtStart, okAtEnd;
  } cases[] = {
      {"two of four with two required", 2, {1, 1, 1, 0}, {2}, false, TRUE, {1, 1, 0, 0}, FALSE, TRUE},
      {"short flags tick the rest", -1, {0}, {}, false, TRUE, {0, 1, 1, 1}, TRUE, TRUE},
      {"nothing ticked disables OK", -1, {1, 0, 0, 0}, {0}, false, TRUE, {1, 0, 0, 0}, TRUE, FALSE},
      {"cancel", -1, {1, 1, 1, 1}, {}, true, FALSE, {1, 1, 1, 1}, TRUE, TRUE},
  };
  CLoadQuestionsHost host;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CUIntArray flags;
    for (UINT f : c.flagsIn) flags.Add(f);
    Seen seen;
    BOOL okAtEnd = FALSE;
    CDialogScript script = Looks(seen, c.required == 2 ? "multi-layer" : nullptr, {IDOK});
    // The row is captured by value, as the loop variable is gone by the time the script runs.
    for (int row : c.clicks) script.Do([row](CDialog* p) { ClickTick(p, row); });
    script.Do([&](CDialog* p) { okAtEnd = IsEnabled(p, IDOK); });
    // "nothing ticked": OK is disabled, so the only way out is Cancel.
    script.Click(c.bCancel || !c.okAtEnd ? IDCANCEL : IDOK);
    CDialogScriptRunner runner;
    runner.Then(script);
    const BOOL result = host.ChooseLayers(layers, c.required, flags);
    // The result column holds for a dialog that can be closed as planned. In "nothing ticked" OK
    // ends up disabled, the script leaves through Cancel, and FALSE is expected although the row
    // says TRUE.
    EXPECT_EQ(result, c.okAtEnd || c.bCancel ? c.result : FALSE);
    EXPECT_EQ(seen.caption, CString(u"Select the studiables you want to load"));
    EXPECT_TRUE(seen.problems.empty()) << (seen.problems.empty() ? "" : seen.problems[0]);
    ASSERT_EQ(seen.enabled.size(), 1u);
    EXPECT_EQ(seen.enabled[0], c.okAtStart);
    EXPECT_EQ(okAtEnd, c.okAtEnd);
    if (result) {
      // The size is checked before the entries are read: in the short case the array has to grow
      // from one flag to four.
      ASSERT_EQ(flags.GetSize(), static_cast<INT_PTR>(c.flagsOut.size()));
      for (size_t i = 0; i < c.flagsOut.size(); ++i) EXPECT_EQ(flags[i], c.flagsOut[i]) << i;
    }
  }
  for (INT_PTR i = 0; i < layers.GetSize(); ++i) delete layers[i];
}

TEST_F(ImportQuestions, ThePaletteButtonShowsTheRampOfThePalette) {
  CObArray layers;
  layers.Add(Layer(u"Topography", 13));
  CKXPaletteArray palettes;
  CreateDefaultPalettes(palettes);
  // Two different palettes are chosen in turn with the registry kept between them, so the second
  // run also shows that a new choice replaces the remembered one.
  for (int chosen : {0, 2}) {
    SCOPED_TRACE(chosen);
    const std::string png = (m_dir / ("ramp" + std::to_string(chosen) + ".png")).string();
    CLoadMultiLayerStudiableDlg dlg(-1);
    dlg.FillLayerList(layers);
    CDialogScript script;
    // The palette is chosen while the window is up, and the wait leaves time for the button to be
    // repainted before its picture is saved. The dialog then closes with Cancel, so remembering
    // the palette does not depend on OK.
    script.Do([&](CDialog*) { dlg.ChoosePalette(chosen); })
        .Wait(50)
        .Do([&](CDialog* p) { QSaveWindowPicture(p->GetDlgItem(IDC_LAYER_PALETTE)->m_hWnd, png.c_str()); })
        .Click(IDCANCEL);
    RunScripted(dlg, script);
    CImage shown;
    ASSERT_EQ(shown.Load(CString::FromUtf8(png)), S_OK);
    const int w = shown.GetWidth(), h = shown.GetHeight();
    // A useful picture needs some height, and the row formula further down divides by h - 1.
    ASSERT_GT(h, 20);
    // 251 colours give the indices 0 to 250. In a button 101 rows high, row 0 takes colour 0, row
    // 50 takes 50 * 250 / 100 = 125 and row 100 takes 250.
    COLORREF colours[251];
    ASSERT_TRUE(palettes[chosen]->GetColours(251, colours, 251, 0));
    CDC dc;
    // GetPixel needs the bitmap selected into a device context. The old object is selected back
    // before the context and the image are destroyed.
    dc.CreateCompatibleDC(nullptr);
    HGDIOBJ old = ::SelectObject(dc.GetSafeHdc(), static_cast<HBITMAP>(shown));
    // Mismatches are counted, so a wrong ramp gives one failure and not one for each pixel.
    int wrong = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        if ((dc.GetPixel(x, y) & 0xFFFFFF) != colours[y * 250 / (h - 1)]) ++wrong;
    ::SelectObject(dc.GetSafeHdc(), old);
    EXPECT_EQ(wrong, 0);
    // The choice is remembered for the next dialog.
    EXPECT_EQ(CLoadMultiLayerStudiableDlg(-1).GetPaletteIndex(), chosen);
  }
  for (INT_PTR i = 0; i < palettes.GetSize(); ++i) delete palettes[i];
  delete layers[0];
}

TEST_F(ImportQuestions, SizesOfCountedDataAreAskedWithTheirUnits) {
  // The cases build on each other, as the registry is not cleared between them. The first stores 6
  // x 3 in µm, the profile then changes X to 4 and finds µm again, and the refused zero falls back
  // to that 4 and to the 3 of the first case. Their order matters.
  struct Case {
    const char* name;
    bool bProfile;
    std::vector<std::pair<UINT, const char16_t*>> typed;
    int pickXUnit;  // -1: left
    UINT end;
    int result;
    double x, y;
    const char16_t* xUnit;
    const char16_t* box;  // the prompt shown, or null
  } cases[] = {
      {"surface", false, {{IDC_BMP_X_SIZE, u"6"}, {IDC_BMP_Y_SIZE, u"3"}}, 3, IDOK, 1, 6, 3, u"µm", nullptr},
      {"profile: the unit chosen last comes back", true, {{IDC_BMP_X_SIZE, u"4"}}, -1, IDOK, 1, 4, 0, u"µm", nullptr},
      {"zero refused", false, {{IDC_BMP_X_SIZE, u"0"}}, -1, IDOK, 1, 4, 3, u"µm",
       u"Please enter a number between 1e-20 and 1e+100."},
      {"cancel", false, {{IDC_BMP_X_SIZE, u"8"}}, -1, IDCANCEL, 0, 0, 0, u"", nullptr},
  };
  CLoadQuestionsHost host;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new recorder for each case, so that a message from an earlier case is not counted here.
    CMessageBoxRecorder boxes;
    Seen seen;
    CDialogScript script = Looks(seen, c.x == 6 ? "studiable-size" : nullptr,
                                 {IDC_BMP_Y_SIZE, IDC_BMP_GREY_LEVELS, IDC_BMP_Z_SIZE});
    // Leaving the field after typing gives the dialog the chance to check the value, as when a
    // user tabs on.
    for (const auto& [id, text] : c.typed) script.Type(id, text).Leave(id);
    if (c.pickXUnit >= 0) script.Pick(IDC_BMP_X_UNIT, c.pickXUnit);
    script.Click(c.end);
    CDialogScriptRunner runner;
    runner.Then(script);
    double x = 0, y = 0;
    CString xUnit, yUnit;
    const int result = host.AskStudiableSize(x, xUnit, y, yUnit, c.bProfile ? TRUE : FALSE);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(seen.caption, CString(u"Definition of the studiable size"));
    EXPECT_TRUE(seen.problems.empty()) << (seen.problems.empty() ? "" : seen.problems[0]);
    ASSERT_EQ(seen.enabled.size(), 3u);
    // A profile has no Y size, so that field is enabled for surfaces alone. Grey levels and the Z
    // size stay disabled in both, since this question is about the lateral size.
    EXPECT_EQ(seen.enabled[0], c.bProfile ? FALSE : TRUE);
    EXPECT_FALSE(seen.enabled[1]);
    EXPECT_FALSE(seen.enabled[2]);
    // The values count only after OK. For a profile Y is left out of the comparison.
    if (result == 1) {
      EXPECT_EQ(x, c.x);
      EXPECT_EQ(xUnit, CString(c.xUnit));
      if (!c.bProfile) EXPECT_EQ(y, c.y);
    }
    if (c.box) {
      ASSERT_FALSE(boxes.m_boxes.empty());
      EXPECT_EQ(boxes.m_boxes[0].strText, CString(c.box));
    } else {
      EXPECT_TRUE(boxes.m_boxes.empty());
    }
  }
}

TEST_F(ImportQuestions, ThePictureImportGivesTheZMeaningChosen) {
  // The radio decides which entry counts. With grey levels chosen the Z size field is disabled,
  // and the 5 sent to it must not show up: the value stays 1 with the unit GL.
  struct Case {
    const char* name;
    UINT radio;
    const char16_t* zSize;
    int pickZUnit;
    const char16_t* zUnit;
    double zValue;
  } cases[] = {
      {"grey levels", IDC_BMP_GREY_LEVELS, u"5", -1, u"GL", 1.0},
      {"size in Z", IDC_BMP_SIZE_IN_Z, u"5", 4, u"nm", 5.0},
      {"resolution in Z", IDC_BMP_RESOLUTION_IN_Z, nullptr, 0, u"m", 1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CImportFromBitmapDlg dlg(GetNumbersPrefs());
    Seen seen;
    CDialogScript script = Looks(seen, c.radio == IDC_BMP_SIZE_IN_Z ? "picture-import" : nullptr);
    script.ClickRadio(c.radio);
    if (c.zSize) script.Type(IDC_BMP_Z_SIZE, c.zSize).Leave(IDC_BMP_Z_SIZE);
    // The size and the resolution have a unit list each, so the pick must go to the one that
    // belongs to the chosen radio.
    if (c.pickZUnit >= 0)
      script.Pick(c.radio == IDC_BMP_RESOLUTION_IN_Z ? IDC_BMP_Z_RESOLUTION_UNIT : IDC_BMP_Z_SIZE_UNIT, c.pickZUnit);
    script.Do([&](CDialog* p) {
      // Read after the radio click, since the click is what switches the two fields. Looks was
      // given no ids here, so the assignment overwrites nothing.
      seen.enabled = {IsEnabled(p, IDC_BMP_Z_SIZE), IsEnabled(p, IDC_BMP_Z_RESOLUTION)};
    });
    script.Click(IDOK);
    EXPECT_EQ(RunScripted(dlg, script), IDOK);
    EXPECT_EQ(seen.caption, CString(u"Import from image file"));
    EXPECT_TRUE(seen.problems.empty()) << (seen.problems.empty() ? "" : seen.problems[0]);
    EXPECT_EQ(dlg.GetZUnit(), CString(c.zUnit));
    EXPECT_EQ(dlg.GetZValue(), c.zValue);
    ASSERT_EQ(seen.enabled.size(), 2u);
    EXPECT_EQ(seen.enabled[0], c.radio == IDC_BMP_SIZE_IN_Z ? TRUE : FALSE);
    EXPECT_EQ(seen.enabled[1], c.radio == IDC_BMP_RESOLUTION_IN_Z ? TRUE : FALSE);
  }
}

TEST_F(ImportQuestions, TheSmallQuestionsComeBackAsAnswered) {
  CLoadQuestionsHost host;
  // Brammel Z scale: the "nothing" mark and a value that is no number both open on the default.
  struct ZCase {
    const char* name;
    double in;
    const char16_t* typed;
    UINT end;
    int result;
    const char16_t* shown;
    double out;
  } zCases[] = {
      {"nothing stored", -999, u"0.05", IDOK, 1, u"0.038", 0.05},
      {"not a number stored", std::nan(""), nullptr, IDOK, 1, u"0.038", 0.038},
      {"stored value", 0.07, nullptr, IDOK, 1, u"0.07", 0.07},
      {"cancel", 0.07, u"0.5", IDCANCEL, 0, u"0.07", 0.07},
  };
  for (const ZCase& c : zCases) {
    SCOPED_TRACE(c.name);
    Seen seen;
    CDialogScript script = Looks(seen, c.typed && c.end == IDOK ? "brammel-z-scale" : nullptr, {}, {IDC_BRAMMEL_Z_SCALE});
    if (c.typed) script.Type(IDC_BRAMMEL_Z_SCALE, c.typed);
    script.Click(c.end);
    CDialogScriptRunner runner;
    runner.Then(script);
    double z = c.in;
    EXPECT_EQ(host.AskBrammelZScale(z), c.result);
    EXPECT_EQ(seen.caption, CString(u"Brammel Z scale"));
    EXPECT_TRUE(seen.problems.empty()) << (seen.problems.empty() ? "" : seen.problems[0]);
    ASSERT_EQ(seen.texts.size(), 1u);
    EXPECT_EQ(seen.texts[0], CString(c.shown));
    // The scale is compared only when the question was answered with OK.
    if (c.result == 1) EXPECT_DOUBLE_EQ(z, c.out);
  }

  // GRS: the stored orientation is checked; a radio sets sign and axis together.
  struct GrsCase {
    const char* name;
    // The pair codes the four directions: north is 1, 1 and south -1, 1; est is 1, 0 and west -1,
    // 0. Going from north to west must therefore change both values at once.
    int sens, northSouth;
    UINT expectChecked;
    UINT click;
    int sensOut, northSouthOut;
  } grsCases[] = {
      {"north to west", 1, 1, IDC_GRS_NORTH, IDC_GRS_WEST, -1, 0},
      {"south to est", -1, 1, IDC_GRS_SOUTH, IDC_GRS_EST, 1, 0},
      {"west to north", -1, 0, IDC_GRS_WEST, IDC_GRS_NORTH, 1, 1},
  };
  for (const GrsCase& c : grsCases) {
    SCOPED_TRACE(c.name);
    Seen seen;
    UINT checked = 0;
    CDialogScript script = Looks(seen, c.click == IDC_GRS_WEST ? "grs" : nullptr, {}, {IDC_GRS_ANGLE, IDC_GRS_SIZE});
    // Read before the click, so it shows the radio that the stored pair selected. The call returns
    // 0 if none in the id range is checked, which matches no case.
    script.Do([&](CDialog* p) { checked = p->GetCheckedRadioButton(IDC_GRS_NORTH, IDC_GRS_WEST); });
    script.ClickRadio(c.click).Click(IDOK);
    CDialogScriptRunner runner;
    runner.Then(script);
    double size = 10, angle = 30;
    // grazing is passed in as 1 and has to come back as 1, since the script does not touch it.
    int sens = c.sens, ns = c.northSouth, grazing = 1;
    EXPECT_TRUE(host.EditGrsImportSettings(size, angle, sens, ns, grazing));
    EXPECT_EQ(seen.caption, CString(u"GRS Format"));
    EXPECT_TRUE(seen.problems.empty()) << (seen.problems.empty() ? "" : seen.problems[0]);
    EXPECT_EQ(checked, c.expectChecked);
    ASSERT_EQ(seen.texts.size(), 2u);
    EXPECT_EQ(seen.texts[0], CString(u"30"));
    EXPECT_EQ(seen.texts[1], CString(u"10"));
    EXPECT_EQ(sens, c.sensOut);
    EXPECT_EQ(ns, c.northSouthOut);
    EXPECT_EQ(grazing, 1);
    EXPECT_EQ(angle, 30);
  }

  // Units: "mm" at start, the picks taken.
  Seen seen;
  CDialogScript script = Looks(seen, "choose-units", {}, {IDC_UNITS_X, IDC_UNITS_Y, IDC_UNITS_Z});
  // Y is left alone and must come back as the opening "mm". Positions in this list differ from
  // those in the picture import: 2 is µm and 3 is nm here, while there 3 is µm and 4 is nm.
  script.Pick(IDC_UNITS_Z, 2).Pick(IDC_UNITS_X, 3).Click(IDOK);
  CDialogScriptRunner runner;
  runner.Then(script);
  CString x, y, z;
  EXPECT_TRUE(host.ChooseImportUnits(x, y, z));
  EXPECT_EQ(seen.caption, CString(u"Choose the units"));
  EXPECT_TRUE(seen.problems.empty()) << (seen.problems.empty() ? "" : seen.problems[0]);
  EXPECT_EQ(seen.texts, (std::vector<CString>{u"mm", u"mm", u"mm"}));
  EXPECT_EQ(x, CString(u"nm"));
  EXPECT_EQ(y, CString(u"mm"));
  EXPECT_EQ(z, CString(u"µm"));
}

TEST_F(ImportQuestions, ThePictureImportRemembersItsValuesOnOkOnly) {
  const WCHAR* section = u"Dialogs\\BmpImport";
  struct Case {
    const char* name;
    double storedX;  // NaN: nothing stored
    const char16_t* shownX;
    const char16_t* typedX;
    UINT end;
    double storedAfter;  // NaN: nothing stored afterwards
  } cases[] = {
      {"nothing stored", std::nan(""), u"1", u"2.5", IDOK, 2.5},
      {"a stored value comes back", 2.5, u"2.5", nullptr, IDOK, 2.5},
      {"a stored value out of range is the default", 1e300, u"1", nullptr, IDOK, 1.0},
      {"a stored value that is no number is the default", std::nan("1"), u"1", nullptr, IDOK, 1.0},
      {"cancel stores nothing", std::nan(""), u"1", u"7", IDCANCEL, std::nan("")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(m_dir / "registry");
    QRegistryDropCache();
    // NaN has two roles in storedX: usually it means that nothing is stored, but in one case NaN
    // itself must be written. That case is recognised by the words "no number" in its name, so
    // renaming it would change what is tested.
    const bool bNanMark = std::isnan(c.storedX) && std::string(c.name).find("no number") != std::string::npos;
    // Written before the dialog is constructed, so the value is there whether the dialog reads it
    // on construction or on opening.
    if (!std::isnan(c.storedX) || bNanMark) CRegistryHelpers::WriteUserRegistryDouble(section, u"XAxisLength", c.storedX);
    CImportFromBitmapDlg dlg(GetNumbersPrefs());
    Seen seen;
    CDialogScript script = Looks(seen, nullptr, {}, {IDC_BMP_X_SIZE});
    if (c.typedX) script.Type(IDC_BMP_X_SIZE, c.typedX).Leave(IDC_BMP_X_SIZE);
    script.Click(c.end);
    RunScripted(dlg, script);
    ASSERT_EQ(seen.texts.size(), 1u);
    EXPECT_EQ(seen.texts[0], CString(c.shownX));
    // -1 is the answer for a missing entry. No case stores it, so it can't be mistaken for a
    // remembered length.
    const double after = CRegistryHelpers::ReadUserRegistryDouble(section, u"XAxisLength", -1);
    if (std::isnan(c.storedAfter)) {
      EXPECT_EQ(after, -1);
      // The 99 is likewise the default for a missing entry: after Cancel the Z selection must not
      // have been written either.
      EXPECT_EQ(ShellGetProfileInt(section, u"ZAxisSelection", 99), 99u);
    } else {
      EXPECT_EQ(after, c.storedAfter);
      // OK stores the whole set, not just the edited length: the unit and the Z selection are
      // written with the values they opened with.
      EXPECT_EQ(ShellGetProfileString(section, u"XAxisUnit", u""), CString(u"mm"));
      EXPECT_EQ(ShellGetProfileInt(section, u"ZAxisSelection", 99), 1u);
    }
  }
}

TEST_F(ImportQuestions, TheBrammelScaleIsReadAndWrittenInItsSection) {
  const CString section = u"Dialogs\\BrammelZScaleImport";
  struct Case {
    const char* name;
    double stored;  // NaN: nothing
    // 1 means that a usable scale was read. With 0 the object holds the default 0.038, both for a
    // missing entry and for the mark -999.
    int loaded;
    double scale;
  } cases[] = {
      {"nothing stored", std::nan(""), 0, 0.038},
      {"the nothing mark", -999, 0, 0.038},
      {"a value", 0.05, 1, 0.05},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(m_dir / "registry");
    QRegistryDropCache();
    // The scale is stored through the binary profile helper, unlike the lengths of the picture
    // import, which go through WriteUserRegistryDouble.
    if (!std::isnan(c.stored)) CRegistryHelpers::WriteProfileBinaryDouble(section, u"ZScale", c.stored);
    CBrammelImportZScale dlg;
    EXPECT_EQ(dlg.LoadSettings(section), c.loaded);
    EXPECT_EQ(dlg.m_dZScale, c.scale);
  }
  CBrammelImportZScale dlg;
  dlg.m_dZScale = 0.05;
  dlg.SaveSettings(section);
  // A separate object does the reading, so its 0.05 comes from the registry and not from the
  // member that was set above.
  CBrammelImportZScale next;
  EXPECT_EQ(next.LoadSettings(section), 1);
  EXPECT_EQ(next.m_dZScale, 0.05);
}

TEST_F(ImportQuestions, TheOutlineSamplingStaysWithinTheOutlinesSize) {
  // For a size of 10 the X spacing may lie between 10 / 100000 = 0.0001 and 10 / 10 = 1. So 0.01
  // is taken and gives 10 / 0.01 = 1000 points, while 2 is refused and the field goes back to 0.1.
  // A height of 0 gives no such range, and there any spacing above 0 will do.
  struct Case {
    const char* name;
    double width, height;
    std::vector<std::pair<UINT, const char16_t*>> typed;
    // Picking a unit converts nothing: a height of 2 mm becomes 2 µm, and the spacing stays 0.1.
    int pickZUnit;  // -1: left
    UINT end;
    int result;
    double xs, zs;
    const char16_t* zUnit;
    bool bBox;
    std::vector<CString> info;  // X size, X points, Z size, Z digits at the end
  } cases[] = {
      {"fine spacing accepted", 10, 2, {{IDC_DXF_X_SPACING, u"0.01"}}, -1, IDOK, IDOK, 0.01, 0.1, u"mm", false,
       {u"10 mm", u"1000 points", u"2 mm", u"20 digits"}},
      {"coarse spacing refused", 10, 2, {{IDC_DXF_X_SPACING, u"2"}}, -1, IDOK, IDOK, 0.1, 0.1, u"mm", true,
       {u"10 mm", u"100 points", u"2 mm", u"20 digits"}},
      {"the unit only changes the unit", 10, 2, {}, 3, IDOK, IDOK, 0.1, 0.1, u"µm", false,
       {u"10 mm", u"100 points", u"2 µm", u"20 digits"}},
      {"a flat outline takes any positive spacing", 10, 0, {{IDC_DXF_Z_SPACING, u"0.5"}}, -1, IDOK, IDOK, 0.1, 0.5, u"mm",
       false, {u"10 mm", u"100 points", u"0 mm", u"0 digits"}},
      {"a flat outline refuses a spacing of 0", 10, 0, {{IDC_DXF_Z_SPACING, u"0"}}, -1, IDOK, IDOK, 0.1, 0.1, u"mm", true,
       {u"10 mm", u"100 points", u"0 mm", u"0 digits"}},
      {"cancel", 10, 2, {}, -1, IDCANCEL, IDCANCEL, 0, 0, u"", false, {u"10 mm", u"100 points", u"2 mm", u"20 digits"}},
  };
  CLoadQuestionsHost host;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CMessageBoxRecorder boxes;
    Seen seen;
    Seen end;
    CDialogScript script =
        Looks(seen, c.pickZUnit >= 0 ? "dxf-import" : nullptr, {}, {IDC_DXF_X_SPACING, IDC_DXF_Z_SPACING, IDC_UNITS_X, IDC_UNITS_Z});
    for (const auto& [id, text] : c.typed) script.Type(id, text).Leave(id);
    if (c.pickZUnit >= 0) script.Pick(IDC_UNITS_Z, c.pickZUnit);
    // Taken before the closing click. A refused spacing must already be back at its old value
    // here, so the refusal comes on leaving the field and does not wait for OK.
    script.Do([&](CDialog* p) {
      for (UINT id : {IDC_DXF_X_SIZE, IDC_DXF_X_POINTS, IDC_DXF_Z_SIZE, IDC_DXF_Z_DIGITS}) end.texts.push_back(QuestionText(p, id));
    });
    script.Click(c.end);
    CDialogScriptRunner runner;
    runner.Then(script);
    double xs = 0, zs = 0;
    CString xUnit, zUnit;
    EXPECT_EQ(host.AskDxfSampling(c.width, c.height, xs, zs, xUnit, zUnit), c.result);
    EXPECT_EQ(seen.caption, CString(u"Dxf importation dialog"));
    EXPECT_TRUE(seen.problems.empty()) << (seen.problems.empty() ? "" : seen.problems[0]);
    EXPECT_EQ(seen.texts, (std::vector<CString>{u"0.1", u"0.1", u"mm", u"mm"}));
    EXPECT_EQ(end.texts, c.info);
    EXPECT_EQ(!boxes.m_boxes.empty(), c.bBox);
    if (c.result == IDOK) {
      EXPECT_EQ(xs, c.xs);
      EXPECT_EQ(zs, c.zs);
      EXPECT_EQ(xUnit, CString(u"mm"));
      EXPECT_EQ(zUnit, CString(c.zUnit));
    }
  }
  // The range: a hundred-thousandth to a tenth of the size, leading digits kept.
  const struct {
    // How many digits stay depends on the value: 53 gives 50, but 5.37 gives 5.3. The result is
    // cut and not rounded to the nearest, and zero or a negative size gives 0.
    double x, rounded;
  } rounding[] = {{53, 50}, {0.53, 0.5}, {0.053, 0.05}, {5.37, 5.3}, {0, 0}, {-1, 0}};
  for (const auto& r : rounding) EXPECT_NEAR(CDxfInDlg::RoundDownToLeadingDigits(r.x), r.rounded, 1e-12) << r.x;
}

TEST_F(ImportQuestions, TheAsciiImportOptionsAreAskedAndRemembered) {
  const CString section = u"Dialogs\\AsciiImportDialog";
  struct Case {
    const char* name;
    // 0 stands for "nothing stored" and is not written, so a stored length of 0 can't be given as
    // a case.
    double storedX;  // 0: nothing stored
    UINT radio;      // 0: left
    const char16_t* typedX;
    UINT end;
    BOOL result;
    int organisation;
    double x;
    // The chosen organisation decides which lengths can be edited: a heights-only profile needs X,
    // a heights-only surface X and Y, and a point cloud none of them.
    std::vector<BOOL> enabled;  // X, Y, Z lengths after the radio
    const char16_t* shownX;
  } cases[] = {
      {"defaults", 0, 0, nullptr, IDOK, TRUE, 0, 10, {TRUE, TRUE, TRUE}, u"10"},
      {"heights-only profile", 0, IDC_ASCII_PROFILE_Z, u"5", IDOK, TRUE, 1, 5, {TRUE, FALSE, FALSE}, u"10"},
      {"stored length comes back", 7.5, IDC_ASCII_SURFACE_Z, nullptr, IDOK, TRUE, 3, 7.5, {TRUE, TRUE, FALSE}, u"7.5"},
      {"stored length out of range is the default", 1e300, IDC_ASCII_CLOUD, nullptr, IDOK, TRUE, 5, 10,
       {FALSE, FALSE, FALSE}, u"10"},
      {"cancel stores nothing", 0, IDC_ASCII_PROFILE_XZ, nullptr, IDCANCEL, FALSE, 0, 0, {FALSE, FALSE, FALSE}, u"10"},
  };
  CLoadQuestionsHost host;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(m_dir / "registry");
    QRegistryDropCache();
    if (c.storedX != 0) CRegistryHelpers::WriteUserRegistryDouble(section, u"XLength", c.storedX);
    Seen seen, after;
    CDialogScript script = Looks(seen, c.radio == IDC_ASCII_PROFILE_Z ? "ascii-import" : nullptr, {IDC_ASCII_ABSOLUTE},
                                 {IDC_ASCII_X_LENGTH});
    // The radio comes before the typing, because it sets which length fields are enabled.
    if (c.radio) script.ClickRadio(c.radio);
    // The field is not left explicitly here, so OK itself has to pick up the text just typed.
    if (c.typedX) script.Type(IDC_ASCII_X_LENGTH, c.typedX);
    script.Do([&](CDialog* p) {
      after.enabled = {IsEnabled(p, IDC_ASCII_X_LENGTH), IsEnabled(p, IDC_ASCII_Y_LENGTH), IsEnabled(p, IDC_ASCII_Z_LENGTH)};
      after.texts = {QuestionText(p, IDC_UNITS_Z)};
    });
    script.Click(c.end);
    CDialogScriptRunner runner;
    runner.Then(script);
    TAsciiImportOptions o;
    EXPECT_EQ(host.EditAsciiImportOptions(o), c.result);
    EXPECT_EQ(seen.caption, CString(u"Importing an ASCII data file"));
    EXPECT_TRUE(seen.problems.empty()) << (seen.problems.empty() ? "" : seen.problems[0]);
    ASSERT_EQ(seen.texts.size(), 1u);
    // This is the text at opening. The profile case shows 10 here although 5 is typed later and
    // comes back.
    EXPECT_EQ(seen.texts[0], CString(c.shownX));
    EXPECT_EQ(after.texts, (std::vector<CString>{u"µm"}));
    if (c.end == IDOK) EXPECT_EQ(after.enabled, c.enabled);
    const double storedAfter = CRegistryHelpers::ReadUserRegistryDouble(section, u"XLength", -1);
    if (c.result) {
      EXPECT_EQ(o.nOrganisation, c.organisation);
      // A length counts even while its field is disabled: the point cloud still returns and stores
      // X as 10, the default that replaced the stored 1e300.
      EXPECT_EQ(o.dXLength, c.x);
      EXPECT_FALSE(o.bComma);
      EXPECT_TRUE(o.bSpace);
      EXPECT_EQ(o.strZUnit, CString(u"µm"));
      EXPECT_EQ(storedAfter, c.x);
      // The call returns an unsigned number, so the cast is needed to compare it with the int of
      // the case and, after Cancel, to turn the default back into -1.
      EXPECT_EQ(static_cast<int>(ShellGetProfileInt(section, u"Data Type", -1)), c.organisation);
    } else {
      EXPECT_EQ(storedAfter, -1);
      EXPECT_EQ(static_cast<int>(ShellGetProfileInt(section, u"Data Type", -1)), -1);
    }
  }
}
