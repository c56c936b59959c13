// The import questions and "Save the Studiable..." in a started program of its own: files opened
// through "Open a Studiable..." ask their question in its dialog, answered as a user does (OK with
// values, Cancel), and the bank shows what was loaded; the save command writes the current studiable,
// remembers folder and type per kind, and tells a failed save without touching the previous file.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "BankItem.h"
#include "BinaryMatrix.h"
#include "CommonControls.h"
#include "DialogTestKit.h"
#include "FileDialog.h"
#include "ImportDialogs.h"
#include "KXDocument.h"
#include "KXMatrix16.h"
#include "Preferences.h"
#include "ProfileAccess.h"
#include "RegistryHelpers.h"
#include "TestInput.h"
#include "program_child.h"
#include "resource.h"

namespace import_export_program_test {

using namespace program_child;

std::vector<CString> g_files;  // empty: cancel
DWORD g_saveIndex = 0;         // 0: the "All formats" filter of an open dialog
// How many message boxes came up, and the text of the last one. The open and save loops reset the
// count for each file; the bitmap import lets it run on over both its rounds, where 0 is expected
// throughout.
int g_boxes = 0;
CString g_lastBox;

// Answers in place of the user, so that no box waits for a click in the child process. Since just
// the last text is kept, a save that first asks about replacing a file and then fails shows a
// count of 2 and the text of the failure.
int CountBoxes(const CString& text, UINT, UINT) {
  ++g_boxes;
  g_lastBox = text;
  return IDYES;  // the question before a file is replaced is answered Yes
}

// Plays the user in the file dialogs; FALSE is the Cancel button. For opening it looks up the
// filter whose pattern is *.* and turns its place into the 1-based index of the dialog: found at i
// = 2, it gives 3. With no such filter the index stays as it came in. For saving, the type is the
// one the case has put into g_saveIndex.
BOOL AnswerFileDialog(CFileDialog* pDlg, std::vector<CString>& files, DWORD& nFilterIndex) {
  if (g_files.empty()) return FALSE;
  if (pDlg->m_bOpenFileDialog) {
    const std::vector<QFileFilter> filters = QParseFileFilter(pDlg->m_ofn.lpstrFilter);
    for (size_t i = 0; i < filters.size(); ++i)
      if (filters[i].strPatterns == u"*.*") nFilterIndex = static_cast<DWORD>(i + 1);
  } else {
    nFilterIndex = g_saveIndex;
  }
  // The choice is written into the dialog's own structure as well as the out parameter, so both
  // places tell the same type.
  pDlg->m_ofn.nFilterIndex = nFilterIndex;
  files = g_files;
  return TRUE;
}

std::string WriteFile(const std::string& folder, const char* name, const std::string& bytes) {
  const std::string path = folder + "/" + name;
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

// A Brammel log block of n heights 1000 counts apart, pairwise.
std::string LogBlock(int n) {
  // For n = 12 this gives three heading lines, "12 values", the heights 0, 1000, 0, 1000 and so
  // on, one to a line, and a closing 0. The count in the text and the number of lines both come
  // from n and so agree.
  std::string s = "h1\nh2\nh3\n" + std::to_string(n) + " values\n";
  for (int k = 0; k < n; ++k) s += std::to_string((k % 2) * 1000) + "\n";
  return s + "0\n";
}

// A scanning-probe file of one frame with three channels of 3 x 2 points.
std::string ThreeChannels() {
  // A text header followed by raw bytes. The group lists its channels, then each channel has a
  // section of its own with its size, units and name, and the data begins right after the "#!"
  // mark.
  std::string text = "[dataset]\nGroupCount=1\nGr0-Name= Scan \nGr0-Count=3\nGr0-Ch0=a\nGr0-Ch1=b\nGr0-Ch2=c\n\n";
  const char* names[] = {"Topography", "Phase", "Amplitude"};
  for (int j = 0; j < 3; ++j)
    text += "[DataSet-0:" + std::to_string(j) +
            "]\nPoints=3\nLines=2\nDim0Unit=um\nDim0Range=3\nDim1Unit=um\nDim1Range=2\nDim2Unit=nm\nDim2Range=255\n"
            "Dim2Min=0\nDim2Name=" + names[j] + "\nSaveBits=8\nOdd=1\n\n";
  text += "[DataSet-Info]\nDate=24-12-2005\nTime=13:05:00\nTime/Line=0.5\n\n#!";
  // One byte for each point, as SaveBits says, channel after channel in the order of the sections:
  // 6 bytes each, 18 in all. The largest is 5 * 3 * 10 = 150, so each value fits its byte.
  for (int j = 0; j < 3; ++j)
    for (int k = 0; k < 6; ++k) text += static_cast<char>(k * (j + 1) * 10);
  return text;
}

// The enabling and text of a command as the menu would show them.
struct CTextCmdUI : CTestCmdUI {
  CString m_strText;
  // Keeps the text that the command's update handler sets, so that it can be printed after
  // DoUpdate.
  void SetText(LPCTSTR lpszText) override { m_strText = lpszText; }
};

CString Shown(CDialog* p, UINT nID) {
  CString s;
  p->GetDlgItemText(nID, s);
  return s;
}

// Opens each file of the table through the real command while scripts answer the dialogs, and
// prints a line for each on stderr, where the test matches it. The scripts write what they see
// into locals of this function, so those must stay alive until the last file has been opened.
void QuestionsThroughTheOpenCommand(CApplication& app) {
  CMainFrame* frame = GetMainFrame();
  CKXDocument* doc = app.GetActiveDocument();
  const std::string folder = Folder("quorlands-import-files-", "q");
  CFileDialog::s_pfnAnswer = &AnswerFileDialog;
  SetMessageBoxHook(&CountBoxes);
  // The layer question is asked only when the preferences say so.
  GetPreferences().m_FileFiltersPrefs.m_nLoadingMethod = 2;
  // Puts a marker value into the settings first. The dialog is expected to show 0.038 and not
  // -999, and to store 0.038 on OK, so the value read back in the end can't be a leftover.
  CRegistryHelpers::WriteProfileBinaryDouble(u"Dialogs\\BrammelZScaleImport", u"ZScale", -999);

  CDialogScript sizeOk;
  CString sizeCaption;
  // The caption is read before anything is typed. Leaving the field after typing lets the dialog
  // take the value over before OK is clicked.
  sizeOk.Do([&](CDialog* p) { p->GetWindowText(sizeCaption); })
      .Type(IDC_BMP_X_SIZE, u"4")
      .Leave(IDC_BMP_X_SIZE)
      .Click(IDOK);
  CDialogScript cancel;
  cancel.Click(IDCANCEL);
  CString zShown;
  CDialogScript zOk;
  zOk.Do([&](CDialog* p) { zShown = Shown(p, IDC_BRAMMEL_Z_SCALE); }).Click(IDOK);
  UINT grsChecked = 0;
  CString grsAngle;
  CDialogScript grsOk;
  // The state is read before the click, so it tells how the dialog opens: west checked and an
  // angle of 30. North is chosen afterwards, and the settings printed in the end show what OK
  // stored.
  grsOk.Do([&](CDialog* p) {
         grsChecked = p->GetCheckedRadioButton(IDC_GRS_NORTH, IDC_GRS_WEST);
         grsAngle = Shown(p, IDC_GRS_ANGLE);
       })
      .ClickRadio(IDC_GRS_NORTH)
      .Click(IDOK);
  CString ticks;
  // Appends a digit for each layer and a space after them. It runs before and after the clicks,
  // which gives "000 101 ": nothing ticked at first, then the first and third layer. The cast
  // needs the layer dialog, so this step belongs in its script alone.
  auto readTicks = [&ticks](CDialog* p) {
    CUIntArray states;
    static_cast<CLoadMultiLayerStudiableDlg*>(p)->m_List.GetCheckStates(states);
    for (INT_PTR i = 0; i < states.GetSize(); ++i) ticks += states[i] ? u"1" : u"0";
    ticks += u" ";
  };
  CDialogScript twoOfThree;
  twoOfThree.Do(readTicks)
      .Do([](CDialog* p) {
        auto* list = static_cast<CListCtrl*>(p->GetDlgItem(IDC_LAYER_LIST));
        for (int n : {0, 2}) {
          CRect row;
          list->GetItemRect(n, &row, LVIR_BOUNDS);
          // LVIR_BOUNDS covers the whole row with all its columns, so the click is aimed at the
          // middle of the first column by its width and not at the middle of the rectangle.
          QTestClick(list, CPoint(row.left + list->GetColumnWidth(0) / 2, row.CenterPoint().y));
        }
      })
      .Do(readTicks)
      .Click(IDOK);

  struct Case {
    const char* name;
    std::string file;
    std::vector<CDialogScript> answers;
  };
  // 256 rows of 256 bytes, all 0 except row 128, which is filled with 200: bytes 32768 to 33023.
  std::string grs(65536, '\0');
  for (int k = 0; k < 256; ++k) grs[size_t(128) * 256 + k] = static_cast<char>(200);
  // The files are written while the table is built, so they are all there before the first one is
  // opened. Answers are listed in the order the dialogs come up: the log file asks for the size
  // first and the Z scale second.
  const Case cases[] = {
      {"ua2-size", WriteFile(folder, "p.ua2", "1 2 3 4 5 6 7 8 9 10 11 12"), {sizeOk}},
      {"ua2-cancel", WriteFile(folder, "c.ua2", "1 2 3 4 5 6 7 8 9 10 11 12"), {cancel}},
      {"ua3-size", WriteFile(folder, "s.ua3", "1, 2, 3\r\n4, 5, 6\r\n7, 8, 9\r\n"), {sizeOk}},
      {"brammel", WriteFile(folder, "b.log", LogBlock(12)), {sizeOk, zOk}},
      {"grs", WriteFile(folder, "g.grs", grs), {grsOk}},
      {"layers", WriteFile(folder, "l.ezd", ThreeChannels()), {twoOfThree}},
      {"layers-cancel", WriteFile(folder, "m.ezd", ThreeChannels()), {cancel}},
  };
  for (const Case& c : cases) {
    // The size script is shared by several cases and fills the same string. Without the reset, a
    // file that asks no size question would print the title of the one before.
    sizeCaption.Empty();
    g_boxes = 0;
    const INT_PTR before = doc->m_Bank.GetCount();
    // A new runner for each file, made before the command is sent because the dialogs run inside
    // SendMessage. A dialog that comes up without a script shows in the "unanswered" figure.
    CDialogScriptRunner runner;
    for (const CDialogScript& s : c.answers) runner.Then(s);
    g_files = {CString::FromUtf8(c.file)};
    frame->SendMessage(WM_COMMAND, ID_OPEN_STUDIABLE);
    const INT_PTR added = doc->m_Bank.GetCount() - before;
    CString detail;
    if (added > 0) {
      const CKXObject* last = doc->m_Bank.GetItemAt(doc->m_Bank.GetCount() - 1)->m_pStudiable;
      const auto* m = dynamic_cast<const CKXMatrix16*>(last);
      // A line of n points has n - 1 steps, so this gives the length from the first point to the
      // last. Where 4 was typed as the size, 4 must come back whatever the number of points.
      if (m) detail.Format(u" x=%g%s", m->GetStep(AXIS_X) * (m->GetNx() - 1), m->GetStepUnit(AXIS_X).GetString());
    }
    // The UTF-8 strings are temporaries that live until the end of this statement, so their
    // pointers are good for this call and must not be kept.
    std::fprintf(stderr, "%s: added=%d boxes=%d unanswered=%d title=%s%s\n", c.name, static_cast<int>(added), g_boxes,
                 runner.m_nUnscripted, sizeCaption.ToUtf8().c_str(), detail.ToUtf8().c_str());
    if (g_boxes) std::fprintf(stderr, "box: %s\n", g_lastBox.ToUtf8().c_str());
  }
  std::fprintf(stderr, "brammel: shown=%s stored=%g\n", zShown.ToUtf8().c_str(),
               CRegistryHelpers::GetProfileBinaryDouble(u"Dialogs\\BrammelZScaleImport", u"ZScale", 0));
  std::fprintf(stderr, "grs: opened-west=%d angle=%s sens=%d north-south=%d\n", grsChecked == IDC_GRS_WEST,
               grsAngle.ToUtf8().c_str(), static_cast<int>(ShellGetProfileInt(u"Dialogs\\ImportGRS", u"sens", 0)),
               CRegistryHelpers::ReadRegistryInt(HKEY_CURRENT_USER, u"Dialogs\\ImportGRS", u"nord_sud", 0));
  std::fprintf(stderr, "layers: ticks=%s\n", ticks.ToUtf8().c_str());
  CFileDialog::s_pfnAnswer = nullptr;
}

// A surface of a single line, which the program treats as a profile. The X unit is left to the
// caller because the save test needs both kinds: with µm the .prf file is expected to be written,
// with mm the same type is expected to fail.
CKXMatrix16* Profile(const char16_t* xUnit) {
  auto* m = Filled(new CKXMatrix16(40, 1), u"Track");
  m->SetStepUnit(AXIS_X, xUnit);
  m->SetStep(AXIS_X, 0.5);
  m->SetStepUnit(AXIS_Z, u"nm");
  m->SetStep(AXIS_Z, 1.0);
  return m;
}

// Returns the bytes unchanged. A file that isn't there gives an empty string, which the save test
// prints as size>0=0.
std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Saves one studiable after another through the command, then reads back what the settings
// remember for each kind. The order of the cases matters, since a later save of the same kind
// replaces the folder and type of an earlier one.
void SaveThroughTheCommand(CApplication& app) {
  CMainFrame* frame = GetMainFrame();
  CKXDocument* doc = app.GetActiveDocument();
  const std::string folder = Folder("quorlands-save-files-", "s");
  // The binary image gets a folder of its own, so that the remembered folders can differ between
  // the kinds.
  std::filesystem::create_directories(folder + "/images");
  CFileDialog::s_pfnAnswer = &AnswerFileDialog;
  SetMessageBoxHook(&CountBoxes);
  CKXMatrix16* surface = Filled(new CKXMatrix16(20, 10), u"Plate");
  CKXMatrix16* profile = Profile(u"µm");
  CKXMatrix16* profileMm = Profile(u"mm");
  auto* binary = new CBinaryMatrix(20, 10);
  binary->SetName(u"Mask");
  for (CKXObject* s : std::vector<CKXObject*>{surface, profile, profileMm, binary}) doc->AddToBank(nullptr, s, TRUE);
  // The target of the failing save exists beforehand with known content, so any damage to it would
  // show.
  const std::string old = WriteFile(folder, "kept.prf", "previous content");

  struct Case {
    const char* name;
    CKXObject* studiable;
    std::string path;
    DWORD index;  // 1-based type
  } cases[] = {
      {"surface-vlk", surface, folder + "/plate.vlk", 1},
      {"surface-ua3", surface, folder + "/plate.ua3", 2},
      {"binary", binary, folder + "/images/mask.vlk", 1},
      {"profile-prf", profile, folder + "/track.prf", 2},
      {"profile-ua2", profile, folder + "/track.ua2", 5},
      {"failing-writer", profileMm, old, 2},
  };
  for (const Case& c : cases) {
    g_boxes = 0;
    g_lastBox.Empty();
    // Set before the update as well as the save: the menu text names the kind of the current
    // studiable, such as "Save the profile...".
    doc->m_pCurrentStudiable = c.studiable;
    CTextCmdUI ui;
    ui.m_nID = ID_SAVE_STUDIABLE;
    ui.DoUpdate(frame, TRUE);
    g_files = {CString::FromUtf8(c.path)};
    g_saveIndex = c.index;
    frame->SendMessage(WM_COMMAND, ID_SAVE_STUDIABLE);
    // For the failing case this reads the earlier content, so its size>0=1 doesn't mean that
    // something was written; the "kept" line below settles that.
    const std::string written = Read(c.path);
    std::fprintf(stderr, "%s: enabled=%d text=%s size>0=%d boxes=%d box=%s\n", c.name, ui.m_bEnabled,
                 ui.m_strText.ToUtf8().c_str(), !written.empty(), g_boxes, g_lastBox.ToUtf8().c_str());
  }
  std::fprintf(stderr, "kept=%s\n", Read(old).c_str());
  // The type remembered is that of the last case of the kind. The profiles were saved with 2, 5
  // and 2, and 2 is expected, so the choice made for the failed save counts too.
  for (const char* kind : {"Surface", "BinaryImage", "Profile"}) {
    const CString section = CString(u"Settings\\OpenDialog\\") + CString::FromUtf8(kind);
    // The last folder name is enough and doesn't depend on where the test folder lies: a path
    // ending in images/mask.vlk gives "images". The default of 99 is none of the types used above,
    // so a setting that was not stored can't pass for a real one.
    std::fprintf(stderr, "%s: folder=%s type=%d\n", kind,
                 std::filesystem::path(ShellGetProfileString(section, u"PreviousStudiablePath", u"").ToUtf8())
                     .parent_path()
                     .filename()
                     .c_str(),
                 static_cast<int>(ShellGetProfileInt(section, u"Last extension index", 99)));
  }
  CFileDialog::s_pfnAnswer = nullptr;
}

// An 8-bit grey bitmap file of 16 x 12 points, a ramp along X.
std::string GreyBitmap() {
  // A width of 16 is a multiple of 4, so the rows need no padding and the pixels take exactly 16 *
  // 12 = 192 bytes. The palette has 256 entries of 4 bytes, 1024 in all.
  const int w = 16, h = 12, pal = 256 * 4, bits = w * h;
  std::string b;
  // Bitmap headers are little-endian. The bytes are written one at a time, low byte first, so the
  // result doesn't depend on the machine.
  auto u16 = [&b](int v) { b += char(v & 0xFF), b += char((v >> 8) & 0xFF); };
  auto u32 = [&b, &u16](int v) { u16(v & 0xFFFF), u16((v >> 16) & 0xFFFF); };
  b += "BM";
  // The file size is 14 + 40 + 1024 + 192 = 1270, and the pixels start at 1078, after both headers
  // and the palette.
  u32(14 + 40 + pal + bits), u32(0), u32(14 + 40 + pal);
  u32(40), u32(w), u32(h), u16(1), u16(8), u32(0), u32(bits), u32(3780), u32(3780), u32(256), u32(0);
  // Blue, green and red are equal in each entry, so index k is the grey level k.
  for (int k = 0; k < 256; ++k) b += char(k), b += char(k), b += char(k), b += char(0);
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < w; ++i) b += char(i * 15 + j);
  return b;
}

// Imports the same bitmap twice, first cancelling the second dialog and then accepting it, so the
// round that must add nothing runs while the bank has no imported image. The first dialog is
// accepted both times. In the end the command must be disabled on the master page.
void ImportFromBmp(CApplication& app) {
  CMainFrame* frame = GetMainFrame();
  CKXDocument* doc = app.GetActiveDocument();
  const std::string folder = Folder("quorlands-bmp-files-", "b");
  WriteFile(folder, "photo.bmp", GreyBitmap());
  CFileDialog::s_pfnAnswer = &AnswerFileDialog;
  SetMessageBoxHook(&CountBoxes);
  for (UINT end : {IDCANCEL, IDOK}) {
    const INT_PTR before = doc->m_Bank.GetCount();
    CDialogScriptRunner runner;
    CDialogScript script;
    CString caption;
    script.Do([&](CDialog* p) { p->GetWindowText(caption); }).ClickRadio(IDC_BMP_GREY_LEVELS).Click(end);
    // "RGB conversion" comes first: the luminance it proposes.
    runner.Then(CDialogScript().Click(IDOK)).Then(script);
    // Typed without its extension.
    g_files = {CString::FromUtf8(folder + "/photo")};
    const BOOL enabled = Enabled(frame, ID_IMPORT_FROM_BMP);
    frame->SendMessage(WM_COMMAND, ID_IMPORT_FROM_BMP);
    const INT_PTR added = doc->m_Bank.GetCount() - before;
    CString name, zUnit;
    if (added > 0) {
      const auto* m = dynamic_cast<const CKXMatrix16*>(doc->m_Bank.GetItemAt(doc->m_Bank.GetCount() - 1)->m_pStudiable);
      // The question mark tells a result of another type from a missing name.
      name = m ? m->GetName() : CString(u"?");
      zUnit = m ? m->GetStepUnit(AXIS_Z) : CString();
    }
    std::fprintf(stderr, "bmp %s: enabled=%d added=%d caption=%s name=%s z=%s boxes=%d\n", end == IDOK ? "ok" : "cancel",
                 enabled, static_cast<int>(added), caption.ToUtf8().c_str(), name.ToUtf8().c_str(),
                 zUnit.ToUtf8().c_str(), g_boxes);
  }
  doc->m_bMasterPageMode = TRUE;
  std::fprintf(stderr, "bmp master page: enabled=%d\n", Enabled(frame, ID_IMPORT_FROM_BMP));
  doc->m_bMasterPageMode = FALSE;
  CFileDialog::s_pfnAnswer = nullptr;
}

}  // namespace import_export_program_test

TEST(ImportExportPrograms, QuestionsAreAnsweredInTheirDialogsAndSavesAreRemembered) {
  GTEST_FLAG_SET(death_test_style, "fast");
  using namespace import_export_program_test;
  struct Case {
    const char* name;
    void (*body)(CApplication&);
    const char* expected;
  };
  // The texts are regular expressions. The optional group before a line lets other output come in
  // between; lines without it must follow the one before directly. Plus signs of the menu
  // shortcuts are escaped, and the changing number in a folder name is matched by [0-9]+.
  const Case cases[] = {
      {"questions", &QuestionsThroughTheOpenCommand,
       "(.*\n)?ua2-size: added=1 boxes=0 unanswered=0 title=Definition of the studiable size x=4mm\n"
       "(.*\n)?ua2-cancel: added=0 boxes=0 unanswered=0 title=\n"
       "(.*\n)?ua3-size: added=1 boxes=0 unanswered=0 title=Definition of the studiable size x=4mm\n"
       "(.*\n)?brammel: added=1 boxes=0 unanswered=0 title=Definition of the studiable size x=4mm\n"
       "(.*\n)?grs: added=1 boxes=0 unanswered=0 title= x=10000µm\n"
       // Three points over a range of 3 µm: a step of 1 µm, 2 µm from the first to the last.
       "(.*\n)?layers: added=2 boxes=0 unanswered=0 title= x=2µm\n"
       "(.*\n)?layers-cancel: added=0 boxes=0 unanswered=0 title=\n"
       "(.*\n)?brammel: shown=0.038 stored=0.038\n"
       "grs: opened-west=1 angle=30 sens=1 north-south=1\n"
       "layers: ticks=000 101 \n"},
      {"bmp", &ImportFromBmp,
       "(.*\n)?bmp cancel: enabled=1 added=0 caption=Import from image file name= z= boxes=0\n"
       "(.*\n)?bmp ok: enabled=1 added=1 caption=Import from image file name=photo.bmp z=GL boxes=0\n"
       "(.*\n)?bmp master page: enabled=0\n"},
      {"save", &SaveThroughTheCommand,
       "(.*\n)?surface-vlk: enabled=1 text=Save the surface...\tCtrl\\+Shift\\+S size>0=1 boxes=0 box=\n"
       "(.*\n)?surface-ua3: enabled=1 text=Save the surface...\tCtrl\\+Shift\\+S size>0=1 boxes=0 box=\n"
       "(.*\n)?binary: enabled=1 text=Save the binary image...\tCtrl\\+Shift\\+S\n size>0=1 boxes=0 box=\n"
       "(.*\n)?profile-prf: enabled=1 text=Save the profile...\tCtrl\\+Shift\\+S size>0=1 boxes=0 box=\n"
       "(.*\n)?profile-ua2: enabled=1 text=Save the profile...\tCtrl\\+Shift\\+S size>0=1 boxes=0 box=\n"
       "(.*\n)?failing-writer: enabled=1 text=Save the profile...\tCtrl\\+Shift\\+S size>0=1 boxes=2 "
       "box=An error occurred during the saving process. The file has not been saved.\n"
       "(.*\n)?kept=previous content\n"
       "Surface: folder=quorlands-save-files-s-[0-9]+ type=2\n"
       "BinaryImage: folder=images type=1\n"
       "Profile: folder=quorlands-save-files-s-[0-9]+ type=2\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A settings folder for each case, removed afterwards, keeps what one program remembers, such
    // as the Z scale or the last file type, out of the next one.
    const std::string registry = Folder("quorlands-import-export-", c.name);
    EXPECT_EXIT(RunProgram(registry, c.body), testing::ExitedWithCode(0), c.expected);
    std::filesystem::remove_all(registry);
  }
}
