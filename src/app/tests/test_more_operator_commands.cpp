// The symmetry, subtraction, spectrum, correlation, axis edition, generator and flatness commands
// in a started program of its own: each, sent to the main frame on a current studiable of its kinds
// with the stored defaults, leaves its named results in the bank (the two that take a second surface
// from their dialog make nothing without one); on a disc each is disabled and adds nothing. The bank
// window is saved as a picture after the runs.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "AppGui.h"
#include "Application.h"
#include "BankItem.h"
#include "CmdUI.h"
#include "DiscMatrix.h"
#include "FileSystem.h"
#include "FloatingBankWnd.h"
#include "KXDocument.h"
#include "KXMatrix16.h"
#include "MainFrame.h"
#include "MessageBoxes.h"
#include "WindowLooks.h"
#include "program_fixture.h"
#include "resource.h"

namespace more_commands_test {

using program_test::Enabled;

template <class T>
T* Filled(T* m, const char16_t* name) {
  const int nx = m->GetNx();
  for (size_t i = 0; i < m->GetSampleCount(); ++i) {
    const int x = static_cast<int>(i % nx), y = static_cast<int>(i / nx);
    m->GetSamples()[i] = static_cast<LONG>(400 * ((x / 6 + y / 6) % 2) + 10 * x + 5 * y);
  }
  m->SetStep(AXIS_X, 0.001);
  m->SetStep(AXIS_Y, 0.001);
  m->SetStep(AXIS_Z, 0.001);
  m->RecomputeZRange();
  m->SetName(name);
  return m;
}

void RunEachCommand(CApplication& app) {
  CMainFrame* frame = GetMainFrame();
  CKXDocument* doc = app.GetActiveDocument();
  CKXMatrix16* surface = Filled(new CKXMatrix16(48, 36), u"Surface");
  CKXMatrix16* profile = Filled(new CKXMatrix16(200, 1), u"Profile");
  CDiscMatrix* disc = Filled(new CDiscMatrix(36, 8), u"Disc");
  for (CKXObject* p : std::initializer_list<CKXObject*>{surface, profile, disc}) doc->AddToBank(nullptr, p, TRUE);
  struct Row {
    UINT nID;
    CKXObject* pOn;
  };
  const Row rows[] = {{ID_OP_SYMMETRIES, surface},         {ID_OP_SYMMETRIES, profile},
                      {ID_OP_SURFACE_SUBTRACTION, surface}, {ID_OP_FOURIER_MODULUS, surface},
                      {ID_OP_AUTOCORRELATION, profile},     {ID_OP_INTERCORRELATION, surface},
                      {ID_OP_AXES_EDITION, surface},        {ID_OP_AXES_EDITION_SECOND, profile},
                      {ID_OP_SURFACE_GENERATOR, surface},   {ID_OP_FLATNESS_SURFACE, surface}};
  for (const Row& row : rows) {
    doc->m_pCurrentStudiable = row.pOn;
    const BOOL bEnabled = Enabled(frame, row.nID);
    const int before = static_cast<int>(doc->m_Bank.GetCount());
    frame->SendMessage(WM_COMMAND, row.nID);
    const int after = static_cast<int>(doc->m_Bank.GetCount());
    std::string names;
    for (int i = before; i < after; ++i) {
      CBankItem* item = doc->m_Bank.GetItemAt(i);
      names += std::string(i > before ? " | " : "") + item->m_pStudiable->GetName().ToUtf8().c_str();
    }
    doc->m_pCurrentStudiable = disc;
    const BOOL bOnDisc = Enabled(frame, row.nID);
    frame->SendMessage(WM_COMMAND, row.nID);
    std::fprintf(stderr, "%u: enabled=%d added=%d disc enabled=%d added=%d: %s\n", row.nID, bEnabled, after - before,
                 bOnDisc, static_cast<int>(doc->m_Bank.GetCount()) - after, names.c_str());
  }
  CFloatingBankWnd* bank = frame->GetBankWnd();
  if (!bank->IsVisible()) frame->SendMessage(WM_COMMAND, ID_VIEW_BANK);
  bank->SetWindowPos(nullptr, 0, 0, 420, 760, SWP_NOMOVE | SWP_NOZORDER);
  QProcessPendingMessages();
  bank->GetList().Invalidate();
  bank->GetList().UpdateWindow();
  const auto dir = std::filesystem::path(QGetProgramFolder().ToUtf8()) / ".." / "pictures";
  std::filesystem::create_directories(dir);
  QSaveWindowPicture(bank->m_hWnd, (dir / "bank-window-more-operators.png").c_str());
}

}  // namespace more_commands_test

TEST(MoreOperatorCommands, EachRunsFromTheMainFrameOnItsKindsAndIsDisabledOnADisc) {
  program_test::ExpectProgramPrints(
      "quorlands-more-operators", [](CApplication& app) { more_commands_test::RunEachCommand(app); },
      "33202: enabled=1 added=1 disc enabled=0 added=0: Surface > Mirrored in Y\n"
      "33202: enabled=1 added=1 disc enabled=0 added=0: Profile > H mirrored\n"
      "33222: enabled=1 added=0 disc enabled=0 added=0: \n"
      "33233: enabled=1 added=1 disc enabled=0 added=0: Surface > FFT Spectrum\n"
      "33212: enabled=1 added=1 disc enabled=0 added=0: Profile > Autocorrelated\n"
      "33232: enabled=1 added=0 disc enabled=0 added=0: \n"
      "33253: enabled=1 added=1 disc enabled=0 added=0: Surface > Axis edition\n"
      "33255: enabled=1 added=1 disc enabled=0 added=0: Profile > Axis edition\n"
      "33228: enabled=1 added=1 disc enabled=0 added=0: Generated surface\n"
      "33236: enabled=1 added=1 disc enabled=0 added=0: Surface > Result of operator Flatness Surface\n");
}
