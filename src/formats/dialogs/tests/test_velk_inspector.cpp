// The surface-file inspector as a user runs it: first-generation files written byte by byte from the
// header's table (a PC file, a Macintosh one with its numbers the other way round), what every kind
// of field shows, the comment and the private-zone dump in the text viewer, hostile files that end
// the opening with nothing shown and nothing loaded, and the Z offset changed and saved to a new file
// while the inspected one stays as it was.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "AppGui.h"
#include "DialogPictures.h"
#include "DialogTestKit.h"
#include "FileDialog.h"
#include "KXMatrix16.h"
#include "MessageBoxes.h"
#include "NumbersPrefs.h"
#include "ProfileAccess.h"
#include "Registry.h"
#include "SpyLog.h"
#include "VelkBridge.h"
#include "VelkInspectorDlg.h"
#include "ZOffsetEditDlg.h"
#include "resource.h"
#include "settings_looks.h"

namespace velk_inspector_test {

namespace fs = std::filesystem;

// A first-generation object header and what follows it, laid out as the format's table says.
struct Gen1 {
  bool mac = false;  // format 257: the numbers big-endian
  short objectType = 2;
  short objectCount = 1;
  short acquisition = 1;
  std::string objectName = "Bore 7";
  std::string operatorName = "Ada";
  short material = 7;      // the word at 80
  short invertedWord = 1;  // the word at 288
  int zMin = -1234, zMax = 5678, xCount = 300, yCount = 2;
  float duration = 3725.0f;
  float zOffset = 0.25f;
  std::vector<unsigned char> privateZone;
  std::string comment;
  // Any value from 0 up is written as the claimed size instead of the true one, so a header can
  // promise more bytes than follow it.
  int commentSize = -1, privateSize = -1;  // -1: the real sizes
  short version = 1;
  size_t cutTo = 0;  // the file cut to that many bytes, 0 not cut

  // Fills a zeroed 512-byte header field by field at absolute offsets, then appends the private
  // zone and the comment. A field not written here stays zero. The override members act last, so a
  // default Gen1 gives a consistent header and a test spoils one thing at a time.
  std::vector<unsigned char> Bytes() const {
    std::vector<unsigned char> b(512, 0);
    // Takes the bytes of v from the lowest up and mirrors their index for a Macintosh file. 300 in
    // four bytes at 108 gives 2C 01 00 00 on the PC and 00 00 01 2C on the Macintosh.
    auto put = [&](size_t at, uint32_t v, int n) {
      for (int i = 0; i < n; ++i) b[at + (mac ? n - 1 - i : i)] = static_cast<unsigned char>(v >> (8 * i));
    };
    // The casts to unsigned keep the two's complement bits, so a negative value such as zMin =
    // -1234 comes out of the shifts in put unchanged.
    auto s16 = [&](size_t at, int v) { put(at, static_cast<uint16_t>(v), 2); };
    auto s32 = [&](size_t at, int v) { put(at, static_cast<uint32_t>(v), 4); };
    // The bits of the float are copied, not its value converted, so reals go through put and
    // follow the same byte order as the integers.
    auto f32 = [&](size_t at, float f) {
      uint32_t v;
      std::memcpy(&v, &f, 4);
      put(at, v, 4);
    };
    // Texts are padded with blanks up to n and cut there if longer. They do not go through put, so
    // a Macintosh file has them in the same order; an empty name becomes a field of blanks.
    auto text = [&](size_t at, const std::string& s, size_t n) {
      for (size_t i = 0; i < n; ++i) b[at + i] = i < s.size() ? static_cast<unsigned char>(s[i]) : ' ';
    };
    text(0, "ARVELO QUINT", 12);
    // 257 is 0x0101 and 0 is 0x0000: both words have two equal bytes, so they read the same in
    // either byte order and can tell a reader which order the rest has.
    s16(12, mac ? 257 : 0);
    s16(14, objectCount);
    s16(16, version);
    s16(18, objectType);
    text(20, objectName, 30);
    text(50, operatorName, 30);
    s16(80, material);
    s16(82, acquisition);
    s16(84, 1);  // tracking
    s16(86, 0);
    s16(88, 1);
    s16(98, 16);
    s32(100, zMin);
    s32(104, zMax);
    s32(108, xCount);
    s32(112, yCount);
    s32(116, xCount * yCount);
    f32(120, 0.5f);
    f32(124, 2.0f);
    f32(128, 0.001f);
    // Each axis has one 16-byte slot in three tables and one float in a fourth. For Z, k is 2: its
    // name is at 164, its step unit at 212, its length unit at 260 and its ratio at 284.
    for (size_t k = 0; k < 3; ++k) {
      text(132 + 16 * k, std::string(1, char('X' + k)), 16);
      text(180 + 16 * k, k == 2 ? "nm" : "um", 16);
      text(228 + 16 * k, k == 2 ? "um" : "mm", 16);
      f32(276 + 4 * k, 1000.0f);
    }
    s16(288, invertedWord);
    s16(292, 1);  // levelled
    // These words run from the second at 306 up to the year at 316, with the day at 312; the
    // values differ from one another so that a swapped pair would show.
    s16(306, 5);
    s16(308, 4);
    s16(310, 3);
    s16(312, 16);
    s16(314, 12);
    s16(316, 2026);
    f32(320, duration);
    // The size is a 16-bit word, so the false sizes used by the tests, 30000 and 20000, stay below
    // 32767 and are still positive when read as signed.
    s16(334, commentSize >= 0 ? commentSize : static_cast<int>(comment.size()));
    s16(336, privateSize >= 0 ? privateSize : static_cast<int>(privateZone.size()));
    f32(466, 1.5f);
    f32(470, -2.0f);
    f32(474, zOffset);
    // The private zone comes before the comment. Swapping these two inserts would leave both sizes
    // right but make each text show bytes of the other.
    b.insert(b.end(), privateZone.begin(), privateZone.end());
    b.insert(b.end(), comment.begin(), comment.end());
    // The cut comes after everything else is laid out, so it can fall inside the header: 300
    // leaves the fields up to there intact and drops the rest of the 512 bytes.
    if (cutTo) b.resize(cutTo);
    return b;
  }
};

// Gives each test an empty folder named by the process id, with the registry inside it, so that
// remembered paths and preferences do not leak between tests or into the user's own settings.
class Inspector : public ::testing::Test {
 protected:
  void SetUp() override {
    m_dir = fs::temp_directory_path() / ("velk-inspector-" + std::to_string(::getpid()));
    fs::remove_all(m_dir);
    fs::create_directories(m_dir);
    // The variable is set before the cache is dropped: in the other order, values cached from an
    // earlier registry could be read again after the switch.
    setenv("QUORLANDS_REGISTRY", (m_dir / "registry").c_str(), 1);
    QRegistryDropCache();
    QEnsureApplication();
    std::ofstream(GetSpyLogPath().ToUtf8(), std::ios::trunc).flush();  // the trace log is kept once it exists
  }
  void TearDown() override {
    // The answer hook is a static of CFileDialog and outlives the test, so it is cleared here;
    // otherwise a later test would be answered from a leftover queue.
    CFileDialog::s_pfnAnswer = nullptr;
    fs::remove_all(m_dir);
  }

  // The name may contain folders, which are created on the way. The stream is a temporary and
  // closes at the end of its statement, so the file is complete before its path is returned.
  CString Write(const char* name, const std::vector<unsigned char>& bytes) {
    const fs::path p = m_dir / name;
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return CString::FromUtf8(p.string());
  }
  static std::string Log() {
    std::ifstream in(GetSpyLogPath().ToUtf8());
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  fs::path m_dir;
};

// The files the open and save dialogs answer with, in turn; the default extension each one had.
std::vector<CString> g_answers;
std::vector<std::string> g_defaultExtensions;
// Stands in for the user in both the open and the save dialog. Answers leave g_answers from the
// front, so a test lists them in the order of its clicks. The extension is recorded before the
// queue is checked, so a dialog that gets no answer is counted too; an empty queue returns FALSE,
// with no file chosen.
BOOL AnswerNext(CFileDialog* pDlg, std::vector<CString>& files, DWORD&) {
  g_defaultExtensions.push_back(pDlg->m_ofn.lpstrDefExt ? CString(pDlg->m_ofn.lpstrDefExt).ToUtf8() : "");
  if (g_answers.empty()) return FALSE;
  files = {g_answers.front()};
  g_answers.erase(g_answers.begin());
  return TRUE;
}

// Reads the text from the control itself, not from a member of the dialog, so a test sees what the
// user sees. It must run while the dialog is open.
std::string Shown(CDialog* p, UINT id) {
  CString s;
  p->GetDlgItemText(id, s);
  return s.ToUtf8();
}
bool Enabled(CDialog* p, UINT id) { return p->GetDlgItem(id)->IsWindowEnabled() != FALSE; }

// Expected numbers go through the same formatter as the dialog's, so the tests hold whatever
// decimals or separators the preferences give.
std::string N(double d) { return FormatNumberWithPrefs(d).ToUtf8(); }
std::string Hms(int h, int m, int s) { return "( " + N(h) + " h " + N(m) + " m " + N(s) + " s )"; }

// Thirteen bytes make one full dump row of eight and a short one of five. The last five take the
// edges of what is printable: a zero, the blank, the tilde, and both ends of the upper half.
std::vector<unsigned char> Thirteen() { return {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 0x00, 0x20, 0x7E, 0x80, 0xFF}; }


// Each row's file is opened through the real button and read back inside the script. The map lists
// only the controls worth checking for that row, and a null picture means none is taken.
TEST_F(Inspector, EveryKindOfHeaderFieldShowsAsItsTableSays) {
  struct Row {
    const char* name;
    Gen1 file;
    std::map<UINT, std::string> shown;
    bool commentButton, privateButton;
    std::string comment, dump;
    const char* picture;
  };
  Gen1 pc;
  // The comment has 13 characters, one byte each in the file, so the length shown is 13 although
  // its UTF-8 form takes 14 bytes.
  pc.comment = "Ground at 3\x84m";  // OEM 0x84 is a-umlaut
  pc.privateZone = Thirteen();
  pc.objectName = "Bore \x84";
  Gen1 mac;
  mac.mac = true;
  // The Macintosh row also collects values the inspector has no normal text for: type 0 shows as
  // incorrect, an all-blank name as <empty>, and a negative duration as a question mark with no
  // breakdown.
  mac.objectType = 0;
  mac.acquisition = 4;
  mac.objectName = "";
  mac.operatorName = "M\x8A";  // Macintosh 0x8A is a-umlaut
  mac.duration = -1.0f;
  mac.invertedWord = 2;
  mac.objectCount = 3;
  Gen1 other;
  other.objectType = 14;
  other.acquisition = 10;
  other.invertedWord = 3;
  // The half second must be dropped, not rounded: 59.5 shows as 0 h 0 m 59 s and not as a full
  // minute.
  other.duration = 59.5f;
  Gen1 plain;
  plain.objectType = 1;
  plain.acquisition = 6;
  // The words 1, 2 and 3 in the other rows mean Z, Z + X and Z + Y; 9 lies outside these and must
  // show as not inverted.
  plain.invertedWord = 9;
  plain.yCount = 1;
  const Row rows[] = {
      {"a PC file with a comment and a private zone of 13 bytes", pc,
       {{IDC_VI_SIGNATURE, "ARVELO QUINT"}, {IDC_VI_FORMAT, "PC"}, {IDC_VI_OBJECT_COUNT, N(1)},
        {IDC_VI_OBJECT_TYPE, "Surface"}, {IDC_VI_OBJECT_NAME, "Bore \xC3\xA4"}, {IDC_VI_OPERATOR_NAME, "Ada"},
        {IDC_VI_MATERIAL_CODE, N(7)}, {IDC_VI_INSTRUMENT_TYPE, "contact gauge"}, {IDC_VI_RANGE_TYPE, "Tracking"},
        {IDC_VI_SPECIAL_POINTS, "NO"}, {IDC_VI_ABSOLUTE, "YES"}, {IDC_VI_ZMIN, N(-1234)}, {IDC_VI_ZMAX, N(5678)},
        {IDC_VI_X_COUNT, N(300)}, {IDC_VI_Y_COUNT, N(2)}, {IDC_VI_X_STEP, N(0.5)}, {IDC_VI_Z_STEP_UNIT, "nm"},
        {IDC_VI_Y_LENGTH_UNIT, "mm"}, {IDC_VI_X_RATIO, N(1000)}, {IDC_VI_X_OFFSET, N(1.5)}, {IDC_VI_Y_OFFSET, N(-2)},
        {IDC_VI_INVERTED, "Z"}, {IDC_VI_LEVELLED, "YES"}, {IDC_VI_DURATION, N(3725)},
        {IDC_VI_DURATION_HMS, Hms(1, 2, 5)}, {IDC_VI_DAY, N(16)}, {IDC_VI_YEAR, N(2026)}, {IDC_VI_SECOND, N(5)},
        {IDC_VI_COMMENT_LENGTH, N(13)}, {IDC_VI_PRIVATE_LENGTH, N(13)}},
       true, true, "Ground at 3\xC3\xA4m",
       "41 42 43 44 45 46 47 48    ABCDEFGH\r\n00 20 7E 80 FF    ..~..\r\n", "velk-inspector"},
      {"a Macintosh file: its numbers in the machine's order, its texts through the Macintosh table", mac,
       {{IDC_VI_FORMAT, "Macintosh"}, {IDC_VI_OBJECT_COUNT, N(3)}, {IDC_VI_OBJECT_TYPE, "Incorrect value!"},
        {IDC_VI_OBJECT_NAME, "<empty>"}, {IDC_VI_OPERATOR_NAME, "M\xC3\xA4"}, {IDC_VI_MATERIAL_CODE, N(7)},
        {IDC_VI_INSTRUMENT_TYPE, "unknown"}, {IDC_VI_ZMIN, N(-1234)}, {IDC_VI_X_COUNT, N(300)},
        {IDC_VI_INVERTED, "Z + X"}, {IDC_VI_DURATION, "?"}, {IDC_VI_DURATION_HMS, ""}, {IDC_VI_YEAR, N(2026)},
        {IDC_VI_COMMENT_LENGTH, N(0)}, {IDC_VI_PRIVATE_LENGTH, N(0)}},
       false, false, "<no comment>", "", nullptr},
      {"a type past the table and the last instrument", other,
       {{IDC_VI_OBJECT_TYPE, "Incorrect value!"}, {IDC_VI_INSTRUMENT_TYPE, "structured light"},
        {IDC_VI_INVERTED, "Z + Y"}, {IDC_VI_DURATION_HMS, Hms(0, 0, 59)}},
       false, false, "<no comment>", "", nullptr},
      {"a profile, not inverted", plain,
       {{IDC_VI_OBJECT_TYPE, "Profile"}, {IDC_VI_INSTRUMENT_TYPE, "AFM"}, {IDC_VI_INVERTED, "NO"},
        {IDC_VI_Y_COUNT, N(1)}},
       false, false, "<no comment>", "", nullptr},
  };
  int k = 0;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // The first file lies deep enough that its path is wider than the file-name line.
    const std::string folder =
        k == 0 ? "measurements of the left bore/second series of the winter campaign/ground surfaces after lapping/" : "";
    const CString path = Write((folder + "f" + std::to_string(k++) + ".vlk").c_str(), r.file.Bytes());
    g_answers = {path};
    CFileDialog::s_pfnAnswer = &AnswerNext;
    CVelkInspectorDlg dlg;
    std::map<UINT, std::string> seen;
    std::string fileName, looks;
    // save starts as true, the opposite of what is expected, so the check below cannot pass if the
    // script step never ran.
    bool comment = false, priv = false, save = true;
    CDialogScript script;
    // The controls are read into locals inside the script because they are gone once OK closes the
    // dialog; the expectations follow after RunScripted returns.
    script.Click(IDC_VI_OPEN_FILE).Do([&](CDialog* p) {
      for (const auto& [id, text] : r.shown) seen[id] = Shown(p, id);
      fileName = Shown(p, IDC_VI_FILE_NAME);
      comment = Enabled(p, IDC_VI_VIEW_COMMENT);
      priv = Enabled(p, IDC_VI_VIEW_PRIVATE);
      save = Enabled(p, IDC_VI_SAVE_AS);
      // The file name line cuts the middle of a path too long for it: it fits however deep the test folder.
      looks = Problems(p);
    });
    if (r.picture) script.Grab(DialogPicture(r.picture));
    script.Click(IDOK);
    EXPECT_EQ(RunScripted(dlg, script), IDOK);
    for (const auto& [id, text] : r.shown) EXPECT_EQ(seen[id], text) << "control " << id;
    // The control's text is still the full path even in the first row, where the line has no room
    // to draw it whole.
    EXPECT_EQ(fileName, path.ToUtf8());
    EXPECT_EQ(comment, r.commentButton);
    EXPECT_EQ(priv, r.privateButton);
    // These files end after the comment and have no heights, so there is no surface to save and
    // the button stays disabled.
    EXPECT_FALSE(save);
    EXPECT_EQ(looks, "");
    EXPECT_EQ(dlg.m_strComment.ToUtf8(), r.comment);
    EXPECT_EQ(dlg.m_strPrivateDump.ToUtf8(), r.dump);
    // Opening a file also records its path in the profile. The check reads it back from the test's
    // own registry.
    EXPECT_EQ(ShellGetProfileString(u"Settings\\OpenDialog", u"PreviousStudiablePath", u""), path);
  }
}

// "View comments..." and "View private zone..." show their texts in the text viewer.
TEST_F(Inspector, TheCommentAndTheDumpOpenInTheTextViewer) {
  Gen1 f;
  f.comment = "line one\r\nline two";
  f.privateZone = Thirteen();
  g_answers = {Write("viewer.vlk", f.Bytes())};
  CFileDialog::s_pfnAnswer = &AnswerNext;
  CVelkInspectorDlg dlg;
  std::vector<std::string> texts, captions, looks;
  // Builds the script for one text viewer. Both viewers append to the same vectors, so index 0 is
  // the comment and index 1 the dump, in the order the buttons are clicked.
  auto viewer = [&](const char* picture) {
    CDialogScript s;
    s.Do([&](CDialog* p) {
      texts.push_back(Shown(p, IDC_VT_TEXT));
      CString caption;
      p->GetWindowText(caption);
      captions.push_back(caption.ToUtf8());
      looks.push_back(Problems(p));
    });
    if (picture) s.Grab(DialogPicture(picture));
    return s.Click(IDOK);
  };
  // Scripts are taken in the order the dialogs open: the inspector first, then a viewer for each
  // View click. The viewers are closed by their own OK before the inspector's next click, and a
  // dialog beyond the three would raise m_nUnscripted.
  CDialogScriptRunner runner;
  runner.Then(CDialogScript().Click(IDC_VI_OPEN_FILE).Click(IDC_VI_VIEW_COMMENT).Click(IDC_VI_VIEW_PRIVATE).Click(IDOK))
      .Then(viewer(nullptr))
      .Then(viewer("view-text-dump"));
  EXPECT_EQ(dlg.DoModal(), IDOK);
  EXPECT_EQ(runner.m_nUnscripted, 0);
  // An assertion, not an expectation, because the lines below index the vectors.
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0], "line one\r\nline two");
  EXPECT_EQ(texts[1], "41 42 43 44 45 46 47 48    ABCDEFGH\r\n00 20 7E 80 FF    ..~..\r\n");
  EXPECT_EQ(captions[0], "Text Viewer");
  EXPECT_EQ(looks[1], "");
}

// A file the inspector cannot trust ends the opening: every text and button reset, the controls
// still showing the last good file, no surface kept, and for a zone past the end a trace line naming it.
TEST_F(Inspector, HostileFilesEndTheOpeningWithNothingLoaded) {
  // The width of 6 is what the test later looks for in the X count; the hostile headers claim 300,
  // so the two cannot be confused.
  CKXMatrix16 surface(6, 4);
  for (size_t i = 0; i < surface.GetSampleCount(); ++i) surface.GetSamples()[i] = static_cast<LONG>(i % 5) * 10;
  surface.RecomputeZRange();
  const CString good = CString::FromUtf8((m_dir / "good.vlk").string());
  ASSERT_TRUE(SaveVelkObject(good, &surface));
  struct Row {
    const char* name;
    Gen1 file;
    const char* logged;  // the field the trace line names, null for none
  };
  Gen1 comment;
  comment.comment = "short";
  // Only 5 bytes follow the header where 30000 are claimed.
  comment.commentSize = 30000;
  Gen1 priv;
  priv.privateZone = Thirteen();
  priv.privateSize = 20000;
  Gen1 cut;
  cut.cutTo = 300;
  Gen1 refused;
  refused.version = 2;
  const Row rows[] = {
      {"a comment size past the end", comment, "nCommentSize (30000)"},
      {"a private size past the end", priv, "nPrivateSize (20000)"},
      {"a truncated header", cut, nullptr},
      {"a header the repair refuses", refused, nullptr},
  };
  int k = 0;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // The log is emptied for each row, so a trace line left by the row before cannot satisfy or
    // spoil this row's search.
    std::ofstream(GetSpyLogPath().ToUtf8(), std::ios::trunc).flush();
    g_answers = {good, Write(("hostile" + std::to_string(k++) + ".vlk").c_str(), r.file.Bytes())};
    CFileDialog::s_pfnAnswer = &AnswerNext;
    CVelkInspectorDlg dlg;
    // The flags start at the opposite of their expected values, so a step that is skipped makes
    // the test fail.
    bool loaded = false, stillShown = false, buttons = true, reset = false, kept = true;
    std::string signatureText;
    CDialogScript script;
    script.Click(IDC_VI_OPEN_FILE)
        .Do([&](CDialog*) { loaded = dlg.GetStudiable() != nullptr; })
        .Click(IDC_VI_OPEN_FILE)
        .Do([&](CDialog* p) {
          // The control still has the good file's 6 while the dialog's own texts, read through dlg
          // below, are already empty: after a failed opening the members are reset but not sent to
          // the controls.
          stillShown = Shown(p, IDC_VI_X_COUNT) == N(6);
          buttons = Enabled(p, IDC_VI_VIEW_COMMENT) || Enabled(p, IDC_VI_VIEW_PRIVATE) || Enabled(p, IDC_VI_SAVE_AS);
          signatureText = dlg.Text(IDC_VI_SIGNATURE).ToUtf8();
          reset = dlg.m_strFileName.IsEmpty() && dlg.m_strComment.IsEmpty() && dlg.m_strPrivateDump.IsEmpty();
          kept = dlg.GetStudiable() != nullptr;
        })
        .Click(IDOK);
    EXPECT_EQ(RunScripted(dlg, script), IDOK);
    EXPECT_TRUE(loaded);
    EXPECT_TRUE(stillShown);
    EXPECT_FALSE(buttons);
    EXPECT_EQ(signatureText, "");
    EXPECT_TRUE(reset);
    EXPECT_FALSE(kept);
    const std::string log = Log();
    if (r.logged)
      EXPECT_NE(log.find(r.logged), std::string::npos) << log;
    else
      EXPECT_EQ(log.find("CVelkInspectorDlg"), std::string::npos) << log;
  }
}

// "Change Z offset": Cancel changes nothing; without a surface it only refreshes; on a surface the
// offset is set and the save, by default in the surface's own extension, reads back with it while
// the inspected file keeps every byte.
TEST_F(Inspector, TheZOffsetChangesOnlyTheSavedCopy) {
  // As 7 and 11 have no common factor, eleven samples in a row take each of 0, 10, ... 100 once,
  // and even the eight of a profile span 0 to 100. One row (ny of 1) makes the matrix a profile.
  auto make = [](int ny) {
    auto m = std::make_unique<CKXMatrix16>(8, ny);
    for (size_t i = 0; i < m->GetSampleCount(); ++i) m->GetSamples()[i] = static_cast<LONG>((i * 7) % 11) * 10;
    m->SetLengthUnit(AXIS_Z, u"mm");
    m->RecomputeZRange();
    return m;
  };
  struct Row {
    const char* name;
    int ny;  // 0: a header the loader cannot read a surface from
    bool ok;
    const char* extension;  // of the save, null when no save is offered
    std::string zShown;
  };
  // The last row's 0.25 is the Z offset Gen1 writes by default: the 0.5 typed there must not reach
  // the display.
  const Row rows[] = {
      {"a surface saved as vlk", 4, true, "vlk", N(0.5)},
      {"a profile saved as pro", 1, true, "pro", N(0.5)},
      {"Cancel changes nothing", 4, false, nullptr, N(0)},
      {"no surface: only a refresh", 0, true, nullptr, N(0.25)},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    CString inspected;
    if (r.ny) {
      auto m = make(r.ny);
      inspected = CString::FromUtf8((m_dir / (std::string("inspected") + std::to_string(r.ny) + ".vlk")).string());
      ASSERT_TRUE(SaveVelkObject(inspected, m.get()));
    } else {
      inspected = Write("header-only.vlk", Gen1().Bytes());
    }
    // Read before the dialog opens and compared at the end, whatever the row did, so a change of a
    // single byte in the inspected file shows.
    std::ifstream before(inspected.ToUtf8(), std::ios::binary);
    const std::string bytesBefore((std::istreambuf_iterator<char>(before)), std::istreambuf_iterator<char>());
    const fs::path saved = m_dir / "saved";
    // Both possible outputs are removed first, so the load below cannot succeed on a file saved by
    // an earlier row.
    fs::remove(saved.string() + ".vlk");
    fs::remove(saved.string() + ".pro");
    // The save answer has no extension on purpose: finding the result at saved.vlk or saved.pro
    // shows that the default one was appended. In rows without a save this second answer stays
    // unused.
    g_answers = {inspected, CString::FromUtf8(saved.string())};
    g_defaultExtensions.clear();
    CFileDialog::s_pfnAnswer = &AnswerNext;
    CVelkInspectorDlg dlg;
    std::string current, proposed, zShown, looks;
    bool saveEnabled = false;
    CDialogScript inspector;
    // The click on the offset button opens a second dialog driven by the other script; the step
    // after it runs when that dialog has closed, and so reads the refreshed field.
    inspector.Click(IDC_VI_OPEN_FILE).Click(IDC_VI_CHANGE_Z_OFFSET).Do([&](CDialog* p) {
      zShown = Shown(p, IDC_VI_Z_OFFSET);
      saveEnabled = Enabled(p, IDC_VI_SAVE_AS);
    });
    if (r.extension) inspector.Click(IDC_VI_SAVE_AS);
    inspector.Click(IDOK);
    CDialogScript offset;
    offset.Do([&](CDialog* p) {
      current = Shown(p, IDC_ZO_CURRENT);
      proposed = Shown(p, IDC_ZO_NEW);
      looks = Problems(p);
    });
    if (r.ny == 4 && r.ok) offset.Grab(DialogPicture("z-offset"));
    // 0.5 is typed in the Cancel row too, so that row shows that a typed value is dropped and not
    // merely that an untouched one stays.
    offset.Type(IDC_ZO_NEW, u"0.5").Click(r.ok ? IDOK : IDCANCEL);
    CDialogScriptRunner runner;
    runner.Then(inspector).Then(offset);
    EXPECT_EQ(dlg.DoModal(), IDOK);
    const std::string before0 = r.ny ? N(0) : N(0.25);
    EXPECT_EQ(current, before0 + " mm");
    EXPECT_EQ(proposed, before0);
    EXPECT_EQ(looks, "");
    EXPECT_EQ(zShown, r.zShown);
    EXPECT_EQ(saveEnabled, r.extension != nullptr);
    if (r.extension) {
      // One entry for the opening and one for the save, so index 1 is the save's extension.
      ASSERT_EQ(g_defaultExtensions.size(), 2u);
      EXPECT_EQ(g_defaultExtensions[1], r.extension);
      const CString savedPath = CString::FromUtf8(saved.string() + "." + r.extension);
      std::unique_ptr<CKXObject> back(LoadVelkFile(savedPath, TRUE, FALSE, FALSE));
      auto* m = dynamic_cast<CKXMatrix16*>(back.get());
      ASSERT_NE(m, nullptr);
      // The tolerance is wider than for the surface in memory below, since this offset has been
      // through the file.
      EXPECT_NEAR(m->GetAxisOffset(AXIS_Z), 0.5, 1e-6);
      EXPECT_EQ(m->GetNy(), r.ny);
    } else {
      EXPECT_EQ(g_defaultExtensions.size(), 1u);
    }
    // Where a surface is held, it has the new offset itself after OK; it is the file on disk that
    // stays as it was. After Cancel it must still be at 0.
    if (dlg.GetStudiable()) {
      const auto* m = dynamic_cast<const CKXMatrix16*>(dlg.GetStudiable());
      ASSERT_NE(m, nullptr);
      EXPECT_NEAR(m->GetAxisOffset(AXIS_Z), r.ok ? 0.5 : 0.0, 1e-9);
    }
    std::ifstream after(inspected.ToUtf8(), std::ios::binary);
    const std::string bytesAfter((std::istreambuf_iterator<char>(after)), std::istreambuf_iterator<char>());
    EXPECT_EQ(bytesAfter, bytesBefore);
  }
}

// A new offset that is no finite number is refused with the exchange's message and the dialog stays.
TEST_F(Inspector, TheZOffsetDialogTakesOnlyFiniteNumbers) {
  struct Row {
    const char16_t* typed;
    bool taken;
    double value;
  } rows[] = {{u"0.25", true, 0.25}, {u"-3e-4", true, -3e-4}, {u"abc", false, 0},
              {u"inf", false, 0},    {u"nan", false, 0},      {u"1e999", false, 0}};
  // The exchange's messages as the program shows them, in a message box.
  auto* previous = g_pfnQDataExchangeMessage;
  g_pfnQDataExchangeMessage = [](const CString& strText) { MessageBoxText(strText, MB_OK | MB_ICONEXCLAMATION, 0); };
  for (const Row& r : rows) {
    SCOPED_TRACE(CString(r.typed).ToUtf8());
    CZOffsetEditDlg dlg;
    dlg.m_strCurrentOffset = u"1.5 mm";
    // The starting 1.5 is none of the typed values, so an accepted row proves that the field was
    // really read back.
    dlg.m_dNewOffset = 1.5;
    CMessageBoxRecorder boxes;
    CDialogScript script;
    script.Type(IDC_ZO_NEW, r.typed).Click(IDOK);
    // A refused OK leaves the dialog open, so the script needs Cancel to end it; the result then
    // tells whether the first OK was accepted.
    if (!r.taken) script.Click(IDCANCEL);
    EXPECT_EQ(RunScripted(dlg, script), r.taken ? IDOK : IDCANCEL);
    EXPECT_EQ(boxes.m_boxes.size(), r.taken ? 0u : 1u);
    // 21 is the length of the expected beginning; what the message says after it is left open.
    if (!r.taken) EXPECT_EQ(boxes.m_boxes[0].strText.Left(21), CString(u"Please enter a number"));
    if (r.taken) EXPECT_DOUBLE_EQ(dlg.m_dNewOffset, r.value);
  }
  g_pfnQDataExchangeMessage = previous;
}

// The dump of a private zone: full rows and a short last one, control codes, blanks and the upper half
// of the byte range as dots.
TEST(InspectorTexts, DumpRowsAndDurationBreakdown) {
  // The first eight bytes are digits for a plain row, the second eight mix cases: 0x7F is shown as
  // itself, while 0xA0 and 0xE9 become dots. The table below dumps prefixes of this array.
  const unsigned char sixteen[16] = {0x30, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37,
                                     0x09, 0x0D, 0x0A, 0x21, 0x7F, 0xA0, 0xE9, 0x5A};
  struct DumpRow {
    int count;
    const char* dump;
  } dumps[] = {
      {0, ""},
      {1, "30    0\r\n"},
      {8, "30 31 32 33 34 35 36 37    01234567\r\n"},
      {16, "30 31 32 33 34 35 36 37    01234567\r\n09 0D 0A 21 7F A0 E9 5A    ...!\x7F..Z\r\n"},
  };
  for (const DumpRow& d : dumps)
    EXPECT_EQ(CVelkInspectorDlg::BuildPrivateDump(sixteen, d.count).ToUtf8(), d.dump) << d.count;
  // 7199.9 is a tenth of a second short of two hours and must stay at 1 h 59 m 59 s: rounding any
  // part up would give a wrong hour or a 60.
  struct Duration {
    double seconds;
    std::string text;
  } durations[] = {{3725, Hms(1, 2, 5)}, {0, Hms(0, 0, 0)}, {7199.9, Hms(1, 59, 59)}};
  for (const Duration& d : durations)
    EXPECT_EQ(CVelkInspectorDlg::DurationBreakdown(d.seconds).ToUtf8(), d.text) << d.seconds;
}

}  // namespace velk_inspector_test
