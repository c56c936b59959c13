// How the program looks at 96 dpi: every menu of the resource script as the program builds and shows
// it, every dialog template and the main frame's bars. Each text, measured with the font it is
// drawn with, fits the rectangle it is drawn in, and no two items overlap unless the layout means it
// (a group box around its controls). With QUORLANDS_LOOKS_PICTURES set, the pictures of everything
// checked are saved as PNG files (see Pictures()).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "AppGui.h"
#include "Application.h"
#include "KXMenu.h"
#include "KXRCManagement.h"
#include "MainFrame.h"
#include "Resources.h"
#include "SequenceToolBar.h"
#include "DialogServices.h"
#include "WinApp.h"
#include "WndDC.h"
#include "offscreen_screen.h"
#include "WindowLooks.h"
#include "resource.h"

namespace {

struct Report {
  int faults = 0;
  void Add(const std::string& where, const std::string& what) {
    std::fprintf(stderr, "fault: %s: %s\n", where.c_str(), what.c_str());
    ++faults;
  }
};

std::string Utf8(const std::u16string& s) { return CString(s.c_str()).ToUtf8(); }
std::string Utf8(const CString& s) { return s.ToUtf8(); }

// The folder for the pictures: the one QUORLANDS_LOOKS_PICTURES names when it is an absolute path,
// else (any other value) "quorlands-looks-pictures" in the temporary folder; none when it is unset.
std::string Pictures() {
  const char* env = std::getenv("QUORLANDS_LOOKS_PICTURES");
  if (!env || !*env) return std::string();
  const std::filesystem::path dir =
      env[0] == '/' ? std::filesystem::path(env) : std::filesystem::temp_directory_path() / "quorlands-looks-pictures";
  std::filesystem::create_directories(dir);
  std::fprintf(stderr, "pictures in %s\n", dir.c_str());
  return dir.string();
}

std::string FileName(std::string s) {
  for (char& c : s)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '-';
  return s;
}

bool Overlap(const RECT& a, const RECT& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}
bool Inside(const RECT& in, const RECT& out) {
  return in.left >= out.left && in.top >= out.top && in.right <= out.right && in.bottom <= out.bottom;
}
std::string Str(const RECT& r) {
  return "(" + std::to_string(r.left) + "," + std::to_string(r.top) + " " + std::to_string(r.right - r.left) + "x" +
         std::to_string(r.bottom - r.top) + ")";
}

// ---- texts an owner draws, read back from a recording of its drawing

struct DrawnText {
  std::u16string text;
  RECT box;  // where its glyphs lie in the font selected when it was drawn: its measured cells, as far
             // as its glyphs reach when drawn on a window's surface in that font where that is further
};

template <class T>
T At(const std::vector<BYTE>& b, size_t at) {
  T v{};
  if (at + sizeof(T) <= b.size()) std::memcpy(&v, b.data() + at, sizeof(T));
  return v;
}

std::vector<DrawnText> TextsDrawn(HENHMETAFILE hEmf) {
  std::vector<DrawnText> out;
  std::vector<BYTE> b(GetEnhMetaFileBits(hEmf, 0, nullptr));
  GetEnhMetaFileBits(hEmf, static_cast<UINT>(b.size()), b.data());
  std::vector<LOGFONT> fonts;  // by object index
  struct State {
    LOGFONT font;
    UINT align;
  };
  LOGFONT stock{};
  GetObject(GetStockObject(DEFAULT_GUI_FONT), sizeof(stock), &stock);
  std::vector<State> saved;
  State st{stock, TA_LEFT | TA_TOP};
  CDC measure;
  measure.CreateCompatibleDC(nullptr);
  for (size_t at = 0; at + 8 <= b.size();) {
    const DWORD type = At<DWORD>(b, at), size = At<DWORD>(b, at + 4);
    if (size < 8 || at + size > b.size()) break;
    switch (type) {
      case 82: {  // a font created
        const DWORD ih = At<DWORD>(b, at + 8);
        if (fonts.size() <= ih) fonts.resize(ih + 1);
        std::memcpy(&fonts[ih], b.data() + at + 12, std::min<size_t>(sizeof(LOGFONT), size - 12));
        break;
      }
      case 37: {  // an object selected
        const DWORD ih = At<DWORD>(b, at + 8);
        if (ih & 0x80000000u) {
          LOGFONT lf{};
          if (GetObject(GetStockObject(static_cast<int>(ih & 0x7FFFFFFFu)), sizeof(lf), &lf) == sizeof(lf)) st.font = lf;
        } else if (ih < fonts.size() && fonts[ih].lfFaceName[0]) {
          st.font = fonts[ih];
        }
        break;
      }
      case 33: saved.push_back(st); break;
      case 34:
        if (!saved.empty()) {
          st = saved.back();
          saved.pop_back();
        }
        break;
      case 22: st.align = At<DWORD>(b, at + 8); break;
      case 84: {  // text
        const LONG x = At<LONG>(b, at + 36), y = At<LONG>(b, at + 40);
        const DWORD n = At<DWORD>(b, at + 44), off = At<DWORD>(b, at + 48);
        std::u16string text(n, u'\0');
        if (off + 2 * n <= size) std::memcpy(text.data(), b.data() + at + off, 2 * n);
        CFont font;
        font.CreateFontIndirect(&st.font);
        CFont* old = measure.SelectObject(&font);
        const CSize ext = measure.GetTextExtent(text.c_str(), static_cast<int>(n));
        TEXTMETRIC tm{};
        measure.GetTextMetrics(&tm);
        measure.SelectObject(old);
        LONG left = x, top = y;
        if ((st.align & TA_CENTER) == TA_CENTER) left -= ext.cx / 2;
        else if (st.align & TA_RIGHT) left -= ext.cx;
        if ((st.align & TA_BASELINE) == TA_BASELINE) top -= tm.tmAscent;
        else if (st.align & TA_BOTTOM) top -= ext.cy;
        if (text.empty()) break;
        const SIZE ink = QTextInkExtent(st.font, text);
        out.push_back({text, RECT{left, top, left + std::max<LONG>(ext.cx, ink.cx), top + std::max<LONG>(ext.cy, ink.cy)}});
        break;
      }
      default: break;
    }
    at += size;
  }
  return out;
}

// Draws an owner-drawn menu item as the layer does (WM_DRAWITEM to the owner) and checks its texts.
void CheckDrawnItem(Report& r, const std::string& where, HWND hOwner, HMENU hMenu, UINT id, ULONG_PTR data,
                    const RECT& rc) {
  CMetaFileDC rec;
  if (!rec.CreateEnhanced(nullptr, nullptr, nullptr, nullptr)) return;
  DRAWITEMSTRUCT dis{ODT_MENU, 0, id, ODA_DRAWENTIRE, 0, reinterpret_cast<HWND>(hMenu), rec.m_hDC, rc, data};
  ::SendMessage(hOwner, WM_DRAWITEM, 0, reinterpret_cast<LPARAM>(&dis));
  HENHMETAFILE hEmf = rec.CloseEnhanced();
  const std::vector<DrawnText> texts = TextsDrawn(hEmf);
  DeleteEnhMetaFile(hEmf);
  for (size_t i = 0; i < texts.size(); ++i) {
    const DrawnText& t = texts[i];
    if (!Inside(t.box, rc)) {
      r.Add(where, "\"" + Utf8(t.text) + "\" needs " + Str(t.box) + ", the item is " + Str(rc) + " (" +
                       std::to_string(std::max(t.box.right - rc.right, rc.left - t.box.left)) + " px wide of it)");
    }
    for (size_t k = i + 1; k < texts.size(); ++k)
      if (Overlap(t.box, texts[k].box))
        r.Add(where, "\"" + Utf8(t.text) + "\" " + Str(t.box) + " runs into \"" + Utf8(texts[k].text) + "\" " +
                         Str(texts[k].box));
  }
}

// An item of a menu by position: its kind, id, submenu and data, and its text.
MENUITEMINFO ItemInfo(CMenu* menu, int i, CString& text) {
  MENUITEMINFO mii{};
  mii.cbSize = sizeof(mii);
  mii.fMask = MIIM_FTYPE | MIIM_ID | MIIM_SUBMENU | MIIM_DATA;
  menu->GetMenuItemInfo(static_cast<UINT>(i), &mii, TRUE);
  menu->GetMenuString(static_cast<UINT>(i), text, MF_BYPOSITION);
  return mii;
}

// A popup and its submenus: the layout of the layer, each owner-drawn item drawn by its owner.
void CheckPopup(Report& r, const std::string& where, HMENU hMenu, HWND hOwner, const std::string& pictures) {
  CMenu* menu = CMenu::FromHandle(hMenu);
  ::SendMessage(hOwner, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(hMenu), 0);
  const std::vector<RECT> rects = QPopupMenuItemRects(hMenu, hOwner);
  const std::vector<int> shortfalls = QPlainMenuItemShortfalls(hMenu, hOwner);
  if (!pictures.empty()) QSavePopupMenuPicture(hMenu, hOwner, (pictures + "/" + FileName(where) + ".png").c_str());
  for (int i = 0; i < static_cast<int>(menu->GetMenuItemCount()) && static_cast<size_t>(i) < rects.size(); ++i) {
    CString text;
    const MENUITEMINFO mii = ItemInfo(menu, i, text);
    const std::string item = where + " > " + (text.IsEmpty() ? "#" + std::to_string(i) : Utf8(text));
    if (mii.fType & MFT_OWNERDRAW) CheckDrawnItem(r, item, hOwner, hMenu, mii.wID, mii.dwItemData, rects[static_cast<size_t>(i)]);
    if (static_cast<size_t>(i) < shortfalls.size() && shortfalls[static_cast<size_t>(i)] > 0)
      r.Add(item, "the text as drawn is " + std::to_string(shortfalls[static_cast<size_t>(i)]) +
                      " px wider than the item leaves it (it runs into its accelerator or is cut)");
    for (int k = 0; k < i; ++k)
      if (Overlap(rects[static_cast<size_t>(i)], rects[static_cast<size_t>(k)]))
        r.Add(item, "overlaps item " + std::to_string(k));
    if (mii.hSubMenu) CheckPopup(r, item, mii.hSubMenu, hOwner, pictures);
  }
}

// ---- dialogs: each control's text in its room, controls apart

// Every window shown inside a top-level one: its text in its room, inside the window it sits in, and
// apart from its siblings. Two windows may share pixels only when one is a group box drawn around the
// other.
void CheckChildren(Report& r, const std::string& where, CWnd* top) {
  struct Child {
    QShownWindow s;
    std::string name;
  };
  std::vector<Child> children;
  for (const QShownWindow& s : QShownWindows(top->m_hWnd)) {
    CWnd* w = CWnd::FromHandle(s.hWnd);
    CString text;
    w->GetWindowText(text);
    const std::string name = where + " > control " + std::to_string(w->GetDlgCtrlID()) +
                             (text.IsEmpty() ? "" : " \"" + Utf8(text) + "\"");
    children.push_back({s, name});
    CRect client;
    CWnd::FromHandle(s.hIn)->GetClientRect(&client);
    if (!Inside(s.rc, client)) r.Add(name, Str(s.rc) + " reaches out of the window it is in " + Str(client));
    QTextRoom room;
    if (QControlTextRoom(s.hWnd, &room)) {
      const LONG dx = room.need.cx - (room.room.right - room.room.left), dy = room.need.cy - (room.room.bottom - room.room.top);
      if (dx > 0 || dy > 0)
        r.Add(name, "the text needs " + std::to_string(room.need.cx) + "x" + std::to_string(room.need.cy) + " (" +
                        std::to_string(room.cxOneLine) + " px on one line), the control leaves " + Str(room.room) +
                        (dx > 0 ? " (" + std::to_string(dx) + " px too narrow)" : "") +
                        (dy > 0 ? " (" + std::to_string(dy) + " px too low)" : ""));
    }
  }
  for (size_t i = 0; i < children.size(); ++i)
    for (size_t k = i + 1; k < children.size(); ++k) {
      const QShownWindow& a = children[i].s;
      const QShownWindow& b = children[k].s;
      if (a.hIn != b.hIn || !Overlap(a.rc, b.rc)) continue;
      if ((QIsGroupBox(a.hWnd) && Inside(b.rc, a.rc)) || (QIsGroupBox(b.hWnd) && Inside(a.rc, b.rc))) continue;
      r.Add(children[i].name, Str(a.rc) + " overlaps" + children[k].name.substr(where.size() + 2) + " " + Str(b.rc));
    }
}

// A created dialog shown, checked, pictured when pictures are asked for, and destroyed.
void CheckShownDialog(Report& r, const std::string& where, CDialog& dlg, const std::string& pictures) {
  dlg.ShowWindow(SW_SHOWNA);
  CheckChildren(r, where, &dlg);
  if (!pictures.empty()) QSaveWindowPicture(dlg.m_hWnd, (pictures + "/" + FileName(where) + ".png").c_str());
  dlg.DestroyWindow();
}

void CheckDialogs(Report& r, CWnd* parent, const std::string& pictures) {
  const QResourceTables& t = g_qrcTables;
  for (UINT i = 0; i < t.nDialogs; ++i) {
    const QRcDialog& d = t.pDialogs[i];
    const std::string where = "dialog " + (d.pszName ? Utf8(std::u16string(d.pszName)) : std::to_string(d.nID)) +
                              (d.pszCaption ? " \"" + Utf8(std::u16string(d.pszCaption)) + "\"" : "");
    CDialog dlg;
    if (!(d.pszName ? dlg.Create(d.pszName, parent) : dlg.Create(d.nID, parent))) {
      r.Add(where, "cannot be created");
      continue;
    }
    CheckShownDialog(r, where, dlg, pictures);
  }
}

// ---- the main frame: its menu bar, its menus, its bars

void CheckFrame(Report& r, CMainFrame* frame, const std::string& pictures) {
  if (!pictures.empty()) QSaveWindowPicture(frame->m_hWnd, (pictures + "/main-frame.png").c_str());
  HWND hOwner = frame->m_hWnd;
  if (CMenu* bar = frame->GetMenu()) {
    HMENU hBar = bar->GetSafeHmenu();
    const std::vector<RECT> titles = QMenuBarTitles(hOwner);
    for (int i = 0; i < static_cast<int>(bar->GetMenuItemCount()) && static_cast<size_t>(i) < titles.size(); ++i) {
      CString text;
      const MENUITEMINFO mii = ItemInfo(bar, i, text);
      const RECT& title = titles[static_cast<size_t>(i)];
      if (mii.fType & MFT_OWNERDRAW) {
        CheckDrawnItem(r, "menu bar > " + Utf8(text), hOwner, hBar, mii.wID, mii.dwItemData, title);
      } else {
        // A title the bar draws itself, centred: a pixel clear on either side at least.
        CString shown = text;
        shown.Remove(u'&');
        const int need = QPlainMenuTextWidth(std::u16string(shown.GetString())) + 2;
        if (need > title.right - title.left)
          r.Add("menu bar > " + Utf8(text), "the title as drawn needs " + std::to_string(need) + " px, the bar gives it " +
                                                std::to_string(title.right - title.left));
      }
      if (mii.hSubMenu) CheckPopup(r, "menu " + std::to_string(IDR_MAINFRAME) + " > " + Utf8(text), mii.hSubMenu, hOwner, pictures);
    }
  }
  // The other menus of the script, built as the program builds its menus.
  for (UINT i = 0; i < g_qrcTables.nMenus; ++i) {
    const QRcMenu& m = g_qrcTables.pMenus[i];
    if (m.nID == IDR_MAINFRAME) continue;
    CKXMenu menu;
    if (!menu.LoadTranslatedMenu(m.nID)) {
      r.Add("menu " + std::to_string(m.nID), "cannot be loaded");
      continue;
    }
    for (int k = 0; k < static_cast<int>(menu.GetMenuItemCount()); ++k) {
      CString text;
      menu.GetMenuString(static_cast<UINT>(k), text, MF_BYPOSITION);
      if (CMenu* sub = menu.GetSubMenu(k))
        CheckPopup(r, "menu " + std::to_string(m.nID) + " > " + Utf8(text), sub->GetSafeHmenu(), hOwner, pictures);
    }
  }
  // The bars: the frame's windows apart, toolbar buttons apart and inside their bar, status texts in
  // their panes.
  CheckChildren(r, "main frame", frame);
  for (CKXToolBar* tb : {&frame->GetToolBar(), &frame->GetZ42ToolBar()}) {
    if (!tb->m_hWnd || !tb->IsWindowVisible()) continue;
    const std::string where = "toolbar " + std::to_string(tb->GetDlgCtrlID());
    if (!pictures.empty()) QSaveWindowPicture(tb->m_hWnd, (pictures + "/" + FileName(where) + ".png").c_str());
    CRect client;
    tb->GetClientRect(&client);
    std::vector<RECT> buttons;
    for (int i = 0; i < tb->GetCount(); ++i) {
      CRect rc;
      tb->GetItemRect(i, &rc);
      const std::string name = where + " > button " + std::to_string(i);
      if (!Inside(rc, client)) r.Add(name, Str(rc) + " reaches out of the bar " + Str(client));
      for (size_t k = 0; k < buttons.size(); ++k)
        if (Overlap(rc, buttons[k])) r.Add(name, Str(rc) + " overlaps button " + std::to_string(k));
      buttons.push_back(rc);
    }
  }
  CStatusBar& status = frame->GetStatusBar();
  if (status.m_hWnd) {
    if (!pictures.empty()) QSaveWindowPicture(status.m_hWnd, (pictures + "/status-bar.png").c_str());
    // The bar draws each text in the status font of the system metrics, four pixels in from either
    // side of its pane; a blank text shows nothing.
    CClientDC dc(&status);
    NONCLIENTMETRICS ncm{};
    ncm.cbSize = sizeof ncm;
    ::SystemParametersInfo(SPI_GETNONCLIENTMETRICS, ncm.cbSize, &ncm, 0);
    CFont font;
    font.CreateFontIndirect(&ncm.lfStatusFont);
    CFont* old = dc.SelectObject(&font);
    for (int i = 0; i < status.GetCount(); ++i) {
      CRect pane;
      status.GetItemRect(i, &pane);
      pane.DeflateRect(4, 0);
      CString text = status.GetPaneText(i);
      if (CString(text).Trim().IsEmpty()) continue;
      const CSize need = dc.GetTextExtent(text);
      if (need.cx > pane.Width() || need.cy > pane.Height())
        r.Add("status bar > pane " + std::to_string(i) + " \"" + Utf8(text) + "\"",
              "the text needs " + std::to_string(need.cx) + "x" + std::to_string(need.cy) + ", the pane leaves " + Str(pane));
    }
    dc.SelectObject(old);
  }
}

std::string TempFolder() {
  auto dir = std::filesystem::temp_directory_path() / ("quorlands-looks-" + std::to_string(getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir.string();
}

// Starts the program offscreen on a 1280 x 1024 screen at 96 dpi, checks everything, ends the process.
void CheckEverything(const std::string& registry) {
  setenv("QUORLANDS_REGISTRY", registry.c_str(), 1);
  UseOffscreenScreen(registry);
  CApplication app;
  QEnsureApplication();
  if (!app.InitInstance()) std::_Exit(2);
  if (CMainFrame* f = GetMainFrame()) f->KillTimer(CMainFrame::kTimerSplash);  // no unanswered welcome dialog
  CMainFrame* frame = GetMainFrame();
  // The wafer profiler's two bars, shown as an import shows them: docked at the top with the others.
  frame->ShowControlBar(&frame->GetZ42ToolBar(), TRUE, FALSE);
  frame->ShowControlBar(frame->GetSequenceToolBar(), TRUE, FALSE);
  frame->RecalcLayout();
  Report r;
  const std::string pictures = Pictures();
  CheckFrame(r, frame, pictures);
  CheckDialogs(r, frame, pictures);
  std::fprintf(stderr, "faults=%d\n", r.faults);
  std::fflush(stderr);
  std::_Exit(::testing::Test::HasFailure() ? 3 : 0);
}

// ---- a translation column with texts longer than the English ones

// A fixture German column: a page dialog and the main menu's File popup.
void AddGermanColumn(CKXRCManagement& m) {
  constexpr int kGermanSlot = 3;
  struct Text {
    int id;
    const char16_t* text;
  };
  m.AddDialog(IDD_DELETE_PAGES, IDD_DELETE_PAGES, u"IDD_DELETE_PAGES", u"Delete page(s)", TRUE);
  CKXTranslatedDialog* d = m.FindDialog(IDD_DELETE_PAGES);
  for (const Text& t : {Text{IDD_DELETE_PAGES, u"Seite(n) löschen"}, Text{IDC_PAGE_LABEL_1, u"Von Seite:"},
                        Text{IDC_PAGE_LABEL_2, u"bis:"}, Text{IDC_DELETE_CURRENT_PAGE, u"Aktuelle Seite löschen"},
                        Text{IDCANCEL, u"Abbrechen"}})
    d->SetControlText(t.id, CString(), t.text, kGermanSlot);
  m.AddMenu(IDR_MAINFRAME, u"IDR_MAINFRAME", TRUE, 1);
  CKXTranslatedMenu* menu = m.FindMenu(IDR_MAINFRAME);
  menu->SetPopupItem(u"popup#1", u"&File", u"&Datei", kGermanSlot, -1);
  menu->SetPopupItem(u"popup#2", u"&Edit", u"&Bearbeiten", kGermanSlot, -1);
  for (const Text& t : {Text{ID_FILE_NEW, u"&Neu\tStrg+N"}, Text{ID_FILE_OPEN, u"Ö&ffnen...\tStrg+O"},
                        Text{ID_FILE_CLOSE, u"&Schließen"}, Text{ID_FILE_SAVE, u"&Speichern\tStrg+S"},
                        Text{ID_FILE_SAVE_AS, u"Speichern &unter..."}, Text{ID_FILE_PRINT_SETUP, u"Seite &einrichten..."},
                        Text{ID_FILE_PRINT_PREVIEW, u"Seiten&ansicht"}, Text{ID_FILE_PRINT, u"&Drucken...\tStrg+P"},
                        Text{ID_APP_EXIT, u"&Beenden"}})
    menu->SetCommandItem(t.id, CString(), CString(), t.text, kGermanSlot, -1);
}

// A dialog template shown with its texts in the interface language, as the dialog bases show them.
void CheckTranslatedDialog(Report& r, CWnd* parent, UINT nID, const std::string& where, const std::string& pictures) {
  CDialog dlg;
  if (!dlg.Create(nID, parent)) {
    r.Add(where, "cannot be created");
    return;
  }
  CString text;
  dlg.GetWindowText(text);
  dlg.SetWindowText(TranslateDialogText(nID, nID, text));
  for (CWnd* child = dlg.GetWindow(GW_CHILD); child; child = child->GetWindow(GW_HWNDNEXT)) {
    child->GetWindowText(text);
    child->SetWindowText(TranslateDialogText(nID, static_cast<UINT>(child->GetDlgCtrlID()), text));
  }
  CheckShownDialog(r, where, dlg, pictures);
}

void CheckGermanColumn(const std::string& registry) {
  setenv("QUORLANDS_REGISTRY", registry.c_str(), 1);
  UseOffscreenScreen(registry);
  CApplication app;
  QEnsureApplication();
  if (!app.InitInstance()) std::_Exit(2);
  if (CMainFrame* f = GetMainFrame()) f->KillTimer(CMainFrame::kTimerSplash);  // no unanswered welcome dialog
  CMainFrame* frame = GetMainFrame();
  AddGermanColumn(*app.GetRCManagement());
  app.SetLanguage(2);
  frame->ReloadMainMenu(TRUE);
  // The pictures go to the build tree, beside the test binary.
  char exe[4096];
  const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  const std::string pictures = (std::filesystem::path(std::string(exe, n > 0 ? static_cast<size_t>(n) : 0)).parent_path() /
                                "translation-looks").string();
  std::filesystem::create_directories(pictures);
  Report r;
  CheckFrame(r, frame, pictures);
  CheckTranslatedDialog(r, frame, IDD_DELETE_PAGES, "german dialog IDD_DELETE_PAGES", pictures);
  CheckTranslatedDialog(r, frame, IDD_TRANSLATION_EXPORT, "dialog IDD_TRANSLATION_EXPORT", pictures);
  std::fprintf(stderr, "faults=%d\n", r.faults);
  // A text too long for its control is reported.
  app.GetRCManagement()->FindDialog(IDD_DELETE_PAGES)->SetControlText(IDC_PAGE_LABEL_2, CString(), u"bis einschließlich Seite:", 3);
  Report tooLong;
  CheckTranslatedDialog(tooLong, frame, IDD_DELETE_PAGES, "german dialog too long", pictures);
  std::fprintf(stderr, "too long reported=%d\n", tooLong.faults > 0);
  std::fflush(stderr);
  std::_Exit(::testing::Test::HasFailure() ? 3 : 0);
}

}  // namespace

TEST(Looks, ATranslationColumnWithLongerTextsFitsToo) {
  GTEST_FLAG_SET(death_test_style, "fast");
  const std::string registry = TempFolder();
  EXPECT_EXIT(CheckGermanColumn(registry), testing::ExitedWithCode(0), "\nfaults=0\n(.|\n)*too long reported=1\n");
  std::filesystem::remove_all(registry);
}

TEST(Looks, TextsFitTheirRectanglesAndNothingOverlapsInMenusDialogsAndBars) {
  GTEST_FLAG_SET(death_test_style, "fast");
  const std::string registry = TempFolder();
  EXPECT_EXIT(CheckEverything(registry), testing::ExitedWithCode(0), "faults=0\n");
  std::filesystem::remove_all(registry);
}
