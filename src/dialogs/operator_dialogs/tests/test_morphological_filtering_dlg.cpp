// The morphological filtering dialogs run as a user runs them: a closing with a disc fills a pit
// narrower than the element and an opening removes a narrow peak; a new operator proposes a tenth of
// the (smaller) side, floored to 1, 2 or 5; a size that is not a positive number keeps the last one;
// Cancel drops both results without asking about the macro.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "DialogItemText.h"
#include "DialogPictures.h"
#include "DialogTestKit.h"
#include "DocumentPalettes.h"
#include "MessageBoxes.h"
#include "MorphologicalFilteringDlg.h"
#include "MorphologicalFilteringOperator.h"
#include "Morphology.h"
#include "WinApp.h"
#include "afxres.h"
#include "resource.h"

namespace {

// nx by ny points at the steps (mm) in X and Y, heights in nm; flat but for a bump of the height
// (negative: a pit) over three columns in the middle.
std::unique_ptr<CKXMatrix16> MakeBump(int nx, int ny, double dStepXMm, double dStepYMm, LONG nBump) {
  auto m = std::make_unique<CKXMatrix16>(nx, ny);
  for (int j = 0; j < ny; ++j)
    for (int i = 0; i < nx; ++i) m->At(i, j) = std::abs(i - nx / 2) <= 1 ? nBump : 0;
  for (SHORT axis : {AXIS_X, AXIS_Y}) {
    m->SetStepUnit(axis, u"mm");
    m->SetLengthUnit(axis, u"mm");
    m->SetUnitRatio(axis, 1.0);
    m->SetStep(axis, axis == AXIS_X ? dStepXMm : dStepYMm);
  }
  m->SetStepUnit(AXIS_Z, u"µm");
  m->SetLengthUnit(AXIS_Z, u"µm");
  m->SetUnitRatio(AXIS_Z, 1.0);
  m->SetStep(AXIS_Z, 0.001);
  m->RecomputeZRange();
  return m;
}

std::unique_ptr<CMorphologicalFilteringDialogRecord> MakeRecord(CKXMatrix16* source, bool bProfile, UINT nOperation,
                                                                 UINT nForm) {
  auto r = std::make_unique<CMorphologicalFilteringDialogRecord>(bProfile ? u"CMorphologicalFilteringDlg"
                                                                          : u"C3DMorphologicalFilteringDlg");
  r->m_pInput = source;
  r->m_pDisplayInput = source;
  r->m_nOperation = nOperation;
  r->m_nElementForm = nForm;
  r->m_dElementSize = 0.0;
  r->m_bWantWaviness = TRUE;
  r->m_bWantRoughness = TRUE;
  return r;
}

}  // namespace

TEST(MorphologicalFilteringDialogs, ClosingFillsAPitOpeningRemovesAPeakAndOkHandsBothResults) {
  CWinApp app{u"morphological filtering"};
  view_test::CDocumentPalettes palettes;
  struct Case {
    const char* name;
    bool bProfile;
    LONG nBump;
    UINT nOperation;
  };
  // A pit or a peak 3 points (0.03 mm) wide and 20 µm high, under a disc of 0.2 mm: the disc, resting
  // on the points beside it (0.02 mm from the middle), sinks at most 2.02 µm into it.
  const Case cases[] = {{"profile closing", true, -20000, MORPHO_CLOSING},
                        {"profile opening", true, 20000, MORPHO_OPENING},
                        {"surface closing", false, -20000, MORPHO_CLOSING},
                        {"surface opening", false, 20000, MORPHO_OPENING}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The profile 4 mm long, the surface 3 x 5 mm.
    auto source = c.bProfile ? MakeBump(401, 1, 0.01, 0.01, c.nBump) : MakeBump(301, 51, 0.01, 0.1, c.nBump);
    // Stored as a dilation; the user picks the operation.
    auto record = MakeRecord(source.get(), c.bProfile, MORPHO_DILATION, MORPHO_ELEMENT_DISC);
    std::unique_ptr<CMorphoFilteringDlgBase> dlg;
    if (c.bProfile)
      dlg = std::make_unique<CMorphologicalFilteringDlg>(0, nullptr, nullptr);
    else
      dlg = std::make_unique<C3DMorphologicalFilteringDlg>(0, nullptr, nullptr);
    if (c.bProfile)
      static_cast<CMorphologicalFilteringDlg*>(dlg.get())->SetRecord(*record);
    else
      static_cast<C3DMorphologicalFilteringDlg*>(dlg.get())->SetRecord(*record);
    CString caption, size, elementPoints;
    std::vector<std::string> problems;
    BOOL dilationShown = FALSE;
    CDialogScript script;
    script.Do([&](CDialog* p) { dilationShown = static_cast<CButton*>(p->GetDlgItem(IDC_MF_DILATION))->GetCheck(); });
    script.Click(c.nOperation == MORPHO_CLOSING ? IDC_MF_CLOSING : IDC_MF_OPENING);
    script.Do([&](CDialog* p) {
      caption = DialogItemText(p, IDC_MF_SIZE_CAPTION);
      size = DialogItemText(p, IDC_MF_SIZE);
      elementPoints = DialogItemText(p, IDC_MF3D_ELEMENT_POINTS);
      problems = DialogLooksProblems(p);
    });
    if (c.nOperation == MORPHO_CLOSING)
      script.Grab(DialogPicture(c.bProfile ? "morphological-filtering-profile" : "morphological-filtering-surface"));
    script.Click(IDOK);
    EXPECT_EQ(RunScripted(*dlg, script), IDOK);
    EXPECT_TRUE(dilationShown);
    EXPECT_TRUE(problems.empty()) << (problems.empty() ? "" : problems[0]);
    EXPECT_EQ(caption, CString(u"Diameter :"));
    EXPECT_DOUBLE_EQ(dlg->m_dElementSize, 0.2);
    EXPECT_EQ(size, CString(u"0.2"));
    // 0.2 mm over steps of 0.01 and 0.1 mm: 20 and 2 steps, made odd.
    EXPECT_EQ(elementPoints, CString(c.bProfile ? u"" : u"21 x 3 points"));
    dlg->GetRecord(*record);
    ASSERT_EQ(record->m_PreviewResults.GetSize(), 2);
    const auto* waviness = dynamic_cast<const CKXMatrix16*>(record->m_PreviewResults[0]);
    const auto* roughness = dynamic_cast<const CKXMatrix16*>(record->m_PreviewResults[1]);
    ASSERT_TRUE(waviness && roughness);
    const int mid = source->GetNx() / 2, row = source->GetNy() / 2;
    // The envelope bridges the narrow feature; the rest of the feature is roughness.
    EXPECT_LE(std::abs(waviness->At(mid, row)), 2030) << waviness->At(mid, row);
    EXPECT_EQ(roughness->At(mid, row), c.nBump - waviness->At(mid, row));
    EXPECT_EQ(record->m_nOperation, c.nOperation);
    EXPECT_EQ(record->m_nElementForm, MORPHO_ELEMENT_DISC);
    for (INT_PTR i = 0; i < record->m_PreviewResults.GetSize(); ++i) delete record->m_PreviewResults[i];
    record->m_PreviewResults.RemoveAll();
  }
}

TEST(MorphologicalFilteringDialogs, ASizeThatIsNoPositiveNumberKeepsTheLastOne) {
  CWinApp app{u"morphological filtering sizes"};
  view_test::CDocumentPalettes palettes;
  struct Case {
    const char16_t* typed;
    double dSizeMm;  // the size after the entry
    size_t nBoxes;
  };
  const Case cases[] = {{u"0.5", 0.5, 0}, {u"0", 0.2, 0}, {u"-1", 0.2, 0}, {u"abc", 0.2, 1}};
  for (bool bProfile : {true, false}) {
    auto source = bProfile ? MakeBump(401, 1, 0.01, 0.01, -1000) : MakeBump(301, 51, 0.01, 0.1, -1000);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(bProfile ? "profile " : "surface ") + CString(c.typed).ToUtf8());
      auto record = MakeRecord(source.get(), bProfile, MORPHO_CLOSING, MORPHO_ELEMENT_SEGMENT);
      std::unique_ptr<CMorphoFilteringDlgBase> dlg;
      if (bProfile) {
        auto* p = new CMorphologicalFilteringDlg(0, nullptr, nullptr);
        p->SetRecord(*record);
        dlg.reset(p);
      } else {
        auto* p = new C3DMorphologicalFilteringDlg(0, nullptr, nullptr);
        p->SetRecord(*record);
        dlg.reset(p);
      }
      CMessageBoxRecorder boxes;
      CString shown, caption;
      bool bResults = false;
      CDialogScript script;
      script.Type(IDC_MF_SIZE, c.typed).Leave(IDC_MF_SIZE);
      script.Do([&](CDialog* p) {
        shown = DialogItemText(p, IDC_MF_SIZE);
        caption = DialogItemText(p, IDC_MF_SIZE_CAPTION);
        bResults = dlg->m_pWaviness && dlg->m_pRoughness;
      });
      script.Click(IDOK);
      EXPECT_EQ(RunScripted(*dlg, script), IDOK);
      EXPECT_DOUBLE_EQ(dlg->m_dElementSize, c.dSizeMm);
      EXPECT_TRUE(bResults);
      EXPECT_EQ(caption, CString(u"Length:"));
      ASSERT_EQ(boxes.m_boxes.size(), c.nBoxes);
      if (c.nBoxes) EXPECT_EQ(boxes.m_boxes[0].strText, CString(u"Please enter a number."));
      EXPECT_EQ(shown, CString(c.dSizeMm == 0.2 ? u"0.2" : u"0.5"));  // a refused entry shows the last size
    }
  }
}

TEST(MorphologicalFilteringDialogs, CancelInAMacroDropsTheResultsWithoutAsking) {
  CWinApp app{u"morphological filtering cancel"};
  view_test::CDocumentPalettes palettes;
  auto source = MakeBump(401, 1, 0.01, 0.01, -1000);
  auto record = MakeRecord(source.get(), true, MORPHO_OPENING, MORPHO_ELEMENT_SEGMENT);
  record->m_bMacroMode = TRUE;
  CMorphologicalFilteringDlg dlg(3, nullptr, nullptr);
  dlg.SetRecord(*record);
  CMessageBoxRecorder boxes(IDNO);
  BOOL checksEnabled = TRUE;
  bool bComputed = false;
  CDialogScript script;
  script.Do([&](CDialog* p) {
    checksEnabled = p->GetDlgItem(IDC_MF_WANT_WAVINESS)->IsWindowEnabled() ||
                    p->GetDlgItem(IDC_MF_WANT_ROUGHNESS)->IsWindowEnabled();
    bComputed = dlg.m_pWaviness && dlg.m_pRoughness;
  });
  script.Click(IDCANCEL);
  EXPECT_EQ(RunScripted(dlg, script), IDCANCEL);
  EXPECT_TRUE(boxes.m_boxes.empty());
  EXPECT_TRUE(bComputed);
  EXPECT_FALSE(checksEnabled);
  EXPECT_FALSE(dlg.m_pWaviness || dlg.m_pRoughness);
}
