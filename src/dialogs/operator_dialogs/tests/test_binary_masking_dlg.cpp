// The binary masking dialog with the document's bank: only binary images of more than one row are
// offered, in a macro only those before the operator's own item with its stored image preselected;
// "Use offsets" lays a shifted image where it belongs; an image of another step unit brings 7566.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "BankItem.h"
#include "BinaryMaskingDlg.h"
#include "BinaryMatrix.h"
#include "DialogPictures.h"
#include "DialogTestKit.h"
#include "DocumentPalettes.h"
#include "KXDocument.h"
#include "KXMatrix16.h"
#include "Mask.h"
#include "MessageBoxes.h"
#include "SurfaceCombinationOperators.h"
#include "WinApp.h"
#include "afxres.h"
#include "resource.h"

namespace {

// 20 x 10 points of 1 µm.
CKXMatrix16* MaskedSurface() {
  auto* s = new CKXMatrix16(20, 10);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 20; ++x) s->At(x, y) = 10 * x + y;
  s->SetStep(AXIS_X, 1.0), s->SetStep(AXIS_Y, 1.0);
  s->RecomputeZRange();
  s->SetName(u"Surface");
  return s;
}

// An nx x ny image whose columns [x0, x1) are set.
CBinaryMatrix* Columns(int nx, int ny, int x0, int x1, const char16_t* name) {
  auto* b = new CBinaryMatrix(nx, ny);
  // The range is half open: x0 0 and x1 5 set columns 0 to 4, and x0 15 and x1 20 the last five of
  // 20.
  for (int y = 0; y < ny; ++y)
    for (int x = 0; x < nx; ++x) b->At(x, y) = x >= x0 && x < x1 ? BINARY_SET : 0;
  b->SetStep(AXIS_X, 1.0), b->SetStep(AXIS_Y, 1.0);
  // The range is given outright instead of computed from the points, so it is the same whichever
  // columns are set.
  b->SetZRange(BINARY_SET, 0);
  b->SetName(name);
  return b;
}

// The measured columns of the first row of the result ("" for none).
std::string MeasuredColumns(const CKXMatrix16* m) {
  // A missing result reads "none", which keeps it apart from the empty string of a result whose
  // first row has no measured point.
  if (!m) return "none";
  std::string s;
  // A result without a mask counts as measured everywhere. Each number is followed by a space, so
  // the expected strings end with one.
  for (int x = 0; x < m->GetNx(); ++x)
    if (!m->GetMask() || m->GetMask()->IsMeasured(x, 0)) s += std::to_string(x) + " ";
  return s;
}

std::vector<std::string> Listed(CBinaryMaskingDlg* d) {
  std::vector<std::string> names;
  for (int i = 0; i < d->m_ImageList.GetCount(); ++i) {
    CString s;
    d->m_ImageList.GetLBText(i, s);
    names.push_back(s.ToUtf8().c_str());
  }
  return names;
}

// Gives each test its own document with the surface as first item of the bank and an operator
// bound to it. The members are destroyed in reverse order, so the record and the operator go
// before the document they point into.
class BinaryMaskingDialog : public ::testing::Test {
 public:
  BinaryMaskingDialog() {
    surface = MaskedSurface();
    doc.AddToBank(nullptr, surface, FALSE);
    doc.m_pCurrentStudiable = surface;
    op.m_pDocument = &doc;
    op.m_pBank = &doc.m_Bank;
  }
  // The record belongs to the fixture so that a test can read the dialog's answers back into it.
  // Each call replaces the former one, so a dialog from an earlier call should be finished with by
  // then.
  std::unique_ptr<CBinaryMaskingDlg> Make(int nMacroMode, const CKXObject* pStored = nullptr, BOOL bOffsets = FALSE) {
    record = std::make_unique<CBinaryMaskingDialogRecord>();
    record->m_pOperator = &op;
    record->m_pInput = record->m_pSurface = surface;
    record->m_pBinaryImage = pStored;
    record->m_bUseOffsets = bOffsets;
    auto dlg = std::make_unique<CBinaryMaskingDlg>(nMacroMode, &op, nullptr);
    dlg->SetRecord(*record);
    return dlg;
  }
  CWinApp app{u"masking"};
  view_test::CDocumentPalettes palettes;
  CKXDocument doc;
  CBinaryMaskingOperator op;
  CKXMatrix16* surface = nullptr;
  std::unique_ptr<CBinaryMaskingDialogRecord> record;
};

}  // namespace

// The same bank is shown in both modes with "Right" as stored image. "Profile" has a single row
// and is expected in neither list.
TEST_F(BinaryMaskingDialog, OnlyImagesOfMoreThanOneRowAndInAMacroOnlyThoseBeforeTheOperator) {
  CBinaryMatrix* left = Columns(20, 10, 0, 5, u"Left");
  CBinaryMatrix* right = Columns(20, 10, 15, 20, u"Right");
  doc.AddToBank(nullptr, left, FALSE);
  doc.AddToBank(nullptr, Columns(20, 1, 0, 5, u"Profile"), FALSE);
  doc.AddToBank(nullptr, right, FALSE);
  doc.AddToBank(nullptr, Columns(20, 10, 0, 20, u"Own result"), FALSE);
  doc.AddToBank(nullptr, Columns(20, 10, 0, 20, u"After"), FALSE);
  doc.m_pCurrentStudiable = surface;
  // The operator made "Own result" (it stays the test's: the item lets go of it at the end).
  CBankItem* own = doc.m_Bank.GetItemAt(4);
  // Index 4 counts from the surface at 0: Left 1, Profile 2, Right 3, Own result 4. An image added
  // earlier in the sequence would shift it.
  own->m_pOperator = &op;
  struct Case {
    const char* name;
    int nMode;
    std::vector<std::string> listed;
    std::string measured;
  };
  // Interactively the stored image is not taken up: the first entry, "Left", gives columns 0 to 4.
  // In the macro the list stops before "Own result" and "Right" gives columns 15 to 19.
  const Case cases[] = {
      {"interactive", 0, {"Left", "Right", "Own result", "After"}, "0 1 2 3 4 "},
      {"macro", 3, {"Left", "Right"}, "15 16 17 18 19 "},  // the stored image preselected
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto dlg = Make(c.nMode, right);
    std::vector<std::string> listed;
    std::string measured;
    std::vector<std::string> problems;
    CDialogScript script;
    script.Do([&](CDialog* p) {
      auto* d = static_cast<CBinaryMaskingDlg*>(p);
      listed = Listed(d);
      measured = MeasuredColumns(d->m_pResult.get());
      problems = DialogLooksProblems(p);
    });
    if (c.nMode == 0) script.Grab(DialogPicture("masking"));
    script.Click(IDOK);
    EXPECT_EQ(RunScripted(*dlg, script), IDOK);
    EXPECT_EQ(listed, c.listed);
    EXPECT_EQ(measured, c.measured);
    EXPECT_TRUE(problems.empty()) << problems.front();
    dlg->GetRecord(*record);
    EXPECT_EQ(record->m_pSurface, surface);
    EXPECT_EQ(record->m_pBinaryImage, c.nMode ? right : left);
  }
  // The operator is destroyed before the document, so the item must not keep pointing at it. The
  // checks above are EXPECTs, which do not leave the test, so this line is reached even when one
  // of them fails.
  own->m_pOperator = nullptr;
}

TEST_F(BinaryMaskingDialog, UseOffsetsLaysAShiftedImageWhereItBelongs) {
  // Half as wide as the surface, with columns 0 to 2 set, so a shift of five points still fits.
  CBinaryMatrix* shifted = Columns(10, 10, 0, 3, u"Shifted");
  // Five points to the right of the surface's first one, in the image's length unit.
  shifted->SetAxisOffset(AXIS_X, 1.0);
  // With the offset at 1.0, GetAxisOffsetMm tells how many mm one unit is. Five steps of 0.001 mm
  // divided by that give the offset in the image's own unit: 5 for µm, 0.005 for mm.
  shifted->SetAxisOffset(AXIS_X, 5.0 * surface->GetStepMm(AXIS_X) / shifted->GetAxisOffsetMm(AXIS_X));
  doc.AddToBank(nullptr, shifted, FALSE);
  doc.m_pCurrentStudiable = surface;
  auto dlg = Make(0);
  std::string plain, offset;
  CDialogScript script;
  // The result is taken before and after the click, so the only difference between the two is the
  // offset: columns 0 to 2 move by five to 5 to 7.
  script.Do([&](CDialog* p) { plain = MeasuredColumns(static_cast<CBinaryMaskingDlg*>(p)->m_pResult.get()); });
  script.Click(IDC_MASK_USE_OFFSETS);
  script.Do([&](CDialog* p) { offset = MeasuredColumns(static_cast<CBinaryMaskingDlg*>(p)->m_pResult.get()); });
  script.Click(IDOK);
  EXPECT_EQ(RunScripted(*dlg, script), IDOK);
  EXPECT_EQ(plain, "0 1 2 ");
  EXPECT_EQ(offset, "5 6 7 ");
  dlg->GetRecord(*record);
  EXPECT_TRUE(record->m_bUseOffsets);
}

TEST_F(BinaryMaskingDialog, AnImageOfAnotherStepUnitBringsTheResolutionMessage) {
  CBinaryMatrix* nm = Columns(20, 10, 0, 5, u"Nanometres");
  // Only the unit changes, the step stays 1.0: the image has points 1 nm apart against 1 µm on the
  // surface.
  nm->SetStepUnit(AXIS_X, u"nm");
  doc.AddToBank(nullptr, nm, FALSE);
  doc.AddToBank(nullptr, Columns(20, 10, 0, 5, u"Micrometres"), FALSE);
  doc.m_pCurrentStudiable = surface;
  auto dlg = Make(0);
  CMessageBoxRecorder boxes;
  // -1 counts as true, so the check that OK is disabled at the start fails if its script step
  // never ran.
  BOOL okAtStart = -1, okAfter = -1;
  std::string first, second, back;
  CDialogScript script;
  script.Do([&](CDialog* p) {
    okAtStart = p->GetDlgItem(IDOK)->IsWindowEnabled();
    first = MeasuredColumns(static_cast<CBinaryMaskingDlg*>(p)->m_pResult.get());
  });
  // The list follows the bank: entry 0 is the nanometre image, selected when the dialog opens, and
  // entry 1 the micrometre one. Going back to 0 selects the mismatched image a second time.
  script.Pick(IDC_MASK_IMAGE_LIST, 1);
  script.Do([&](CDialog* p) { second = MeasuredColumns(static_cast<CBinaryMaskingDlg*>(p)->m_pResult.get()); });
  script.Pick(IDC_MASK_IMAGE_LIST, 0);
  script.Do([&](CDialog* p) {
    back = MeasuredColumns(static_cast<CBinaryMaskingDlg*>(p)->m_pResult.get());
    okAfter = p->GetDlgItem(IDOK)->IsWindowEnabled();
  });
  script.Click(IDCANCEL);
  RunScripted(*dlg, script);
  // The first selection gives no result; a later one is computed anyway.
  EXPECT_FALSE(okAtStart);
  EXPECT_EQ(first, "none");
  EXPECT_EQ(second, "0 1 2 3 4 ");
  EXPECT_EQ(back, "0 1 2 3 4 ");
  EXPECT_TRUE(okAfter);
  // ASSERT stops the test here, since the next line reads the first box and must not do so in an
  // empty list. Two boxes for three selections fits the nanometre image having been selected
  // twice.
  ASSERT_EQ(boxes.m_boxes.size(), 2u);
  EXPECT_EQ(boxes.m_boxes[0].strText, LoadStringById(IDS_ERR_SUBTRACT_RESOLUTION));
}
