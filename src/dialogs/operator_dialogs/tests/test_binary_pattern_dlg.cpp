// The motif segmentation dialog on an egg-box surface, with the real operator: a grain at each bump
// (hills) or basin (dales), the smoothing kept between those two and redone for shapes, typed minimums
// clamped and ticking their criterion, stored fractions out of range shown limited, and a surface
// without heights giving an all-background image.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "BinaryMatrix.h"
#include "BinaryPatternDlg.h"
#include "DialogPictures.h"
#include "DialogTestKit.h"
#include "DocumentPalettes.h"
#include "KXDocument.h"
#include "KXMatrix16.h"
#include "MotifOperators.h"
#include "WinApp.h"
#include "operator_in_document.h"
#include "afxres.h"
#include "resource.h"

namespace {

// 4 x 4 periods of 20 points: 32 bumps and 32 basins of one height; steps of 1 µm, Z in nm.
CKXMatrix16* EggBoxSurface() {
  auto* s = new CKXMatrix16(80, 80);
  for (int y = 0; y < 80; ++y)
    for (int x = 0; x < 80; ++x)
      s->At(x, y) = static_cast<LONG>(std::lround(1000.0 + 1000.0 * std::sin(2 * M_PI * (x + 0.5) / 20.0) *
                                                               std::sin(2 * M_PI * (y + 0.5) / 20.0)));
  s->SetStep(AXIS_X, 1.0), s->SetStep(AXIS_Y, 1.0), s->SetStep(AXIS_Z, 0.001);
  s->RecomputeZRange();
  s->SetName(u"Egg box");
  return s;
}

// The labels under the centres of the bumps (hills) or of the basins (dales).
std::set<LONG> CentreLabels(const CBinaryMatrix* image, bool bBumps) {
  std::set<LONG> labels;
  if (!image) return labels;
  for (int y = 5; y < 80; y += 10)
    for (int x = 5; x < 80; x += 10)
      if (((x / 10) % 2 == (y / 10) % 2) == bBumps) labels.insert(image->At(x, y));
  return labels;
}

CString PatternText(CDialog* d, UINT id) {
  CString s;
  d->GetDlgItemText(static_cast<int>(id), s);
  return s;
}

class BinaryPatternDialog : public ::testing::Test {
 public:
  std::unique_ptr<CBinaryPatternDlg> Make(CKXMatrix16* surface, UINT nKind, double dHeight, double dArea = 0.0) {
    op = OperatorInDocument<CBinaryPatternOperator>(doc, surface);
    record = std::make_unique<CBinaryPatternDialogRecord>(u"CBinaryPatternDlg");
    record->m_pInput = surface;
    record->m_pOperator = op.get();
    record->m_nGrainType = nKind;
    record->m_nFilterSize = 3;
    record->m_dHeight = dHeight, record->m_bUseHeight = dHeight != 0.0;
    record->m_dArea = dArea, record->m_bUseArea = dArea != 0.0;
    auto dlg = std::make_unique<CBinaryPatternDlg>(0, op.get(), nullptr);
    dlg->SetRecord(*record);
    return dlg;
  }
  CWinApp app{u"motifs"};
  view_test::CDocumentPalettes palettes;
  CKXDocument doc;
  std::unique_ptr<CBinaryPatternOperator> op;
  std::unique_ptr<CBinaryPatternDialogRecord> record;
};

}  // namespace

TEST_F(BinaryPatternDialog, HillsAndDalesGiveAGrainAtEachBumpOrBasinAndKeepTheSmoothing) {
  auto dlg = Make(EggBoxSurface(), MOTIF_HILLS, 0.05);
  std::set<LONG> hills, dales;
  // The working surface as a sum of its samples: a new one for shapes (a gradient), the same for dales.
  auto sum = [&]() {
    long long n = 0;
    for (size_t i = 0; op->m_pWorkSurface && i < op->m_pWorkSurface->GetSampleCount(); ++i)
      n += op->m_pWorkSurface->GetSamples()[i];
    return n;
  };
  const CKXMatrix16 *smoothedAtStart = nullptr, *smoothedForDales = nullptr;
  long long sumAtStart = 0, sumForShapes = 0;
  std::vector<std::string> problems;
  CDialogScript script;
  script.Do([&](CDialog* p) {
    auto* d = static_cast<CBinaryPatternDlg*>(p);
    hills = CentreLabels(d->m_pImage, true);
    smoothedAtStart = op->m_pWorkSurface.get();
    sumAtStart = sum();
    problems = DialogLooksProblems(p);
  });
  script.Grab(DialogPicture("motifs-hills"));
  script.Click(IDC_PAT_DALES);
  script.Do([&](CDialog* p) {
    dales = CentreLabels(static_cast<CBinaryPatternDlg*>(p)->m_pImage, false);
    smoothedForDales = op->m_pWorkSurface.get();
  });
  script.Grab(DialogPicture("motifs-dales"));
  script.Click(IDC_PAT_SHAPES);
  script.Do([&](CDialog*) { sumForShapes = sum(); });
  script.Click(IDC_PAT_HILLS);
  script.Click(IDOK);
  EXPECT_EQ(RunScripted(*dlg, script), IDOK);
  EXPECT_EQ(hills.size(), 32u);
  EXPECT_EQ(hills.count(0), 0u);
  EXPECT_EQ(dales.size(), 32u);
  EXPECT_EQ(dales.count(0), 0u);
  EXPECT_EQ(smoothedForDales, smoothedAtStart);
  EXPECT_NE(sumForShapes, sumAtStart);
  EXPECT_TRUE(problems.empty()) << problems.front();
  dlg->GetRecord(*record);
  EXPECT_EQ(record->m_nGrainType, MOTIF_HILLS);
  EXPECT_NE(op->m_pPreviewBinary, nullptr);  // the image the operator keeps
}

TEST_F(BinaryPatternDialog, TypedMinimumsAreClampedAndTickTheirCriterion) {
  struct Case {
    const char* name;
    double dStored;        // stored height fraction
    const char16_t* pszTyped;  // into the area edit, or null
    CString height, area;
    BOOL bArea;
    size_t nBoxes;
  };
  const Case cases[] = {
      {"stored height above 100 %", 3.0, nullptr, u"100", u"0", FALSE, 0},
      {"typed area", 0.05, u"150", u"5", u"100", TRUE, 0},
      {"not a number", 0.05, u"abc", u"5", u"0", FALSE, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto dlg = Make(EggBoxSurface(), MOTIF_HILLS, c.dStored);
    CMessageBoxRecorder boxes;
    CString height, area;
    int useArea = -1;
    CDialogScript script;
    if (c.pszTyped) script.Type(IDC_PAT_AREA, c.pszTyped).Leave(IDC_PAT_AREA);
    script.Do([&](CDialog* p) {
      height = PatternText(p, IDC_PAT_HEIGHT), area = PatternText(p, IDC_PAT_AREA);
      useArea = p->IsDlgButtonChecked(IDC_PAT_USE_AREA);
    });
    script.Click(IDCANCEL);
    RunScripted(*dlg, script);
    EXPECT_EQ(height, c.height);
    EXPECT_EQ(area, c.area);
    EXPECT_EQ(useArea, c.bArea);
    EXPECT_EQ(boxes.m_boxes.size(), c.nBoxes);
  }
}

TEST_F(BinaryPatternDialog, ASurfaceWithoutHeightsGivesAnAllBackgroundImage) {
  auto* flat = new CKXMatrix16(20, 10);
  for (size_t i = 0; i < flat->GetSampleCount(); ++i) flat->GetSamples()[i] = 0;
  flat->RecomputeZRange();
  flat->SetNoUsableHeights(1);  // an empty placeholder
  auto dlg = Make(flat, MOTIF_DALES, 0.05);
  int set = -1;
  CDialogScript script;
  script.Do([&](CDialog* p) {
    const CBinaryMatrix* image = static_cast<CBinaryPatternDlg*>(p)->m_pImage;
    set = 0;
    for (size_t i = 0; image && i < image->GetSampleCount(); ++i) set += image->GetSamples()[i] != 0;
    if (!image) set = -2;
  });
  script.Click(IDOK);
  EXPECT_EQ(RunScripted(*dlg, script), IDOK);
  EXPECT_EQ(set, 0);
}
