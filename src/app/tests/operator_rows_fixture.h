// Operator commands sent to a started program's main frame, one row a command on a studiable of its
// kinds, then again on a disc; each prints what it added to the bank. The bank window is then saved
// as a picture.
#pragma once

#include <cstdio>
#include <filesystem>
#include <initializer_list>
#include <string>

#include "AppGui.h"
#include "BankItem.h"
#include "DiscMatrix.h"
#include "FileSystem.h"
#include "FloatingBankWnd.h"
#include "KXDocument.h"
#include "KXMatrix16.h"
#include "MainFrame.h"
#include "WindowLooks.h"
#include "program_fixture.h"
#include "resource.h"

namespace program_test {

// A checkerboard on a slope, steps of 0.001.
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

struct TCommandRow {
  UINT nID;
  CKXObject* pOn;
};

// The document's surface, profile and disc, added to its bank.
struct TKinds {
  CKXMatrix16* surface;
  CKXMatrix16* profile;
  CDiscMatrix* disc;
};
inline TKinds AddKinds(CKXDocument* doc) {
  TKinds k{Filled(new CKXMatrix16(48, 36), u"Surface"), Filled(new CKXMatrix16(200, 1), u"Profile"),
           Filled(new CDiscMatrix(36, 8), u"Disc")};
  for (CKXObject* p : std::initializer_list<CKXObject*>{k.surface, k.profile, k.disc}) doc->AddToBank(nullptr, p, TRUE);
  return k;
}

// The bank window, nHeight high, saved as pictures/<picture>.
inline void SaveBankWindowPicture(const char* pszPicture, int nHeight) {
  CMainFrame* frame = GetMainFrame();
  CFloatingBankWnd* bank = frame->GetBankWnd();
  if (!bank->IsVisible()) frame->SendMessage(WM_COMMAND, ID_VIEW_BANK);
  bank->SetWindowPos(nullptr, 0, 0, 420, nHeight, SWP_NOMOVE | SWP_NOZORDER);
  QProcessPendingMessages();
  bank->GetList().Invalidate();
  bank->GetList().UpdateWindow();
  const auto dir = std::filesystem::path(QGetProgramFolder().ToUtf8()) / ".." / "pictures";
  std::filesystem::create_directories(dir);
  QSaveWindowPicture(bank->m_hWnd, (dir / pszPicture).c_str());
}

// Sends each row's command on its studiable, then on the disc; prints "id: enabled=.. added=.. disc
// enabled=.. added=..: names" (with " (no operator)" after a name when bMarkPlain). The bank window
// is saved as pictures/<picture>.
template <class TRows>
void RunCommandRows(CKXDocument* doc, CDiscMatrix* disc, const TRows& rows, const char* pszPicture, bool bMarkPlain) {
  CMainFrame* frame = GetMainFrame();
  for (const TCommandRow& row : rows) {
    doc->m_pCurrentStudiable = row.pOn;
    const BOOL bEnabled = Enabled(frame, row.nID);
    const int before = static_cast<int>(doc->m_Bank.GetCount());
    frame->SendMessage(WM_COMMAND, row.nID);
    const int after = static_cast<int>(doc->m_Bank.GetCount());
    std::string names;
    for (int i = before; i < after; ++i) {
      CBankItem* item = doc->m_Bank.GetItemAt(i);
      names += std::string(i > before ? " | " : "") + item->m_pStudiable->GetName().ToUtf8().c_str() +
               (bMarkPlain && !item->m_pOperator ? " (no operator)" : "");
    }
    doc->m_pCurrentStudiable = disc;
    const BOOL bOnDisc = Enabled(frame, row.nID);
    frame->SendMessage(WM_COMMAND, row.nID);
    std::fprintf(stderr, "%u: enabled=%d added=%d disc enabled=%d added=%d: %s\n", row.nID, bEnabled, after - before,
                 bOnDisc, static_cast<int>(doc->m_Bank.GetCount()) - after, names.c_str());
  }
  SaveBankWindowPicture(pszPicture, 760);
}

}  // namespace program_test
