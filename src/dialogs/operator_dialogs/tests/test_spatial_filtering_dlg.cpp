// The spatial filtering dialog run as a user runs it, with the operator computing: the size lists
// follow the filter (3 x 3 only for Gaussian and Sobel, the user's sizes back afterwards) and the
// same-size option; 1 x 1 computes nothing; OK hands over only the results wanted.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "DialogItemText.h"
#include "DialogPictures.h"
#include "DialogTestKit.h"
#include "DocumentPalettes.h"
#include "KXDocument.h"
#include "SpatialFilteringDlg.h"
#include "SpatialFilteringOperator.h"
#include "WinApp.h"
#include "afxres.h"
#include "resource.h"

namespace {

// A flat 40 x 30 surface (steps 1 µm, Z 1 nm) with one impulse of 900 at (20, 15).
CKXMatrix16* MakeImpulse() {
  auto* m = new CKXMatrix16(40, 30);
  for (int j = 0; j < 30; ++j)
    for (int i = 0; i < 40; ++i) m->At(i, j) = i == 20 && j == 15 ? 900 : 0;
  m->SetStep(AXIS_X, 1.0);
  m->SetStep(AXIS_Y, 1.0);
  m->SetStep(AXIS_Z, 0.001);
  m->RecomputeZRange();
  m->SetName(u"Impulse");
  return m;
}

// "X x Y / offered", as the lists show them.
std::string SpatialSizes(CDialog* d) {
  auto* list = static_cast<CComboBox*>(d->GetDlgItem(IDC_SF_X_SIZE));
  return std::string(DialogItemText(d, IDC_SF_X_SIZE).ToUtf8()) + " x " + std::string(DialogItemText(d, IDC_SF_Y_SIZE).ToUtf8()) + " / " +
         std::to_string(list->GetCount());
}

class SpatialFilteringDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    m_pSource = MakeImpulse();
    m_doc.AddToBank(nullptr, m_pSource, FALSE);
    m_op = std::make_unique<CSpatialFilteringOperator>(m_doc.m_Bank.GetIdOfStudiable(m_pSource));
    m_op->m_pDocument = &m_doc;
    m_op->m_pBank = &m_doc.m_Bank;
  }
  std::unique_ptr<CSpatialFilteringDlg> Make(SHORT nFilter, UINT nX, UINT nY, BOOL bSame) {
    CSpatialFilteringDialogRecord record(u"CSpatialFilteringDlg");
    record.m_pInput = m_pSource;
    record.m_nFilterType = nFilter;
    record.m_nWidth = nX, record.m_nHeight = nY;
    record.m_bUseSameSize = bSame;
    record.m_bWantFiltered = TRUE, record.m_bWantOpposite = FALSE;
    auto dlg = std::make_unique<CSpatialFilteringDlg>(0, m_op.get(), nullptr);
    dlg->SetRecord(record);
    return dlg;
  }
  CWinApp m_app{u"spatial filtering"};
  view_test::CDocumentPalettes m_palettes;
  CKXDocument m_doc;
  CKXMatrix16* m_pSource = nullptr;
  std::unique_ptr<CSpatialFilteringOperator> m_op;
};

}  // namespace

TEST_F(SpatialFilteringDialog, TheSizeListsFollowTheFilterAndTheSameSizeOption) {
  // 7 x 5 with the median; Gaussian offers 3 alone; Maximum gives 7 x 5 back; in between, with
  // Gaussian, choosing 3 keeps 3.
  auto dlg = Make(SPATIAL_MEDIAN, 7, 5, FALSE);
  std::vector<std::string> seen;
  std::vector<std::string> problems;
  auto look = [&](CDialog* p) { seen.push_back(SpatialSizes(p)); };
  CDialogScript script;
  script.Do(look).Do([&](CDialog* p) { problems = DialogLooksProblems(p); }).Grab(DialogPicture("spatial-filtering-median-7x5"));
  script.Click(IDC_SF_GAUSSIAN).Do(look).Pick(IDC_SF_X_SIZE, 0).Do(look);
  script.Click(IDC_SF_MAXIMUM).Do(look);
  script.Click(IDC_SF_SAME_SIZE).Do(look);  // 7 x 5 with the same size: 5 x 5
  script.Pick(IDC_SF_X_SIZE, 5).Do(look);   // 13 in X selects 13 in Y
  script.Click(IDC_SF_SAME_SIZE).Do(look);  // off: nothing changes
  script.Pick(IDC_SF_X_SIZE, 0).Do(look);   // 1 x 13
  script.Click(IDC_SF_SAME_SIZE).Do(look);  // 1 x 13 with the same size: 3 x 3
  script.Pick(IDC_SF_X_SIZE, 4).Pick(IDC_SF_Y_SIZE, 2).Click(IDC_SF_SAME_SIZE).Click(IDC_SF_SAME_SIZE).Do(look);
  script.Click(IDCANCEL);
  EXPECT_EQ(RunScripted(*dlg, script), IDCANCEL);
  EXPECT_TRUE(problems.empty()) << (problems.empty() ? "" : problems[0]);
  const std::vector<std::string> expected = {"7 x 5 / 8",  "3 x 3 / 1",  "3 x 3 / 1",  "7 x 5 / 8",   "5 x 5 / 8",
                                             "13 x 13 / 8", "13 x 13 / 8", "1 x 13 / 8", "3 x 3 / 8", "5 x 5 / 8"};
  EXPECT_EQ(seen, expected);
}

TEST_F(SpatialFilteringDialog, AMeanOfAnImpulseSpreadsItAndOneByOneComputesNothing) {
  struct Case {
    const char* name;
    int nXIndex;  // picked in the X list (same size on)
    bool bResults;
  };
  const Case cases[] = {{"3 x 3", 1, true}, {"1 x 1", 0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto dlg = Make(SPATIAL_MEAN, 5, 5, TRUE);
    BOOL okEnabled = TRUE;
    CDialogScript script;
    script.Pick(IDC_SF_X_SIZE, c.nXIndex);
    script.Click(IDC_SF_WANT_RESIDUE);
    script.Do([&](CDialog* p) { okEnabled = p->GetDlgItem(IDOK)->IsWindowEnabled(); });
    if (c.bResults) script.Grab(DialogPicture("spatial-filtering"));
    script.Click(IDC_SF_WANT_FILTERED);  // only the residue wanted
    script.Click(c.bResults ? IDOK : IDCANCEL);
    EXPECT_EQ(RunScripted(*dlg, script), c.bResults ? IDOK : IDCANCEL);
    EXPECT_EQ(okEnabled, c.bResults ? TRUE : FALSE);
    EXPECT_EQ(dlg->m_pFiltered != nullptr, c.bResults);
    if (!c.bResults) continue;
    // A ninth of the impulse on each of the nine points around it, above the flat rest (the samples
    // are truncated and the result's level may move); the residue is what the mean took.
    const LONG flat = dlg->m_pFiltered->At(0, 0);
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx)
        EXPECT_NEAR(dlg->m_pFiltered->At(20 + dx, 15 + dy) - flat, 100, 1) << dx << "," << dy;
    EXPECT_EQ(dlg->m_pFiltered->At(22, 15), flat);
    CSpatialFilteringDialogRecord record(u"CSpatialFilteringDlg");
    dlg->GetRecord(record);
    EXPECT_EQ(record.m_nFilterType, SPATIAL_MEAN);
    EXPECT_EQ(record.m_nWidth, 3u);
    EXPECT_FALSE(record.m_bWantFiltered);
    EXPECT_TRUE(record.m_bWantOpposite);
    ASSERT_EQ(record.m_PreviewResults.GetSize(), 1);
    const auto* residue = dynamic_cast<const CKXMatrix16*>(record.m_PreviewResults[0]);
    ASSERT_TRUE(residue);
    EXPECT_NEAR(residue->At(20, 15) - residue->At(0, 0), 800, 1);
  }
}

TEST_F(SpatialFilteringDialog, StoredFilterCodesCheckTheirRadio) {
  struct Case {
    SHORT nStored;
    UINT nChecked;
  };
  const Case cases[] = {{SPATIAL_GAUSSIAN, IDC_SF_GAUSSIAN}, {SPATIAL_SOBEL_X, IDC_SF_SOBEL_X},
                        {SPATIAL_MEDIAN_DENOISING, IDC_SF_MEDIAN_DENOISING}, {12, IDC_SF_MEDIAN}, {-1, IDC_SF_MEDIAN}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.nStored);
    auto dlg = Make(c.nStored, 3, 3, TRUE);
    BOOL checked = FALSE;
    EXPECT_EQ(RunScripted(*dlg, CDialogScript()
                                    .Do([&](CDialog* p) {
                                      checked = static_cast<CButton*>(p->GetDlgItem(c.nChecked))->GetCheck();
                                    })
                                    .Click(IDCANCEL)),
              IDCANCEL);
    EXPECT_TRUE(checked);
    EXPECT_EQ(dlg->GetFilterType(), c.nStored >= 1 && c.nStored <= 9 ? c.nStored : 0);
  }
}
