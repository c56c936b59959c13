// The frequency edition, retouching, fill-in, motif segmentation and partition levelling commands in
// a started program of its own: each, sent to the main frame on a current studiable of its kinds with
// the stored defaults, leaves its named results in the bank; on a disc each is disabled and adds
// nothing. The bank window is saved as a picture after the runs.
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

namespace cleaning_commands_test {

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
  const Row rows[] = {{ID_OP_FFT_EDITION_FILTERING, surface},    {ID_OP_ERASE_DEFECTS, surface},
                      {ID_OP_RETOUCH_SURFACE_POINTS, surface},    {ID_OP_RETOUCH_PROFILE_POINTS, profile},
                      {ID_OP_FILL_NON_MEASURED_POINTS, profile},  {ID_OP_BINARY_SEGMENTATION, surface},
                      {ID_OP_PARTITION_LEVELLING, surface}};
  for (const Row& row : rows) {
    doc->m_pCurrentStudiable = row.pOn;
    const BOOL bEnabled = Enabled(frame, row.nID);
    const int before = static_cast<int>(doc->m_Bank.GetCount());
    frame->SendMessage(WM_COMMAND, row.nID);
    const int after = static_cast<int>(doc->m_Bank.GetCount());
    std::string names;
    for (int i = before; i < after; ++i) {
      CBankItem* item = doc->m_Bank.GetItemAt(i);
      names += std::string(i > before ? " | " : "") + item->m_pStudiable->GetName().ToUtf8().c_str() +
               (item->m_pOperator ? "" : " (no operator)");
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
  QSaveWindowPicture(bank->m_hWnd, (dir / "bank-window-cleaning-operators.png").c_str());
}

}  // namespace cleaning_commands_test

TEST(CleaningOperatorCommands, EachRunsFromTheMainFrameOnItsKindsAndIsDisabledOnADisc) {
  program_test::ExpectProgramPrints(
      "quorlands-cleaning", [](CApplication& app) { cleaning_commands_test::RunEachCommand(app); },
      "33211: enabled=1 added=1 disc enabled=0 added=0: Surface > Filtered\n"
      "33210: enabled=1 added=1 disc enabled=0 added=0: Surface > Surface retouched \\(filling in "
      "Non-Measured Points\\)\n"
      "33243: enabled=1 added=1 disc enabled=0 added=0: Surface > Surface retouched \\(filling in "
      "Non-Measured Points\\)\n"
      "33252: enabled=1 added=1 disc enabled=0 added=0: Profile > Profile retouched \\(filling in "
      "Non-Measured Points\\)\n"
      "33230: enabled=1 added=1 disc enabled=0 added=0: Profile > Non-measured points erased\n"
      "33254: enabled=1 added=1 disc enabled=0 added=0: Surface > Segmented, Hills detection\n"
      "33256: enabled=1 added=2 disc enabled=0 added=0: Surface > Levelled using partitions \\| "
      "Surface > Partitioned\n");
}
