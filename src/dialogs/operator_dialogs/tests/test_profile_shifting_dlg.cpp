// The profile shifting dialog as the operator runs it: the band from the stored fractions, the
// largest shift refused outside (0, 50] %, the preview of the shifted series, the values handed back.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "DialogPictures.h"
#include "DialogTestKit.h"
#include "DocumentPalettes.h"
#include "KXMatrix16.h"
#include "KXMatrix16Series.h"
#include "ProfileShiftingDlg.h"
#include "ProfileShiftingOperator.h"
#include "WinApp.h"
#include "afxres.h"
#include "resource.h"

namespace {

// One bumpy profile shifted by 0, 3 and -2 points.
std::unique_ptr<CKXMatrix16Series> MakeShiftedSeries() {
  const int shifts[3] = {0, 3, -2};
  auto series = std::make_unique<CKXMatrix16Series>(3);
  for (int k = 0; k < 3; ++k) {
    auto p = std::make_unique<CKXMatrix16>(200, 1);
    for (int x = 0; x < 200; ++x) p->At(x, 0) = ((x + shifts[k]) * 37 % 11 - 5) * 1000 + 50 * (x + shifts[k]);
    p->SetStep(AXIS_X, 1.0);
    p->RecomputeZRange();
    series->SetMember(k, p.release());
  }
  series->UpdateSummaryMatrix();
  series->RecomputeZRange();
  return series;
}

CString ShiftText(CDialog* d, UINT id) {
  CString s;
  d->GetDlgItemText(static_cast<int>(id), s);
  return s;
}

int PreviewLength(CDialog* p) {
  auto* d = static_cast<CProfileShiftingDlg*>(p);
  auto* s = dynamic_cast<CKXMatrix16Series*>(d->m_pZoomed.get());
  return s && s->GetMember(0) ? s->GetMember(0)->GetNx() : 0;
}

}  // namespace

TEST(ProfileShiftingDialog, BandShiftLimitsPreviewAndTheValuesHandedBack) {
  CWinApp app{u"profile shifting"};
  view_test::CDocumentPalettes palettes;
  auto series = MakeShiftedSeries();
  CProfileShiftingDialogRecord record;
  record.m_pInput = series.get();
  record.m_dAreaStart = 0.2;
  record.m_dAreaEnd = 0.8;
  record.m_dMaxShiftPercent = 10.0;
  CProfileShiftingDlg dlg(0, nullptr, nullptr);
  dlg.SetRecord(record);
  EXPECT_NEAR(dlg.m_Bounds[0].y, 0.000001, 1e-12);  // the band covers the whole height
  EXPECT_NEAR(dlg.m_Bounds[1].y, 1.000001, 1e-12);

  std::string edits, shift60, shift50, shiftText;
  int firstPreview = 0, narrowPreview = 0;
  std::vector<std::string> problems;
  CDialogScript script;
  script.Do([&](CDialog* p) {
    edits = (ShiftText(p, IDC_ZOOM2D_START) + u" " + ShiftText(p, IDC_ZOOM2D_END)).ToUtf8();
    firstPreview = PreviewLength(p);
    problems = DialogLooksProblems(p);
  });
  script.Grab(DialogPicture("profile-shifting"));
  script.Type(IDC_PS_MAX_SHIFT, u"60").Leave(IDC_PS_MAX_SHIFT);
  script.Do([&](CDialog* p) { shift60 = ShiftText(p, IDC_PS_MAX_SHIFT).ToUtf8(); });
  script.Type(IDC_PS_MAX_SHIFT, u"abc").Leave(IDC_PS_MAX_SHIFT);
  script.Do([&](CDialog* p) { shiftText = ShiftText(p, IDC_PS_MAX_SHIFT).ToUtf8(); });
  // A limit of 0.5 % leaves one point of shift: the shared part is longer than with 10 %.
  script.Type(IDC_PS_MAX_SHIFT, u"0.5").Leave(IDC_PS_MAX_SHIFT);
  script.Do([&](CDialog* p) { narrowPreview = PreviewLength(p); });
  script.Type(IDC_PS_MAX_SHIFT, u"50").Leave(IDC_PS_MAX_SHIFT);
  script.Do([&](CDialog* p) { shift50 = ShiftText(p, IDC_PS_MAX_SHIFT).ToUtf8(); });
  script.Click(IDOK);
  ASSERT_EQ(RunScripted(dlg, script), IDOK);

  EXPECT_TRUE(problems.empty()) << (problems.empty() ? "" : problems[0]);
  EXPECT_EQ(edits, "40 159");  // 0.2 and 0.8 of 199 intervals
  EXPECT_EQ(firstPreview, 195);  // shifts 3 and -2 cut 5 points
  EXPECT_EQ(shift60, "10");
  EXPECT_EQ(shiftText, "10");
  EXPECT_GT(narrowPreview, firstPreview);
  EXPECT_EQ(shift50, "50");
  dlg.GetRecord(record);
  EXPECT_NEAR(record.m_dAreaStart, 0.2, 1e-9);  // the band itself, not the rounded points shown
  EXPECT_NEAR(record.m_dAreaEnd, 0.8, 1e-9);
  EXPECT_DOUBLE_EQ(record.m_dMaxShiftPercent, 50.0);
}
