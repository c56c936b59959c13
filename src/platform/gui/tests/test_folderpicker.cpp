// The folder picker: the callback's title, selection and status reach the picker; the answer is a
// folder path under the root, or nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "AppGui.h"
#include "FolderPicker.h"

namespace {

namespace fs = std::filesystem;

// Runs SHBrowseForFolder with no one at the screen and checks what goes in and what comes out. The
// fixture installs Answer to stand in for the user, and Pick opens the picker with Callback
// attached. Callback selects g_start; Answer then copies what the picker shows into g_seen and
// replies with the answer and cancel flag a test stored there. SetUp resets this shared state, so
// a test fills in g_seen before it calls Pick.
struct Seen {
  CString title, initial, status, instruction;
  CString answer;
  bool cancel = false;
  int selChanges = 0;
} g_seen;

CString g_start;

int Callback(HWND hwnd, UINT uMsg, LPARAM lParam, LPARAM) {
  CWnd::FromHandle(hwnd)->SetWindowText(u"Browse for a directory");
  // TRUE tells the picker that lParam is a path string; FALSE would mean an item list.
  if (uMsg == BFFM_INITIALIZED) ::SendMessage(hwnd, BFFM_SETSELECTION, TRUE, reinterpret_cast<LPARAM>(g_start.GetString()));
  if (uMsg == BFFM_SELCHANGED) {
    WCHAR path[MAX_PATH];
    ++g_seen.selChanges;
    if (SHGetPathFromIDList(reinterpret_cast<LPCITEMIDLIST>(lParam), path))
      ::SendMessage(hwnd, BFFM_SETSTATUSTEXT, 0, reinterpret_cast<LPARAM>(path));
  }
  return 0;
}

BOOL Answer(HWND hPicker, CString& folder) {
  CWnd* w = CWnd::FromHandle(hPicker);
  w->GetWindowText(g_seen.title);
  w->GetDlgItemText(IDC_BFF_STATUS, g_seen.status);
  w->GetDlgItemText(IDC_BFF_TITLE, g_seen.instruction);
  // folder is both input and output: it holds the current selection until the next line overwrites
  // it, so it is saved first.
  g_seen.initial = folder;
  folder = g_seen.answer;
  return !g_seen.cancel;
}

// The temporary u16string lives until the end of the full expression, long enough for CString to
// copy from it.
CString Str(const fs::path& p) { return CString(reinterpret_cast<const WCHAR*>(p.u16string().c_str())); }

struct FolderPickerFixture : ::testing::Test {
  // The process id keeps test programs running at the same time out of each other's folders.
  fs::path dir = fs::temp_directory_path() / ("qfp-" + std::to_string(::getpid()));
  void SetUp() override {
    QEnsureApplication();
    fs::create_directories(dir / "inner" / "deep");
    fs::create_directories(dir / "other");
    fs::create_directories(dir / "inner-not");
    g_seen = Seen{};
    g_start = Str(dir / "inner");
    QSetFolderPickerAnswer(&Answer);
  }
  void TearDown() override {
    QSetFolderPickerAnswer(nullptr);
    fs::remove_all(dir);
  }
  // Runs the picker; the chosen path, or "-" when nothing was chosen.
  CString Pick(LPCITEMIDLIST root, WCHAR* name = nullptr) {
    WCHAR buffer[MAX_PATH] = u"unchanged";
    BROWSEINFO bi{};
    bi.pidlRoot = root;
    bi.pszDisplayName = name ? name : buffer;
    bi.lpszTitle = u"Choose a directory";
    bi.ulFlags = BIF_NEWDIALOGSTYLE | BIF_EDITBOX | BIF_RETURNFSANCESTORS | BIF_RETURNONLYFSDIRS;
    bi.lpfn = &Callback;
    LPITEMIDLIST pidl = SHBrowseForFolder(&bi);
    // "-" means no item list came back, "?" one without a path; neither can equal an absolute
    // path.
    if (!pidl) return u"-";
    WCHAR path[MAX_PATH];
    CString result = SHGetPathFromIDList(pidl, path) ? CString(path) : CString(u"?");
    ILFree(pidl);
    return result;
  }
};

}  // namespace

TEST_F(FolderPickerFixture, CallbackSetsTitleSelectionAndStatusAndTheAnswerComesBack) {
  g_seen.answer = Str(dir / "inner" / "deep");
  WCHAR name[MAX_PATH] = {};
  EXPECT_EQ(Pick(nullptr, name), Str(dir / "inner" / "deep"));
  EXPECT_EQ(CString(name), CString(u"deep"));
  EXPECT_EQ(g_seen.title, CString(u"Browse for a directory"));
  EXPECT_EQ(g_seen.instruction, CString(u"Choose a directory"));
  EXPECT_EQ(g_seen.initial, Str(dir / "inner"));
  // Still the initial folder, because Answer reads the status before its own choice is applied.
  EXPECT_EQ(g_seen.status, Str(dir / "inner"));
  EXPECT_GE(g_seen.selChanges, 2);  // the initial selection, then the answer
}

TEST_F(FolderPickerFixture, CancelAFileAMissingFolderOrOneOutsideTheRootChoosesNothing) {
  LPITEMIDLIST root = ILCreateFromPath(Str(dir / "inner"));
  // The file really exists, so its case differs from the missing folder.
  fs::path file = dir / "inner" / "f.tmp";
  { std::FILE* f = std::fopen(file.c_str(), "w"); std::fclose(f); }
  struct Case { CString answer; bool cancel; const char16_t* expect; };
  const CString deep = Str(dir / "inner" / "deep");
  const Case cases[] = {
      {deep, true, u"-"},                          // cancelled
      {Str(dir / "other"), false, u"-"},          // outside the root
      {Str(dir / "inner-not"), false, u"-"},      // a sibling sharing the root's name as prefix
      {Str(dir / "inner" / "gone"), false, u"-"},  // missing
      {Str(file), false, u"-"},                   // not a folder
      {deep, false, nullptr},                      // inside: chosen
  };
  for (const Case& c : cases) {
    g_seen.answer = c.answer;
    // Set on every pass, since the first case leaves it true.
    g_seen.cancel = c.cancel;
    EXPECT_EQ(Pick(root), c.expect ? CString(c.expect) : deep) << CStringA(c.answer).GetString();
  }
  ILFree(root);
  EXPECT_EQ(ILCreateFromPath(u""), nullptr);
  WCHAR path[MAX_PATH];
  EXPECT_FALSE(SHGetPathFromIDList(nullptr, path));
}
