// The dialog that builds a series of profiles: copies keep their order before or after the chosen
// member, a profile the series refuses goes nowhere, removals follow the lists, every ending but OK
// gives the operator back the series and members it had, and the T axis controls and unit choice.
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
#include "MessageBoxes.h"
#include "SeriesAdditionOperator.h"
#include "SeriesAdditionRows.h"
#include "SeriesKernels.h"
#include "SeriesProfileAdditionDlg.h"
#include "WinApp.h"
#include "afxres.h"
#include "resource.h"

namespace {

// A profile of nx points whose samples all carry its mark, so members can be told apart.
CKXMatrix16* MarkedProfile(int nx, int mark, const char16_t* name) {
  auto* m = new CKXMatrix16(nx, 1);
  for (int x = 0; x < nx; ++x) m->At(x, 0) = mark * 1000 + (x % 7) * 50;
  m->SetStep(AXIS_X, 0.5);
  m->SetStep(AXIS_Z, 0.001);
  m->RecomputeZRange();
  m->SetName(name);
  return m;
}

std::string RowLabels(CDialog* d, UINT id) {
  auto* list = static_cast<CListBox*>(d->GetDlgItem(static_cast<int>(id)));
  std::string s;
  for (int i = 0; i < list->GetCount(); ++i) {
    CString t;
    list->GetText(i, t);
    s += (i ? "," : "") + t.ToUtf8();
  }
  return s;
}

// The user's selection in a list, told to the dialog as the list would.
void ChooseRows(CDialog* d, UINT id, const std::vector<int>& rows) {
  auto* list = static_cast<CListBox*>(d->GetDlgItem(static_cast<int>(id)));
  for (int i = 0; i < list->GetCount(); ++i) list->SetSel(i, FALSE);
  for (int i : rows) list->SetSel(i, TRUE);
  d->SendMessage(WM_COMMAND, MAKEWPARAM(id, LBN_SELCHANGE), reinterpret_cast<LPARAM>(list->m_hWnd));
}

bool IsOn(CDialog* d, UINT id) { return d->GetDlgItem(static_cast<int>(id))->IsWindowEnabled(); }

// The marks of the series' members, in order.
std::string MemberMarks(const CKXMatrix16Series* s) {
  std::string out;
  for (INT_PTR k = 0; s && k < s->GetMemberArraySize(); ++k)
    out += (k ? "," : "") + std::to_string(s->GetMember(static_cast<int>(k))->At(0, 0) / 1000);
  return out;
}

class SeriesProfileAdditionDialog : public ::testing::Test {
 public:
  SeriesProfileAdditionDialog() {
    const char16_t* names[] = {u"P1", u"P2", u"P3", u"P4"};
    for (int k = 0; k < 4; ++k) {
      profiles[k] = MarkedProfile(40, k + 1, names[k]);
      doc.AddToBank(nullptr, profiles[k], FALSE);
    }
    shorter = MarkedProfile(30, 9, u"Shorter");
    doc.AddToBank(nullptr, shorter, FALSE);
    op = std::make_unique<CSeriesProfileAdditionOperator>(1);
    op->BindDocument(&doc);
    op->m_pBank = &doc.m_Bank;
    // The series refuses its point count.
    series_addition_rows::OfferWithRefused(*op, doc.m_Bank, shorter);
    Reset();
  }
  // As the operator opens it the first time: a series of its input alone.
  void Reset() {
    op->m_pSeries = std::make_unique<CKXMatrix16Series>(1);
    op->m_pSeries->SetMember(0, static_cast<CKXMatrix16*>(profiles[0]->Clone()));
    RecomputeSeries(*op->m_pSeries);
    op->m_aSelection = {0};
  }
  std::string SelectionLabels(const CSeriesProfileAdditionDlg& dlg) const {
    std::string s;
    for (int j : op->m_aSelection) s += (s.empty() ? "" : ",") + dlg.GetItemLabel(j).ToUtf8();
    return s;
  }
  std::unique_ptr<CSeriesProfileAdditionDlg> Make(CSeriesAdditionDialogRecord& record) {
    record.m_pOperator = op.get();
    auto dlg = std::make_unique<CSeriesProfileAdditionDlg>(0, op.get(), nullptr);
    dlg->SetRecord(record);
    return dlg;
  }
  CWinApp app{u"series-addition"};
  view_test::CDocumentPalettes palettes;
  CKXDocument doc;
  CKXMatrix16* profiles[4] = {};
  CKXMatrix16* shorter = nullptr;
  std::unique_ptr<CSeriesProfileAdditionOperator> op;
};

}  // namespace

TEST_F(SeriesProfileAdditionDialog, CopiesKeepTheirOrderBeforeOrAfterAndARefusedProfileChangesNothing) {
  struct Case {
    const char* name;
    std::vector<int> used;  // the series' rows chosen first
    UINT position;
    std::vector<int> copied;
    std::vector<int> removed;  // then removed
    std::string buttons;       // Copy after, Remove: enabled before the copy
    std::string labels, marks;
    bool ok;
  };
  const Case cases[] = {
      {"after the chosen member", {0}, IDC_SPA_COPY_AFTER, {1, 2}, {}, "ar", "1 : P1,2 : P2,3 : P3", "1,2,3", true},
      {"before the chosen member", {0}, IDC_SPA_COPY_BEFORE, {1, 2}, {}, "ar", "2 : P2,3 : P3,1 : P1", "2,3,1", true},
      {"no member chosen: at the start", {}, IDC_SPA_COPY_AFTER, {1, 3}, {}, "--", "2 : P2,4 : P4,1 : P1", "2,4,1", true},
      {"refused", {0}, IDC_SPA_COPY_AFTER, {4}, {}, "ar", "1 : P1", "1", false},
      {"refused among others", {0}, IDC_SPA_COPY_AFTER, {2, 4}, {}, "ar", "1 : P1,3 : P3", "1,3", true},
      {"copied then removed", {0}, IDC_SPA_COPY_AFTER, {1, 2, 3}, {1, 3}, "ar", "1 : P1,3 : P3", "1,3", true},
      {"all removed", {0}, IDC_SPA_COPY_AFTER, {1}, {0, 1}, "ar", "", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reset();
    CSeriesAdditionDialogRecord record(u"CSeriesProfileAdditionDlg");
    auto dlg = Make(record);
    std::string buttons, labels, marks;
    bool ok = false;
    std::vector<std::string> problems;
    CDialogScript script;
    script.Do([&](CDialog* d) {
      ChooseRows(d, IDC_SPA_USED, c.used);
      ChooseRows(d, IDC_SPA_AVAILABLE, c.copied);
      buttons = std::string(IsOn(d, IDC_SPA_COPY_AFTER) ? "a" : "-") + (IsOn(d, IDC_SPA_REMOVE) ? "r" : "-");
    });
    script.ClickRadio(c.position).Click(IDC_SPA_COPY);
    if (!c.removed.empty()) script.Do([&](CDialog* d) { ChooseRows(d, IDC_SPA_USED, c.removed); }).Click(IDC_SPA_REMOVE);
    script.Do([&](CDialog* d) {
      labels = RowLabels(d, IDC_SPA_USED);
      ok = IsOn(d, IDOK);
      problems = DialogLooksProblems(d);
    });
    if (c.copied.size() == 3) script.Grab(DialogPicture("series-profile-addition"));
    // OK may be off: the dialog ends as OK would.
    script.Do([](CDialog* d) { d->EndDialog(IDOK); });
    ASSERT_EQ(RunScripted(*dlg, script), IDOK);
    EXPECT_EQ(buttons, c.buttons);
    EXPECT_EQ(labels, c.labels);
    EXPECT_EQ(ok, c.ok);
    EXPECT_TRUE(problems.empty()) << problems.front();
    // The operator keeps what the dialog left: members and their entries in step.
    EXPECT_EQ(MemberMarks(op->m_pSeries.get()), c.marks);
    EXPECT_EQ(SelectionLabels(*dlg), c.labels);
  }
}

TEST_F(SeriesProfileAdditionDialog, EveryEndingButOkGivesTheOperatorBackWhatItHad) {
  // A recalled operator: a series of three members.
  op->m_pSeries = std::make_unique<CKXMatrix16Series>(3);
  for (int k = 0; k < 3; ++k) op->m_pSeries->SetMember(k, static_cast<CKXMatrix16*>(profiles[k]->Clone()));
  RecomputeSeries(*op->m_pSeries);
  op->m_aSelection = {0, 1, 2};
  const std::pair<const char*, INT_PTR> endings[] = {{"Cancel", IDCANCEL}, {"code 3", 3}, {"OK", IDOK}};
  for (const auto& [name, code] : endings) {
    SCOPED_TRACE(name);
    CSeriesAdditionDialogRecord record(u"CSeriesProfileAdditionDlg");
    auto dlg = Make(record);
    std::string edited;
    CDialogScript script;
    script.Do([](CDialog* d) { ChooseRows(d, IDC_SPA_USED, {1}); }).Click(IDC_SPA_REMOVE);
    script.Do([](CDialog* d) { ChooseRows(d, IDC_SPA_AVAILABLE, {3}); }).Click(IDC_SPA_COPY);
    script.Do([&](CDialog* d) {
      edited = MemberMarks(op->m_pSeries.get());
      d->EndDialog(static_cast<int>(code));
    });
    EXPECT_EQ(RunScripted(*dlg, script), code);
    EXPECT_EQ(edited, "4,1,3");  // nothing chosen after the removal: in at the start
    const bool kept = code == IDOK;
    EXPECT_EQ(MemberMarks(op->m_pSeries.get()), kept ? "4,1,3" : "1,2,3");
    EXPECT_EQ(SelectionLabels(*dlg), kept ? "4 : P4,1 : P1,3 : P3" : "1 : P1,2 : P2,3 : P3");
    if (kept) break;
  }
}

TEST_F(SeriesProfileAdditionDialog, TheTAxisControlsAndTheStoredUnit) {
  struct Case {
    const char* name;
    CString unit;
    BOOL use, editable;
    const char* spacing;  // typed, or null
    std::string shown;    // unit shown, then: check box, spacing, unit, OK enabled
  };
  const Case cases[] = {
      {"degree, not degree Celsius", u"°", TRUE, TRUE, nullptr, "° cesu"},
      {"degree Celsius", u"°C", TRUE, TRUE, nullptr, "°C cesu"},
      {"a prefix", u"mi", TRUE, TRUE, nullptr, "min cesu"},
      {"unknown: the second entry", u"parsec", FALSE, TRUE, nullptr, "µm c--u"},
      {"series already on a T axis", u"s", TRUE, FALSE, nullptr, "s ---u"},
      {"no spacing", u"s", TRUE, TRUE, "0", "s ces-"},
      {"a spacing not a number", u"s", TRUE, TRUE, "1e", "s ces-"},
      {"a spacing typed", u"s", TRUE, TRUE, "0.25", "s cesu"},
  };
  // Two members, so that OK only waits for the T axis.
  op->m_pSeries->InsertProfile(1, static_cast<CKXMatrix16*>(profiles[1]->Clone()));
  RecomputeSeries(*op->m_pSeries);
  op->m_aSelection = {0, 1};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CSeriesAdditionDialogRecord record(u"CSeriesProfileAdditionDlg");
    record.m_sTUnit = c.unit;
    record.m_bUseTAxis = c.use;
    record.m_bTAxisEditable = c.editable;
    record.m_dTSpacing = 1.0;
    auto dlg = Make(record);
    std::string shown;
    CDialogScript script;
    if (c.spacing) script.Type(IDC_SPA_T_SPACING, CString(c.spacing));
    script.Do([&](CDialog* d) {
      CString unit;
      d->GetDlgItemText(IDC_SPA_T_UNIT, unit);
      shown = unit.ToUtf8() + " " + (IsOn(d, IDC_SPA_USE_T_AXIS) ? "c" : "-") +
              (IsOn(d, IDC_SPA_T_SPACING) ? "e" : "-") + (IsOn(d, IDC_SPA_T_UNIT) ? "s" : "-") +
              (IsOn(d, IDOK) ? "u" : "-");
    });
    script.Click(IDCANCEL);
    RunScripted(*dlg, script);
    EXPECT_EQ(shown, c.shown);
  }
}

TEST_F(SeriesProfileAdditionDialog, OkRefusesANonPositiveSpacingAndHandsTheTAxis) {
  op->m_pSeries->InsertProfile(1, static_cast<CKXMatrix16*>(profiles[1]->Clone()));
  RecomputeSeries(*op->m_pSeries);
  op->m_aSelection = {0, 1};
  CSeriesAdditionDialogRecord record(u"CSeriesProfileAdditionDlg");
  record.m_bUseTAxis = TRUE;
  record.m_sTUnit = u"min";
  auto dlg = Make(record);
  CMessageBoxRecorder boxes;
  bool open = false;
  CDialogScript script;
  // Enter reaches OnOK even while the button is off.
  script.Type(IDC_SPA_T_SPACING, u"-2").Do([&](CDialog* d) {
    d->SendMessage(WM_COMMAND, IDOK);
    open = d->IsWindowVisible();
  });
  script.Type(IDC_SPA_T_SPACING, u"2.5").Pick(IDC_SPA_T_UNIT, 6).Click(IDOK);
  ASSERT_EQ(RunScripted(*dlg, script), IDOK);
  EXPECT_TRUE(open);
  ASSERT_EQ(boxes.m_boxes.size(), 1u);
  EXPECT_EQ(boxes.m_boxes[0].strText, CString(u"Please, enter a positive T spacing value"));
  dlg->GetRecord(record);
  EXPECT_TRUE(record.m_bUseTAxis);
  EXPECT_DOUBLE_EQ(record.m_dTSpacing, 2.5);
  EXPECT_EQ(record.m_sTUnit, CString(u"d"));
}
