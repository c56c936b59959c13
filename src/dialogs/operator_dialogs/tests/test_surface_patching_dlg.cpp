// The surface patching dialog with the real operator: four surfaces side by side patched in the
// preview at their natural size (extent / step + 1), the used list moved with the four buttons, the
// fixed size kept to 50 .. 10000, and "Always patch all surfaces from disc" taking every surface that
// no operator made with the buttons disabled. Also the operator band of the five dialogs that combine
// studiables of the bank.
#include <gtest/gtest.h>

#include <QImage>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "BankItem.h"
#include "CorrelationOperators.h"
#include "JoinTwoProfilesDlg.h"
#include "ProfilePairOperators.h"
#include "ProfileSubstractionDlg.h"
#include "SurfaceIntercorrelationDlg.h"
#include "SurfaceSubstractionDlg.h"
#include "SurfaceSubtractionOperator.h"
#include "DialogPictures.h"
#include "KXMatrix16.h"
#include "SurfaceCombinationOperators.h"
#include "SurfacePatchingDlg.h"
#include "bank_dialog_fixture.h"
#include "resource.h"

using namespace operator_dialog_test;

namespace {

// 32 x 24 points of 1 µm whose first point lies at (x0, y0) points.
CKXMatrix16* Tile(int x0, int y0, const char16_t* name) {
  auto* m = new CKXMatrix16(32, 24);
  // The value depends on the position in the whole mosaic, x0 + i and y0 + j, so neighbouring
  // tiles continue one another: a checkerboard of 4-point squares, 50 high, on a ramp of 1 per
  // column and 2 per row. At the seam NW ends its first row with 50 + 31 = 81 and NE starts with 0
  // + 32 = 32.
  for (int j = 0; j < 24; ++j)
    for (int i = 0; i < 32; ++i) m->At(i, j) = ((x0 + i) / 4 + (y0 + j) / 4) % 2 * 50 + (x0 + i) + 2 * (y0 + j);
  m->SetStep(AXIS_X, 1.0), m->SetStep(AXIS_Y, 1.0), m->SetStep(AXIS_Z, 0.001);
  m->RecomputeZRange();
  // An offset of 1.0 is set first so that GetAxisOffsetMm tells how many millimetres one unit of
  // the offset is. The next two lines divide by it, which an offset of zero would not allow.
  for (SHORT axis : {AXIS_X, AXIS_Y}) m->SetAxisOffset(axis, 1.0);
  // Converts x0 points to millimetres, then to the unit of the offset. With a step of 0.001 mm and
  // a unit of the same length, x0 = 32 gives an offset of 32.
  m->SetAxisOffset(AXIS_X, x0 * m->GetStepMm(AXIS_X) / m->GetAxisOffsetMm(AXIS_X));
  m->SetAxisOffset(AXIS_Y, y0 * m->GetStepMm(AXIS_Y) / m->GetAxisOffsetMm(AXIS_Y));
  m->SetName(name);
  return m;
}

// Gives the names in the order of the used list, each followed by a space, so that Size can be
// appended directly and a wrong order shows up in the comparison.
std::string Used(CSurfacePatchingDlg* d) {
  std::string s;
  // GetNext returns the current entry and moves pos on; pos becomes null after the last one, which
  // ends the loop.
  for (POSITION pos = d->m_Used.GetHeadPosition(); pos;) s += d->m_Used.GetNext(pos)->m_pStudiable->GetName().ToUtf8() + " ";
  return s;
}

// Selects a row as a click would, setting both the selection and the focus. The cast is unchecked,
// so p must be the patching dialog.
void SelectAvailable(CDialog* p, int nRow) {
  static_cast<CSurfacePatchingDlg*>(p)->m_AvailableList.SetItemState(nRow, LVIS_SELECTED | LVIS_FOCUSED,
                                                                      LVIS_SELECTED | LVIS_FOCUSED);
}

// Reads the two fields as the user sees them, not the members behind them.
std::string Size(CDialog* d) { return Text(d, IDC_PATCH_WIDTH).ToUtf8() + "x" + Text(d, IDC_PATCH_HEIGHT).ToUtf8(); }

class SurfacePatchingDialog : public BankDialogTest<CSurfacePatchingDlg, CSurfacePatchingDialogRecord> {
 protected:
  SurfacePatchingDialog() : BankDialogTest(u"CSurfacePatchingDlg") {}
  // Fills the bank with a 2 x 2 mosaic of 32 x 24 tiles lying edge to edge, 64 x 48 points in all.
  // m_ids follows the bank order NW, NE, SW, SE, so m_ids[1] is NE, as is row 1 of the available
  // list.
  void SetUp() override {
    BankDialogTest::SetUp();
    m_ids.push_back(Add(Tile(0, 0, u"NW")));
    m_ids.push_back(Add(Tile(32, 0, u"NE")));
    m_ids.push_back(Add(Tile(0, 24, u"SW")));
    m_ids.push_back(Add(Tile(32, 24, u"SE")));
    m_doc->m_pCurrentStudiable = m_doc->m_Bank.GetItemAt(0)->m_pStudiable;
  }
  std::vector<UINT> m_ids;
};

}  // namespace

TEST_F(SurfacePatchingDialog, FourSurfacesSideBySidePatchAtTheirNaturalSize) {
  CSurfacePatchingOperator op(m_ids[0]);
  Bind(op);
  std::string first, beside, again, all, removed;
  std::vector<std::string> problems;
  CDialogScript script;
  script.Do([&](CDialog* d) { first = Used(static_cast<CSurfacePatchingDlg*>(d)) + Size(d); });
  script.Do([](CDialog* d) { SelectAvailable(d, 1); });
  script.Click(IDC_PATCH_COPY);
  script.Do([&](CDialog* d) { beside = Used(static_cast<CSurfacePatchingDlg*>(d)) + Size(d); });
  // The selection is not changed between the two clicks, so this one asks for NE a second time.
  script.Click(IDC_PATCH_COPY);
  script.Do([&](CDialog* d) { again = Used(static_cast<CSurfacePatchingDlg*>(d)); });
  script.Click(IDC_PATCH_COPY_ALL);
  script.Do([&](CDialog* d) {
    all = Used(static_cast<CSurfacePatchingDlg*>(d)) + Size(d);
    problems = DialogLooksProblems(d);
  });
  script.Grab(DialogPicture("surface-patching"));
  // The script selects nothing in the used list before this click, and the entry that leaves is
  // the first, NW.
  script.Click(IDC_PATCH_REMOVE);
  script.Do([&](CDialog* d) { removed = Used(static_cast<CSurfacePatchingDlg*>(d)) + Size(d); });
  script.Click(IDOK);
  ASSERT_TRUE(Define(op, std::move(script)));
  EXPECT_EQ(first, "NW 32x24");
  EXPECT_EQ(beside, "NW NE 64x24");
  EXPECT_EQ(again, "NW NE ");  // a surface already used is not copied again
  // The points span 0 to 63 along X and 0 to 47 along Y, so with a step of 1 the size is 63 + 1 by
  // 47 + 1. The two missing tiles are appended after those already used.
  EXPECT_EQ(all, "NW NE SW SE 64x48");
  // Without NW the size stays the same: NE still reaches the right and top edges, SW the left and
  // bottom ones.
  EXPECT_EQ(removed, "NE SW SE 64x48");
  for (const std::string& p : problems) ADD_FAILURE() << p;
  ASSERT_EQ(op.m_aInputIds.GetSize(), 3);
  // With NW removed, the first input is NE, although the operator was built on NW.
  EXPECT_EQ(op.m_aInputIds[0], m_ids[1]);
  // The operator runs from the ids it was given by the dialog, and must reach the size the dialog
  // showed.
  ASSERT_TRUE(op.RunOperator());
  const auto* patched = static_cast<CKXMatrix16*>(op.m_lstResults[0]);
  EXPECT_EQ(patched->GetNx(), 64);
  EXPECT_EQ(patched->GetNy(), 48);
}

TEST_F(SurfacePatchingDialog, SizeEditionKeepsTheSizeBetween50And10000) {
  CSurfacePatchingOperator op(m_ids[0]);
  Bind(op);
  // Created before the dialog runs, so that the prompt for a refused size is recorded and can be
  // counted.
  CMessageBoxRecorder boxes;
  std::string natural, edited, refused, typed;
  BOOL editable = -1;
  CDialogScript script;
  // The suffix appears only if the field is enabled, so the expected plain "32x24" also checks
  // that the width is locked until size edition is on.
  script.Do([&](CDialog* d) { natural = Size(d) + (Enabled(d, IDC_PATCH_WIDTH) ? " editable" : ""); });
  // Switching size edition on lifts both natural values, 32 and 24, to the lower limit of 50.
  script.ClickBox(IDC_PATCH_SIZE_EDITION);
  script.Do([&](CDialog* d) {
    edited = Size(d);
    editable = Enabled(d, IDC_PATCH_WIDTH) && Enabled(d, IDC_PATCH_HEIGHT);
  });
  // The value is checked on leaving the field: 20 is below 50, so a prompt appears and the field
  // returns to 50.
  script.Type(IDC_PATCH_WIDTH, u"20").Leave(IDC_PATCH_WIDTH);
  script.Do([&](CDialog* d) { refused = Size(d); });
  script.Type(IDC_PATCH_HEIGHT, u"300").Leave(IDC_PATCH_HEIGHT);
  script.Do([&](CDialog* d) { typed = Size(d); });
  script.Click(IDOK);
  ASSERT_TRUE(Define(op, std::move(script)));
  EXPECT_EQ(natural, "32x24");
  EXPECT_EQ(edited, "50x50");
  EXPECT_TRUE(editable);
  EXPECT_EQ(refused, "50x50");
  EXPECT_EQ(typed, "50x300");
  // Exactly one prompt, for the width of 20. Raising the natural size to 50 and typing 300 raise
  // none.
  ASSERT_EQ(boxes.m_boxes.size(), 1u);
  EXPECT_TRUE(op.m_bFixedDimensions);
  EXPECT_EQ(op.m_nFixedXSize, 50);
  EXPECT_EQ(op.m_nFixedYSize, 300);
  // The stored defaults come back to a new operator.
  CSurfacePatchingOperator next(m_ids[0]);
  Bind(next);
  // Nothing is passed from op to next directly; the values reach it through the defaults stored
  // when the dialog was accepted.
  ASSERT_TRUE(next.InitOperator(FALSE));
  EXPECT_TRUE(next.m_bFixedDimensions);
  EXPECT_EQ(next.m_nFixedXSize, 50);
  EXPECT_EQ(next.m_nFixedYSize, 300);
}

TEST_F(SurfacePatchingDialog, AlwaysPatchAllTakesTheSurfacesFromDiscAndLocksTheButtons) {
  // A surface an operator made is not "from disc".
  CKXMatrix16* derived = Tile(64, 0, u"Derived");
  Add(derived);
  CSurfacePatchingOperator maker(m_ids[0]);
  // The four tiles of SetUp hold the indexes 0 to 3, so the surface just added is item 4.
  CBankItem* item = m_doc->m_Bank.GetItemAt(4);
  // Having an operator is enough to mark the item as made by one; maker itself is not run.
  item->m_pOperator = &maker;
  CSurfacePatchingOperator op(m_ids[0]);
  Bind(op);
  std::string used;
  int enabled = -1;
  CDialogScript script;
  script.ClickBox(IDC_PATCH_ALL_FROM_DISC);
  script.Do([&](CDialog* d) {
    used = Used(static_cast<CSurfacePatchingDlg*>(d));
    enabled = 0;
    // Adds up the enabled states, so a single button left enabled makes the sum differ from 0. The
    // initial -1 shows a step that did not run.
    for (UINT id : {IDC_PATCH_COPY, IDC_PATCH_COPY_ALL, IDC_PATCH_REMOVE, IDC_PATCH_REMOVE_ALL}) enabled += Enabled(d, id);
  });
  script.Click(IDCANCEL);
  EXPECT_FALSE(Define(op, std::move(script)));
  // maker is local while the item belongs to the document of the fixture, so the link is cut
  // before the test returns.
  item->m_pOperator = nullptr;
  EXPECT_EQ(used, "NW NE SW SE ");
  EXPECT_EQ(enabled, 0);
}

// The operator band of the five dialogs that combine studiables of the bank: the label "Apply the
// Operator?" drawn exactly in the band's colour, and nothing else dark in it.
namespace {

// Fills a surface of any size with values of 0 to 199 that vary from point to point. With ny = 1
// it gives the single row used as a profile.
CKXMatrix16* BandWavy(int nx, int ny) {
  auto* m = new CKXMatrix16(nx, ny);
  for (int j = 0; j < ny; ++j)
    for (int i = 0; i < nx; ++i) m->At(i, j) = (i * 37 + j * 11) % 200;
  m->SetStep(AXIS_X, 1.0), m->SetStep(AXIS_Y, 1.0), m->SetStep(AXIS_Z, 0.001);
  m->RecomputeZRange();
  m->SetName(u"Wavy");
  return m;
}

// Any dialog of the five, with a record of its kind, made on the operator.
template <class TDialog, class TRecord, class TOperator>
std::function<std::unique_ptr<CDialog>()> BandDialogMaker(TOperator& op, const CKXObject* pFirst) {
  // The dialog is built only when the function is called, inside its own case. op is captured by
  // reference and pFirst as a plain pointer, so both must outlive the returned function.
  return [&op, pFirst] {
    TRecord record;
    record.m_pOperator = &op;
    // Decided at compile time: a record type without an m_pFirst member simply skips the
    // assignment, so one template serves all five dialogs.
    if constexpr (requires { record.m_pFirst; }) record.m_pFirst = pFirst;
    auto d = std::make_unique<TDialog>(0, &op, nullptr);
    d->SetRecord(record);
    return std::unique_ptr<CDialog>(std::move(d));
  };
}

class BankDialogBands : public OperatorDialogTest {};

}  // namespace

TEST_F(BankDialogBands, TheApplyLabelIsExactlyTheBandColour) {
  view_test::CDocumentPalettes palettes;
  CKXMatrix16* surface = BandWavy(40, 30);
  const UINT idSurface = Add(surface);
  CKXMatrix16* profile = BandWavy(300, 1);
  const UINT idProfile = Add(profile);
  CSurfaceSubstractionOperator subtraction(idSurface);
  CIntercorrelationOperator correlation(idSurface);
  CSurfacePatchingOperator patching(idSurface);
  CProfileSubstractionOperator profiles(idProfile);
  CJoinProfilesOperator join(idProfile);
  // The operators have different types, so they are bound through their common base, which holds
  // the bank and the document.
  for (COperator* op : std::initializer_list<COperator*>{&subtraction, &correlation, &patching, &profiles, &join}) {
    op->m_pBank = &m_doc->m_Bank;
    op->m_pDocument = m_doc.get();
  }
  struct Case {
    const char* name;
    std::function<std::unique_ptr<CDialog>()> make;
  };
  const Case cases[] = {
      {"surface-subtraction",
       BandDialogMaker<CSurfaceSubstractionDlg, CSurfaceSubtractionDialogRecord>(subtraction, surface)},
      {"intercorrelation", BandDialogMaker<CSurfaceIntercorrelationDlg, CIntercorrelationDialogRecord>(correlation, surface)},
      {"patching", BandDialogMaker<CSurfacePatchingDlg, CSurfacePatchingDialogRecord>(patching, surface)},
      {"profile-subtraction",
       BandDialogMaker<CProfileSubstractionDlg, CProfileSubtractionDialogRecord>(profiles, profile)},
      {"join", BandDialogMaker<CJoinTwoProfilesDlg, CJoinProfilesDialogRecord>(join, profile)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<CDialog> dlg = c.make();
    const std::string picture = DialogPicture(std::string("band-") + c.name);
    CRect label;
    CDialogScript script;
    script.Do([&](CDialog* p) {
      // GetWindowRect answers in screen coordinates while the picture is indexed from the dialog's
      // client area, hence the conversion. The rectangle has to be read while the dialog still
      // exists.
      p->GetDlgItem(IDC_APPLY_OPERATOR)->GetWindowRect(&label);
      p->ScreenToClient(&label);
    });
    script.Grab(picture).Click(IDCANCEL);
    EXPECT_EQ(RunScripted(*dlg, script), IDCANCEL);
    const QImage img(QString::fromStdString(picture));
    ASSERT_FALSE(img.isNull());
    int coloured = 0, other = 0;
    for (int y = label.top; y < label.bottom; ++y)
      for (int x = label.left; x < label.right; ++x) {
        const QRgb px = img.pixel(x, y);
        // The exact colour must be tested first: its own grey level is (150 * 16 + 180 * 5) / 32 =
        // 103, below the limit of 120, so in the other order the label itself would count as a
        // dark intruder.
        if (px == qRgb(0, 150, 180))
          ++coloured;
        else if (qGray(px) < 120)
          ++other;
      }
    // More than 80 pixels of the exact colour prove that the text was drawn; a label missing or
    // drawn in a slightly different colour stays below that.
    EXPECT_GT(coloured, 80);
    EXPECT_EQ(other, 0);
  }
}
