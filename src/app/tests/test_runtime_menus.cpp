// The main menu's run-time popups and the frame, bank and interface commands, in a started program of
// its own: popups for no document, a profile, a surface and a series, with a registered study class;
// bank names and columns; the enabling table; screen-mode round trips.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "BankItem.h"
#include "KXDocument.h"
#include "KXMatrix16.h"
#include "KXMatrix16Series.h"
#include "KXMenu.h"
#include "KXView.h"
#include "Menu.h"
#include "WindowLooks.h"
#include "Reserve.h"
#include "ReserveClassTable.h"
#include "ProgramFolderSpan.h"
#include "program_child.h"
#include "resource.h"

namespace runtime_menus_test {

using program_child::Enabled;
using program_child::Filled;

// A study frame of the tests.
class CMenuTestStudy : public CReserve {
  DECLARE_DYNAMIC(CMenuTestStudy)

 public:
  CMenuTestStudy(CView* v, const CRect& r, int b) : CReserve(v, r, b) {}
};
IMPLEMENT_DYNAMIC(CMenuTestStudy, CReserve)

CReserve* MakeStudy(CView* v, const CRect& r, int b) { return new CMenuTestStudy(v, r, b); }

// A popup of the menu bar after the bar was opened: its ids in order (0 a separator).
std::vector<UINT> Popup(CMainFrame* frame, int nPosition, const char* png = nullptr) {
  CMenu* bar = frame->GetMenu();
  frame->SendMessage(WM_INITMENU, reinterpret_cast<WPARAM>(bar->m_hMenu));
  CMenu* popup = bar->GetSubMenu(nPosition);
  frame->SendMessage(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(popup->m_hMenu), nPosition);
  if (png && *png) QSavePopupMenuPicture(popup->m_hMenu, frame->m_hWnd, png);
  std::vector<UINT> ids;
  for (int i = 0; i < static_cast<int>(popup->GetMenuItemCount()); ++i) ids.push_back(popup->GetMenuItemID(i));
  return ids;
}

std::string Ids(const std::vector<UINT>& ids) {
  std::string s;
  for (UINT id : ids) s += (s.empty() ? "" : ",") + std::to_string(id);
  return s;
}

// Pictures of the popups go to $QUORLANDS_MENU_PICTURES when it is set.
std::string Png(const char* name) {
  const char* dir = std::getenv("QUORLANDS_MENU_PICTURES");
  return dir && *dir ? std::string(dir) + "/" + name + ".png" : std::string();
}

void StudiesAndBank(CApplication& app) {
  // The popups are read whole: no add-on definitions of another test's child may be in them.
  QProgramFolderSpan span(QProgramFolderSpan::kShared);
  CMainFrame* frame = GetMainFrame();
  CKXDocument* doc = app.GetActiveDocument();
  std::fprintf(stderr, "none: studies=%s bank=%s\n", Ids(Popup(frame, 4, Png("studies_none").c_str())).c_str(),
               Ids(Popup(frame, 2)).c_str());

  CKXMatrix16* profile = Filled(new CKXMatrix16(60, 1), u"Profile");
  doc->AddToBank(nullptr, profile, TRUE);
  doc->m_pCurrentStudiable = profile;
  std::fprintf(stderr, "profile: studies=%s\n", Ids(Popup(frame, 4, Png("studies_profile").c_str())).c_str());

  auto* series = new CKXMatrix16Series;
  series->InsertProfile(0, Filled(new CKXMatrix16(30, 1), u"a"));
  series->InsertProfile(1, Filled(new CKXMatrix16(30, 1), u"b"));
  series->SetName(u"Series");
  doc->AddToBank(nullptr, series, TRUE);
  doc->m_pCurrentStudiable = series;
  std::fprintf(stderr, "series: studies=%s\n", Ids(Popup(frame, 4, Png("studies_series").c_str())).c_str());

  // A surface, once alone and once with a registered study class besides its own.
  CKXMatrix16* surface = Filled(new CKXMatrix16(30, 20), u"Surface & co");
  doc->AddToBank(nullptr, surface, TRUE);
  doc->m_pCurrentStudiable = surface;
  const std::string alone = Ids(Popup(frame, 4));
  RegisterStudyReserve(2, 32900, &MakeStudy, "CMenuTestStudy");
  RegisterStudyReserve(2, 32927, &MakeStudy, "CMenuTestStudy");
  RegisterStudyReserve(2, 32958, &MakeStudy, "CMenuTestStudy");  // a debug study: not without "/DEBUG"
  std::fprintf(stderr, "surface: alone=%s registered=%s\n", alone.c_str(),
               Ids(Popup(frame, 4, Png("studies_surface").c_str())).c_str());
  // The bitmap axonometrics, superseded by the 3-D frames of the same texts, are offered in debug mode only.
  app.m_bDebug = TRUE;
  std::fprintf(stderr, "surface in debug mode: %s\n", Ids(Popup(frame, 4)).c_str());
  app.m_bDebug = FALSE;

  // The command makes the frame of the current studiable, and the study's item is then checked.
  frame->SendMessage(WM_COMMAND, 32927);
  const CReserve* made = doc->m_Reserves.IsEmpty() ? nullptr : doc->m_Reserves.GetTail();
  std::fprintf(stderr, "made: class=%s command=%u bank=%d checked=%d\n",
               made ? made->GetRuntimeClass()->m_lpszClassName : "-", made ? made->m_nCreatingCommand : 0,
               made ? made->m_nBankPosition : -9, program_child::Update(frame, 32927).m_nCheck);

  // Bank names: as plain text, cut after 50 characters; the current item checked.
  surface->SetName(u"Grain & pore map with a very long name that goes on past fifty characters   ");
  doc->m_Bank.GetItemAt(2)->RebuildName();
  Popup(frame, 2, Png("bank_popup").c_str());
  CMenu* bank = frame->GetMenu()->GetSubMenu(2);
  CString text;
  bank->GetMenuString(ID_BANK_EMPTY + 2, text, MF_BYCOMMAND);
  std::fprintf(stderr, "bank: items=%d text=[%s] checked=%d\n", bank->GetMenuItemCount(), text.ToUtf8().c_str(),
               (bank->GetMenuState(ID_BANK_EMPTY + 2, MF_BYCOMMAND) & MF_CHECKED) != 0);

  // The bar is owner-drawn: an item whose text its update changes stays so, with that text.
  CString shown;
  bank->GetMenuString(ID_VIEW_BANK, shown, MF_BYCOMMAND);
  std::fprintf(stderr, "owner-drawn: bar=%d item=%d text=[%s]\n", dynamic_cast<CKXMenu*>(frame->GetMenu()) != nullptr,
               (bank->GetMenuState(ID_VIEW_BANK, MF_BYCOMMAND) & MF_OWNERDRAW) != 0, shown.ToUtf8().c_str());

  // A bank command picks the item; one past the end leaves nothing current.
  frame->SendMessage(WM_COMMAND, ID_BANK_EMPTY);
  const BOOL first = doc->m_pCurrentStudiable == profile;
  frame->SendMessage(WM_COMMAND, ID_BANK_EMPTY + 10);
  std::fprintf(stderr, "pick: first=%d past=%d\n", first, doc->m_pCurrentStudiable == nullptr);

  // 99 items break the bank popup into columns within 90 % of the desktop's height (1024).
  for (int i = 0; i < 96; ++i) doc->AddToBank(nullptr, Filled(new CKXMatrix16(8, 8), u"S"), i == 95);
  Popup(frame, 2, Png("bank_columns").c_str());
  int firstBreak = -1;
  for (int i = 0; i < static_cast<int>(bank->GetMenuItemCount()) && firstBreak < 0; ++i)
    if (bank->GetMenuState(static_cast<UINT>(i), MF_BYPOSITION) & MF_MENUBARBREAK) firstBreak = i;
  std::fprintf(stderr, "columns: items=%d limit=%d first break=%d\n", bank->GetMenuItemCount(), GetMenuColumnLimit(),
               firstBreak);
  UnregisterReserveClass(2, 32900);
  UnregisterReserveClass(2, 32927);
  UnregisterReserveClass(2, 32958);
}

int g_nBoxes = 0;
int CountBox(const CString&, UINT, UINT) {
  ++g_nBoxes;
  return IDOK;
}

// 48 mini-macros fill the popup after its five fixed items; a 49th is left out without a message (the
// limit is said when one more would be saved, not on every opening of the menu).
void MiniMacros() {
  CMenu popup;
  popup.CreatePopupMenu();
  for (int i = 0; i < 5; ++i) popup.AppendMenu(MF_STRING, 33306 + static_cast<UINT>(i), u"Fixed");
  SetMessageBoxHook(&CountBox);
  std::string counts;
  for (const int n : {0, 1, 48, 49}) {
    CStringArray names;
    for (int i = 0; i < n; ++i) names.Add(i == 0 ? CString(u"Clean & level") : CString(u"Macro"));
    const int listed = FillMiniMacrosMenu(popup, names);
    CString first;
    popup.GetMenuString(5, first, MF_BYPOSITION);
    counts += " " + std::to_string(n) + ":" + std::to_string(listed) + "/" + std::to_string(popup.GetMenuItemCount()) +
              "/" + std::to_string(popup.GetMenuItemID(5)) + "/" + first.ToUtf8().c_str();
  }
  SetMessageBoxHook(&program_child::AnswerOk);
  std::fprintf(stderr, "mini-macros:%s boxes=%d\n", counts.c_str(), g_nBoxes);
}

void Enabling(CApplication& app) {
  MiniMacros();
  CMainFrame* frame = GetMainFrame();
  CKXDocument* doc = app.GetActiveDocument();
  const std::vector<UINT> illustrations = Popup(frame, 7, Png("illustrations").c_str());
  bool debugItems = false, resultsTable = false;
  for (UINT id : illustrations) {
    debugItems |= id >= 33017 && id <= 33019;
    resultsTable |= id == ID_ILLUSTRATION_RESULTS_TABLE;
  }
  std::fprintf(stderr, "illustrations: items=%d debug=%d results table=%d\n", static_cast<int>(illustrations.size()),
               debugItems, resultsTable);

  CKXMatrix16* surface = Filled(new CKXMatrix16(30, 20), u"Surface");
  doc->AddToBank(nullptr, surface, TRUE);
  doc->m_pCurrentStudiable = surface;
  // A command whose frame class is not built is greyed: the meshed axonometric's and the history's
  // classes taken away for the check.
  const TReserveClassRow history = *FindReserveClassRow(kIllustrationTable, 33014);
  const TReserveClassRow meshed = *FindReserveClassRow(2, 32901);
  UnregisterReserveClass(kIllustrationTable, 33014);
  UnregisterReserveClass(2, 32901);
  std::fprintf(stderr, "unbuilt: study=%d illustration=%d\n", Enabled(frame, 32901), Enabled(frame, 33014));
  RegisterIllustrationReserve(33014, history.pfn, history.pszClassName);
  RegisterStudyReserve(2, 32901, meshed.pfn, meshed.pszClassName);
  RegisterStudyReserve(2, 32900, &MakeStudy, "CMenuTestStudy");
  for (const UINT id : {33000u, 33008u, 33010u, 33012u}) RegisterIllustrationReserve(id, &MakeStudy, "CMenuTestStudy");
  RegisterStatisticsReserve(33051, &MakeStudy, "CMenuTestStudy");
  struct State {
    const char* name;
    int userMode;
    BOOL master, locked;
  };
  const UINT ids[] = {32900, 32899, 33000, 33008, 33010, 33012, 33051, 33300, 33310, 32849, 32850, 44050, 44100, 44101};
  for (const State st : {State{"author", 1, FALSE, FALSE}, State{"production", 2, FALSE, FALSE},
                         State{"master", 1, TRUE, FALSE}, State{"locked", 1, FALSE, TRUE},
                         State{"screen", 6, FALSE, FALSE}, State{"screen user", 5, FALSE, FALSE},
                         State{"mode 3", 3, FALSE, FALSE}, State{"mode 4", 4, FALSE, FALSE}}) {
    app.m_nUserMode = st.userMode;
    doc->m_bMasterPageMode = st.master;
    doc->m_bLocked = st.locked;
    std::string on;
    for (UINT id : ids) on += Enabled(frame, id) ? '1' : '0';
    std::fprintf(stderr, "%s=%s\n", st.name, on.c_str());
  }
  app.m_nUserMode = 1;
  doc->m_bMasterPageMode = FALSE;
  doc->m_bLocked = FALSE;

  // Screen mode and back: the page is the client area (at least 400 x 310), the user mode follows.
  frame->SendMessage(WM_COMMAND, ID_SCREEN_MODE);
  CView* view = frame->GetActiveView();
  CRect client;
  view->GetClientRect(&client);
  // (The width was measured before the vertical scroll bar went.)
  const int dw = static_cast<int>(client.Width()) - doc->m_nPageWidth;
  std::fprintf(stderr, "screen: on=%d mode=%d checked=%d page=client %d\n", app.m_bScreenMode, app.m_nUserMode,
               program_child::Update(frame, ID_SCREEN_MODE).m_nCheck,
               doc->m_nPageHeight == client.Height() && (dw == 0 || dw == GetSystemMetrics(SM_CXVSCROLL)));
  frame->SendMessage(WM_COMMAND, ID_DOCUMENT_MODE);
  std::fprintf(stderr, "document: on=%d mode=%d checked=%d\n", !app.m_bScreenMode, app.m_nUserMode,
               program_child::Update(frame, ID_DOCUMENT_MODE).m_nCheck);
}

// The Help popup offers the quick reference, the tutorials and the example documents found beside the
// program, once however often the bar is opened; a tutorial's item opens that document.
void HelpDocuments(CApplication& app) {
  CMainFrame* frame = GetMainFrame();
  const std::filesystem::path root = std::filesystem::path(std::getenv("QUORLANDS_REGISTRY")) / "install";
  const std::pair<const char*, std::vector<const char*>> folders[] = {
      {"Quick Reference Guide/English", {"Guide.qrl"}},
      {"Tutorials/English", {"First steps.qrl", "Filters.qrl", "notes.txt.bak"}},
      {"Example Documents/English", {"Roughness.qrl"}}};
  CDocument* before = app.GetActiveDocument();
  for (const auto& [folder, files] : folders) {
    std::filesystem::create_directories(root / folder);
    for (const char* file : files) before->OnSaveDocument(CString::FromUtf8((root / folder / file).string()));
  }
  app.SetProgramFolder(CString::FromUtf8((root / "bin").string() + "/"));
  const int help = frame->GetMenu()->GetMenuItemCount() - 1;
  Popup(frame, help);
  const std::vector<UINT> ids = Popup(frame, help, Png("help_documents").c_str());
  CMenu* popup = frame->GetMenu()->GetSubMenu(help);
  CString quick, tutorials, second;
  popup->GetMenuString(ID_QUICK_REFERENCE, quick, MF_BYCOMMAND);
  popup->GetMenuString(2, tutorials, MF_BYPOSITION);
  CMenu* sub = popup->GetSubMenu(2);
  if (TPopupDesc* d = sub ? GetMenuItemDesc(FALSE, ID_TUTORIAL_FIRST + 2, sub) : nullptr) second = d->m_strText;
  std::fprintf(stderr, "help: ids=%s quick=%s tutorials=%s items=%d second=%s\n", Ids(ids).c_str(),
               quick.ToUtf8().c_str(), tutorials.ToUtf8().c_str(), sub ? sub->GetMenuItemCount() : -1,
               second.ToUtf8().c_str());
  frame->SendMessage(WM_COMMAND, ID_TUTORIAL_FIRST + 2);
  CDocument* opened = app.GetActiveDocument();
  const std::string path = opened ? std::string(opened->GetPathName().ToUtf8().c_str()) : std::string();
  const std::string expected = (root / "Tutorials/English" / (std::string(second.ToUtf8().c_str()) + ".qrl")).string();
  std::fprintf(stderr, "opened: the second tutorial=%d\n", !second.IsEmpty() && path == expected);
}

}  // namespace runtime_menus_test

TEST(RunTimeMenus, HelpOffersTheDocumentsBesideTheProgram) {
  GTEST_FLAG_SET(death_test_style, "fast");
  const std::string registry = program_child::Folder("quorlands-menus-", "help");
  EXPECT_EXIT(program_child::RunProgram(registry, [](CApplication& app) { runtime_menus_test::HelpDocuments(app); }),
              testing::ExitedWithCode(0),
              "help: ids=50383,53040,4294967295,4294967295,50376,0,57664 quick=Guide tutorials=Tutorials items=2 "
              "second=F.*\n(.*\n)?opened: the second tutorial=1\n");
  std::filesystem::remove_all(registry);
}

TEST(RunTimeMenus, StudiesAndBankFollowTheDocument) {
  GTEST_FLAG_SET(death_test_style, "fast");
  const std::string registry = program_child::Folder("quorlands-menus-", "studies");
  EXPECT_EXIT(program_child::RunProgram(registry, [](CApplication& app) { runtime_menus_test::StudiesAndBank(app); }),
              testing::ExitedWithCode(0),
              "none: studies=32899 bank=59424,43121,0,33310,33311,33300,0,4294967295,0,33501\n"
              "profile: studies=32905,32913,0,32903,32943,32957,32947,32915,0,32907,32904,32916,32918,32967,32919,0,32912,32921,32938,32955,32917,32948\n"
              "series: studies=32962,0,32907,0,32949,32950,32956\n"
              "surface: alone=32900,32960,32961,32908,32909,0,32903,32943,32937,32941,32927,32914,0,32907,32904,32916,32940,32967,32964,32939,32946,0,32912,32921,32926,32944,32938,32925,32928,32929,32965 registered=32900,32960,32961,32908,32909,0,32903,32943,32937,32941,32927,32914,0,32907,32904,32916,32940,32967,32964,32939,32946,0,32912,32921,32926,32944,32938,32925,32928,32929,32965\n"
              "surface in debug mode: 32900,32901,32902,32960,32961,32908,32909,0,32903,32943,32937,32941,32927,32914,0,32907,32904,32916,32940,32967,32964,32939,32946,0,32912,32921,32926,32944,32938,32925,32928,32929,32965,0,32958\n"
              "made: class=CMenuTestStudy command=32927 bank=2 checked=1\n"
              "bank: items=12 text=\\[3 : Grain && pore map with a very long name that go\\.\\.\\.\\] checked=1\n"
              "owner-drawn: bar=1 item=1 text=\\[Hide the bank of studiables  \\]\n"
              "pick: first=1 past=1\n"
              "columns: items=108 limit=921 first break=41\n");
  std::filesystem::remove_all(registry);
}

TEST(RunTimeMenus, EnablingTableAndScreenModes) {
  GTEST_FLAG_SET(death_test_style, "fast");
  const std::string registry = program_child::Folder("quorlands-menus-", "enabling");
  // Columns: 32900 study, 32899 "No studies", 33000 text, 33008 legend (no frame), 33010 palette
  // (surface), 33012 identity card, 33051 statistics (no population), 33300 unused studiables,
  // 33310 rename, 32849 "No mini-macro", 32850 a mini-macro, 44050 an add-on function, 44100 "No
  // external command", 44101 an external command.
  EXPECT_EXIT(program_child::RunProgram(registry, [](CApplication& app) { runtime_menus_test::Enabling(app); }),
              testing::ExitedWithCode(0),
              "mini-macros: 0:0/6/32849/No mini-macro 1:1/6/32850/Clean && level 48:48/53/32850/Clean && level "
              "49:48/53/32850/Clean && level boxes=0\n"
              "illustrations: items=18 debug=0 results table=1\n"
              "unbuilt: study=0 illustration=0\n"
              "author=10101101101101\n"
              "production=00000000001001\n"
              "master=00100001101001\n"
              "locked=00000000001001\n"
              "screen=10101101101101\n"
              "screen user=10101101101101\n"
              "mode 3=00000000001001\n"
              "mode 4=00000000001001\n"
              "screen: on=1 mode=6 checked=1 page=client 1\n"
              "document: on=1 mode=1 checked=1\n");
  std::filesystem::remove_all(registry);
}

namespace runtime_menus_test {

// A submenu of eight items reads like a separator in its state word: it must stay.
void SubmenuOfEightKept() {
  QEnsureApplication();
  CMenu popup;
  CMenu eight;
  popup.CreatePopupMenu();
  eight.CreatePopupMenu();
  for (UINT i = 0; i < 8; ++i) eight.AppendMenu(MF_STRING, 200 + i, u"item");
  popup.AppendMenu(MF_SEPARATOR, 0, nullptr);
  popup.AppendMenu(MF_STRING, 100, u"first");
  popup.AppendMenu(MF_SEPARATOR, 0, nullptr);
  popup.AppendMenu(MF_POPUP, reinterpret_cast<UINT_PTR>(eight.Detach()), u"Eight");
  popup.AppendMenu(MF_SEPARATOR, 0, nullptr);
  RemoveExtraSeparators(popup);
  const bool kept = popup.GetMenuItemCount() == 3 && popup.GetMenuItemID(0) == 100 && IsMenuSeparatorAt(popup, 1) &&
                    !IsMenuSeparatorAt(popup, 2) && popup.GetSubMenu(2) != nullptr;
  std::_Exit(kept ? 0 : 1);
}

}  // namespace runtime_menus_test

TEST(RunTimeMenus, ASubmenuOfEightItemsIsNoSeparator) {
  GTEST_FLAG_SET(death_test_style, "fast");
  EXPECT_EXIT(runtime_menus_test::SubmenuOfEightKept(), testing::ExitedWithCode(0), "");
}
