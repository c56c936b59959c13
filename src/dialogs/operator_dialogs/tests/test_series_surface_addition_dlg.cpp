// The dialog that builds a series of surfaces: a copy goes after or before the chosen member, or at the
// end when none is chosen, a surface the series refuses goes nowhere, and every ending but OK gives the
// operator back the series and members it had.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "BankItem.h"
#include "DialogPictures.h"
#include "DialogTestKit.h"
#include "DocumentPalettes.h"
#include "KXDocument.h"
#include "KXMatrix16.h"
#include "KXMatrix16Series.h"
#include "SeriesAdditionOperator.h"
#include "SeriesAdditionRows.h"
#include "SeriesKernels.h"
#include "SeriesSurfaceAdditionDlg.h"
#include "WinApp.h"
#include "afxres.h"
#include "resource.h"

namespace {

// A surface whose samples all carry its mark, so members can be told apart.
CKXMatrix16* MarkedSurface(int nx, int mark, const char16_t* name) {
  // The relief adds 0 to 320 to the mark's thousands, so dividing a sample by 1000 still gives the
  // mark: mark 2 spans 2000 to 2320.
  auto* m = new CKXMatrix16(nx, 16);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < nx; ++x) m->At(x, y) = mark * 1000 + ((x + y) % 9) * 40;
  for (int axis : {AXIS_X, AXIS_Y}) m->SetStep(axis, 0.5);
  m->SetStep(AXIS_Z, 0.001);
  // The samples were written one by one through At, so the range is worked out once they are all
  // in place.
  m->RecomputeZRange();
  m->SetName(name);
  return m;
}

// Reads one sample per member, in series order, so the string shows order as well as content:
// "1,3,2" is S1, S3, S2. A null series gives the same empty string as an empty one.
std::string SurfaceMarks(const CKXMatrix16Series* s) {
  std::string out;
  for (INT_PTR k = 0; s && k < s->GetMemberArraySize(); ++k)
    out += (k ? "," : "") + std::to_string(s->GetMember(static_cast<int>(k))->At(0, 0) / 1000);
  return out;
}

// Walks the dialog's own list of members, not the text in its list control. GetNext returns the
// item and moves pos on; pos turns null after the last one and ends the loop.
std::string UsedRows(CSeriesSurfaceAdditionDlg* d) {
  std::string s;
  for (POSITION pos = d->m_Used.GetHeadPosition(); pos;) s += (s.empty() ? "" : ",") + d->m_Used.GetNext(pos)->m_strName.ToUtf8();
  return s;
}

// Members are destroyed in reverse order, so the operator goes before the document and bank it
// points to, and the application object goes last.
class SeriesSurfaceAdditionDialog : public ::testing::Test {
 public:
  // The order of adding matters: the tests pick the surfaces on offer by row, so row 2 is S3 and
  // row 3 is the narrower one, 20 points wide where the others have 24.
  SeriesSurfaceAdditionDialog() {
    const char16_t* names[] = {u"S1", u"S2", u"S3"};
    for (int k = 0; k < 3; ++k) {
      surfaces[k] = MarkedSurface(24, k + 1, names[k]);
      doc.AddToBank(nullptr, surfaces[k], FALSE);
    }
    CKXMatrix16* narrower = MarkedSurface(20, 9, u"Narrower");
    doc.AddToBank(nullptr, narrower, FALSE);
    op = std::make_unique<CSeriesProfileAdditionOperator>(1);
    op->BindDocument(&doc);
    op->m_pBank = &doc.m_Bank;
    // The series refuses its width.
    series_addition_rows::OfferWithRefused(*op, doc.m_Bank, narrower);
  }
  // A recalled operator: a series of S1 and S2.
  void Reset() {
    // The members are clones, so editing the series works on other objects than the surfaces in
    // the bank, and each case can start again from the same ones.
    op->m_pSeries = std::make_unique<CKXMatrix16Series>(2);
    for (int k = 0; k < 2; ++k) op->m_pSeries->SetMember(k, static_cast<CKXMatrix16*>(surfaces[k]->Clone()));
    RecomputeSeries(*op->m_pSeries);
    // Entry k names the surface that member k was cloned from, so this must change together with
    // the series.
    op->m_aSelection = {0, 1};
  }
  // Joins the labels with commas just as UsedRows joins its names, so the two strings can be
  // compared directly.
  std::string SelectionLabels(const CSeriesSurfaceAdditionDlg& dlg) const {
    std::string s;
    for (int j : op->m_aSelection) s += (s.empty() ? "" : ",") + dlg.GetItemLabel(j).ToUtf8();
    return s;
  }
  CWinApp app{u"surface-series-addition"};
  view_test::CDocumentPalettes palettes;
  CKXDocument doc;
  CKXMatrix16* surfaces[3] = {};
  std::unique_ptr<CSeriesProfileAdditionOperator> op;
};

}  // namespace

using series_addition_rows::PickRow;

TEST_F(SeriesSurfaceAdditionDialog, ACopyGoesAfterOrBeforeTheChosenMemberOrAtTheEndAndARefusedOneNowhere) {
  struct Case {
    const char* name;
    int anchor;  // the chosen member, -1 none
    UINT position;
    // Row in the list of surfaces on offer.
    int copied;
    std::string marks;
  };
  const Case cases[] = {
      {"after the first", 0, IDC_SPA_COPY_AFTER, 2, "1,3,2"},
      {"before the first", 0, IDC_SPA_COPY_BEFORE, 2, "3,1,2"},
      {"none chosen: at the end", -1, IDC_SPA_COPY_AFTER, 2, "1,2,3"},
      {"refused", 0, IDC_SPA_COPY_AFTER, 3, "1,2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The operator is shared by the cases and OK leaves it changed, so each case needs its series
    // of two again.
    Reset();
    CSeriesAdditionDialogRecord record(u"CSeriesSurfaceAdditionDlg");
    record.m_pOperator = op.get();
    CSeriesSurfaceAdditionDlg dlg(0, op.get(), nullptr);
    dlg.SetRecord(record);
    std::string rows;
    std::vector<std::string> problems;
    CDialogScript script;
    // Both rows are picked before the copy: the anchor says where it goes, the other row what is
    // copied.
    script.Do([&](CDialog* p) {
      auto* d = static_cast<CSeriesSurfaceAdditionDlg*>(p);
      PickRow(d->m_UsedList, c.anchor);
      PickRow(d->m_AvailableList, c.copied);
    });
    // The looks are checked while the dialog is open, since its controls are gone once it closes.
    script.ClickRadio(c.position).Click(IDC_SPA_COPY).Do([&](CDialog* p) {
      rows = UsedRows(static_cast<CSeriesSurfaceAdditionDlg*>(p));
      problems = DialogLooksProblems(p);
    });
    if (c.anchor < 0) script.Grab(DialogPicture("series-surface-addition"));
    script.Click(IDOK);
    ASSERT_EQ(RunScripted(dlg, script), IDOK);
    // The message is evaluated only when the check fails, so front() is not called on an empty
    // vector.
    EXPECT_TRUE(problems.empty()) << problems.front();
    // From "1,2", S3 copied after row 0 lands at index 1 and gives "1,3,2"; copied before it,
    // index 0 and "3,1,2". The refused surface leaves "1,2", and OK still closes the dialog.
    EXPECT_EQ(SurfaceMarks(op->m_pSeries.get()), c.marks);
    // The rows, the operator's members and the series in step.
    EXPECT_EQ(rows, SelectionLabels(dlg));
  }
}

TEST_F(SeriesSurfaceAdditionDialog, CancelGivesTheOperatorBackWhatItHad) {
  Reset();
  CSeriesAdditionDialogRecord record(u"CSeriesSurfaceAdditionDlg");
  record.m_pOperator = op.get();
  CSeriesSurfaceAdditionDlg dlg(0, op.get(), nullptr);
  dlg.SetRecord(record);
  std::string edited;
  CDialogScript script;
  // Removing row 0 turns "1,2" into "2"; the copy of S3 then makes it "2,3".
  script.Do([](CDialog* p) { PickRow(static_cast<CSeriesSurfaceAdditionDlg*>(p)->m_UsedList, 0); }).Click(IDC_SPA_REMOVE);
  script.Do([](CDialog* p) { PickRow(static_cast<CSeriesSurfaceAdditionDlg*>(p)->m_AvailableList, 2); }).Click(IDC_SPA_COPY);
  // Read from the operator before Cancel: the dialog edits the operator's series as it goes.
  // Without this value, a dialog that did nothing would pass the checks below.
  script.Do([&](CDialog*) { edited = SurfaceMarks(op->m_pSeries.get()); }).Click(IDCANCEL);
  EXPECT_EQ(RunScripted(dlg, script), IDCANCEL);
  EXPECT_EQ(edited, "2,3");
  EXPECT_EQ(SurfaceMarks(op->m_pSeries.get()), "1,2");
  // The selection has to come back along with the series, or its indices would no longer describe
  // the members.
  EXPECT_EQ(op->m_aSelection, (std::vector<int>{0, 1}));
}

TEST_F(SeriesSurfaceAdditionDialog, DeleteBackspaceAndDoubleClicksRemoveOrCopyTheChosenRow) {
  enum Act { KEY_DELETE, KEY_BACK, DOUBLE_CLICK };
  struct Case {
    const char* name;
    bool used;  // the row is a member (else a surface on offer)
    int row;
    Act act;
    std::string marks;
  };
  const Case cases[] = {
      {"Delete on the first member", true, 0, KEY_DELETE, "2"},
      {"Backspace on the second member", true, 1, KEY_BACK, "1"},
      {"double click on a member", true, 0, DOUBLE_CLICK, "2"},
      {"double click on a surface on offer", false, 2, DOUBLE_CLICK, "1,2,3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reset();
    CSeriesAdditionDialogRecord record(u"CSeriesSurfaceAdditionDlg");
    record.m_pOperator = op.get();
    CSeriesSurfaceAdditionDlg dlg(0, op.get(), nullptr);
    dlg.SetRecord(record);
    std::string rows, marks, members;
    CDialogScript script;
    script.Do([&](CDialog* p) {
      auto* d = static_cast<CSeriesSurfaceAdditionDlg*>(p);
      CKXListCtrl& list = c.used ? d->m_UsedList : d->m_AvailableList;
      // Leaves the member as the one row the script has picked across the two lists.
      if (c.used) PickRow(d->m_AvailableList, -1);
      PickRow(list, c.row);
      // Keys go to the control with the focus, so the list needs it before the key step that
      // follows.
      list.SetFocus();
      if (c.act == DOUBLE_CLICK) {
        // What the list tells its dialog on a double click.
        NMHDR hdr{list.m_hWnd, static_cast<UINT_PTR>(list.GetDlgCtrlID()), static_cast<UINT>(NM_DBLCLK)};
        // SendMessage returns only after the notification is handled, so a header on the stack
        // lives long enough.
        p->SendMessage(WM_NOTIFY, hdr.idFrom, reinterpret_cast<LPARAM>(&hdr));
      }
    });
    if (c.act != DOUBLE_CLICK) script.Key(c.act == KEY_DELETE ? VK_DELETE : VK_BACK);
    // A single member leaves OK off: what the dialog did is read while it is open.
    script.Do([&](CDialog* p) {
      rows = UsedRows(static_cast<CSeriesSurfaceAdditionDlg*>(p));
      marks = SurfaceMarks(op->m_pSeries.get());
      members = SelectionLabels(dlg);
    });
    // Cancel restores the operator, so the checks below use the strings captured earlier; reading
    // the series now would give "1,2" in every case.
    script.Click(IDCANCEL);
    ASSERT_EQ(RunScripted(dlg, script), IDCANCEL);
    EXPECT_EQ(marks, c.marks);
    EXPECT_EQ(rows, members);
  }
}
