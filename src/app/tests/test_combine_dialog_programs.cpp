// The commands that combine two studiables of the bank, in a started program of their own, through
// their dialogs with the second input picked in its list: OK banks the result with both inputs, Cancel
// adds nothing, a replay of the operator (mode 3) opens with its inputs preselected, and after the
// second input has left the bank the command runs again on what is left.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>

#include "BankItem.h"
#include "DialogPictures.h"
#include "DialogTestKit.h"
#include "KXDocument.h"
#include "KXMatrix16.h"
#include "Operator.h"
#include "SurfacePatchingDlg.h"
#include "TestInput.h"
#include "program_child.h"
#include "resource.h"

namespace combine_program_test {

// A 48 by 32 relief made of a wave and a small sawtooth, both depending on x + dx. Two surfaces
// with different dx therefore show the same relief shifted: with dx 3, column 0 equals column 3 of
// the one with dx 0.
CKXMatrix16* Surface(int dx, const char16_t* name) {
  auto* s = new CKXMatrix16(48, 32);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 48; ++x)
      s->At(x, y) = static_cast<LONG>(std::lround(500.0 * std::sin(0.3 * (x + dx)) * std::cos(0.2 * y) + 7 * ((x + dx) % 5)));
  s->SetStep(AXIS_X, 1.0), s->SetStep(AXIS_Y, 1.0), s->SetStep(AXIS_Z, 0.001);
  // The points were written one by one through At, so the height range is computed once they are
  // all in place.
  s->RecomputeZRange();
  s->SetName(name);
  return s;
}

// A sine of 200 points starting at nStart. Profiles with different starts overlap: Q1 starts at 0
// and Q2 at 170, so the last 30 points of Q1 are the first 30 of Q2.
CKXMatrix16* Profile(int nStart, const char16_t* name) {
  auto* p = new CKXMatrix16(200, 1);
  for (int i = 0; i < 200; ++i) p->At(i, 0) = static_cast<LONG>(std::lround(300.0 * std::sin(0.13 * (nStart + i))));
  p->SetStep(AXIS_X, 1.0), p->SetStep(AXIS_Z, 0.001);
  p->RecomputeZRange();
  p->SetName(name);
  return p;
}

// The text selected in a combo box, or an empty string if the box is missing or has no selection,
// so a missing input shows as an empty side of the pair.
std::string Selected(CDialog* d, UINT nID) {
  CComboBox* box = static_cast<CComboBox*>(d->GetDlgItem(static_cast<int>(nID)));
  CString s;
  if (box && box->GetCurSel() >= 0) box->GetLBText(box->GetCurSel(), s);
  return s.ToUtf8().c_str();
}

// The row of the list holding the name becomes the selection, as a pick tells the dialog.
void PickNamed(CDialog* d, UINT nID, const CString& strName) {
  // The dialog must have this box. Without a matching row the selection stays as it was, and the
  // difference shows in the printed line.
  CComboBox* box = static_cast<CComboBox*>(d->GetDlgItem(static_cast<int>(nID)));
  for (int i = 0; i < box->GetCount(); ++i) {
    CString s;
    box->GetLBText(i, s);
    if (s != strName) continue;
    box->SetCurSel(i);
    // CB_SETCURSEL sends no notification, so the dialog is told of the change here.
    d->SendMessage(WM_COMMAND, MAKEWPARAM(nID, CBN_SELCHANGE), reinterpret_cast<LPARAM>(box->m_hWnd));
  }
}

// The names in the dialog's list of used surfaces, in list order and separated by commas. The
// dialog must be the patching one, as the cast is not checked.
std::string UsedSurfaces(CDialog* d) {
  auto* p = static_cast<CSurfacePatchingDlg*>(d);
  std::string s;
  for (POSITION pos = p->m_Used.GetHeadPosition(); pos;) {
    if (!s.empty()) s += ",";
    s += p->m_Used.GetNext(pos)->m_pStudiable->GetName().ToUtf8();
  }
  return s;
}

// Patching picks its second input by copying it from one list to another. The row number advances
// together with the list of available surfaces, so the rows must stand in that list's order. The
// button then copies what is selected.
void CopyNamed(CDialog* d, const CString& strName) {
  auto* p = static_cast<CSurfacePatchingDlg*>(d);
  int nRow = 0;
  for (POSITION pos = p->m_Available.GetHeadPosition(); pos; ++nRow)
    if (p->m_Available.GetNext(pos)->m_pStudiable->GetName() == strName)
      p->m_AvailableList.SetItemState(nRow, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  QTestClick(d->GetDlgItem(IDC_PATCH_COPY));
}

// The names of the operator's inputs, "?" for one that cannot be found, and an empty string
// without an operator, as after Cancel.
std::string Inputs(const COperator* op) {
  std::string s;
  for (INT_PTR i = 0; op && i < op->m_aInputIds.GetSize(); ++i) {
    const CKXObject* p = op->GetInputStudiable(static_cast<int>(i));
    s += (i ? "," : "") + (p ? std::string(p->GetName().ToUtf8()) : std::string("?"));
  }
  return s;
}

// One command with its pair of inputs. The first becomes the current studiable; the second is
// reached through the dialog by name, and its pointer serves only to find its bank entry for
// removal.
struct TCommand {
  const char* name;
  UINT nCommand;
  CKXObject* first;
  CKXObject* second;
  std::function<void(CDialog*)> pick;        // the second input chosen
  std::function<std::string(CDialog*)> look;  // what the dialog shows chosen
};

// The line the test matches, such as "subtraction ok: added=1 shown=S1/S2 inputs=S1,S2".
std::string Line(const TCommand& c, const char* step, INT_PTR added, const std::string& shown, const COperator* op) {
  return std::string(c.name) + " " + step + ": added=" + std::to_string(added) + " shown=" + shown +
         " inputs=" + Inputs(op);
}

// Sends the command on the first studiable with the dialog answered; the operator of the new entry.
COperator* Send(CKXDocument* doc, const TCommand& c, UINT nEnd, const char* step, bool bPicture) {
  // The command takes the current studiable as its first input, so it is set anew for each run.
  doc->m_pCurrentStudiable = c.first;
  const INT_PTR before = doc->m_Bank.GetCount();
  CDialogScriptRunner runner;
  std::string shown;
  CDialogScript script;
  script.Do(c.pick);
  // Read after the pick and before the closing click, while the controls still exist. The captured
  // locals stay valid because the dialog runs inside the SendMessage below.
  script.Do([&](CDialog* d) { shown = c.look(d); });
  if (bPicture) script.Grab(DialogPicture(std::string("program-") + c.name));
  script.Click(nEnd);
  runner.Then(std::move(script));
  GetMainFrame()->SendMessage(WM_COMMAND, c.nCommand);
  const INT_PTR added = doc->m_Bank.GetCount() - before;
  // A new result is appended to the bank, so the last entry holds its operator. If nothing was
  // added, there is none to return.
  COperator* op = added > 0 ? doc->m_Bank.GetItemAt(doc->m_Bank.GetCount() - 1)->m_pOperator : nullptr;
  std::fprintf(stderr, "%s\n", Line(c, step, added, shown, op).c_str());
  return op;
}

// Takes one command through OK, Cancel, replay and rerun. The replay has to come before the second
// input is deleted, because the result that owns the operator depends on that input.
void RunThrough(CKXDocument* doc, const TCommand& c) {
  COperator* op = Send(doc, c, IDOK, "ok", true);
  Send(doc, c, IDCANCEL, "cancel", false);
  if (op) {
    // In this mode defining the operator again opens its dialog. The plain mode is restored
    // afterwards, so the later commands run as usual.
    doc->m_nOpenMode = OPEN_DIALOGS;
    CDialogScriptRunner runner;
    std::string shown;
    // Stays -1 if no dialog opens, which the expected mode 3 would not match.
    int mode = -1;
    runner.Then(CDialogScript()
                    .Do([&](CDialog* d) {
                      // Nothing is picked here, so the names shown must come from the operator's
                      // own inputs.
                      shown = c.look(d);
                      mode = static_cast<CKXDialog*>(d)->m_nMacroMode;
                    })
                    .Click(IDOK));
    const BOOL defined = op->DefineOperator(nullptr);
    doc->m_nOpenMode = OPEN_PLAIN;
    std::fprintf(stderr, "%s replay: defined=%d mode=%d shown=%s\n", c.name, defined, mode, shown.c_str());
  }
  // The second input leaves the bank (with what depends on it), then the command runs again.
  const POSITION pos = doc->m_Bank.FindPositionOfStudiable(c.second);
  if (pos) doc->DeleteBankItem(pos);
  TCommand again = c;
  // No pick this time: the dialog's own preselection is tested. With S2 gone, S1 is paired with
  // the next surface, T1.
  again.pick = [](CDialog*) {};
  Send(doc, again, IDOK, "rerun", false);
}

std::string Pair(CDialog* d, UINT nA, UINT nB) { return Selected(d, nA) + "/" + Selected(d, nB); }

// All the commands share one bank, and their results stay in it. The later reruns depend on this:
// the join finds the profile subtraction's result as the row after Q1.
void RunAll(CApplication& app) {
  CKXDocument* doc = app.GetActiveDocument();
  CKXMatrix16* s1 = Surface(0, u"S1");
  CKXMatrix16* s2 = Surface(3, u"S2");
  CKXMatrix16* t1 = Surface(0, u"T1");
  CKXMatrix16* t2 = Surface(1, u"T2");
  CKXMatrix16* u1 = Surface(0, u"U1");
  CKXMatrix16* u2 = Surface(0, u"U2");
  // An offset of 1.0 is set first to learn how many millimetres one unit makes. The second call
  // then places U2 one full width to the right of U1: if a unit and a step were both 0.001 mm, the
  // offset would be 48 * 0.001 / 0.001 = 48.
  u2->SetAxisOffset(AXIS_X, 1.0);
  u2->SetAxisOffset(AXIS_X, 48 * u2->GetStepMm(AXIS_X) / u2->GetAxisOffsetMm(AXIS_X));
  CKXMatrix16* p1 = Profile(0, u"P1");
  CKXMatrix16* p2 = Profile(40, u"P2");
  CKXMatrix16* q1 = Profile(0, u"Q1");
  CKXMatrix16* q2 = Profile(170, u"Q2");
  // The order of adding matters, since the reruns expect the next studiable of the same kind to be
  // preselected.
  for (CKXObject* p : {s1, s2, t1, t2, u1, u2, p1, p2, q1, q2}) doc->AddToBank(nullptr, p, TRUE);
  // The returned function copies the control's id and the name pointer, so it can be kept in the
  // table after this call has ended.
  auto pick = [](UINT nID, const char16_t* name) { return [=](CDialog* d) { PickNamed(d, nID, name); }; };
  const TCommand commands[] = {
      {"subtraction", ID_OP_SURFACE_SUBTRACTION, s1, s2, pick(IDC_SUB_LIST_B, u"S2"),
       [](CDialog* d) { return Pair(d, IDC_SUB_LIST_A, IDC_SUB_LIST_B); }},
      {"intercorrelation", ID_OP_INTERCORRELATION, t1, t2, pick(IDC_ICOR_LIST_B, u"T2"),
       [](CDialog* d) { return Pair(d, IDC_ICOR_LIST_A, IDC_ICOR_LIST_B); }},
      {"patching", ID_OP_SURFACE_PATCHING, u1, u2, [](CDialog* d) { CopyNamed(d, u"U2"); }, &UsedSurfaces},
      {"profile-subtraction", ID_OP_PROFILE_SUBSTRACTION, p1, p2, pick(IDC_PAIR_LIST_B, u"P2"),
       [](CDialog* d) { return Pair(d, IDC_PAIR_LIST_A, IDC_PAIR_LIST_B); }},
      {"join", ID_OP_JOIN_TWO_PROFILES, q1, q2, pick(IDC_PAIR_LIST_B, u"Q2"),
       [](CDialog* d) { return Pair(d, IDC_PAIR_LIST_A, IDC_PAIR_LIST_B); }},
  };
  for (const TCommand& c : commands) RunThrough(doc, c);
}

}  // namespace combine_program_test

// The pattern allows other output between the expected lines but holds them to their order.
TEST(CombineDialogPrograms, OkBanksBothInputsCancelNothingReplayPreselectsAndARerunTakesWhatIsLeft) {
  GTEST_FLAG_SET(death_test_style, "fast");
  const std::string registry = program_child::Folder("quorlands-combine-", "dialogs");
  EXPECT_EXIT(program_child::RunProgram(registry, &combine_program_test::RunAll), testing::ExitedWithCode(0),
              "(.*\n)*subtraction ok: added=1 shown=S1/S2 inputs=S1,S2\n(.*\n)*"
              "subtraction cancel: added=0 shown=S1/S2 inputs=\n(.*\n)*"
              "subtraction replay: defined=1 mode=3 shown=S1/S2\n(.*\n)*"
              "subtraction rerun: added=1 shown=S1/T1 inputs=S1,T1\n(.*\n)*"
              "intercorrelation ok: added=1 shown=T1/T2 inputs=T1,T2\n(.*\n)*"
              "intercorrelation cancel: added=0 shown=T1/T2 inputs=\n(.*\n)*"
              "intercorrelation replay: defined=1 mode=3 shown=T1/T2\n(.*\n)*"
              "intercorrelation rerun: added=1 shown=T1/U1 inputs=T1,U1\n(.*\n)*"
              "patching ok: added=1 shown=U1,U2 inputs=U1,U2\n(.*\n)*"
              "patching cancel: added=0 shown=U1,U2 inputs=\n(.*\n)*"
              "patching replay: defined=1 mode=3 shown=U1,U2\n(.*\n)*"
              "patching rerun: added=1 shown=U1 inputs=U1\n(.*\n)*"
              "profile-subtraction ok: added=1 shown=P1/P2 inputs=P1,P2\n(.*\n)*"
              "profile-subtraction cancel: added=0 shown=P1/P2 inputs=\n(.*\n)*"
              "profile-subtraction replay: defined=1 mode=3 shown=P1/P2\n(.*\n)*"
              "profile-subtraction rerun: added=1 shown=P1/Q1 inputs=P1,Q1\n(.*\n)*"
              "join ok: added=1 shown=Q1/Q2 inputs=Q1,Q2\n(.*\n)*"
              "join cancel: added=0 shown=Q1/Q2 inputs=\n(.*\n)*"
              "join replay: defined=1 mode=3 shown=Q1/Q2\n(.*\n)*"
              // B the row after A: the profile subtraction's result, banked after them.
              "join rerun: added=1 shown=Q1/P1 > Subtracted from two profiles inputs=Q1,P1 > Subtracted from two profiles\n");
  std::filesystem::remove_all(registry);
}
