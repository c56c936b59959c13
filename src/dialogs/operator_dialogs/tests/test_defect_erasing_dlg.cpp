// The defect erasing dialog run as a user runs it: a rectangle applied and kept as a defect, a
// whole-image rectangle of non-measured points refused with a beep, the defects replayed when a macro
// reopens it, the brush bounded, and a free contour holding OK back until it is removed.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "DefectErasingDlg.h"
#include "DefectErasingOperator.h"
#include "DefectRegion.h"
#include "DialogPictures.h"
#include "DialogTestKit.h"
#include "DocumentPalettes.h"
#include "KXMatrix16.h"
#include "Mask.h"
#include "MessageBoxes.h"
#include "OperationItem.h"
#include "RectangularSnake.h"
#include "WinApp.h"
#include "Wnd.h"
#include "afxres.h"
#include "resource.h"

namespace defect_erasing_test {

// A slope with a block raised in its upper left quarter.
std::unique_ptr<CKXMatrix16> Raised() {
  // On the slope alone the highest sample is 4 * 59 + 2 * 49 = 334, so the 900 block stands clear
  // of it: (15, 15) holds 60 + 30 + 900 = 990, while (20, 15), just outside, holds 110.
  auto m = std::make_unique<CKXMatrix16>(60, 50);
  for (int y = 0; y < 50; ++y)
    for (int x = 0; x < 60; ++x) m->At(x, y) = 4 * x + 2 * y + (x >= 10 && x < 20 && y >= 10 && y < 20 ? 900 : 0);
  for (int axis : {AXIS_X, AXIS_Y, AXIS_Z}) m->SetStep(axis, 1.0);
  // The samples were written straight through At, so the Z range is worked out once they are all
  // in place.
  m->RecomputeZRange();
  return m;
}

bool Same(const CKXMatrix16& a, const CKXMatrix16& b) {
  // Reads as many samples from b as a holds and does not compare the dimensions, so b must be at
  // least as large as a.
  return std::equal(a.GetSamples(), a.GetSamples() + a.GetSampleCount(), b.GetSamples());
}

// The preview's rectangle set to the fractions given (0 to 1 is the whole image).
void PlaceRectangle(CDialog* p, double x0, double y0, double x1, double y1) {
  // The cast is unchecked: p must be the defect erasing dialog itself.
  CSnake* s = static_cast<CDefectErasingDlg*>(p)->GetPreview().GetSnake();
  const CRealPoint corners[2] = {CRealPoint(x0, y0), CRealPoint(x1, y1)};
  // The fractions go in first; the device points and then the bounds are refreshed after them, so
  // that the shape on screen agrees with the new corners.
  s->SetRealPoints(corners);
  s->UpdateDevicePoints();
  s->UpdateBounds();
}

BOOL Enabled(CDialog* p, UINT id) { return p->GetDlgItem(static_cast<int>(id))->IsWindowEnabled(); }

class DefectErasingDialog : public ::testing::Test {
 public:
  // nInterface lands in the record's area type and nReplacement in its shape type. The record
  // stays in the fixture, so it outlives the dialog returned and can take its settings back
  // through GetRecord.
  std::unique_ptr<CDefectErasingDlg> Make(CKXMatrix16* source, int nMode, int nInterface, int nReplacement) {
    record = std::make_unique<CDefectErasingDialogRecord>(u"CDefectErasingDlg");
    record->m_pInput = source;
    record->m_nAreaType = nInterface;
    record->m_nShapeType = nReplacement;
    auto dlg = std::make_unique<CDefectErasingDlg>(nMode, nullptr, nullptr);
    dlg->SetRecord(*record);
    return dlg;
  }
  CWinApp app{u"defect erasing"};
  view_test::CDocumentPalettes palettes;
  std::unique_ptr<CDefectErasingDialogRecord> record;
};

TEST_F(DefectErasingDialog, ARectangleIsAppliedAndReplayedInAMacroAndAWholeImageOfHolesIsRefused) {
  auto source = Raised();
  auto dlg = Make(source.get(), 0, 1, DEFECT_REGION_PLANE);
  std::vector<std::string> problems;
  bool unchanged = false;
  std::vector<UINT> beeps;
  // This count and the flags around it start at values the test does not expect, so a script that
  // stops early cannot pass by accident.
  INT_PTR refusedCount = -1;
  BOOL okAfterRefusal = TRUE;
  CDialogScript script;
  script.Do([&](CDialog* p) {
    problems = DialogLooksProblems(p);
    // Takes the beeps sounded so far out of the way, so that the next call returns those of the
    // Apply that follows.
    QTakeMessageBeeps();
    PlaceRectangle(p, 0.0, 0.0, 1.0, 1.0);
  });
  script.ClickRadio(IDC_DER_NON_MEASURED).Click(IDC_DER_APPLY).Do([&](CDialog* p) {
    auto* d = static_cast<CDefectErasingDlg*>(p);
    unchanged = Same(*d->GetWorkingSurface(), *source);
    beeps = QTakeMessageBeeps();
    refusedCount = d->GetOperationCount();
    okAfterRefusal = Enabled(p, IDOK);
    // On the 60 x 50 surface this spans about x 6 to 24 and y 5 to 22, which encloses the raised
    // block with a margin of slope around it.
    PlaceRectangle(p, 0.1, 0.1, 0.4, 0.45);
  });
  script.ClickRadio(IDC_DER_PLANE).Click(IDC_DER_APPLY).Grab(DialogPicture("defect-erasing-applied")).Click(IDOK);
  ASSERT_EQ(RunScripted(*dlg, script), IDOK);
  for (const std::string& s : problems) ADD_FAILURE() << s;
  EXPECT_TRUE(unchanged);
  EXPECT_EQ(beeps, std::vector<UINT>{MB_ICONWARNING});
  EXPECT_EQ(refusedCount, 0);
  EXPECT_FALSE(okAfterRefusal);
  // One operation, not two: the refused rectangle left nothing behind.
  EXPECT_EQ(dlg->GetOperationCount(), 1);
  // A copy of the erased surface is kept as the reference for the replay below. Clone returns a
  // base pointer to a new object, which the unique_ptr owns after the cast.
  const auto applied = std::unique_ptr<CKXMatrix16>(static_cast<CKXMatrix16*>(dlg->GetWorkingSurface()->Clone()));
  EXPECT_FALSE(Same(*applied, *source));
  dlg->GetRecord(*record);
  // Asserted rather than expected, because the next line indexes the first defect.
  ASSERT_EQ(record->m_Defects.GetSize(), 1);
  EXPECT_EQ(record->m_Defects[0]->m_nOperation, DEFECT_REGION_PLANE);
  EXPECT_EQ(record->m_nAreaType, 1);

  // A macro (mode 3) reopens it: the defects are replayed at once, OK is enabled, and a Cancel asks.
  auto replay = std::make_unique<CDefectErasingDlg>(3, nullptr, nullptr);
  // The record now carries the defect applied above, which is what the second dialog has to replay
  // without a click.
  replay->SetRecord(*record);
  bool replayed = false;
  BOOL ok = FALSE;
  // Answers Yes to the question that Cancel raises, and keeps its text for the check below.
  CMessageBoxRecorder boxes(IDYES);
  CDialogScript again;
  again.Do([&](CDialog* p) {
    replayed = Same(*static_cast<CDefectErasingDlg*>(p)->GetWorkingSurface(), *applied);
    ok = Enabled(p, IDOK);
  });
  again.Click(IDCANCEL);
  RunScripted(*replay, again);
  EXPECT_TRUE(replayed);
  EXPECT_TRUE(ok);
  ASSERT_FALSE(boxes.m_boxes.empty());
  EXPECT_EQ(boxes.m_boxes[0].strText.ToUtf8(), "Do you really want stop macro process ?");
  // The results handed back in the record are plain pointers in an array, so they are deleted by
  // hand.
  DeleteAllObjects(record->m_PreviewResults);
}

TEST_F(DefectErasingDialog, TheBrushIsBoundedAndAFreeContourHoldsOkBackUntilRemoved) {
  auto source = Raised();
  auto dlg = Make(source.get(), 0, 2, DEFECT_REGION_SMOOTH);
  // Set above the limit before the dialog runs; the edit box must then show 500.
  dlg->m_dBrushWidth = 800;
  CString width;
  BOOL okWithPoints = TRUE, okAfterRemove = FALSE, removeWithPoints = FALSE;
  CDialogScript script;
  script.Do([&](CDialog* p) { p->GetDlgItemText(IDC_RTS_BRUSH_WIDTH, width); });
  script.ClickRadio(IDC_DER_USER).Do([&](CDialog* p) {
    CRect rc;
    p->GetDlgItem(IDC_RTS_PREVIEW)->GetWindowRect(&rc);
    // The clicks are sent to the dialog, not to the preview, so the preview's corner is converted
    // to the dialog's client coordinates and the offsets are added to it.
    p->ScreenToClient(&rc);
    for (const CPoint d : {CPoint(40, 40), CPoint(120, 50), CPoint(90, 140)}) {
      const CPoint pt(rc.left + d.x, rc.top + d.y);
      p->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(pt.x, pt.y));
      p->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(pt.x, pt.y));
    }
    // With three points placed and the contour still pending, OK must be disabled and Remove
    // enabled; the next step removes the contour and looks at OK again.
    okWithPoints = Enabled(p, IDOK);
    removeWithPoints = Enabled(p, IDC_DER_REMOVE);
  });
  script.Click(IDC_DER_REMOVE).Do([&](CDialog* p) { okAfterRemove = Enabled(p, IDOK); }).Click(IDCANCEL);
  RunScripted(*dlg, script);
  EXPECT_EQ(width.ToUtf8(), "500");
  EXPECT_FALSE(okWithPoints);
  EXPECT_TRUE(removeWithPoints);
  EXPECT_TRUE(okAfterRemove);
}

}  // namespace defect_erasing_test
