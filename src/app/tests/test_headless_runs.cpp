// The program as one step of a batch, started as its own process with no display: a template on one
// data file (status, printed line, files), a command file, the profile left as it was, and many
// processes side by side on one results table.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "HeadlessRun.h"
#include "KXDocument.h"
#include "program_child.h"
#include "resource.h"
#include "Registry.h"
#include "RegistryReadOnly.h"

namespace fs = std::filesystem;

namespace {

// A height map in the text form of the SDF format; one row is a profile.
void WriteSdf(const fs::path& path, int nx, int ny, double phase) {
  std::ofstream f(path);
  f << "aISO-1.0\nManufacID = Tests\nCreateDate = 010120260000\nModDate = 010120260000\nNumPoints = " << nx
    << "\nNumProfiles = " << ny
    << "\nXscale = 1.0E-6\nYscale = 1.0E-6\nZscale = 1.0E-6\nZresolution = 1.0E-9\nCompression = 0\nDataType = 7\n"
       "CheckType = 0\n*\n";
  for (int j = 0; j < ny; ++j) {
    for (int i = 0; i < nx; ++i) f << (i ? " " : "") << std::sin(i * 0.1 + phase + j * 0.05) * 0.5;
    f << "\n";
  }
  f << "*\n";
}

struct TRun {
  int nStatus = -1;
  std::string strOut;
};

// A shell line run with DISPLAY unset and the test's own profile and temporary folders; its standard
// output kept.
TRun RunShell(const fs::path& home, const std::string& line) {
  const std::string cmd = "cd " + home.string() + " && unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM && export QUORLANDS_REGISTRY=" +
                          (home / "registry").string() + " TMPDIR=" + (home / "tmp").string() + " && " + line +
                          " 2>>" + (home / "stderr.txt").string();
  TRun r;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return r;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.strOut.append(buf, n);
  const int status = pclose(p);
  r.nStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

TRun RunQuorlands(const fs::path& home, const std::string& args) { return RunShell(home, std::string(Q_PROGRAM_PATH) + " " + args); }

// Every file below the folder with its bytes.
std::map<std::string, std::string> Snapshot(const fs::path& folder) {
  std::map<std::string, std::string> files;
  if (!fs::exists(folder)) return files;
  for (const auto& e : fs::recursive_directory_iterator(folder)) {
    if (!e.is_regular_file()) continue;
    std::ifstream f(e.path(), std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    files[e.path().string()] = s.str();
  }
  return files;
}

std::vector<std::string> Lines(const fs::path& path) {
  std::vector<std::string> lines;
  std::ifstream f(path);
  for (std::string l; std::getline(f, l);)
    if (!l.empty() && l != "\r") lines.push_back(l);
  return lines;
}

size_t Fields(const std::string& line) {
  size_t n = 1;
  for (char c : line) n += c == ',' || c == '\t';
  return n;
}

class HeadlessRuns : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_home = fs::temp_directory_path() / ("quorlands-headless-" + std::to_string(getpid()));
    fs::remove_all(s_home);
    for (const char* sub : {"data", "out", "tmp", "registry", "batch", "maker"}) fs::create_directories(s_home / sub);
    // A profile stored before the runs: they must leave it byte for byte.
    if (const char* previous = getenv("QUORLANDS_REGISTRY")) s_previousRegistry = previous;
    setenv("QUORLANDS_REGISTRY", (s_home / "registry").c_str(), 1);
    HKEY key = nullptr;
    RegCreateKeyEx(HKEY_CURRENT_USER, u"Software\\Tests\\Headless", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                   nullptr);
    const DWORD one = 1;
    RegSetValueEx(key, u"Mark", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), sizeof one);
    RegCloseKey(key);
    QRegistryDropCache();
    for (int k = 1; k <= 3; ++k) WriteSdf(s_home / "data" / ("p" + std::to_string(k) + ".sdf"), 200, 1, k);
    WriteSdf(s_home / "data" / "s1.sdf", 40, 30, 0);
    std::ofstream(s_home / "notes.qrl") << "not a document\n";
    // The template: a profile with its curve and its table of parameters (values for the results
    // table), made by the program in a child.
    const std::string d = (s_home / "data").string();
    const pid_t pid = fork();
    if (pid == 0) {
      program_child::RunProgram((s_home / "maker").string(), [&](CApplication& app) {
        CKXDocument* doc = app.GetActiveDocument();
        if (!doc->LoadAndInsertSurface(CString::FromUtf8(d + "/p1.sdf"), -1, nullptr)) std::_Exit(4);
        doc->m_pCurrentStudiable = doc->m_Bank.GetHead()->m_pStudiable;
        GetMainFrame()->SendMessage(WM_COMMAND, ID_STUDIES_PARAMETERS);
        if (!doc->OnSaveDocument(CString::FromUtf8((s_home / "rough.qrl").string()))) std::_Exit(5);
      });
    }
    int status = -1;
    waitpid(pid, &status, 0);
    s_nMaker = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // A command file run headless makes one too.
    std::ofstream(s_home / "make.tmp") << "LOAD_STUDIABLE \"" << d << "/p1.sdf\"\nSAVE_DOCUMENT \""
                                       << (s_home / "made.qrl").string() << "\"\n";
    s_make = RunQuorlands(s_home, "--commands " + (s_home / "make.tmp").string());
  }
  static void TearDownTestSuite() {
    chmod((s_home / "locked").c_str(), 0755);
    fs::remove_all(s_home);
    if (s_previousRegistry.empty())
      unsetenv("QUORLANDS_REGISTRY");
    else
      setenv("QUORLANDS_REGISTRY", s_previousRegistry.c_str(), 1);
    QRegistryDropCache();
  }
  static fs::path s_home;
  static std::string s_previousRegistry;
  static TRun s_make;
  static int s_nMaker;
};
int HeadlessRuns::s_nMaker = -1;
std::string HeadlessRuns::s_previousRegistry;
fs::path HeadlessRuns::s_home;
TRun HeadlessRuns::s_make;

TEST_F(HeadlessRuns, CommandFilesPrintTheirStatusAndExitWithIt) {
  EXPECT_EQ(s_make.nStatus, 0) << s_make.strOut;
  EXPECT_EQ(s_make.strOut.rfind("LOG_FILE_OK", 0), 0u) << s_make.strOut;
  EXPECT_TRUE(fs::exists(s_home / "made.qrl"));
  std::ofstream(s_home / "bad.tmp") << "LOAD_STUDIABLE \"" << (s_home / "missing.sdf").string() << "\"\n";
  const TRun bad = RunQuorlands(s_home, "--commands " + (s_home / "bad.tmp").string());
  EXPECT_EQ(bad.nStatus, 1) << bad.strOut;
  EXPECT_EQ(bad.strOut.rfind("LOG_FILE_ERROR", 0), 0u) << bad.strOut;
}

TEST_F(HeadlessRuns, ATemplateOnOneDataFileEndsWithItsStatus) {
  ASSERT_EQ(s_nMaker, 0);
  const std::string h = s_home.string(), data = h + "/data/", out = h + "/out/";
  // An output folder this process cannot write (root writes anywhere: a folder under a file then).
  fs::create_directories(s_home / "locked");
  chmod((s_home / "locked").c_str(), 0555);
  const std::string locked = geteuid() == 0 ? data + "p3.sdf/sub" : h + "/locked";
  const auto registryBefore = Snapshot(s_home / "registry");
  struct {
    std::string args;
    int nStatus;
    std::string strLine;                 // the first line printed, as a pattern
    std::vector<std::string> written;    // files that the run leaves
    std::vector<std::string> notWritten;
  } rows[] = {
      {"--apply-template " + h + "/rough.qrl --data " + data + "p2.sdf --save --export --output-dir " + out, 0,
       "OK " + data + "p2.sdf " + out + "rough--p2.qrl " + out + "rough.CSV", {out + "rough--p2.qrl", out + "rough.CSV"}, {}},
      // Where the system has no printer, the print is a PDF file beside the outputs.
      {"--apply-template " + h + "/rough.qrl --data " + data + "p1.sdf --save --print --output-dir " + out, 0,
       "OK " + data + "p1.sdf " + out + "rough--p1.qrl " + out + "[^ /]+\\.pdf", {out + "rough--p1.qrl"}, {}},
      {"--apply-template " + h + "/rough.qrl --data " + data + "p3.sdf --save", 0,
       "OK " + data + "p3.sdf " + data + "rough--p3.qrl", {data + "rough--p3.qrl"}, {}},
      {"--apply-template " + h + "/rough.qrl --data " + data + "s1.sdf --save --output-dir " + out, 1,
       "ERROR 1 " + data + "s1.sdf: .+", {}, {out + "rough--s1.qrl"}},
      {"--apply-template " + h + "/rough.qrl --data " + data + "none.sdf --save --output-dir " + out, 1,
       "ERROR 1 " + data + "none.sdf: .+", {}, {out + "rough--none.qrl"}},
      {"--apply-template " + h + "/notes.qrl --data " + data + "p1.sdf --save --output-dir " + out, 2,
       "ERROR 2 " + data + "p1.sdf: .+", {}, {out + "notes--p1.qrl"}},
      {"--apply-template " + h + "/rough.qrl --data " + data + "p1.sdf --save --output-dir " + locked, 3,
       "ERROR 3 " + data + "p1.sdf: .+", {}, {locked + "/rough--p1.qrl"}},
      {"--apply-template", 64, "ERROR 64 : .+", {}, {}},
      {"--apply-template " + h + "/rough.qrl --save", 64, "ERROR 64 : .+", {}, {}},
      {"--commands " + h + "/make.cmd --save", 64, "ERROR 64 : .+", {}, {}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.args);
    const TRun r = RunQuorlands(s_home, row.args);
    EXPECT_EQ(r.nStatus, row.nStatus) << r.strOut;
    const std::string first = r.strOut.substr(0, r.strOut.find('\n'));
    EXPECT_TRUE(std::regex_match(first, std::regex(row.strLine))) << r.strOut;
    // The messages collected follow the status line (the template's refusal of a surface here).
    if (row.args.find("s1.sdf") != std::string::npos) EXPECT_NE(r.strOut.find("\nERROR_MESSAGE : \""), std::string::npos) << r.strOut;
    for (const auto& f : row.written) EXPECT_TRUE(fs::exists(f)) << f;
    for (const auto& f : row.notWritten) EXPECT_FALSE(fs::exists(f)) << f;
  }
  EXPECT_EQ(Snapshot(s_home / "registry"), registryBefore);
  // Nothing in the private temporary folder either: a run writes its outputs and its log only.
  EXPECT_TRUE(Snapshot(s_home / "tmp").empty());
}

TEST_F(HeadlessRuns, TheTraceGoesToTheNamedLog) {
  ASSERT_EQ(s_nMaker, 0);
  const std::string h = s_home.string();
  const TRun r = RunQuorlands(s_home, "--apply-template " + h + "/notes.qrl --data " + h + "/data/p1.sdf --log " + h + "/run.log");
  EXPECT_EQ(r.nStatus, 2);
  const auto lines = Lines(s_home / "run.log");
  ASSERT_FALSE(lines.empty());
  bool masked = false;
  for (const auto& l : lines) masked = masked || l.find("Masked error msg") != std::string::npos;
  EXPECT_TRUE(masked);
}

TEST_F(HeadlessRuns, ManyProcessesShareOneResultsTable) {
  ASSERT_EQ(s_nMaker, 0);
  const fs::path batch = s_home / "batch";
  std::string list;
  for (int k = 1; k <= 20; ++k) {
    const fs::path f = batch / ("part" + std::to_string(k) + ".sdf");
    WriteSdf(f, 300, 1, k * 0.3);
    list += f.string() + "\n";
  }
  std::ofstream(s_home / "list.txt") << list;
  const TRun r = RunShell(s_home, "xargs -P 4 -I{} " + std::string(Q_PROGRAM_PATH) + " --apply-template " +
                                      (s_home / "rough.qrl").string() + " --data {} --save --export < " +
                                      (s_home / "list.txt").string());
  EXPECT_EQ(r.nStatus, 0) << r.strOut;
  int documents = 0;
  for (const auto& e : fs::directory_iterator(batch))
    documents += e.path().extension() == ".qrl" && e.path().filename().string().rfind("rough--part", 0) == 0;
  EXPECT_EQ(documents, 20);
  const auto lines = Lines(batch / "rough.CSV");
  ASSERT_GE(lines.size(), 4u);
  // One header of three lines, then twenty rows as wide as it.
  size_t headers = 0, rows = 0;
  for (const auto& l : lines) {
    if (l[0] == '#') {
      ++headers;
      continue;
    }
    ++rows;
    EXPECT_EQ(Fields(l), Fields(lines[0])) << l;
  }
  EXPECT_EQ(headers, 3u);
  EXPECT_EQ(rows, 20u);
}

// Which lines make a headless run, and which of them make one run.
TEST(HeadlessArguments, OneModeWithItsOwnOptions) {
  const auto split = [](const char* line) {
    std::vector<CString> args;
    std::istringstream in(line);
    for (std::string a; in >> a;) args.push_back(CString::FromUtf8(a.c_str()));
    return args;
  };
  struct {
    const char* line;
    int headless;  // -1: not a headless line
    int ok;
  } rows[] = {
      {"", -1, 0},
      {"part.vlk /P", -1, 0},
      {"--apply-template t.qrl --data d.vlk", 1, 1},
      {"--data d.vlk --save --export --print --output-dir o --log l --apply-template t.qrl", 1, 1},
      {"--commands c.txt --output-dir o", 1, 1},
      {"--save", 1, 0},
      {"--apply-template t.qrl", 1, 0},
      {"--apply-template --data d.vlk", 1, 0},
      {"--apply-template t.qrl --data d.vlk --data e.vlk", 1, 0},
      {"--apply-template t.qrl --data d.vlk --commands c.txt", 1, 0},
      {"--commands c.txt --save", 1, 0},
      {"--apply-template t.qrl --data d.vlk extra", 1, 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.line);
    const auto args = split(row.line);
    EXPECT_EQ(IsHeadlessCommandLine(args) ? 1 : -1, row.headless);
    if (row.headless < 0) continue;
    THeadlessArguments a;
    CString why;
    EXPECT_EQ(ParseHeadlessArguments(args, a, why) ? 1 : 0, row.ok);
    EXPECT_EQ(why.IsEmpty(), row.ok == 1);
  }
  THeadlessArguments a;
  CString why;
  ASSERT_TRUE(ParseHeadlessArguments(split("--apply-template t.qrl --data d.vlk --export --output-dir o"), a, why));
  EXPECT_TRUE(a.strTemplate == CString(u"t.qrl") && a.strData == CString(u"d.vlk") && a.strOutputDir == CString(u"o"));
  EXPECT_TRUE(a.bExport && !a.bSave && !a.bPrint);
}

}  // namespace
