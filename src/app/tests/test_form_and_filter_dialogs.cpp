// The form removal and filtering commands in a started program, through their dialogs: OK banks what
// the dialog computed and stores the choices, Cancel leaves both alone, the next dialog opens with the
// stored choices, and a replay opens it with the operator's own values and asks before Cancel stops it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "BankItem.h"
#include "DialogPictures.h"
#include "DialogTestKit.h"
#include "FilteringOperator.h"
#include "FormRemovalOperator.h"
#include "KXDialog.h"
#include "KXDocument.h"
#include "KXMatrix16.h"
#include "KXMatrix16Series.h"
#include "ProfileAccess.h"
#include "RegistryHelpers.h"
#include "program_child.h"
#include "resource.h"

namespace form_filter_program_test {

using program_child::Folder;

// The lower cap of a sphere of radius 0.5 mm over 100 x 80 points of 1 µm, heights in nm.
CKXMatrix16* SphereCap() {
  // Lengths are in mm and the division by 1e-6 turns heights into nm. The lowest point is at (50,
  // 40): 0.48 - 0.5 = -0.02 mm, stored as -20000; the corner (0, 0) gives about -15883, so the
  // shape is a bowl. A fit should find the radius 0.5 mm again, which the expected description
  // checks.
  auto* m = new CKXMatrix16(100, 80);
  for (int y = 0; y < 80; ++y)
    for (int x = 0; x < 100; ++x) {
      const double dx = x * 1e-3 - 0.05, dy = y * 1e-3 - 0.04;
      m->At(x, y) = static_cast<LONG>(std::lround((0.48 - std::sqrt(0.25 - dx * dx - dy * dy)) / 1e-6));
    }
  m->RecomputeZRange();
  m->SetName(u"Bowl");
  return m;
}

// A sine of amplitude 2000, one wave in about 251 points, under a sawtooth that climbs from 0 to
// 240 over nine points and drops back. The slow part and the fast part give a filter something to
// separate.
CKXMatrix16* WavyProfile(int n = 400) {
  auto* p = new CKXMatrix16(n, 1);
  for (int x = 0; x < n; ++x) p->At(x, 0) = static_cast<LONG>(std::lround(2000.0 * std::sin(x / 40.0) + (x % 9) * 30));
  p->RecomputeZRange();
  p->SetName(u"Profile");
  return p;
}

CKXMatrix16Series* ProfileSeries() {
  auto* s = new CKXMatrix16Series(2);
  // Both members are set before the reference member is updated, since the update can only take
  // account of members already there.
  for (int i = 0; i < 2; ++i) s->SetMember(i, WavyProfile(120));
  s->UpdateReferenceMember();
  s->SetName(u"Profiles");
  return s;
}

// What one command did, as far as the bank and the dialogs show it. The last entry stays null when
// nothing was added, so callers test it before reading the operator or the name.
struct TSent {
  INT_PTR added = 0;
  std::vector<UINT> shown;  // the dialogs that opened
  CBankItem* last = nullptr;
};

// Runs one command on the given object. The script is queued before the command is sent, because
// SendMessage returns only after the command has been handled, dialog included. The bank is
// counted before and after, so added is what this command alone contributed.
TSent Send(CApplication& app, CKXObject* current, UINT nID, CDialogScript script) {
  CKXDocument* doc = app.GetActiveDocument();
  doc->m_pCurrentStudiable = current;
  const INT_PTR before = doc->m_Bank.GetCount();
  CDialogScriptRunner runner;
  runner.Then(std::move(script));
  GetMainFrame()->SendMessage(WM_COMMAND, nID);
  TSent sent;
  sent.added = doc->m_Bank.GetCount() - before;
  sent.shown = runner.m_shownTemplates;
  // When a command adds two entries this is the second of them: "Form alone" for the form removal,
  // "Roughness" for the filtering.
  if (sent.added) sent.last = doc->m_Bank.GetItemAt(static_cast<int>(doc->m_Bank.GetCount() - 1));
  return sent;
}

// Joins the template numbers with commas. "none" means that no dialog opened, which is what the
// refused series has to print.
std::string Shown(const TSent& s) {
  std::string t;
  for (UINT id : s.shown) t += (t.empty() ? "" : ",") + std::to_string(id);
  return t.empty() ? "none" : t;
}

// Relies on the three form buttons having consecutive ids from IDC_FORM_POLYNOMIAL on, so that the
// offset is the form's number: 0 polynomial, 1 sphere. A button the dialog lacks is passed over,
// and -1 means none is checked.
int CheckedForm(CDialog* p) {
  for (int form = 0; form < 3; ++form)
    if (p->GetDlgItem(IDC_FORM_POLYNOMIAL + form) && p->IsDlgButtonChecked(IDC_FORM_POLYNOMIAL + form)) return form;
  return -1;
}

// A replay of the operator's definition with its dialog: the form it opens on, then a Cancel that asks.
void Replay(CApplication& app, COperator* op) {
  // The open mode belongs to the document, not to the operator, so it is set for both dialogs here
  // and put back to OPEN_PLAIN before the results are printed.
  CKXDocument* doc = app.GetActiveDocument();
  doc->m_nOpenMode = OPEN_DIALOGS;
  int form = -1, mode = -1;
  BOOL defined = FALSE;
  {
    // The first runner lives in a block of its own, so it is gone before the second one, with the
    // Cancel script, is made.
    CDialogScriptRunner runner;
    runner.Then(CDialogScript()
                    .Do([&](CDialog* p) {
                      form = CheckedForm(p);
                      mode = static_cast<CKXDialog*>(p)->m_nMacroMode;
                    })
                    .Click(IDOK));
    // Called directly rather than through a menu command, so the dialog must take its values from
    // the operator itself.
    defined = op->DefineOperator(nullptr);
  }
  // Answers the question raised by Cancel with Yes and keeps its text. With Yes, DefineOperator
  // has to return FALSE, printed as cancelled=1.
  CMessageBoxRecorder boxes(IDYES);
  CDialogScriptRunner runner;
  runner.Then(CDialogScript().Click(IDCANCEL));
  const BOOL cancelled = !op->DefineOperator(nullptr);
  doc->m_nOpenMode = OPEN_PLAIN;
  std::fprintf(stderr, "replay: defined=%d mode=%d form=%d cancelled=%d asked=%s\n", defined, mode, form, cancelled,
               boxes.m_boxes.empty() ? "none" : boxes.m_boxes[0].strText.ToUtf8().c_str());
}

// Follows one bowl through the three form removal commands, then a refused series, then a replay.
// The order matters: each dialog opens on what the previous OK stored, and the replay needs the
// operator made by the first command.
void SurfaceFormRemoval(CApplication& app) {
  CKXDocument* doc = app.GetActiveDocument();
  CKXMatrix16* bowl = SphereCap();
  doc->AddToBank(nullptr, bowl, TRUE);

  // The sphere is clicked explicitly, so the stored form=1 and the name ending in "Sphere" both
  // come from this choice.
  TSent ok = Send(app, bowl, ID_OP_FORM_REMOVAL,
                  CDialogScript().Click(IDC_FORM_SPHERE).Grab(DialogPicture("program-form-removal-sphere")).Click(IDOK));
  auto* op = ok.last ? dynamic_cast<CFormRemovalOperator*>(ok.last->m_pOperator) : nullptr;
  // The name says what was removed; the description, the radius fitted.
  std::fprintf(stderr, "ok: shown=%s added=%d adopted=%d stored form=%d name=%s described=%s\n", Shown(ok).c_str(),
               static_cast<int>(ok.added), op ? !op->m_bReuseParameters : -1,
               ShellGetProfileInt(u"Dialogs\\FormRemoval", u"FormToRemove", 9),
               ok.last ? ok.last->m_pStudiable->GetName().ToUtf8().c_str() : "",
               op && ok.last ? op->GetDescription(2, ok.last->m_pStudiable).ToUtf8().c_str() : "");

  // Stays -1 if the dialog never opens. The expected 1 shows that the sphere stored by the OK
  // above was read back.
  int opened = -1;
  TSent cancel = Send(app, bowl, ID_OP_FORM_REMOVAL,
                      CDialogScript().Do([&](CDialog* p) { opened = CheckedForm(p); }).Click(IDCANCEL));
  std::fprintf(stderr, "cancel: opened=%d added=%d\n", opened, static_cast<int>(cancel.added));

  // The other two commands on the same dialog: the polynomial family opens on the polynomial.
  for (UINT nID : {ID_OP_GEOMETRIC_FORM_REMOVAL, ID_OP_POLYNOMIAL_FORM_REMOVAL}) {
    // The geometric command is expected to keep the sphere (form=1) and the polynomial command to
    // open on form 0. Both are accepted, and each adds two entries.
    int form = -1;
    TSent s = Send(app, bowl, nID, CDialogScript().Do([&](CDialog* p) { form = CheckedForm(p); }).Click(IDOK));
    std::fprintf(stderr, "%u: shown=%s form=%d added=%d\n", nID, Shown(s).c_str(), form, static_cast<int>(s.added));
  }
  // A series of profiles: listed, refused by the operator before any dialog.
  CKXMatrix16Series* series = ProfileSeries();
  doc->AddToBank(nullptr, series, TRUE);
  // The OK script is left unused here: the expected output is shown=none and added=0.
  TSent refused = Send(app, series, ID_OP_FORM_REMOVAL, CDialogScript().Click(IDOK));
  std::fprintf(stderr, "series: shown=%s added=%d\n", Shown(refused).c_str(), static_cast<int>(refused.added));
  // Comes last on purpose of the check: the polynomial command has just been accepted with form 0,
  // so form=1 in the replay can only come from this operator's own definition.
  if (op) Replay(app, op);
}

void ProfileFormRemoval(CApplication& app) {
  CKXDocument* doc = app.GetActiveDocument();
  // With 30 points the largest degree is 29, one less than the number of points, which is what the
  // field must show instead of the stored 40.
  CKXMatrix16* profile = WavyProfile(30);
  doc->AddToBank(nullptr, profile, TRUE);
  // A stored degree beyond what 30 points allow opens as the largest they do.
  ShellWriteProfileInt(u"Dialogs\\FormRemoval2D", u"PolynomDegree", 40);
  CString degree;
  // The degree is read before 3 is typed, so it is the opening value. Leaving the field comes
  // before OK, as it would when a user moves on from it.
  TSent ok = Send(app, profile, ID_OP_FORM_REMOVAL, CDialogScript().Do([&](CDialog* p) {
    p->GetDlgItemText(IDC_FORM2D_DEGREE, degree);
  }).Type(IDC_FORM2D_DEGREE, u"3").Leave(IDC_FORM2D_DEGREE).Grab(DialogPicture("program-profile-form-removal")).Click(IDOK));
  auto* op = ok.last ? dynamic_cast<CFormRemovalOperator*>(ok.last->m_pOperator) : nullptr;
  std::fprintf(stderr, "ok: opened=%s shown=%s added=%d adopted=%d stored degree=%d\n", degree.ToUtf8().c_str(),
               Shown(ok).c_str(), static_cast<int>(ok.added), op ? !op->m_bReuseParameters : -1,
               ShellGetProfileInt(u"Dialogs\\FormRemoval2D", u"PolynomDegree", 0));
  // Reuses the variable, whose first value is already printed. The field must now open on 3, the
  // degree the OK above stored.
  TSent cancel = Send(app, profile, ID_OP_FORM_REMOVAL, CDialogScript().Do([&](CDialog* p) {
    p->GetDlgItemText(IDC_FORM2D_DEGREE, degree);
  }).Click(IDCANCEL));
  std::fprintf(stderr, "cancel: opened=%s added=%d\n", degree.ToUtf8().c_str(), static_cast<int>(cancel.added));
  // The geometric and polynomial commands open the same profile dialog.
  for (UINT nID : {ID_OP_GEOMETRIC_FORM_REMOVAL, ID_OP_POLYNOMIAL_FORM_REMOVAL}) {
    // Cancelled, since only the dialog that opens matters here: template 335 for both commands,
    // and nothing added.
    TSent s = Send(app, profile, nID, CDialogScript().Click(IDCANCEL));
    std::fprintf(stderr, "%u: shown=%s added=%d\n", nID, Shown(s).c_str(), static_cast<int>(s.added));
  }
  if (op) Replay(app, op);
}

// 201 x 201 points of 1 µm: a long wave along X and a short one along Y.
CKXMatrix16* WavySurface() {
  // The wave along X is about 188 points long and the one along Y about 12.6. At 1 µm a point, the
  // cut-off of 0.03 mm typed later lies at 30 points, between the two, so waviness and roughness
  // both get real content.
  auto* m = new CKXMatrix16(201, 201);
  for (int y = 0; y < 201; ++y)
    for (int x = 0; x < 201; ++x)
      m->At(x, y) = static_cast<LONG>(std::lround(3000.0 * std::sin(x / 30.0) + 800.0 * std::sin(y / 2.0)));
  m->RecomputeZRange();
  m->SetName(u"Waves");
  return m;
}

// Null or anything that is not a CKXMatrix16 compares as different. Only the number of samples and
// their values count; steps, names and the split into rows and columns are not compared.
bool SameSamples(const CKXObject* a, const CKXObject* b) {
  const auto *p = dynamic_cast<const CKXMatrix16*>(a), *q = dynamic_cast<const CKXMatrix16*>(b);
  return p && q && p->GetSampleCount() == q->GetSampleCount() &&
         std::equal(p->GetSamples(), p->GetSamples() + p->GetSampleCount(), q->GetSamples());
}

// The operator filters the same input again by itself: the same results as the dialog's preview.
bool SameAsOwnFiltering(COperator* op) {
  // Copies the pointers, not the objects, so the results adopted from the dialog stay as they are
  // and can be put back into the operator afterwards.
  CTypedPtrArray<CObArray, CKXObject*> adopted;
  adopted.Copy(op->m_lstResults);
  // With this flag set the operator computes from its parameters instead of handing over the
  // results adopted from the dialog.
  op->m_bReuseParameters = TRUE;
  const BOOL run = op->RunOperator();
  bool same = run && adopted.GetSize() == op->m_lstResults.GetSize();
  // Stops at the first pair that differs; a failed run or another number of results has already
  // made it false.
  for (INT_PTR i = 0; same && i < adopted.GetSize(); ++i) same = SameSamples(adopted[i], op->m_lstResults[i]);
  for (INT_PTR i = 0; i < op->m_lstResults.GetSize(); ++i) delete op->m_lstResults[i];
  // The operator gets its adopted results back, and the flag returns to FALSE because callers
  // print it as "adopted" in the same fprintf call, whose arguments are evaluated in no fixed
  // order.
  op->m_lstResults.Copy(adopted);
  op->m_bReuseParameters = FALSE;
  return same;
}

void SurfaceFiltering(CApplication& app) {
  CKXDocument* doc = app.GetActiveDocument();
  CKXMatrix16* waves = WavySurface();
  doc->AddToBank(nullptr, waves, TRUE);
  const WCHAR* section = u"Dialogs\\Filtered";

  // Stored garbage: a cut-off not in its 16-digit form reads as the default (0.8 mm, brought down
  // within the surface's limits).
  CRegistryHelpers::WriteRegistryString(HKEY_CURRENT_USER, section, u"Cutoff", u"0.02");
  CString opened;
  // Closed with Cancel, so only the opening value is taken. 0.02 in the field would mean that the
  // plain text had been accepted; the expected value is 0.08.
  TSent first = Send(app, waves, ID_OP_WAVINESS_ROUGHNESS, CDialogScript().Do([&](CDialog* p) {
    p->GetDlgItemText(IDC_FLT_CUTOFF_EDIT, opened);
  }).Click(IDCANCEL));
  std::fprintf(stderr, "garbage: opened=%s added=%d\n", opened.ToUtf8().c_str(), static_cast<int>(first.added));

  // Spline and 0.03 both differ from what the first dialog showed or may have defaulted to, so
  // they can be recognised in the store, in the result's name (30 µm) and in the next dialog.
  TSent ok = Send(app, waves, ID_OP_WAVINESS_ROUGHNESS,
                  CDialogScript()
                      .Click(IDC_FLT_SPLINE)
                      .Type(IDC_FLT_CUTOFF_EDIT, u"0.03")
                      .Leave(IDC_FLT_CUTOFF_EDIT)
                      .Grab(DialogPicture("program-gaussian-filter"))
                      .Click(IDOK));
  COperator* op = ok.last ? ok.last->m_pOperator : nullptr;
  // Read as raw text to check the stored form: "0x" and 16 hex digits, 18 characters in all. The
  // same value is then read as a number and must give 0.03.
  const CString cutoff = CRegistryHelpers::ReadRegistryString(HKEY_CURRENT_USER, section, u"Cutoff", u"");
  std::fprintf(stderr, "ok: shown=%s added=%d adopted=%d same as own=%d type=%d cutoff=%s hex digits=%d (%g) name=%s\n",
               Shown(ok).c_str(), static_cast<int>(ok.added), op ? !op->m_bReuseParameters : -1,
               op ? SameAsOwnFiltering(op) : -1, CRegistryHelpers::ReadUserRegistryShort(section, u"FilterType", 0),
               cutoff.Left(2).ToUtf8().c_str(), cutoff.GetLength() - 2,
               CRegistryHelpers::ReadUserRegistryDouble(section, u"Cutoff", 0.0), ok.last ? ok.last->m_pStudiable->GetName().ToUtf8().c_str() : "");

  // Filled from inside the dialog; -1 in the output would mean that the script never ran.
  int spline = -1;
  TSent cancel = Send(app, waves, ID_OP_WAVINESS_ROUGHNESS, CDialogScript().Do([&](CDialog* p) {
    p->GetDlgItemText(IDC_FLT_CUTOFF_EDIT, opened);
    spline = p->IsDlgButtonChecked(IDC_FLT_SPLINE);
  }).Click(IDCANCEL));
  std::fprintf(stderr, "cancel: opened=%s spline=%d added=%d\n", opened.ToUtf8().c_str(), spline,
               static_cast<int>(cancel.added));
  // Without an operator there is nothing to replay. The two replay lines are then missing from the
  // output and the expected pattern fails.
  if (!op) return;
  CKXDocument* d = app.GetActiveDocument();
  d->m_nOpenMode = OPEN_DIALOGS;
  {
    // The same two steps as in Replay, an accepted dialog and then a cancelled one, but it is the
    // cut-off that is read, which has to be the operator's 0.03.
    CDialogScriptRunner runner;
    runner.Then(CDialogScript().Do([&](CDialog* p) { p->GetDlgItemText(IDC_FLT_CUTOFF_EDIT, opened); }).Click(IDOK));
    const BOOL defined = op->DefineOperator(nullptr);
    std::fprintf(stderr, "replay: defined=%d opened=%s\n", defined, opened.ToUtf8().c_str());
  }
  CMessageBoxRecorder boxes(IDYES);
  CDialogScriptRunner runner;
  runner.Then(CDialogScript().Click(IDCANCEL));
  const BOOL cancelled = !op->DefineOperator(nullptr);
  d->m_nOpenMode = OPEN_PLAIN;
  std::fprintf(stderr, "replay cancel: cancelled=%d asked=%s\n", cancelled,
               boxes.m_boxes.empty() ? "none" : boxes.m_boxes[0].strText.ToUtf8().c_str());
}

// Accepts the 2CR filter, has the operator filter again to compare with the adopted results, then
// opens the dialog once more to see that 2CR is still chosen. The profile filter keeps its choices
// in a section of its own, "2DFiltered".
void ProfileFiltering(CApplication& app) {
  CKXDocument* doc = app.GetActiveDocument();
  CKXMatrix16* profile = WavyProfile(4000);
  doc->AddToBank(nullptr, profile, TRUE);
  TSent ok = Send(app, profile, ID_OP_WAVINESS_ROUGHNESS,
                  CDialogScript().Click(IDC_PFLT_2CR).Grab(DialogPicture("program-profile-filtering")).Click(IDOK));
  COperator* op = ok.last ? ok.last->m_pOperator : nullptr;
  std::fprintf(stderr, "ok: shown=%s added=%d adopted=%d same as own=%d type=%d name=%s\n", Shown(ok).c_str(),
               static_cast<int>(ok.added), op ? !op->m_bReuseParameters : -1, op ? SameAsOwnFiltering(op) : -1,
               CRegistryHelpers::ReadUserRegistryShort(u"Dialogs\\2DFiltered", u"FilterType", 0),
               ok.last ? ok.last->m_pStudiable->GetName().ToUtf8().c_str() : "");
  int twoCR = -1;
  TSent cancel = Send(app, profile, ID_OP_WAVINESS_ROUGHNESS, CDialogScript().Do([&](CDialog* p) {
    twoCR = p->IsDlgButtonChecked(IDC_PFLT_2CR);
  }).Click(IDCANCEL));
  std::fprintf(stderr, "cancel: 2CR=%d added=%d\n", twoCR, static_cast<int>(cancel.added));
}

}  // namespace form_filter_program_test

// Each case runs in a child process whose stderr is matched against the pattern; the exit code
// must be 0 as well.
TEST(FormAndFilterDialogs, OkBanksTheDialogsResultCancelNothingAndAReplayOpensPrefilled) {
  GTEST_FLAG_SET(death_test_style, "fast");
  using namespace form_filter_program_test;
  struct Case {
    const char* name;
    void (*body)(CApplication&);
    const char* expected;
  };
  // The optional "(.*\n)?" before each expected line lets other messages of the program stand
  // between them, while the order of the expected lines stays fixed.
  const Case cases[] = {
      {"surface-form", &SurfaceFormRemoval,
       "(.*\n)?ok: shown=337 added=2 adopted=1 stored form=1 name=Bowl > Form alone : Sphere described=Form alone : "
       "Sphere of radius 0.5 mm\n"
       "(.*\n)?cancel: opened=1 added=0\n"
       "(.*\n)?33226: shown=337 form=1 added=2\n"
       "(.*\n)?33227: shown=337 form=0 added=2\n"
       "(.*\n)?series: shown=none added=0\n"
       "(.*\n)?replay: defined=1 mode=3 form=1 cancelled=1 asked=Do you really want stop macro process \\?\n"},
      {"profile-form", &ProfileFormRemoval,
       "(.*\n)?ok: opened=29 shown=335 added=2 adopted=1 stored degree=3\n"
       "(.*\n)?cancel: opened=3 added=0\n"
       "(.*\n)?33226: shown=335 added=0\n"
       "(.*\n)?33227: shown=335 added=0\n"
       "(.*\n)?replay: defined=1 mode=3 form=0 cancelled=1 asked=Do you really want stop macro process \\?\n"},
      {"profile-filter", &ProfileFiltering,
       "(.*\n)?ok: shown=658 added=2 adopted=1 same as own=1 type=4 name=Profile > Roughness, 2CR Filter, 0.8 mm\n"
       "(.*\n)?cancel: 2CR=1 added=0\n"},
      {"surface-filter", &SurfaceFiltering,
       "(.*\n)?garbage: opened=0.08 added=0\n"
       "(.*\n)?ok: shown=262 added=2 adopted=1 same as own=1 type=7 cutoff=0x hex digits=16 \\(0.03\\) name=Waves > Roughness, Spline Filter, 30 µm\n"
       "(.*\n)?cancel: opened=0.03 spline=1 added=0\n"
       "(.*\n)?replay: defined=1 opened=0.03\n"
       "(.*\n)?replay cancel: cancelled=1 asked=Do you really want stop macro process \\?\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A folder for each case keeps stored choices apart: a form or cut-off saved by one case can't
    // become the opening value of another. It is removed once the child has ended.
    const std::string registry = Folder("quorlands-formfilter-", c.name);
    EXPECT_EXIT(program_child::RunProgram(registry, c.body), testing::ExitedWithCode(0), c.expected);
    std::filesystem::remove_all(registry);
  }
}
