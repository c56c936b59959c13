// The spectrum image, rotation and frequency edition dialogs opened from their commands in a started
// program: OK adds the result with the dialog's choices and stores them, the next dialog opens with
// them, Cancel adds nothing, and a Cancel while a template replays asks first.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

#include "BankItem.h"
#include "DialogPictures.h"
#include "DialogTestKit.h"
#include "KXDocument.h"
#include "KXMatrix16.h"
#include "ProfileAccess.h"
#include "SpectrumOperator.h"
#include "program_child.h"
#include "resource.h"

namespace spectrum_rotation_dialogs_test {

// Two waves, along X and along Y.
CKXMatrix16* Waves(int nx, int ny) {
  auto* m = new CKXMatrix16(nx, ny);
  for (int y = 0; y < ny; ++y)
    for (int x = 0; x < nx; ++x)
      m->At(x, y) = static_cast<LONG>(std::lround(800.0 * std::sin(2 * M_PI * x / 8.0) + 300.0 * std::cos(2 * M_PI * y / 6.0)));
  for (int axis : {AXIS_X, AXIS_Y, AXIS_Z}) m->SetStep(axis, 0.001);
  m->RecomputeZRange();
  m->SetName(u"Surface");
  return m;
}

// Sends the command with the studiable current and the script for its dialog; the bank items added.
INT_PTR Send(CApplication& app, CKXObject* current, UINT nID, CDialogScript script, CBankItem** ppLast = nullptr) {
  CKXDocument* doc = app.GetActiveDocument();
  doc->m_pCurrentStudiable = current;
  const INT_PTR before = doc->m_Bank.GetCount();
  CDialogScriptRunner runner;
  runner.Then(std::move(script));
  GetMainFrame()->SendMessage(WM_COMMAND, nID);
  const INT_PTR count = doc->m_Bank.GetCount();
  if (ppLast) *ppLast = doc->m_Bank.GetItemAt(count - 1);
  return count - before;
}

// A Cancel while a template replays asks first; the message asked.
std::string ReplayCancel(CApplication& app, CKXObject* current, UINT nID, INT_PTR* pAdded) {
  CKXDocument* doc = app.GetActiveDocument();
  const int mode = doc->m_nOpenMode;
  doc->m_nOpenMode = 3;
  CMessageBoxRecorder boxes(IDYES);
  *pAdded = Send(app, current, nID, CDialogScript().Click(IDCANCEL));
  doc->m_nOpenMode = mode;
  return boxes.m_boxes.empty() ? "none" : boxes.m_boxes[0].strText.ToUtf8().c_str();
}

bool SameSamples(const CKXObject* a, const CKXMatrix16* b) {
  const auto* m = dynamic_cast<const CKXMatrix16*>(a);
  if (!m || !b || m->GetNx() != b->GetNx() || m->GetNy() != b->GetNy()) return false;
  return std::equal(m->GetSamples(), m->GetSamples() + m->GetSampleCount(), b->GetSamples());
}

void SpectrumImage(CApplication& app) {
  CKXDocument* doc = app.GetActiveDocument();
  CKXMatrix16* surface = Waves(64, 48);
  doc->AddToBank(nullptr, surface, TRUE);
  int opened = -1;
  CDialogScript ok;
  ok.Do([&](CDialog* p) { opened = p->IsDlgButtonChecked(IDC_FFT_LOGARITHMIC) && p->IsDlgButtonChecked(IDC_FFT_HANN_WINDOW); });
  ok.Grab(DialogPicture("program-fourier-transform-modulus")).Click(IDC_FFT_LINEAR).Click(IDOK);
  CBankItem* last = nullptr;
  const INT_PTR added = Send(app, surface, ID_OP_FOURIER_MODULUS, std::move(ok), &last);
  std::unique_ptr<CKXMatrix16> linear;
  CSpectrumOperator::ComputeSpectrum(surface, linear, FALSE, 1);
  std::fprintf(stderr, "ok: opened log hann=%d added=%d shown=%d log=%d window=%d\n", opened, static_cast<int>(added),
               added ? SameSamples(last->m_pStudiable, linear.get()) : -1,
               ShellGetProfileInt(u"Dialogs\\FourierTransform", u"m_bModeLog", 7),
               ShellGetProfileInt(u"Dialogs\\FourierTransform", u"m_nWindowFunctionType", 7));
  int linearChecked = -1;
  CDialogScript cancel;
  cancel.Do([&](CDialog* p) { linearChecked = p->IsDlgButtonChecked(IDC_FFT_LINEAR); }).Click(IDC_FFT_NO_WINDOW).Click(IDCANCEL);
  const INT_PTR none = Send(app, surface, ID_OP_FOURIER_MODULUS, std::move(cancel));
  std::fprintf(stderr, "cancel: prefilled linear=%d added=%d window=%d\n", linearChecked, static_cast<int>(none),
               ShellGetProfileInt(u"Dialogs\\FourierTransform", u"m_nWindowFunctionType", 7));
  INT_PTR replayed = -1;
  const std::string asked = ReplayCancel(app, surface, ID_OP_FOURIER_MODULUS, &replayed);
  std::fprintf(stderr, "replay cancel: added=%d asked=%s\n", static_cast<int>(replayed), asked.c_str());
}

}  // namespace spectrum_rotation_dialogs_test

TEST(SpectrumRotationDialogs, TheSpectrumImageDialogHandsOverItsImageAndStoresItsOptions) {
  GTEST_FLAG_SET(death_test_style, "fast");
  const std::string registry = program_child::Folder("quorlands-spectrum-dialog-", "program");
  EXPECT_EXIT(program_child::RunProgram(registry, &spectrum_rotation_dialogs_test::SpectrumImage),
              testing::ExitedWithCode(0),
              "(.*\n)?ok: opened log hann=1 added=1 shown=1 log=0 window=1\n(.*\n)?"
              "cancel: prefilled linear=1 added=0 window=1\n(.*\n)?"
              "replay cancel: added=0 asked=Do you really want stop macro process \\?\n");
  std::filesystem::remove_all(registry);
}
