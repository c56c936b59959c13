// The operator commands in a started program of its own: the Operators popup rebuilt for the current
// studiable, the commands' enabling, and a command sent to the main frame leaving a derived bank item.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "AppGui.h"
#include "Application.h"
#include "BankItem.h"
#include "CmdUI.h"
#include "DialogTestKit.h"
#include "DiscMatrix.h"
#include "FloatingBankWnd.h"
#include "KXDocument.h"
#include "KXMatrix16.h"
#include "MainFrame.h"
#include "Menu.h"
#include "MessageBoxes.h"
#include "offscreen_screen.h"
#include "program_fixture.h"
#include "resource.h"

namespace operator_commands_test {

using program_test::Enabled;
using program_test::RunProgram;

std::string Folder(const char* name) { return program_test::Folder("quorlands-operators", name); }

template <class T>
T* Filled(T* m, const char16_t* name) {
  for (size_t i = 0; i < m->GetSampleCount(); ++i)
    m->GetSamples()[i] = static_cast<LONG>((i % 30) * 20 + (i / 30) * 5);
  m->SetStep(AXIS_X, 0.001);
  m->SetStep(AXIS_Y, 0.001);
  m->SetStep(AXIS_Z, 0.001);
  m->RecomputeZRange();
  m->SetName(name);
  return m;
}

// The Operators popup after the menu bar was opened: its item ids in order (0 a separator).
std::vector<UINT> OperatorsPopup(CMainFrame* frame) {
  CMenu* bar = frame->GetMenu();
  frame->SendMessage(WM_INITMENU, reinterpret_cast<WPARAM>(bar->m_hMenu));
  CMenu* popup = bar->GetSubMenu(3);
  std::vector<UINT> ids;
  for (int i = 0; popup && i < static_cast<int>(popup->GetMenuItemCount()); ++i) ids.push_back(popup->GetMenuItemID(i));
  return ids;
}

bool Has(const std::vector<UINT>& ids, UINT nID) {
  for (UINT id : ids)
    if (id == nID) return true;
  return false;
}

void OperatorsOnSurfaceAndDisc(CApplication& app) {
  CMainFrame* frame = GetMainFrame();
  CKXDocument* doc = app.GetActiveDocument();
  // Nothing current: the popup only says so.
  const std::vector<UINT> none = OperatorsPopup(frame);
  std::fprintf(stderr, "no studiable: items=%d first=%u\n", static_cast<int>(none.size()), none.empty() ? 0 : none[0]);

  CKXMatrix16* surface = Filled(new CKXMatrix16(30, 20), u"Surface");
  doc->AddToBank(nullptr, surface, TRUE);
  doc->m_pCurrentStudiable = surface;
  const std::vector<UINT> forSurface = OperatorsPopup(frame);
  std::fprintf(stderr, "surface popup: recall first=%d levelling=%d disc conversion=%d\n",
               !forSurface.empty() && forSurface[0] == ID_OP_RECALL_LAST, Has(forSurface, ID_OP_LEVELLING),
               Has(forSurface, ID_OP_DISC_TO_SURFACE));
  // One "Axes edition..." item: the command of the current studiable's kind.
  EXPECT_TRUE(Has(forSurface, ID_OP_AXES_EDITION));
  EXPECT_FALSE(Has(forSurface, ID_OP_AXES_EDITION_SECOND));
  std::unique_ptr<CKXMatrix16> profile(Filled(new CKXMatrix16(30, 1), u"Profile"));
  doc->m_pCurrentStudiable = profile.get();  // the popup looks at the current studiable's kind only
  const std::vector<UINT> forProfile = OperatorsPopup(frame);
  doc->m_pCurrentStudiable = surface;
  EXPECT_FALSE(Has(forProfile, ID_OP_AXES_EDITION));
  EXPECT_TRUE(Has(forProfile, ID_OP_AXES_EDITION_SECOND));

  // Enabling: built and applicable, in an editable document on its normal page, in the author mode.
  struct State {
    const char* name;
    int userMode;
    BOOL master, locked;
    UINT nID;
  };
  std::string states;
  for (const State st : {State{"levelling", 1, FALSE, FALSE, ID_OP_LEVELLING},
                         State{"production", 2, FALSE, FALSE, ID_OP_LEVELLING},
                         State{"master page", 1, TRUE, FALSE, ID_OP_LEVELLING},
                         State{"locked", 1, FALSE, TRUE, ID_OP_LEVELLING},
                         State{"no operators", 1, FALSE, FALSE, ID_OP_NO_OPERATORS},
                         State{"add-on", 1, FALSE, FALSE, 44000},  // enabled whether or not a function has the id
                         State{"disc only", 1, FALSE, FALSE, ID_OP_DISC_TO_SURFACE},
                         State{"recall underived", 1, FALSE, FALSE, ID_OP_RECALL_LAST}}) {
    app.m_nUserMode = st.userMode;
    doc->m_bMasterPageMode = st.master;
    doc->m_bLocked = st.locked;
    states += std::string(" ") + st.name + "=" + (Enabled(frame, st.nID) ? "on" : "off");
  }
  app.m_nUserMode = 1;
  doc->m_bMasterPageMode = FALSE;
  doc->m_bLocked = FALSE;
  std::fprintf(stderr, "surface:%s\n", states.c_str());

  // The levelling dialog and, on the recall, the same dialog again: both confirmed as they open.
  CDialogScriptRunner dialogs;
  dialogs.Then(CDialogScript().Click(IDOK)).Then(CDialogScript().Click(IDOK));
  frame->SendMessage(WM_COMMAND, ID_OP_LEVELLING);
  const int count = static_cast<int>(doc->m_Bank.GetCount());
  CBankItem* last = doc->m_Bank.GetItemAt(count - 1);
  std::fprintf(stderr, "levelled: bank=%d name=%s operator=%d rows=%d\n", count,
               last->m_pStudiable->GetName().ToUtf8().c_str(), last->m_pOperator != nullptr,
               frame->GetBankWnd()->GetList().GetItemCount());

  // The result is derived: its operator can be recalled, and the recall adds no bank item.
  doc->m_pCurrentStudiable = last->m_pStudiable;
  const BOOL recall = Enabled(frame, ID_OP_RECALL_LAST);
  frame->SendMessage(WM_COMMAND, ID_OP_RECALL_LAST);
  std::fprintf(stderr, "recall: enabled=%d bank=%d\n", recall, static_cast<int>(doc->m_Bank.GetCount()));

  CDiscMatrix* disc = Filled(new CDiscMatrix(36, 8), u"Disc");
  doc->AddToBank(nullptr, disc, TRUE);
  doc->m_pCurrentStudiable = disc;
  const std::vector<UINT> forDisc = OperatorsPopup(frame);
  const int before = static_cast<int>(doc->m_Bank.GetCount());
  frame->SendMessage(WM_COMMAND, ID_OP_LEVELLING);
  std::fprintf(stderr, "disc: levelling=%d conversion=%d in popup levelling=%d conversion=%d sent added=%d\n",
               Enabled(frame, ID_OP_LEVELLING), Enabled(frame, ID_OP_DISC_TO_SURFACE), Has(forDisc, ID_OP_LEVELLING),
               Has(forDisc, ID_OP_DISC_TO_SURFACE), static_cast<int>(doc->m_Bank.GetCount()) - before);
}

}  // namespace operator_commands_test


TEST(OperatorCommands, PopupEnablingAndARunThroughTheMainFrame) {
  GTEST_FLAG_SET(death_test_style, "fast");
  const std::string registry = operator_commands_test::Folder("run");
  EXPECT_EXIT(operator_commands_test::RunProgram(
                  registry, [](CApplication& app) { operator_commands_test::OperatorsOnSurfaceAndDisc(app); }),
              testing::ExitedWithCode(0),
              "no studiable: items=1 first=33199\n"
              "surface popup: recall first=1 levelling=1 disc conversion=0\n"
              "surface: levelling=on production=off master page=off locked=off no operators=off add-on=on "
              "disc only=off recall underived=off\n"
              "(.*\n)?"  // the toolkit may say it cannot raise the levelling dialog
              "levelled: bank=2 name=Surface > Levelled \\(LS\\) operator=1 rows=2\n"
              "(.*\n)?"  // the recall's dialog may tell the toolkit cannot raise it
              "recall: enabled=1 bank=2\n"
              "disc: levelling=0 conversion=1 in popup levelling=0 conversion=1 sent added=0\n");
  std::filesystem::remove_all(registry);
}
