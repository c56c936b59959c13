// The partition levelling dialog on a tilted surface of two terraces, with the real operator: a click
// selects a terrace, which comes out flat; Ctrl adds the other; a click on the only selected zone
// empties the selection; a click beside the picture changes nothing; typed heights are clamped and an
// unchanged one segments nothing; the selected zones take their colour in the segmented view.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "ArealKernels.h"
#include "BinaryMatrix.h"
#include "DIB.h"
#include "DialogPictures.h"
#include "DialogTestKit.h"
#include "DocumentPalettes.h"
#include "KXDocument.h"
#include "KXMatrix16.h"
#include "MotifOperators.h"
#include "PartitionLevellingDlg.h"
#include "StandardColors.h"
#include "WinApp.h"
#include "operator_in_document.h"
#include "afxres.h"
#include "resource.h"

namespace {

// 64 x 48 points of 1 µm: the left terrace and the right one 5 µm higher, both tilted by 0.02 µm a
// point along X and 0.03 along Y; Z in nm.
CKXMatrix16* Terraces() {
  auto* s = new CKXMatrix16(64, 48);
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x) s->At(x, y) = static_cast<LONG>(std::lround(1000.0 * (0.02 * x + 0.03 * y + (x >= 32 ? 5.0 : 0.0))));
  s->SetStep(AXIS_X, 1.0), s->SetStep(AXIS_Y, 1.0), s->SetStep(AXIS_Z, 0.001);
  s->RecomputeZRange();
  s->SetName(u"Terraces");
  return s;
}

// Sample (x, y) of the segmented view in the dialog's client area.
CPoint SamplePoint(CPartitionLevellingDlg* d, int x, int y) {
  const CSurfaceView& v = d->m_SegmentedView;
  const CBinaryMatrix* m = d->m_pSegmented;
  CPoint pt(v.m_nMargin + v.m_rcImage.left + (2 * x + 1) * v.m_rcImage.Width() / (2 * m->GetNx()),
            v.m_nMargin + v.m_rcImage.top + (2 * y + 1) * v.m_rcImage.Height() / (2 * m->GetNy()));
  d->m_SegmentedView.ClientToScreen(&pt);
  d->ScreenToClient(&pt);
  return pt;
}

// A press and release of the left button at a point of the dialog, with the key flags.
void ClickAt(CDialog* d, CPoint pt, UINT nFlags = 0) {
  d->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON | nFlags, MAKELPARAM(pt.x, pt.y));
  d->SendMessage(WM_LBUTTONUP, nFlags, MAKELPARAM(pt.x, pt.y));
}

double PartitionedHeightRange(const CKXMatrix16* m) {
  double sa = 0, st = 0, sp = 0, sv = 0;
  ComputeSaSpSvSt(m, sa, st, sp, sv);
  return st;
}

CString PartitionText(CDialog* d, UINT id) {
  CString s;
  d->GetDlgItemText(static_cast<int>(id), s);
  return s;
}

struct TZones {
  size_t nSelected = 99;
  BOOL bOk = -1;
  BOOL bEmptyText = -1;  // the levelled view shows the selection prompt
  CString strFlatness;
  double dRange = -1;
};

TZones Zones(CDialog* p) {
  auto* d = static_cast<CPartitionLevellingDlg*>(p);
  TZones z;
  z.nSelected = d->m_SegmentedView.m_arrSelectedGrains.size();
  z.bOk = p->GetDlgItem(IDOK)->IsWindowEnabled();
  z.bEmptyText = d->m_LevelledView.m_bMessageMode && d->m_LevelledView.m_strMessage.Find(u"CTRL-Click") >= 0;
  z.strFlatness = PartitionText(p, IDC_PART_FLATNESS);
  z.dRange = z.nSelected && d->m_pPartitioned ? PartitionedHeightRange(d->m_pPartitioned) : -1;
  return z;
}

class PartitionLevellingDialog : public ::testing::Test {
 public:
  std::unique_ptr<CPartitionLevellingDlg> Make(CKXMatrix16* surface) {
    op = OperatorInDocument<CPartitionLevellingOperator>(doc, surface);
    record = std::make_unique<CPartitionLevellingDialogRecord>(u"CPartitionLevellingDlg");
    record->m_pInput = surface;
    record->m_pOperator = op.get();
    record->m_dErodeDistance = surface->GetStepMm(AXIS_X);
    auto dlg = std::make_unique<CPartitionLevellingDlg>(0, op.get(), nullptr);
    dlg->SetRecord(*record);
    return dlg;
  }
  CWinApp app{u"partition-levelling"};
  view_test::CDocumentPalettes palettes;
  CKXDocument doc;
  std::unique_ptr<CPartitionLevellingOperator> op;
  std::unique_ptr<CPartitionLevellingDialogRecord> record;
};

}  // namespace

TEST_F(PartitionLevellingDialog, ClicksSelectTerracesThatComeOutFlat) {
  auto dlg = Make(Terraces());
  TZones atStart, one, two, emptied;
  std::vector<std::string> problems;
  BYTE selectedIndex = 0, otherIndex = 0;
  COLORREF selectedColour = 0;
  CDialogScript script;
  script.Do([&](CDialog* p) {
    atStart = Zones(p);
    ClickAt(p, SamplePoint(static_cast<CPartitionLevellingDlg*>(p), 10, 24));
    one = Zones(p);
    ClickAt(p, SamplePoint(static_cast<CPartitionLevellingDlg*>(p), 50, 24), MK_CONTROL);
    two = Zones(p);
    problems = DialogLooksProblems(p);
  });
  script.Grab(DialogPicture("partition-levelling-two-terraces"));
  script.Do([&](CDialog* p) {
    auto* d = static_cast<CPartitionLevellingDlg*>(p);
    // Ctrl-click on the right terrace again: the left one stays, in the selected colour.
    ClickAt(p, SamplePoint(d, 50, 24), MK_CONTROL);
    d->m_SegmentedView.UpdateWindow();
    if (CDIB* image = d->m_SegmentedView.GetImage()) {
      const int ny = d->m_pSegmented->GetNy();
      selectedIndex = image->GetPixelAddress(0, ny - 1 - 24)[10];
      otherIndex = image->GetPixelAddress(0, ny - 1 - 24)[50];
      const RGBQUAD q = image->GetColorTable()[selectedIndex];
      selectedColour = RGB(q.rgbRed, q.rgbGreen, q.rgbBlue);
    }
    // A click on the only selected zone empties the selection.
    ClickAt(p, SamplePoint(d, 10, 24));
    emptied = Zones(p);
  });
  script.Click(IDCANCEL);
  EXPECT_EQ(RunScripted(*dlg, script), IDCANCEL);
  EXPECT_EQ(atStart.nSelected, 0u);
  EXPECT_FALSE(atStart.bOk);
  EXPECT_TRUE(atStart.bEmptyText);
  EXPECT_EQ(one.nSelected, 1u);
  EXPECT_TRUE(one.bOk);
  EXPECT_FALSE(one.bEmptyText);
  // The tilt is 2.4 µm over the terrace: levelled on it, only rounding is left.
  EXPECT_LT(one.dRange, 0.01);
  EXPECT_EQ(one.strFlatness.Find(u"Flatness value is "), 0) << one.strFlatness.ToUtf8();
  EXPECT_EQ(two.nSelected, 2u);
  EXPECT_EQ(selectedIndex, 2);
  EXPECT_EQ(otherIndex, 1);
  EXPECT_EQ(selectedColour, GetStandardColor(24) & 0xFFFFFF);
  EXPECT_EQ(emptied.nSelected, 0u);
  EXPECT_FALSE(emptied.bOk);
  EXPECT_TRUE(emptied.bEmptyText);
  EXPECT_TRUE(problems.empty()) << problems.front();
}

TEST_F(PartitionLevellingDialog, AClickBesideThePictureChangesNothing) {
  auto dlg = Make(Terraces());
  size_t selected = 99;
  const CKXMatrix16 *levelledBefore = nullptr, *levelledAfter = nullptr;
  CDialogScript script;
  script.Do([&](CDialog* p) {
    auto* d = static_cast<CPartitionLevellingDlg*>(p);
    ClickAt(p, SamplePoint(d, 10, 24));
    levelledBefore = d->m_pLevelled;
    // The view's border and the corner just outside the picture.
    CRect rc;
    d->m_SegmentedView.GetWindowRect(&rc);
    d->ScreenToClient(&rc);
    for (CPoint pt : {CPoint(rc.left, rc.CenterPoint().y), CPoint(rc.right - 1, rc.bottom - 1),
                      CPoint(rc.CenterPoint().x, rc.top)})
      ClickAt(p, pt);
    selected = d->m_SegmentedView.m_arrSelectedGrains.size();
    levelledAfter = d->m_pLevelled;
  });
  script.Click(IDOK);
  EXPECT_EQ(RunScripted(*dlg, script), IDOK);
  EXPECT_EQ(selected, 1u);
  EXPECT_EQ(levelledAfter, levelledBefore);  // not even levelled again
}

TEST_F(PartitionLevellingDialog, TypedHeightsAreClampedAndAnUnchangedOneSegmentsNothing) {
  auto dlg = Make(Terraces());
  CString shown, shownAgain;
  const CBinaryMatrix *atStart = nullptr, *afterTyping = nullptr, *afterSame = nullptr;
  double fraction = -1;
  CDialogScript script;
  script.Do([&](CDialog* p) { atStart = static_cast<CPartitionLevellingDlg*>(p)->m_pSegmented; });
  script.Click(IDC_PART_USE_HEIGHT);  // off; typing ticks it again
  script.Type(IDC_PART_HEIGHT, u"150").Leave(IDC_PART_HEIGHT);
  script.Do([&](CDialog* p) {
    auto* d = static_cast<CPartitionLevellingDlg*>(p);
    shown = PartitionText(p, IDC_PART_HEIGHT);
    afterTyping = op->m_pPartitionLabels.get();
    fraction = d->m_dHeight;
    d->m_pSegmented = nullptr;  // a new segmentation would bring it back
  });
  script.Type(IDC_PART_HEIGHT, u"100").Leave(IDC_PART_HEIGHT);
  script.Do([&](CDialog* p) {
    afterSame = static_cast<CPartitionLevellingDlg*>(p)->m_pSegmented;
    shownAgain = PartitionText(p, IDC_PART_HEIGHT);
  });
  script.Click(IDCANCEL);
  RunScripted(*dlg, script);
  EXPECT_EQ(shown, CString(u"100"));
  EXPECT_DOUBLE_EQ(fraction, 1.0);
  EXPECT_NE(afterTyping, nullptr);
  EXPECT_EQ(afterSame, nullptr);
  EXPECT_EQ(shownAgain, CString(u"100"));
  EXPECT_TRUE(dlg->m_bUseHeight);
  (void)atStart;
}
