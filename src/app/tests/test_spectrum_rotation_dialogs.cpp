// The spectrum image, rotation and frequency edition dialogs opened from their commands in a started
// program: OK adds the result with the dialog's choices and stores them, the next dialog opens with
// them, Cancel adds nothing, and a Cancel while a template replays asks first.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>
#include <cstdio>
#include <filesystem>
#include <string>

#include "BankItem.h"
#include "CustomEdit.h"
#include "DialogPictures.h"
#include "DialogTestKit.h"
#include "KXDocument.h"
#include "KXMatrix16.h"
#include "Operator.h"
#include "ProfileAccess.h"
#include "SpectrumOperator.h"
#include "dialog_command.h"
#include "program_child.h"
#include "resource.h"

namespace spectrum_rotation_dialogs_test {

// Two waves, along X and along Y.
CKXMatrix16* Waves(int nx, int ny) {
  // Both waves fit a whole number of times in the sizes used here: 64 and 40 samples hold 8 and 5
  // periods of 8 along X, 48 and 30 samples hold 8 and 5 periods of 6 along Y. The sample at (2,
  // 0), for example, is 800 * 1 + 300 * 1 = 1100.
  auto* m = new CKXMatrix16(nx, ny);
  for (int y = 0; y < ny; ++y)
    for (int x = 0; x < nx; ++x)
      m->At(x, y) = static_cast<LONG>(std::lround(800.0 * std::sin(2 * M_PI * x / 8.0) + 300.0 * std::cos(2 * M_PI * y / 6.0)));
  for (int axis : {AXIS_X, AXIS_Y, AXIS_Z}) m->SetStep(axis, 0.001);
  // The samples were written one by one through At, so the range is computed only once they are
  // all in place.
  m->RecomputeZRange();
  m->SetName(u"Surface");
  return m;
}

// A Cancel while a template replays asks first; the message asked.
std::string ReplayCancel(CApplication& app, CKXObject* current, UINT nID, INT_PTR* pAdded) {
  CKXDocument* doc = app.GetActiveDocument();
  // The document's own mode is put back after the dialog, so that later commands do not run as
  // part of a replay.
  const int mode = doc->m_nOpenMode;
  doc->m_nOpenMode = 3;
  // The recorder has to exist before the command is sent: it answers yes to the question and keeps
  // its text.
  CMessageBoxRecorder boxes(IDYES);
  *pAdded = SendWithDialog(app, current, nID, CDialogScript().Click(IDCANCEL));
  doc->m_nOpenMode = mode;
  // Only the first box is reported. The text is copied into the returned string before the
  // temporary behind c_str() goes away.
  return boxes.m_boxes.empty() ? "none" : boxes.m_boxes[0].strText.ToUtf8().c_str();
}

// The operator's dialog opened again by a replay of the operator (processing mode 3): what it shows.
template <class Look>
void Replay(CApplication& app, COperator* op, Look look) {
  CKXDocument* doc = app.GetActiveDocument();
  const int mode = doc->m_nOpenMode;
  doc->m_nOpenMode = 3;
  CDialogScriptRunner runner;
  // The script is queued before DefineOperator opens the dialog, and look runs before the click on
  // OK, so it sees the dialog as it was filled in.
  runner.Then(CDialogScript().Do(look).Click(IDOK));
  op->DefineOperator(nullptr);
  doc->m_nOpenMode = mode;
}

// Compares sizes and samples only, not steps or names. A null pointer or an object that is no
// matrix gives false, and the sizes are checked first because std::equal reads as many samples
// from b as a has.
bool SameSamples(const CKXObject* a, const CKXMatrix16* b) {
  const auto* m = dynamic_cast<const CKXMatrix16*>(a);
  if (!m || !b || m->GetNx() != b->GetNx() || m->GetNy() != b->GetNy()) return false;
  return std::equal(m->GetSamples(), m->GetSamples() + m->GetSampleCount(), b->GetSamples());
}

// Runs in the child process and checks nothing itself: each step prints a line to stderr, which
// the test matches. The steps build on each other, since the Cancel step expects the options
// stored by the OK step.
void SpectrumImage(CApplication& app) {
  CKXDocument* doc = app.GetActiveDocument();
  CKXMatrix16* surface = Waves(64, 48);
  doc->AddToBank(nullptr, surface, TRUE);
  int opened = -1;
  CDialogScript ok;
  // Stays -1 if the dialog never opens, 1 if both defaults are checked, and 0 otherwise.
  ok.Do([&](CDialog* p) { opened = p->IsDlgButtonChecked(IDC_FFT_LOGARITHMIC) && p->IsDlgButtonChecked(IDC_FFT_HANN_WINDOW); });
  // The picture is taken before the click on linear, so it shows the dialog with the choices it
  // opened with.
  ok.Grab(DialogPicture("program-fourier-transform-modulus")).Click(IDC_FFT_LINEAR).Click(IDOK);
  CBankItem* last = nullptr;
  const INT_PTR added = SendWithDialog(app, surface, ID_OP_FOURIER_MODULUS, std::move(ok), &last);
  std::unique_ptr<CKXMatrix16> linear;
  // The reference image is computed without the dialog. FALSE and 1 correspond to the values the
  // dialog is expected to store, m_bModeLog=0 and m_nWindowFunctionType=1.
  CSpectrumOperator::ComputeSpectrum(surface, linear, FALSE, 1);
  // The default of 7 is none of the expected values, so an entry that was never stored shows up as
  // 7. When nothing was added, last is still null and -1 is printed instead.
  std::fprintf(stderr, "ok: opened log hann=%d added=%d shown=%d log=%d window=%d\n", opened, static_cast<int>(added),
               added ? SameSamples(last->m_pStudiable, linear.get()) : -1,
               ShellGetProfileInt(u"Dialogs\\FourierTransform", u"m_bModeLog", 7),
               ShellGetProfileInt(u"Dialogs\\FourierTransform", u"m_nWindowFunctionType", 7));
  int replayedLinear = -1;
  if (added) Replay(app, last->m_pOperator, [&](CDialog* p) { replayedLinear = p->IsDlgButtonChecked(IDC_FFT_LINEAR); });
  std::fprintf(stderr, "replay: linear=%d\n", replayedLinear);
  int linearChecked = -1;
  CDialogScript cancel;
  // The check is read first; the window choice is then changed before Cancel, so a stored window
  // still at 1 shows that the cancelled choice was dropped.
  cancel.Do([&](CDialog* p) { linearChecked = p->IsDlgButtonChecked(IDC_FFT_LINEAR); }).Click(IDC_FFT_NO_WINDOW).Click(IDCANCEL);
  const INT_PTR none = SendWithDialog(app, surface, ID_OP_FOURIER_MODULUS, std::move(cancel));
  std::fprintf(stderr, "cancel: prefilled linear=%d added=%d window=%d\n", linearChecked, static_cast<int>(none),
               ShellGetProfileInt(u"Dialogs\\FourierTransform", u"m_nWindowFunctionType", 7));
  INT_PTR replayed = -1;
  const std::string asked = ReplayCancel(app, surface, ID_OP_FOURIER_MODULUS, &replayed);
  std::fprintf(stderr, "replay cancel: added=%d asked=%s\n", static_cast<int>(replayed), asked.c_str());
}

CString Text(CDialog* p, UINT nID) {
  CString s;
  p->GetDlgItemText(static_cast<int>(nID), s);
  return s;
}

void Rotation(CApplication& app) {
  CKXDocument* doc = app.GetActiveDocument();
  CKXMatrix16* surface = Waves(40, 30);
  doc->AddToBank(nullptr, surface, TRUE);
  CString opened;
  CDialogScript ok;
  ok.Do([&](CDialog* p) { opened = Text(p, IDC_ROT_ANTICLOCKWISE_EDIT); });
  // The entry is taken as the edit is left.
  ok.Click(IDC_ROT_ANTICLOCKWISE).Type(IDC_ROT_ANTICLOCKWISE_EDIT, u"30").Leave(IDC_ROT_ANTICLOCKWISE_EDIT);
  // With the outer size, 40 x 30 samples turned by 30 degrees need a width of about 40 * cos 30 +
  // 30 * sin 30 = 49.6, hence the wider=1 expected below.
  ok.Click(IDC_ROT_OUTER).Grab(DialogPicture("program-rotation")).Click(IDOK);
  CBankItem* last = nullptr;
  const INT_PTR added = SendWithDialog(app, surface, ID_OP_ROTATIONS, std::move(ok), &last);
  const auto* turned = added ? dynamic_cast<const CKXMatrix16*>(last->m_pStudiable) : nullptr;
  std::vector<BYTE> angle;
  double stored = 0.0;
  // The angle is stored as the eight raw bytes of a double. Any other length leaves stored at 0,
  // which the expected angle=30 tells apart.
  if (ShellGetProfileBinary(u"Dialogs\\Rotation", u"Angle", angle) && angle.size() == 8) std::memcpy(&stored, angle.data(), 8);
  CString replayedAngle;
  if (added) Replay(app, last->m_pOperator, [&](CDialog* p) { replayedAngle = Text(p, IDC_ROT_ANTICLOCKWISE_EDIT); });
  std::fprintf(stderr, "replay: %s\n", replayedAngle.ToUtf8().c_str());
  std::fprintf(stderr, "ok: opened=%s added=%d wider=%d angle=%g outer=%d type=%d\n", opened.ToUtf8().c_str(),
               static_cast<int>(added), turned ? turned->GetNx() > surface->GetNx() : -1, stored,
               ShellGetProfileInt(u"Dialogs\\Rotation", u"Apply-Initial-Surface-Size", 7),
               ShellGetProfileInt(u"Dialogs\\Rotation", u"m_nRotationType", 7));
  CString prefilled;
  int outer = -1;
  CDialogScript cancel;
  cancel.Do([&](CDialog* p) {
    prefilled = Text(p, IDC_ROT_ANTICLOCKWISE_EDIT);
    outer = p->IsDlgButtonChecked(IDC_ROT_OUTER);
  });
  // The half turn is chosen and then cancelled, so the stored type must remain 3.
  cancel.Click(IDC_ROT_HALF).Click(IDCANCEL);
  const INT_PTR none = SendWithDialog(app, surface, ID_OP_ROTATIONS, std::move(cancel));
  std::fprintf(stderr, "cancel: prefilled=%s outer=%d added=%d type=%d\n", prefilled.ToUtf8().c_str(), outer,
               static_cast<int>(none), ShellGetProfileInt(u"Dialogs\\Rotation", u"m_nRotationType", 7));
  // A stored angle of another length than a double reads as the half turn.
  const BYTE four[4] = {1, 2, 3, 4};
  // This replaces the stored 30, so it has to come after the Cancel step that expects to be
  // prefilled with it.
  ShellWriteProfileBinary(u"Dialogs\\Rotation", u"Angle", four, 4);
  int half = -1;
  SendWithDialog(app, surface, ID_OP_ROTATIONS, CDialogScript().Do([&](CDialog* p) { half = p->IsDlgButtonChecked(IDC_ROT_HALF); }).Click(IDCANCEL));
  std::fprintf(stderr, "short angle: half turn=%d\n", half);
  INT_PTR replayed = -1;
  const std::string asked = ReplayCancel(app, surface, ID_OP_ROTATIONS, &replayed);
  std::fprintf(stderr, "replay cancel: added=%d asked=%s\n", static_cast<int>(replayed), asked.c_str());
}

}  // namespace spectrum_rotation_dialogs_test

TEST(SpectrumRotationDialogs, TheSpectrumImageDialogHandsOverItsImageAndStoresItsOptions) {
  // The fast style forks without running the test again from its start, so the child uses the very
  // folder created below.
  GTEST_FLAG_SET(death_test_style, "fast");
  const std::string registry = program_child::Folder("quorlands-spectrum-dialog-", "program");
  EXPECT_EXIT(program_child::RunProgram(registry, &spectrum_rotation_dialogs_test::SpectrumImage),
              testing::ExitedWithCode(0),
              "(.*\n)?ok: opened log hann=1 added=1 shown=1 log=0 window=1\n(.*\n)?replay: linear=1\n(.*\n)?"
              "cancel: prefilled linear=1 added=0 window=1\n(.*\n)?"
              "replay cancel: added=0 asked=Do you really want stop macro process \\?\n");
  // The child has ended once EXPECT_EXIT returns, so its settings folder can go.
  std::filesystem::remove_all(registry);
}

// The pattern follows the order of printing: Rotation reports the replay before the OK line. The
// optional groups between the reports leave room for other output on stderr.
TEST(SpectrumRotationDialogs, TheRotationDialogHandsOverItsTurnAndStoresItsChoices) {
  GTEST_FLAG_SET(death_test_style, "fast");
  const std::string registry = program_child::Folder("quorlands-rotation-dialog-", "program");
  EXPECT_EXIT(program_child::RunProgram(registry, &spectrum_rotation_dialogs_test::Rotation),
              testing::ExitedWithCode(0),
              "(.*\n)?replay: 30\n(.*\n)?ok: opened=180 added=1 wider=1 angle=30 outer=1 type=3\n(.*\n)?"
              "cancel: prefilled=30 outer=1 added=0 type=3\n(.*\n)?"
              "short angle: half turn=1\n(.*\n)?"
              "replay cancel: added=0 asked=Do you really want stop macro process \\?\n");
  std::filesystem::remove_all(registry);
}
