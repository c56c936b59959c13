// The binary morphology dialog run as a user runs it: the deepness decides how many background
// neighbours erase a grain point, an opening with the border grains removed leaves none touching the
// border and the grains numbered from 1, typed counts are limited or refused, and OK hands the result
// over while Cancel keeps it.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "BinaryImageOperators.h"
#include "BinaryMatrix.h"
#include "DIB.h"
#include "DialogPictures.h"
#include "DialogTestKit.h"
#include "DocumentPalettes.h"
#include "MorphoOperatorDlg.h"
#include "StandardColors.h"
#include "SurfaceView.h"
#include "WinApp.h"
#include "afxres.h"
#include "resource.h"

namespace {

// Set squares [x0, x0 + side) x [y0, y0 + side) on a cleared image.
std::unique_ptr<CBinaryMatrix> MorphoSquares(int nx, int ny, int side, const std::vector<std::pair<int, int>>& corners) {
  auto image = std::make_unique<CBinaryMatrix>(nx, ny);
  for (size_t i = 0; i < image->GetSampleCount(); ++i) image->GetSamples()[i] = 0;
  for (auto [x0, y0] : corners)
    for (int y = y0; y < y0 + side; ++y)
      for (int x = x0; x < x0 + side; ++x) image->At(x, y) = BINARY_SET;
  image->SetZRange(BINARY_SET, 0);
  return image;
}

int MorphoSetPoints(const CBinaryMatrix* image) {
  if (!image) return -1;
  int n = 0;
  for (size_t i = 0; i < image->GetSampleCount(); ++i) n += image->GetSamples()[i] != 0;
  return n;
}

CString MorphoText(CDialog* d, UINT id) {
  CString s;
  d->GetDlgItemText(static_cast<int>(id), s);
  return s;
}

class MorphoDialog : public ::testing::Test {
 public:
  std::unique_ptr<CMorphoOperatorDlg> Make(CBinaryMatrix* source, int nOperation, UINT nDeepness, UINT nIteration = 1,
                                           BOOL bRemoveEdges = FALSE) {
    record = std::make_unique<CMorphoDialogRecord>(u"CMorphoOperatorDlg");
    record->m_pInput = source;
    record->m_nOperation = nOperation;
    record->m_nDeepness = nDeepness;
    record->m_nIteration = nIteration;
    record->m_bRemoveEdges = bRemoveEdges;
    auto dlg = std::make_unique<CMorphoOperatorDlg>(0, nullptr, nullptr);
    dlg->SetRecord(*record);
    return dlg;
  }
  CWinApp app{u"morphology"};
  view_test::CDocumentPalettes palettes;
  std::unique_ptr<CMorphoDialogRecord> record;
};

}  // namespace

TEST_F(MorphoDialog, TheDeepnessSetsHowManyBackgroundNeighboursEraseAGrainPoint) {
  struct Case {
    const char* name;
    UINT nDeepness;
    int nLeft;
  };
  // A 6 x 6 square: deepness 4 clears its whole outer ring (one background neighbour is enough), and
  // so does deepness 2 (three: the sides have three); deepness 1 only its four corners (five).
  const Case cases[] = {{"deepness 4", 4, 16}, {"deepness 2", 2, 16}, {"deepness 1", 1, 32}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto image = MorphoSquares(12, 12, 6, {{3, 3}});
    auto dlg = Make(image.get(), BINARY_MORPHO_EROSION, c.nDeepness);
    int left = -2;
    CString shown;
    CDialogScript script;
    script.Do([&](CDialog* p) {
      left = MorphoSetPoints(static_cast<CMorphoOperatorDlg*>(p)->m_pResult.get());
      shown = MorphoText(p, IDC_MORPHO_DEEPNESS);
    });
    script.Click(IDCANCEL);
    EXPECT_EQ(RunScripted(*dlg, script), IDCANCEL);
    EXPECT_EQ(left, c.nLeft);
    EXPECT_EQ(shown, CString::FromUtf8(std::to_string(c.nDeepness)));
  }
}

TEST_F(MorphoDialog, AnOpeningWithoutTheBorderGrainsLeavesTheOthersNumberedFromOne) {
  // A square on the left border and two inside; the opening gives the 4 x 4 squares back.
  auto image = MorphoSquares(24, 12, 4, {{0, 4}, {7, 4}, {14, 4}});
  auto dlg = Make(image.get(), BINARY_MORPHO_EROSION, 4);
  int borderPoints = -1;
  std::set<LONG> labels;
  LONG zMax = -1;
  std::vector<std::string> problems;
  int grainIndex = -1, backgroundIndex = -1;
  COLORREF grainColour = 1, backgroundColour = 1;
  CDialogScript script;
  script.Click(IDC_MORPHO_OPENING).Click(IDC_MORPHO_REMOVE_EDGES);
  script.Do([&](CDialog* p) {
    const CBinaryMatrix* r = static_cast<CMorphoOperatorDlg*>(p)->m_pResult.get();
    borderPoints = 0;
    for (int y = 0; y < r->GetNy(); ++y)
      for (int x = 0; x < r->GetNx(); ++x) {
        if (r->At(x, y) != 0) labels.insert(r->At(x, y));
        if ((x == 0 || y == 0 || x == r->GetNx() - 1 || y == r->GetNy() - 1) && r->At(x, y) != 0) ++borderPoints;
      }
    zMax = r->GetZMax();
    problems = DialogLooksProblems(p);
    // Grains against the background, in their standard colours.
    CSurfaceView* view = static_cast<CMorphoOperatorDlg*>(p)->m_pResultView.get();
    view->UpdateWindow();
    if (CDIB* image = view->GetImage()) {
      const BYTE* row = image->GetPixelAddress(0, r->GetNy() - 1 - 5);
      grainIndex = row[8], backgroundIndex = row[2];
      const RGBQUAD* table = image->GetColorTable();
      grainColour = RGB(table[grainIndex].rgbRed, table[grainIndex].rgbGreen, table[grainIndex].rgbBlue);
      backgroundColour =
          RGB(table[backgroundIndex].rgbRed, table[backgroundIndex].rgbGreen, table[backgroundIndex].rgbBlue);
    }
  });
  script.Grab(DialogPicture("morphology-opening"));
  script.Click(IDOK);
  EXPECT_EQ(RunScripted(*dlg, script), IDOK);
  EXPECT_EQ(borderPoints, 0);
  EXPECT_EQ(labels, (std::set<LONG>{1, 2}));
  EXPECT_EQ(zMax, 2);
  EXPECT_EQ(grainIndex, 1);
  EXPECT_EQ(backgroundIndex, 0);
  EXPECT_EQ(grainColour, GetStandardColor(11) & 0xFFFFFF);
  EXPECT_EQ(backgroundColour, GetStandardColor(0) & 0xFFFFFF);
  EXPECT_TRUE(problems.empty()) << problems.front();
  dlg->GetRecord(*record);
  EXPECT_EQ(record->m_nOperation, BINARY_MORPHO_OPENING);
  EXPECT_TRUE(record->m_bRemoveEdges);
  ASSERT_EQ(record->m_PreviewResults.GetSize(), 1);
  EXPECT_EQ(MorphoSetPoints(dynamic_cast<CBinaryMatrix*>(record->m_PreviewResults[0])), 2 * 16);
  EXPECT_EQ(dlg->m_pResult, nullptr);
}

TEST_F(MorphoDialog, TypedCountsAreLimitedAndATextThatIsNoIntegerKeepsThePreviousOnes) {
  struct Case {
    const char* name;
    UINT nEdit;
    const char16_t* pszTyped;
    int nDeepness, nIterations;
    CString shown;
    size_t nBoxes;
    int nPoints;  // of the dilated 6 x 6 square; -1: not counted by hand
  };
  // Deepness 4 grows the square by one point all round per pass; deepness 1 needs four set
  // neighbours, which no point beside a square has.
  const Case cases[] = {
      {"deepness above", IDC_MORPHO_DEEPNESS, u"9", 4, 2, u"4", 0, 10 * 10},
      {"deepness below", IDC_MORPHO_DEEPNESS, u"0", 1, 2, u"1", 0, 36},
      {"iterations above", IDC_MORPHO_ITERATION, u"7", 3, 5, u"5", 0, -1},
      {"not an integer", IDC_MORPHO_ITERATION, u"x", 3, 2, u"2", 1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto image = MorphoSquares(16, 16, 6, {{4, 4}});
    // Stored counts out of range open limited.
    auto dlg = Make(image.get(), BINARY_MORPHO_DILATION, 3, 2);
    CMessageBoxRecorder boxes;
    int deepness = -1, iterations = -1, points = -1;
    CString shown;
    CDialogScript script;
    script.Type(c.nEdit, c.pszTyped);
    script.Do([&](CDialog* p) {
      auto* d = static_cast<CMorphoOperatorDlg*>(p);
      deepness = d->m_nDeepness, iterations = d->m_nIterations;
      points = MorphoSetPoints(d->m_pResult.get());
      shown = MorphoText(p, c.nEdit);
    });
    script.Click(IDCANCEL);
    RunScripted(*dlg, script);
    EXPECT_EQ(deepness, c.nDeepness);
    EXPECT_EQ(iterations, c.nIterations);
    EXPECT_EQ(shown, c.shown);
    EXPECT_EQ(boxes.m_boxes.size(), c.nBoxes);
    if (c.nPoints >= 0) EXPECT_EQ(points, c.nPoints);
    EXPECT_GE(points, 36);
  }
}
