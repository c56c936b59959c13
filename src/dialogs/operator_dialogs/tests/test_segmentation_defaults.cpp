// The stored defaults of the motif segmentation and partition levelling dialogs are outside input: a
// height that is not 16 hexadecimal digits reads as the default, one above 100 % shows 100 and a
// negative one 0 (its criterion then off); a typed erosion is kept within 5 % of the X length.
#include <gtest/gtest.h>

#include <memory>

#include "BinaryPatternDlg.h"
#include "DialogTestKit.h"
#include "DocumentPalettes.h"
#include "KXDocument.h"
#include "KXMatrix16.h"
#include "MotifOperators.h"
#include "OperatorDialogRunners.h"
#include "OperatorHelpers.h"
#include "OperatorHost.h"
#include "PartitionLevellingDlg.h"
#include "RegistryHelpers.h"
#include "WinApp.h"
#include "operator_in_document.h"
#include "afxres.h"
#include "resource.h"

namespace {

// The operators' dialogs run as the program runs them, through the table of dialogs.
class CDialogTableHost : public IOperatorHost {
 public:
  CKXDocument* GetActiveDocument() override { return m_pDocument; }
  BOOL AddDefaultStudy(CView*, CKXObject*, int) override { return FALSE; }
  // The result is TRUE only when a dialog was run and ended with IDOK, so a cancelled one counts
  // as refused.
  BOOL RunDialog(COperatorDialogRecord& record) override {
    INT_PTR n = 0;
    return RunOperatorDialog(record, &n) && n == IDOK;
  }
  CKXDocument* m_pDocument = nullptr;
};

// The caller owns the surface. Its 40 points at a step of 1 make an X length of 39, on which the
// erosion limit depends. Tiles of 8 x 8 points are alternately raised by 10, so the samples run
// from 0 to 59.
CKXMatrix16* Ramp() {
  auto* s = new CKXMatrix16(40, 30);
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x) s->At(x, y) = (x * 7 + y * 3) % 50 + 10 * ((x / 8 + y / 8) % 2);
  s->SetStep(AXIS_X, 1.0), s->SetStep(AXIS_Y, 1.0), s->SetStep(AXIS_Z, 0.001);
  s->RecomputeZRange();
  return s;
}

class SegmentationDefaults : public ::testing::Test {
 public:
  SegmentationDefaults() {
    RegisterOperatorDialog<CPartitionLevellingDlg, CPartitionLevellingDialogRecord>(u"CPartitionLevellingDlg");
    RegisterOperatorDialog<CBinaryPatternDlg, CBinaryPatternDialogRecord>(u"CBinaryPatternDlg");
    surface.reset(Ramp());
    host.m_pDocument = &doc;
    // The host set before is kept so that the destructor can put it back.
    previous = SetOperatorHost(&host);
  }
  // The host is a member, so the earlier one is restored before the members are destroyed. Empty
  // runners then replace the two registered entries.
  ~SegmentationDefaults() override {
    SetOperatorHost(previous);
    RegisterOperatorDialogRunner(u"CPartitionLevellingDlg", OperatorDialogRunner());
    RegisterOperatorDialogRunner(u"CBinaryPatternDlg", OperatorDialogRunner());
  }
  // The operator gets a clone, so the fixture's surface stays available for the next call.
  template <class TOperator>
  std::unique_ptr<TOperator> Operator() {
    return OperatorInDocument<TOperator>(doc, surface->Clone());
  }
  // Declared first, so the application object is built before the document and destroyed after it.
  CWinApp app{u"segmentation-defaults"};
  view_test::CDocumentPalettes palettes;
  CKXDocument doc;
  std::unique_ptr<CKXMatrix16> surface;
  CDialogTableHost host;
  IOperatorHost* previous = nullptr;
};

CString DefaultsText(CDialog* d, UINT id) {
  CString s;
  d->GetDlgItemText(static_cast<int>(id), s);
  return s;
}

}  // namespace

TEST_F(SegmentationDefaults, StoredHeightsAreReadAsTheDialogsCanShowThem) {
  struct Case {
    const char* name;
    const char16_t* pszSection;
    CString strStored;  // the text stored for "m_dThresholdHeight"
    CString strShown;
    BOOL bChecked;
  };
  CString hundredfold, negative;
  // The stored form of each double is obtained by writing it with the helper and reading the text
  // back, so the encoding is not spelled out here. Both use the same value name, so 3.0 must be
  // read before -0.5 overwrites it.
  CRegistryHelpers::WriteUserRegistryDouble(u"Scratch", u"v", 3.0);
  hundredfold = CRegistryHelpers::ReadRegistryString(HKEY_CURRENT_USER, u"Scratch", u"v", CString());
  CRegistryHelpers::WriteUserRegistryDouble(u"Scratch", u"v", -0.5);
  negative = CRegistryHelpers::ReadRegistryString(HKEY_CURRENT_USER, u"Scratch", u"v", CString());
  // Heights are stored as fractions and shown in percent: 3.0 is 300 % and is cut to 100, -0.5 is
  // raised to 0.
  const Case cases[] = {
      {"partition, not hexadecimal", u"Dialogs\\PartitionLevelling", u"0.3", u"5", TRUE},
      {"partition, 300 %", u"Dialogs\\PartitionLevelling", hundredfold, u"100", TRUE},
      {"motifs, 15 digits", u"Dialogs\\PatternBinarization", u"3FB999999999999", u"5", TRUE},
      {"motifs, negative", u"Dialogs\\PatternBinarization", negative, u"0", FALSE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Written before the operator is made, so that the text is in place whenever the defaults are
    // read.
    CRegistryHelpers::WriteRegistryString(HKEY_CURRENT_USER, c.pszSection, u"m_dThresholdHeight", c.strStored);
    const bool bPartition = CString(c.pszSection).Find(u"Partition") >= 0;
    const UINT nEdit = bPartition ? IDC_PART_HEIGHT : IDC_PAT_HEIGHT;
    const UINT nCheck = bPartition ? IDC_PART_USE_HEIGHT : IDC_PAT_USE_HEIGHT;
    CString shown;
    // 9 is no button state, so a box that was not read fails the comparison.
    UINT checked = 9;
    // The dialog opens inside DefineOperator, where the test holds no pointer to it, so the script
    // has to be queued beforehand.
    CDialogScriptRunner runner;
    runner.Then(CDialogScript()
                    .Do([&](CDialog* p) {
                      shown = DefaultsText(p, nEdit);
                      checked = p->IsDlgButtonChecked(static_cast<int>(nCheck));
                    })
                    .Click(IDCANCEL));
    BOOL defined = TRUE;
    if (bPartition)
      defined = Operator<CPartitionLevellingOperator>()->DefineOperator(nullptr);
    else
      defined = Operator<CBinaryPatternOperator>()->DefineOperator(nullptr);
    EXPECT_FALSE(defined);
    // A dialog that did not open could also leave the operator undefined; one shown template rules
    // that out.
    EXPECT_EQ(runner.m_shownTemplates.size(), 1u);
    EXPECT_EQ(shown, c.strShown);
    EXPECT_EQ(checked, c.bChecked ? 1u : 0u);
  }
}

TEST_F(SegmentationDefaults, ATypedErosionStaysWithinFivePercentOfTheXLength) {
  auto op = Operator<CPartitionLevellingOperator>();
  CString shown;
  UINT checked = 9;
  CDialogScriptRunner runner;
  runner.Then(CDialogScript()
                  .Type(IDC_PART_EROSION, u"1000")
                  .Leave(IDC_PART_EROSION)
                  .Do([&](CDialog* p) {
                    shown = DefaultsText(p, IDC_PART_EROSION);
                    checked = p->IsDlgButtonChecked(IDC_PART_ERODE);
                  })
                  .Click(IDCANCEL));
  op->DefineOperator(nullptr);
  // 39 steps of 1 µm: 5 % is 1.95 µm.
  EXPECT_EQ(shown, CString(u"1.95"));
  // The limit changes the value but leaves the erosion switched on.
  EXPECT_EQ(checked, 1u);
}
