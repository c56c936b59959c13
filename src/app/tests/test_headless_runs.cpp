// The program as one step of a batch, started as its own process with no display: a template on one
// data file (status, printed line, files), a command file, the profile left as it was, and many
// processes side by side on one results table.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/types.h>
#include <sys/xattr.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Application.h"
#include "BuiltFile.h"
#include "FileDialogs.h"
#include "GLReserve.h"
#include "HeadlessRun.h"
#include "KXDocument.h"
#include "program_child.h"
#include "resource.h"
#include "Registry.h"
#include "study_frame_steps.h"
#include "RegistryReadOnly.h"

namespace fs = std::filesystem;

namespace {

// A height map in the text form of the SDF format; one row is a profile.
void WriteSdf(const fs::path& path, int nx, int ny, double phase, const char* zscale = "1.0E-6") {
  std::ofstream f(path);
  f << "aISO-1.0\nManufacID = Tests\nCreateDate = 010120260000\nModDate = 010120260000\nNumPoints = " << nx
    << "\nNumProfiles = " << ny
    << "\nXscale = 1.0E-6\nYscale = 1.0E-6\nZscale = " << zscale << "\nZresolution = 1.0E-9\nCompression = 0\nDataType = 7\n"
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

// The results tables of a folder (a run names its table by the template and the units).
std::vector<fs::path> Tables(const fs::path& folder) {
  std::vector<fs::path> tables;
  if (fs::exists(folder))
    for (const auto& e : fs::directory_iterator(folder))
      if (e.path().extension() == ".CSV") tables.push_back(e.path());
  std::sort(tables.begin(), tables.end());
  return tables;
}

// Header lines and rows of a table.
std::pair<size_t, size_t> HeadersAndRows(const fs::path& table) {
  std::pair<size_t, size_t> n{0, 0};
  for (const auto& l : Lines(table)) ++(l[0] == '#' ? n.first : n.second);
  return n;
}

// Every line printed begins as a batch engine's parser expects, and none was cut.
bool EveryLineParses(const std::string& out) {
  if (out.empty() || out.back() != '\n') return false;
  std::istringstream in(out);
  for (std::string l; std::getline(in, l);)
    if (l.rfind("OK \"", 0) != 0 && l.rfind("ERROR ", 0) != 0 && l.rfind("ERROR_MESSAGE : \"", 0) != 0) return false;
  return true;
}

// The quoted names of a status line, their escapes undone.
std::vector<std::string> QuotedNames(const std::string& line) {
  std::vector<std::string> names;
  for (size_t i = line.find('"'); i != std::string::npos && i < line.size(); i = line.find('"', i + 1)) {
    std::string name;
    for (++i; i < line.size() && line[i] != '"'; ++i) {
      if (line[i] != '\\') {
        name += line[i];
        continue;
      }
      const char c = line[++i];
      if (c == 'n') name += '\n';
      else if (c == 'r') name += '\r';
      else if (c == 't') name += '\t';
      else if (c >= '0' && c <= '7') name += static_cast<char>(std::stoi(line.substr(i, 3), nullptr, 8)), i += 2;
      else name += c;
    }
    names.push_back(name);
  }
  return names;
}

std::string FileText(const fs::path& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// The share of a binary PPM picture's pixels in grey half-tones (neither black nor white nor coloured):
// -1 when it cannot be read.
double GreyShare(const fs::path& ppm) {
  std::ifstream f(ppm, std::ios::binary);
  std::string magic;
  int w = 0, h = 0, maxval = 0;
  f >> magic >> w >> h >> maxval;
  f.get();
  if (magic != "P6" || w <= 0 || h <= 0 || maxval != 255) return -1;
  std::vector<unsigned char> rgb(static_cast<size_t>(w) * h * 3);
  if (!f.read(reinterpret_cast<char*>(rgb.data()), static_cast<std::streamsize>(rgb.size()))) return -1;
  size_t grey = 0;
  for (size_t i = 0; i < rgb.size(); i += 3) {
    const int lo = std::min({rgb[i], rgb[i + 1], rgb[i + 2]}), hi = std::max({rgb[i], rgb[i + 1], rgb[i + 2]});
    grey += hi - lo < 12 && lo > 30 && hi < 225;
  }
  return static_cast<double>(grey) / (static_cast<double>(w) * h);
}

CString g_strReopened;
BOOL AnswerReopened(CFileDialog*, std::vector<CString>& files, DWORD&) {
  files = {g_strReopened};
  return TRUE;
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
    fs::permissions(s_home / "tmp", fs::perms::owner_all);  // a private temporary folder, as the system makes it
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
  // A picture that no frame took: the document would be saved without it, so the run is no success.
  {
    std::ofstream bmp(s_home / "pic.bmp", std::ios::binary);
    const unsigned char header[54] = {'B', 'M', 102, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0, 4, 0, 0, 0, 4, 0,
                                      0, 0, 1, 0, 24, 0, 0, 0, 0, 0, 48, 0, 0, 0, 0x13, 0x0B, 0, 0, 0x13, 0x0B};
    bmp.write(reinterpret_cast<const char*>(header), sizeof header);
    for (int i = 0; i < 48; ++i) bmp.put(static_cast<char>(i % 3 == 2 ? 255 : 0));
  }
  std::ofstream(s_home / "image.tmp") << "LOAD_STUDIABLE \"" << (s_home / "data" / "p1.sdf").string() << "\"\nLOAD_IMAGE \""
                                      << (s_home / "pic.bmp").string() << "\"\nSAVE_DOCUMENT \""
                                      << (s_home / "image.qrl").string() << "\"\n";
  const TRun image = RunQuorlands(s_home, "--commands " + (s_home / "image.tmp").string());
  EXPECT_EQ(image.nStatus, 1) << image.strOut;
  EXPECT_EQ(image.strOut.rfind("LOG_FILE_ERROR", 0), 0u) << image.strOut;
}

TEST_F(HeadlessRuns, ATemplateOnOneDataFileEndsWithItsStatus) {
  ASSERT_EQ(s_nMaker, 0);
  const std::string h = s_home.string(), data = h + "/data/", out = h + "/out/";
  // An output folder this process cannot write (root writes anywhere: a folder under a file then).
  fs::create_directories(s_home / "locked");
  chmod((s_home / "locked").c_str(), 0555);
  const std::string locked = geteuid() == 0 ? data + "p3.sdf/sub" : h + "/locked";
  // A folder where a saved document's statistics results go.
  fs::create_directories(s_home / "stats" / "rough--p1_results.txt");
  const auto registryBefore = Snapshot(s_home / "registry");
  struct {
    std::string args;
    int nStatus;
    std::string strLine;                 // the first line printed, as a pattern
    std::vector<std::string> written;    // files that the run leaves
    std::vector<std::string> notWritten;
  } rows[] = {
      {"--apply-template " + h + "/rough.qrl --data " + data + "p2.sdf --save --export --output-dir " + out, 0,
       "OK \"" + data + "p2.sdf\" \"" + out + "rough--p2.qrl\" \"" + out + "rough[^\"/]*\\.CSV\"", {out + "rough--p2.qrl"}, {}},
      // Where the system has no printer, the print is a PDF file beside the outputs.
      {"--apply-template " + h + "/rough.qrl --data " + data + "p1.sdf --save --print --output-dir " + out, 0,
       "OK \"" + data + "p1.sdf\" \"" + out + "rough--p1.qrl\" \"" + out + "[^\"/]+\\.pdf\"", {out + "rough--p1.qrl"}, {}},
      {"--apply-template " + h + "/rough.qrl --data " + data + "p3.sdf --save", 0,
       "OK \"" + data + "p3.sdf\" \"" + data + "rough--p3.qrl\"", {data + "rough--p3.qrl"}, {}},
      {"--apply-template " + h + "/rough.qrl --data " + data + "s1.sdf --save --output-dir " + out, 1,
       "ERROR 1 \"" + data + "s1.sdf\": .+", {}, {out + "rough--s1.qrl"}},
      {"--apply-template " + h + "/rough.qrl --data " + data + "none.sdf --save --output-dir " + out, 1,
       "ERROR 1 \"" + data + "none.sdf\": .+", {}, {out + "rough--none.qrl"}},
      {"--apply-template " + h + "/notes.qrl --data " + data + "p1.sdf --save --output-dir " + out, 2,
       "ERROR 2 \"" + data + "p1.sdf\": .+", {}, {out + "notes--p1.qrl"}},
      // A folder at the statistics results file's name: nothing is written, as for any output.
      {"--apply-template " + h + "/rough.qrl --data " + data + "p1.sdf --save --output-dir " + h + "/stats", 3,
       "ERROR 3 \"" + data + "p1.sdf\": nothing was written: " + h + "/stats/rough--p1_results.txt .+", {},
       {h + "/stats/rough--p1.qrl"}},
      {"--apply-template " + h + "/rough.qrl --data " + data + "p1.sdf --save --output-dir " + locked, 3,
       "ERROR 3 \"" + data + "p1.sdf\": .+", {}, {locked + "/rough--p1.qrl"}},
      {"--apply-template", 64, "ERROR 64 : .+", {}, {}},
      {"--apply-template " + h + "/rough.qrl --save", 64, "ERROR 64 : .+", {}, {}},
      {"--commands " + h + "/make.cmd --save", 64, "ERROR 64 : .+", {}, {}},
      // The usage without a display, asked for or after an option nobody knows.
      {"--help", 0, "usage: quorlands .+", {}, {}},
      {"--bogus", 64, "ERROR 64 : .+", {}, {}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.args);
    const TRun r = RunQuorlands(s_home, row.args);
    EXPECT_EQ(r.nStatus, row.nStatus) << r.strOut;
    const std::string first = r.strOut.substr(0, r.strOut.find('\n'));
    EXPECT_TRUE(std::regex_match(first, std::regex(row.strLine))) << r.strOut;
    // The messages collected follow the status line (the template's refusal of a surface, the results
    // file not written).
    if (row.args.find("s1.sdf") != std::string::npos) {
      EXPECT_NE(r.strOut.find("\nERROR_MESSAGE : \""), std::string::npos) << r.strOut;
    }
    for (const auto& f : row.written) EXPECT_TRUE(fs::exists(f)) << f;
    for (const auto& f : row.notWritten) EXPECT_FALSE(fs::exists(f)) << f;
  }
  EXPECT_EQ(Snapshot(s_home / "registry"), registryBefore);
  // Nothing in the private temporary folder either (no file, no runtime folder of the toolkit): a run
  // writes its outputs and its log only, and the toolkit's warnings go to the log.
  EXPECT_TRUE(fs::is_empty(s_home / "tmp"));
  const std::string stderrText = FileText(s_home / "stderr.txt");
  EXPECT_EQ(stderrText.find("QStandardPaths"), std::string::npos) << stderrText.substr(0, 2000);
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
  const auto tables = Tables(batch);
  ASSERT_EQ(tables.size(), 1u);
  const auto lines = Lines(tables[0]);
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

// The recipes as the user documentation prints them, run as a job array would with the output folders
// not made yet: each task makes its own (with its parents, the user's own).
TEST_F(HeadlessRuns, TheReadmeRecipesRunAsPrinted) {
  ASSERT_EQ(s_nMaker, 0);
  std::vector<std::string> bodies;
  {
    std::ifstream readme(fs::path(QSourceRoot()) / "README.md");
    std::string line, pending;
    while (std::getline(readme, line)) {
      const size_t at = line.find_first_not_of(' ');
      if (at == std::string::npos) continue;
      const std::string text = line.substr(at);
      if (text.rfind("F=$(sed -n ", 0) == 0) pending = text;
      if (text.rfind("exec quorlands ", 0) == 0 && !pending.empty()) {
        bodies.push_back(pending + "\n" + text);
        pending.clear();
      }
    }
  }
  ASSERT_EQ(bodies.size(), 2u);  // the job array and the indexed job
  const fs::path root = s_home / "recipes";
  for (const char* sub : {"slurm", "kube/data"}) fs::create_directories(root / sub);
  std::string list;
  for (int k = 1; k <= 3; ++k) list += (s_home / "data" / ("p" + std::to_string(k) + ".sdf")).string() + "\n";
  std::ofstream(root / "slurm" / "files.txt") << list;
  std::ofstream(root / "kube" / "data" / "files.txt") << list;
  fs::copy_file(s_home / "rough.qrl", root / "slurm" / "rough.qrl");
  fs::copy_file(s_home / "rough.qrl", root / "kube" / "data" / "rough.qrl");
  for (size_t b = 0; b < bodies.size(); ++b) {
    std::string body = bodies[b];
    SCOPED_TRACE(body);
    // The program by its path; the container's absolute folders under the test's own.
    body.replace(body.find("exec quorlands "), 15, "exec " + std::string(Q_PROGRAM_PATH) + " ");
    fs::path out;
    std::string env;
    if (b == 0) {
      env = "cd " + (root / "slurm").string() + " && export SLURM_ARRAY_TASK_ID=2 && ";
      out = root / "slurm" / "out" / "2";
    } else {
      const auto replaceAll = [&](const std::string& from, const std::string& to) {
        for (size_t at = body.find(from); at != std::string::npos; at = body.find(from, at + to.size())) body.replace(at, from.size(), to);
      };
      replaceAll(" /data/", " " + (root / "kube" / "data").string() + "/");
      replaceAll("\"/data/", "\"" + (root / "kube" / "data").string() + "/");
      replaceAll("\"/out/", "\"" + (root / "kube" / "out").string() + "/");
      env = "export JOB_COMPLETION_INDEX=1 && ";
      out = root / "kube" / "out" / "1";
    }
    std::ofstream(root / "task.sh") << body << "\n";
    const TRun r = RunShell(s_home, env + "sh " + (root / "task.sh").string());
    EXPECT_EQ(r.nStatus, 0) << r.strOut;
    EXPECT_TRUE(fs::exists(out / "rough--p2.qrl")) << r.strOut;
    ASSERT_EQ(Tables(out).size(), 1u);
    EXPECT_EQ(HeadersAndRows(Tables(out)[0]), std::make_pair(size_t{3}, size_t{1}));
    struct stat st {};
    ASSERT_EQ(stat(out.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(stat(out.parent_path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
  }
}

// What one table holds, and what a run writes, refuses and prints, whatever stands in the folder.
TEST_F(HeadlessRuns, OutputsAreTheirOwnAndLinesStayLines) {
  ASSERT_EQ(s_nMaker, 0);
  const fs::path root = s_home / "outputs";
  const std::string rough = (s_home / "rough.qrl").string();
  const auto run = [&](const fs::path& data, const fs::path& out, const std::string& what) {
    return RunQuorlands(s_home, "--apply-template " + rough + " --data '" + data.string() + "' " + what +
                                    " --output-dir '" + out.string() + "'");
  };
  for (const char* sub : {"units", "stem/a", "stem/b", "retry", "links", "forged", "broken"}) fs::create_directories(root / sub);

  // Two sets of units: one table each, one header each, each row naming its data file.
  {
    SCOPED_TRACE("units");
    WriteSdf(root / "units" / "a.sdf", 200, 1, 1, "1.0E-6");
    WriteSdf(root / "units" / "b.sdf", 200, 1, 2, "1.0E-9");
    WriteSdf(root / "units" / "c.sdf", 200, 1, 3, "1.0E-6");
    for (const char* f : {"a.sdf", "b.sdf", "c.sdf"}) EXPECT_EQ(run(root / "units" / f, root / "units" / "out", "--export").nStatus, 0);
    const auto tables = Tables(root / "units" / "out");
    ASSERT_EQ(tables.size(), 2u);
    std::vector<std::string> named;
    for (const auto& t : tables) {
      const auto lines = Lines(t);
      EXPECT_EQ(HeadersAndRows(t).first, 3u) << t;
      for (const auto& l : lines)
        if (l[0] != '#') named.push_back(l);
    }
    ASSERT_EQ(named.size(), 3u);
    std::sort(named.begin(), named.end());
    std::string joined;
    for (const auto& l : named) joined += l + "\n";
    for (const char* f : {"a.sdf", "b.sdf", "c.sdf"})
      EXPECT_NE(joined.find("," + (root / "units" / f).string() + ","), std::string::npos) << joined;
  }

  // A run that ends with 3 appended nothing: its retry leaves one row.
  {
    SCOPED_TRACE("retry");
    const fs::path out = root / "retry";
    const fs::path data = s_home / "data" / "p1.sdf";
    fs::create_directories(out / "rough--p1.qrl");  // the document cannot be written
    TRun r = run(data, out, "--save --export");
    EXPECT_EQ(r.nStatus, 3) << r.strOut;
    EXPECT_EQ(r.strOut.rfind("ERROR 3 \"" + data.string() + "\": ", 0), 0u) << r.strOut;
    EXPECT_TRUE(Tables(out).empty());
    fs::remove(out / "rough--p1.qrl");
    r = run(data, out, "--save --export");
    EXPECT_EQ(r.nStatus, 0) << r.strOut;
    ASSERT_EQ(Tables(out).size(), 1u);
    const fs::path table = Tables(out)[0];
    // Now the table cannot be written: the run ends at once, its document not replaced.
    fs::remove(table);
    fs::create_directories(table);
    const auto saved = fs::last_write_time(out / "rough--p1.qrl");
    r = run(data, out, "--save --export");
    EXPECT_EQ(r.nStatus, 3) << r.strOut;
    EXPECT_EQ(r.strOut.rfind("ERROR 3 \"" + data.string() + "\": ", 0), 0u) << r.strOut;
    EXPECT_EQ(fs::last_write_time(out / "rough--p1.qrl"), saved);
    fs::remove(table);
    r = run(data, out, "--save --export");
    EXPECT_EQ(r.nStatus, 0) << r.strOut;
    EXPECT_EQ(HeadersAndRows(table), std::make_pair(size_t{3}, size_t{1}));
  }

  // Two data files of one stem into one folder: the second does not take the first one's document.
  {
    SCOPED_TRACE("stem");
    const fs::path out = root / "stem" / "out", a = root / "stem" / "a" / "x.sdf", b = root / "stem" / "b" / "x.sdf";
    WriteSdf(a, 200, 1, 1);
    WriteSdf(b, 200, 1, 2);
    EXPECT_EQ(run(a, out, "--save --export").nStatus, 0);
    const std::string first = FileText(out / "rough--x.qrl");
    char attr[4096] = {};
    if (getxattr((out / "rough--x.qrl").c_str(), "user.quorlands_data", attr, sizeof attr - 1) < 0)
      GTEST_SKIP() << "no extended attributes here";
    const TRun r = run(b, out, "--save --export");
    EXPECT_EQ(r.nStatus, 3) << r.strOut;
    EXPECT_EQ(r.strOut.rfind("ERROR 3 \"" + b.string() + "\": ", 0), 0u) << r.strOut;
    EXPECT_EQ(FileText(out / "rough--x.qrl"), first);
    ASSERT_EQ(Tables(out).size(), 1u);
    EXPECT_EQ(HeadersAndRows(Tables(out)[0]).second, 1u);
    EXPECT_EQ(run(a, out, "--save").nStatus, 0);  // its own data again replaces it
  }

  // Links, a folder and a FIFO planted at the outputs' names: refused with 3, nothing written through.
  {
    const fs::path probe = root / "links" / "probe";
    ASSERT_EQ(run(s_home / "data" / "p1.sdf", probe, "--export").nStatus, 0);
    const std::string tableName = Tables(probe)[0].filename().string();
    const fs::path victim = root / "links" / "victim.txt", absent = root / "links" / "absent.txt";
    std::ofstream(victim) << "keep\n";
    struct {
      const char* what;
      const char* name;  // planted at the document's name, or at the table's (null)
      int kind;          // 0: link to the victim, 1: link to nothing, 2: FIFO
    } rows[] = {{"--save", "rough--p1.qrl", 0}, {"--save", "rough--p1.qrl", 1}, {"--save", "rough--p1.qrl", 2},
                {"--export", nullptr, 0},      {"--export", nullptr, 1},      {"--export", nullptr, 2}};
    int k = 0;
    for (const auto& row : rows) {
      const fs::path out = root / "links" / ("out" + std::to_string(k++));
      fs::create_directories(out);
      const fs::path at = out / (row.name ? std::string(row.name) : tableName);
      SCOPED_TRACE(at.string() + " " + std::to_string(row.kind));
      if (row.kind == 2)
        ASSERT_EQ(mkfifo(at.c_str(), 0600), 0);
      else
        fs::create_symlink(row.kind == 0 ? victim : absent, at);
      const TRun r = run(s_home / "data" / "p1.sdf", out, row.what);
      EXPECT_EQ(r.nStatus, 3) << r.strOut;
      EXPECT_TRUE(EveryLineParses(r.strOut)) << r.strOut;
      EXPECT_EQ(FileText(victim), "keep\n");
      EXPECT_FALSE(fs::exists(absent));
      EXPECT_TRUE(fs::is_symlink(at) || fs::is_fifo(at));
    }
  }

  // Names that would forge lines, and a broken data file whose reader explains itself at length.
  {
    const std::string forged[] = {"q\nOK forged.sdf", "r\"\nERROR_MESSAGE : \"x.sdf", "s\t\x1b\".sdf"};
    for (const auto& name : forged) {
      SCOPED_TRACE(name);
      const fs::path data = root / "forged" / name;
      fs::copy_file(s_home / "data" / "p1.sdf", data);
      const TRun r = run(data, root / "forged" / "out", "--save");
      EXPECT_EQ(r.nStatus, 0) << r.strOut;
      EXPECT_EQ(std::count(r.strOut.begin(), r.strOut.end(), '\n'), 1) << r.strOut;
      EXPECT_TRUE(EveryLineParses(r.strOut)) << r.strOut;
      const auto names = QuotedNames(r.strOut.substr(0, r.strOut.size() - 1));
      ASSERT_EQ(names.size(), 2u) << r.strOut;
      EXPECT_EQ(names[0], data.string());
      EXPECT_TRUE(fs::exists(names[1])) << names[1];
    }
    // A backslash is a character of the name like any other: the file opens, its name printed escaped.
    const fs::path slashed = root / "broken" / "u\\\nOK x.sdf";
    fs::copy_file(s_home / "data" / "p1.sdf", slashed);
    const TRun opened = run(slashed, root / "broken" / "out", "--save");
    EXPECT_EQ(opened.nStatus, 0) << opened.strOut;
    EXPECT_TRUE(EveryLineParses(opened.strOut)) << opened.strOut;
    ASSERT_FALSE(QuotedNames(opened.strOut.substr(0, opened.strOut.find('\n'))).empty());
    EXPECT_EQ(QuotedNames(opened.strOut.substr(0, opened.strOut.find('\n')))[0], slashed.string());
    const fs::path broken = root / "broken" / "b\nOK forged.sdf";
    std::ofstream(broken) << "aISO-1.0\nNumPoints = 99999999999\nNumProfiles = -3\nXscale = x\n*\n1 2 3\n";
    const TRun r = run(broken, root / "broken" / "out", "--save --export");
    EXPECT_EQ(r.nStatus, 1) << r.strOut;
    EXPECT_TRUE(EveryLineParses(r.strOut)) << r.strOut;
    EXPECT_EQ(r.strOut.rfind("ERROR 1 \"", 0), 0u) << r.strOut;
    EXPECT_EQ(r.strOut.find("\nOK"), std::string::npos) << r.strOut;
  }
}

// A word of the shell: the text between single quotes, whatever bytes it holds.
std::string Sh(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

std::vector<std::string> LinesOf(const std::string& out) {
  std::vector<std::string> lines;
  std::istringstream in(out);
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

// The rows of every table of a folder as a CSV reader reads them (python3's csv module, the table's
// bytes taken as they are): per table a line, then per data row "whole" when it has as many fields
// as the header (else its count) and the data file's name bytes in hexadecimal. "ERROR" when a table
// does not parse.
std::string CsvReading(const fs::path& folder, const char* encoding = "utf-8") {
  const fs::path script = folder.parent_path() / (folder.filename().string() + ".py");
  std::ofstream(script) << "import csv, glob, os, stat, sys\n"
                           "for t in sorted(glob.glob(sys.argv[1] + '/*.CSV')):\n"
                           "    if not stat.S_ISREG(os.lstat(t).st_mode): continue\n"
                           "    with open(t, newline='', encoding=sys.argv[2], errors='surrogateescape') as f:\n"
                           "        rows = list(csv.reader(f))\n"
                           "    print('table')\n"
                           "    for r in rows:\n"
                           "        if r[0] != '#':\n"
                           "            whole = 'whole' if len(r) == len(rows[0]) else len(r)\n"
                           "            print('row', whole, r[2].encode(sys.argv[2], 'surrogateescape').hex())\n";
  FILE* p = popen(("python3 " + Sh(script.string()) + " " + Sh(folder.string()) + " " + encoding + " 2>&1").c_str(), "r");
  std::string out;
  char buf[4096];
  for (size_t n; p && (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  return p && pclose(p) == 0 ? out : "ERROR " + out;
}

std::string Hex(const std::string& bytes) {
  std::string out;
  char two[3];
  for (unsigned char c : bytes) std::snprintf(two, sizeof two, "%02x", c), out += two;
  return out;
}

// What a production line meets, one row per case: files nobody can answer for, runs side by side, names
// of any bytes, tables read by a CSV reader, and links, folders and FIFOs at every output's name.
TEST_F(HeadlessRuns, AProductionLineLeavesThemAlone) {
  ASSERT_EQ(s_nMaker, 0);
  const std::string prog = Q_PROGRAM_PATH, rough = (s_home / "rough.qrl").string();
  const fs::path root = s_home / "line";
  const auto apply = [&](const fs::path& data, const std::string& what) {
    return RunShell(s_home, prog + " --apply-template " + Sh(rough) + " --data " + Sh(data.string()) + " " + what);
  };
  const auto commands = [&](const fs::path& file, const std::string& text, const std::string& what = "") {
    std::ofstream(file) << text;
    return RunShell(s_home, prog + " --commands " + Sh(file.string()) + " " + what);
  };
  const auto profile = [&](const fs::path& path, double phase = 1, const char* zscale = "1.0E-6") {
    fs::create_directories(path.parent_path());
    WriteSdf(path, 200, 1, phase, zscale);
    return path;
  };
  const auto textTable = [](const fs::path& path) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "1.0 2.0\n3.0 4.0\n";
    return path;
  };
  const auto messagesHold = [](const std::string& out, const std::string& text) {
    for (const auto& l : LinesOf(out))
      if (l.rfind("ERROR_MESSAGE : \"", 0) == 0 && l.find(text) != std::string::npos) return true;
    return false;
  };
  const auto hasXattr = [](const fs::path& f) {
    char v[16];
    return getxattr(f.c_str(), "user.quorlands_data", v, sizeof v) >= 0 || errno == ERANGE;
  };
  const std::string victimText = "keep\n";
  struct {
    const char* id;
    std::function<void(const fs::path& dir)> check;
  } rows[] = {
      {"H: a text table of numbers named .txt asks its import options: nobody answers, the run ends with 1",
       [&](const fs::path& dir) {
         const TRun r = apply(textTable(dir / "t.txt"), "--save --export --output-dir " + Sh((dir / "out").string()));
         EXPECT_EQ(r.nStatus, 1) << r.strOut;
         EXPECT_EQ(r.strOut.rfind("ERROR 1 \"", 0), 0u) << r.strOut;
         EXPECT_TRUE(messagesHold(r.strOut, "no one answers")) << r.strOut;
         EXPECT_TRUE(fs::is_empty(dir / "out"));
       }},
      {"H: the same table named .sdf: its reader's question goes unanswered too", [&](const fs::path& dir) {
         const TRun r = apply(textTable(dir / "t.sdf"), "--save --output-dir " + Sh((dir / "out").string()));
         EXPECT_EQ(r.nStatus, 1) << r.strOut;
         EXPECT_TRUE(messagesHold(r.strOut, "no one answers")) << r.strOut;
       }},
      {"H: LOAD of a text table in a command file ends with its status", [&](const fs::path& dir) {
         const TRun r = commands(dir / "c.tmp", "LOAD \"" + textTable(dir / "t.txt").string() + "\"\n");
         EXPECT_EQ(r.nStatus, 1) << r.strOut;
         EXPECT_EQ(r.strOut.rfind("LOG_FILE_ERROR", 0), 0u) << r.strOut;
         EXPECT_TRUE(messagesHold(r.strOut, "no one answers")) << r.strOut;
       }},
      {"H: BATCH_APPLY_TEMPLATE over a folder holding a text table saves the others and ends", [&](const fs::path& dir) {
         textTable(dir / "d" / "t.txt");
         profile(dir / "d" / "p.sdf");
         const TRun r = commands(dir / "c.tmp", "BATCH_APPLY_TEMPLATE \"" + rough + "\" \"" + (dir / "d").string() + "/*.*\" SAVE\n");
         EXPECT_EQ(r.strOut.rfind("LOG_FILE_", 0), 0u) << r.strOut;
         // In the command file's output folder, by default its own.
         EXPECT_TRUE(fs::exists(dir / "rough--p.qrl"));
         EXPECT_FALSE(fs::exists(dir / "rough--t.qrl"));
         EXPECT_TRUE(messagesHold(r.strOut, "no one answers")) << r.strOut;
       }},
      {"E2: six data files of one stem at once into one folder: one document, one OK, one row", [&](const fs::path& dir) {
         std::string line;
         for (const char* d : {"a", "b", "c", "d", "e", "f"})
           line += prog + " --apply-template " + Sh(rough) + " --data " + Sh(profile(dir / d / "x.sdf", d[0] * 0.1).string()) +
                   " --save --export --output-dir " + Sh((dir / "out").string()) + " & ";
         const TRun r = RunShell(s_home, line + "wait");
         std::vector<std::string> ok;
         size_t refused = 0;
         for (const auto& l : LinesOf(r.strOut)) {
           if (l.rfind("OK ", 0) == 0) ok.push_back(QuotedNames(l)[0]);
           refused += l.rfind("ERROR 3 ", 0) == 0;
         }
         ASSERT_EQ(ok.size(), 1u) << r.strOut;
         EXPECT_EQ(refused, 5u) << r.strOut;
         const auto tables = Tables(dir / "out");
         ASSERT_EQ(tables.size(), 1u);
         EXPECT_EQ(CsvReading(dir / "out"), "table\nrow whole " + Hex(ok[0]) + "\n");
         if (!hasXattr(dir / "out" / "rough--x.qrl")) return;
         char attr[4096] = {};
         ASSERT_GT(getxattr((dir / "out" / "rough--x.qrl").c_str(), "user.quorlands_data", attr, sizeof attr - 1), 0);
         EXPECT_EQ(std::string(attr), ok[0]);
       }},
      {"E3: names with a comma, a quote, a line feed and characters beyond Latin-1 stay whole in their field",
       [&](const fs::path& dir) {
         std::set<std::string> expected;
         for (const char* name : {"a,b.sdf", "q\"x.sdf", "l\nf.sdf", "\xe6\x97\xa5\xc5\xbe.sdf", "plain.sdf"}) {
           const fs::path f = profile(dir / name);
           EXPECT_EQ(apply(f, "--export --output-dir " + Sh((dir / "out").string())).nStatus, 0) << name;
           expected.insert("row whole " + Hex(f.string()));
         }
         const auto reading = LinesOf(CsvReading(dir / "out"));
         ASSERT_EQ(reading.size(), 6u) << CsvReading(dir / "out");
         EXPECT_EQ(reading[0], "table");
         EXPECT_EQ(std::set<std::string>(reading.begin() + 1, reading.end()), expected);
       }},
      {"E3: a table that older runs wrote in Latin-1 stays Latin-1", [&](const fs::path& dir) {
         const fs::path probe = dir / "probe";
         ASSERT_EQ(apply(profile(dir / "p.sdf"), "--export --output-dir " + Sh(probe.string())).nStatus, 0);
         const fs::path made = Tables(probe)[0];
         // The header as an older run wrote it: its text in Latin-1, "µ" one byte.
         std::string header;
         for (const auto& l : Lines(made))
           if (l[0] == '#') header += l + "\n";
         std::string latin;
         for (size_t i = 0; i < header.size(); ++i)
           latin += header.compare(i, 2, "\xc2\xb5") == 0 ? (++i, std::string("\xb5")) : std::string(1, header[i]);
         fs::create_directories(dir / "out");
         std::ofstream(dir / "out" / made.filename(), std::ios::binary) << latin;
         const fs::path accented = profile(dir / "caf\xc3\xa9.sdf");
         EXPECT_EQ(apply(accented, "--export --output-dir " + Sh((dir / "out").string())).nStatus, 0);
         std::string name = accented.string();
         name.replace(name.find("\xc3\xa9"), 2, "\xe9");
         EXPECT_EQ(CsvReading(dir / "out", "latin-1"), "table\nrow whole " + Hex(name) + "\n");
       }},
      {"E4: twelve prints in one folder at once: each run names the PDF it wrote", [&](const fs::path& dir) {
         std::string line;
         for (int k = 1; k <= 12; ++k)
           line += prog + " --apply-template " + Sh(rough) + " --data " +
                   Sh(profile(dir / ("p" + std::to_string(k) + ".sdf"), k).string()) + " --save --print --output-dir " +
                   Sh((dir / "out").string()) + " & ";
         const TRun r = RunShell(s_home, line + "wait");
         int ok = 0;
         for (const auto& l : LinesOf(r.strOut)) {
           if (l.rfind("OK ", 0) != 0) continue;
           ++ok;
           const auto names = QuotedNames(l);
           ASSERT_EQ(names.size(), 3u) << l;
           EXPECT_EQ(names[2], (dir / "out" / ("rough--" + fs::path(names[0]).stem().string() + ".pdf")).string()) << l;
           EXPECT_TRUE(fs::exists(names[2]));
         }
         EXPECT_EQ(ok, 12) << r.strOut;
       }},
      {"E5: command-file tables keep one table per set of units, as --export does", [&](const fs::path& dir) {
         // Documents in µm, nm, µm, exported one after the other into one named table.
         std::string text;
         int k = 0;
         for (const char* zscale : {"1.0E-6", "1.0E-9", "1.0E-6"}) {
           const std::string name = std::string(1, char('a' + k)) + ".sdf";
           const fs::path data = profile(dir / "d" / name, ++k, zscale);
           ASSERT_EQ(apply(data, "--save --output-dir " + Sh((dir / "docs").string())).nStatus, 0);
           text += "LOAD_DOCUMENT \"" + (dir / "docs" / ("rough--" + data.stem().string() + ".qrl")).string() +
                   "\"\nEXPORT_CSV \"" + (dir / "out" / "r.CSV").string() + "\"\n";
         }
         text += "BATCH_APPLY_TEMPLATE \"" + rough + "\" \"" + (dir / "d").string() + "/*.sdf\" EXPORT\n";
         fs::create_directories(dir / "out");
         const TRun r = commands(dir / "c.tmp", text);
         EXPECT_EQ(r.nStatus, 0) << r.strOut;
         for (const fs::path& folder : {dir / "out", dir}) {
           const auto tables = Tables(folder);
           ASSERT_EQ(tables.size(), 2u) << folder;  // one in µm, one in nm
           for (const auto& t : tables) {
             SCOPED_TRACE(t.string());
             const auto n = HeadersAndRows(t);
             EXPECT_EQ(n.first, 3u);
             EXPECT_EQ(n.second, t.filename().string().find("nm") != std::string::npos ? 1u : 2u);
             const auto lines = Lines(t);
             EXPECT_NE(lines[2].find(t.filename().string().find("nm") != std::string::npos ? "nm" : "\xc2\xb5m"), std::string::npos);
           }
         }
       }},
      {"E6: the PDF is never written through a link, dangling or not, nor into a FIFO", [&](const fs::path& dir) {
         const fs::path data = profile(dir / "p.sdf");
         const TRun probe = apply(data, "--save --print --output-dir " + Sh((dir / "probe").string()));
         ASSERT_EQ(probe.nStatus, 0) << probe.strOut;
         const std::string pdf = fs::path(QuotedNames(probe.strOut).back()).filename().string();
         std::ofstream(dir / "victim") << victimText;
         for (int kind = 0; kind < 3; ++kind) {
           const fs::path out = dir / ("out" + std::to_string(kind));
           fs::create_directories(out);
           if (kind == 2) ASSERT_EQ(mkfifo((out / pdf).c_str(), 0600), 0);
           else fs::create_symlink(kind == 0 ? dir / "victim" : dir / "absent", out / pdf);
           const TRun r = apply(data, "--save --print --output-dir " + Sh(out.string()));
           EXPECT_EQ(r.nStatus, 3) << r.strOut;
           EXPECT_EQ(FileText(dir / "victim"), victimText);
           EXPECT_FALSE(fs::exists(dir / "absent"));
           EXPECT_TRUE(fs::is_symlink(out / pdf) || fs::is_fifo(out / pdf));
         }
       }},
      {"E7: a link at the statistics results file's name: 3 at once, nothing written", [&](const fs::path& dir) {
         std::ofstream(dir / "victim") << victimText;
         fs::create_directories(dir / "out");
         fs::create_symlink(dir / "victim", dir / "out" / "rough--p_results.txt");
         const TRun r = apply(profile(dir / "p.sdf"), "--save --output-dir " + Sh((dir / "out").string()));
         EXPECT_EQ(r.nStatus, 3) << r.strOut;
         EXPECT_EQ(FileText(dir / "victim"), victimText);
         EXPECT_FALSE(fs::exists(dir / "out" / "rough--p.qrl"));
       }},
      {"C3: BATCH_APPLY_TEMPLATE SAVE EXPORT writes nothing through links at its outputs' names", [&](const fs::path& dir) {
         profile(dir / "d" / "a.sdf");
         profile(dir / "d" / "b.sdf");
         std::ofstream(dir / "victim") << victimText;
         const TRun probe = apply(dir / "d" / "a.sdf", "--export --output-dir " + Sh((dir / "probe").string()));
         const std::string table = Tables(dir / "probe")[0].filename().string();
         fs::create_symlink(dir / "victim", dir / "rough--a.qrl");
         fs::create_symlink(dir / "victim", dir / "rough--b_results.txt");
         fs::create_symlink(dir / "absent", dir / table);
         const TRun r = commands(dir / "c.tmp", "BATCH_APPLY_TEMPLATE \"" + rough + "\" \"" + (dir / "d").string() +
                                                    "/*.sdf\" SAVE EXPORT\n");
         EXPECT_EQ(r.nStatus, 1) << r.strOut;
         EXPECT_EQ(r.strOut.rfind("LOG_FILE_ERROR", 0), 0u) << r.strOut;
         EXPECT_EQ(FileText(dir / "victim"), victimText);
         EXPECT_FALSE(fs::exists(dir / "absent"));
         EXPECT_TRUE(fs::is_symlink(dir / "rough--a.qrl") && fs::is_symlink(dir / "rough--b_results.txt"));
       }},
      {"a template without values: --export says that no row was exported", [&](const fs::path& dir) {
         ASSERT_EQ(s_make.nStatus, 0);
         const TRun r = RunShell(s_home, prog + " --apply-template " + Sh((s_home / "made.qrl").string()) + " --data " +
                                             Sh(profile(dir / "p.sdf").string()) + " --export --output-dir " +
                                             Sh((dir / "out").string()));
         EXPECT_EQ(r.nStatus, 4) << r.strOut;
         EXPECT_NE(r.strOut.find("no row was exported"), std::string::npos) << r.strOut;
         EXPECT_TRUE(Tables(dir / "out").empty());
       }},
      {"E6: the log is never written through a link either", [&](const fs::path& dir) {
         std::ofstream(dir / "victim") << victimText;
         fs::create_symlink(dir / "victim", dir / "run.log");
         const TRun r = apply(profile(dir / "p.sdf"), "--save --log " + Sh((dir / "run.log").string()));
         EXPECT_EQ(r.nStatus, 3) << r.strOut;
         EXPECT_EQ(FileText(dir / "victim"), victimText);
         EXPECT_FALSE(fs::exists(dir / "rough--p.qrl"));
       }},
      {"E8: the same data file under other spellings of its path is the same file", [&](const fs::path& dir) {
         const fs::path data = profile(dir / "d" / "x.sdf");
         const std::string out = " --save --output-dir " + Sh((dir / "out").string());
         ASSERT_EQ(apply(data, out).nStatus, 0);
         if (!hasXattr(dir / "out" / "rough--x.qrl")) return;
         EXPECT_EQ(RunShell(s_home, "cd " + Sh((dir / "d").string()) + " && " + prog + " --apply-template " + Sh(rough) +
                                        " --data ./x.sdf" + out).nStatus, 0);
         EXPECT_EQ(apply(dir / "d" / ".." / "d" / "x.sdf", out).nStatus, 0);
         fs::create_symlink(data, dir / "link.sdf");
         EXPECT_EQ(apply(dir / "link.sdf", out).nStatus, 0);
       }},
      {"E9, E10: any name the file system holds opens: bytes that are no UTF-8, a backslash", [&](const fs::path& dir) {
         for (const char* name : {"caf\xe9.sdf", "\xff.sdf", "a\\b.sdf"}) {
           SCOPED_TRACE(Hex(name));
           const fs::path data = profile(dir / name);
           const TRun r = apply(data, "--save --output-dir " + Sh((dir / "out").string()));
           EXPECT_EQ(r.nStatus, 0) << r.strOut;
           EXPECT_TRUE(EveryLineParses(r.strOut)) << r.strOut;
           const auto names = QuotedNames(r.strOut);
           ASSERT_EQ(names.size(), 2u) << r.strOut;
           EXPECT_EQ(names[0], data.string());
           EXPECT_TRUE(fs::exists(names[1])) << r.strOut;
           // Printed lines are UTF-8: a byte that is none is written as an escape.
           EXPECT_EQ(r.strOut.find_first_of("\xe9\xff"), std::string::npos) << r.strOut;
         }
       }},
      {"E9: a message holding \";\" is one line; C1 controls are escaped", [&](const fs::path& dir) {
         const fs::path broken = dir / "x;y.sdf";
         std::ofstream(broken) << "aISO-1.0\nNumPoints = 99999999999\nNumProfiles = -3\n*\n1 2 3\n";
         const TRun r = apply(broken, "--save --output-dir " + Sh((dir / "out").string()));
         EXPECT_EQ(r.nStatus, 1) << r.strOut;
         size_t whole = 0;
         for (const auto& l : LinesOf(r.strOut)) {
           if (l.rfind("ERROR_MESSAGE", 0) != 0 || l.find("y.sdf") == std::string::npos) continue;
           EXPECT_NE(l.find(broken.string()), std::string::npos) << l;
           ++whole;
         }
         EXPECT_GT(whole, 0u) << r.strOut;
         const fs::path next = profile(dir / "n\xc2\x85l\xe2\x80\xa8.sdf");
         const TRun c1 = apply(next, "--save --output-dir " + Sh((dir / "out").string()));
         EXPECT_EQ(c1.nStatus, 0) << c1.strOut;
         EXPECT_NE(c1.strOut.find("n\\302\\205l\\342\\200\\250.sdf"), std::string::npos) << c1.strOut;
         EXPECT_EQ(QuotedNames(c1.strOut)[0], next.string());
       }},
      {"E11: no folder made outside the outputs, no socket opened", [&](const fs::path& dir) {
         fs::create_directories(dir / "tmp");
         fs::permissions(dir / "tmp", fs::perms::all | fs::perms::sticky_bit);  // a shared temporary folder
         const bool traced = std::system("command -v strace >/dev/null 2>&1") == 0;
         const TRun r = RunShell(s_home, "env -u XDG_RUNTIME_DIR TMPDIR=" + Sh((dir / "tmp").string()) + " " +
                                             (traced ? "strace -f -qq -e trace=connect -o " + Sh((dir / "trace").string()) + " " : "") +
                                             prog + " --apply-template " + Sh(rough) + " --data " +
                                             Sh(profile(dir / "p.sdf").string()) + " --save --export --output-dir " +
                                             Sh((dir / "out").string()));
         EXPECT_EQ(r.nStatus, 0) << r.strOut;
         EXPECT_TRUE(fs::is_empty(dir / "tmp"));
         if (traced) {
           EXPECT_EQ(FileText(dir / "trace"), "") << FileText(dir / "trace");
         }
       }},
      {"E12: --commands makes its missing output folder and prints there, not into the current one", [&](const fs::path& dir) {
         fs::create_directories(dir / "cwd");
         std::ofstream(dir / "c.tmp") << "LOAD \"" << profile(dir / "p.sdf").string() << "\"\nTEMPLATE \"" << rough
                                      << "\"\nPRINT\n";
         const TRun r = RunShell(s_home, "cd " + Sh((dir / "cwd").string()) + " && " + prog + " --commands " +
                                             Sh((dir / "c.tmp").string()) + " --output-dir " + Sh((dir / "new" / "deep").string()));
         EXPECT_EQ(r.nStatus, 0) << r.strOut;
         EXPECT_TRUE(fs::is_empty(dir / "cwd"));
         ASSERT_TRUE(fs::is_directory(dir / "new" / "deep"));
         bool pdf = false;
         for (const auto& e : fs::directory_iterator(dir / "new" / "deep")) pdf = pdf || e.path().extension() == ".pdf";
         EXPECT_TRUE(pdf);
       }},
      {"F4: a table of the same name and units with other columns (another template's) takes no row: the next table does",
       [&](const fs::path& dir) {
         const fs::path data = profile(dir / "p.sdf");
         ASSERT_EQ(apply(data, "--export --output-dir " + Sh((dir / "out").string())).nStatus, 0);
         const fs::path table = Tables(dir / "out")[0];
         // The header another template of the name wrote: the same units, other names.
         auto lines = Lines(table);
         std::string other;
         ASSERT_GE(lines.size(), 3u);
         for (size_t i = 0; i < 3; ++i) {
           std::string l = lines[i];
           if (i == 1) {
             // "#,#,#," then the names: the first one another.
             const size_t to = l.find(',', 6);
             l = l.substr(0, 6) + "X1" + (to == std::string::npos ? std::string("\r") : l.substr(to));
           }
           other += l + "\n";
         }
         std::ofstream(table, std::ios::binary) << other;
         const TRun r = apply(data, "--export --output-dir " + Sh((dir / "out").string()));
         EXPECT_EQ(r.nStatus, 0) << r.strOut;
         const auto tables = Tables(dir / "out");
         ASSERT_EQ(tables.size(), 2u);
         EXPECT_EQ(FileText(table), other);  // untouched
         const fs::path next = tables[0] == table ? tables[1] : tables[0];
         EXPECT_EQ(HeadersAndRows(next), std::make_pair(size_t{3}, size_t{1})) << next;
         EXPECT_NE(r.strOut.find(next.filename().string()), std::string::npos) << r.strOut;  // the table it wrote
       }},
      {"F5: a run under another locale goes on with the separator and decimal sign the table was begun with",
       [&](const fs::path& dir) {
         const std::string out = " --export --output-dir " + Sh((dir / "out").string());
         ASSERT_EQ(RunShell(s_home, "LC_ALL=C LANG=C " + prog + " --apply-template " + Sh(rough) + " --data " +
                                        Sh(profile(dir / "a.sdf", 1).string()) + out).nStatus, 0);
         const TRun r = RunShell(s_home, "LC_ALL=de_DE.UTF-8 LANG=de_DE.UTF-8 " + prog + " --apply-template " + Sh(rough) +
                                             " --data " + Sh(profile(dir / "b.sdf", 2).string()) + out);
         EXPECT_EQ(r.nStatus, 0) << r.strOut;
         ASSERT_EQ(Tables(dir / "out").size(), 1u);
         EXPECT_EQ(HeadersAndRows(Tables(dir / "out")[0]), std::make_pair(size_t{3}, size_t{2}));
         EXPECT_EQ(FileText(Tables(dir / "out")[0]).find(';'), std::string::npos);
         EXPECT_EQ(CsvReading(dir / "out"), "table\nrow whole " + Hex((dir / "a.sdf").string()) + "\nrow whole " +
                                                Hex((dir / "b.sdf").string()) + "\n");
       }},
      {"F6: --print into an output folder whose name is no UTF-8 or holds a backslash prints there", [&](const fs::path& dir) {
         fs::create_directories(dir / "cwd");
         for (const char* folder : {"caf\xe9", "a\\b"}) {
           SCOPED_TRACE(Hex(folder));
           const TRun r = RunShell(s_home, "cd " + Sh((dir / "cwd").string()) + " && " + prog + " --apply-template " + Sh(rough) +
                                               " --data " + Sh(profile(dir / "p.sdf").string()) + " --print --output-dir " +
                                               Sh((dir / folder).string()));
           EXPECT_EQ(r.nStatus, 0) << r.strOut;
           EXPECT_TRUE(fs::is_empty(dir / "cwd"));
           const auto names = QuotedNames(r.strOut.substr(0, r.strOut.find('\n')));
           ASSERT_EQ(names.size(), 2u) << r.strOut;
           EXPECT_EQ(fs::path(names[1]).parent_path(), dir / folder) << r.strOut;
           EXPECT_TRUE(fs::exists(names[1])) << r.strOut;
         }
       }},
      {"F7: a command file replacing an edited document with MESSAGES ON keeps no backup anywhere", [&](const fs::path& dir) {
         for (const char* sub : {"home", "data"}) fs::create_directories(dir / sub);
         std::ofstream(dir / "c.tmp") << "MESSAGES ON\nLOAD_STUDIABLE \"" << profile(dir / "p.sdf").string() << "\"\nTEMPLATE \""
                                      << rough << "\"\nNEW_DOCUMENT\nLOAD_STUDIABLE \"" << (dir / "p.sdf").string()
                                      << "\"\nTEMPLATE \"" << rough << "\"\nLOAD_DOCUMENT \"" << rough << "\"\n";
         const TRun r = RunShell(s_home, "HOME=" + Sh((dir / "home").string()) + " XDG_DATA_HOME=" + Sh((dir / "data").string()) +
                                             " " + prog + " --commands " + Sh((dir / "c.tmp").string()));
         EXPECT_EQ(r.nStatus, 0) << r.strOut;
         EXPECT_TRUE(fs::is_empty(dir / "home"));
         EXPECT_TRUE(fs::is_empty(dir / "data"));
       }},
      {"F8: BATCH_APPLY_TEMPLATE keeps the same-stem rule, its rows naming their data files, its outputs in the output folder",
       [&](const fs::path& dir) {
         profile(dir / "d" / "part.sdf", 1);
         profile(dir / "d" / "part.SDF", 2);
         const TRun r = commands(dir / "c.tmp", "BATCH_APPLY_TEMPLATE \"" + rough + "\" \"" + (dir / "d").string() +
                                                    "/*.*\" SAVE EXPORT PRINT\n", "--output-dir " + Sh((dir / "out").string()));
         EXPECT_EQ(r.nStatus, 1) << r.strOut;  // the second file's document was refused
         EXPECT_EQ(r.strOut.rfind("LOG_FILE_ERROR", 0), 0u) << r.strOut;
         size_t inData = 0;
         for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir / "d")) ++inData;
         EXPECT_EQ(inData, 2u);  // nothing written beside the data
         EXPECT_TRUE(fs::exists(dir / "out" / "rough--part.qrl"));
         EXPECT_TRUE(fs::exists(dir / "out" / "rough--part.pdf"));
         if (!hasXattr(dir / "out" / "rough--part.qrl")) return;
         // One row, naming the data file the document was saved from.
         char attr[4096] = {};
         ASSERT_GT(getxattr((dir / "out" / "rough--part.qrl").c_str(), "user.quorlands_data", attr, sizeof attr - 1), 0);
         EXPECT_EQ(CsvReading(dir / "out"), "table\nrow whole " + Hex(attr) + "\n");
       }},
      {"F9: a command file's relative output names go to its output folder", [&](const fs::path& dir) {
         fs::create_directories(dir / "cwd");
         std::ofstream(dir / "c.tmp") << "LOAD_STUDIABLE \"" << profile(dir / "p.sdf").string() << "\"\nSAVE_STUDIABLE \"s.vlk\"\n"
                                      << "TEMPLATE \"" << rough << "\"\nSAVE_DOCUMENT \"d.qrl\"\nEXPORT_CSV \"r.CSV\"\n"
                                      << "EXPORT_PARAMETERS \"p.txt\"\n";
         for (const bool bFolder : {true, false}) {
           const fs::path out = bFolder ? dir / "out" : dir;  // else the command file's own folder
           const TRun r = RunShell(s_home, "cd " + Sh((dir / "cwd").string()) + " && " + prog + " --commands " +
                                               Sh((dir / "c.tmp").string()) + (bFolder ? " --output-dir " + Sh(out.string()) : ""));
           EXPECT_EQ(r.nStatus, 0) << r.strOut;
           EXPECT_TRUE(fs::is_empty(dir / "cwd"));
           for (const char* f : {"s.vlk", "d.qrl", "p.txt"}) EXPECT_TRUE(fs::exists(out / f)) << f;
           EXPECT_EQ(Tables(out).size(), 1u);
         }
       }},
      {"F10: PRINT that writes nothing fails the command and the run", [&](const fs::path& dir) {
         fs::create_directories(dir / "out");
         ASSERT_EQ(mkfifo((dir / "out" / "rough--p.pdf").c_str(), 0600), 0);
         std::ofstream(dir / "c.tmp") << "LOAD_STUDIABLE \"" << profile(dir / "p.sdf").string() << "\"\nSAVE_DOCUMENT \""
                                      << (dir / "out" / "rough--p.qrl").string() << "\"\nPRINT\n";
         const TRun r = RunShell(s_home, prog + " --commands " + Sh((dir / "c.tmp").string()) + " --output-dir " +
                                             Sh((dir / "out").string()));
         EXPECT_EQ(r.nStatus, 1) << r.strOut;
         EXPECT_EQ(r.strOut.rfind("LOG_FILE_ERROR", 0), 0u) << r.strOut;
       }},
      {"F11: a data file named -h, --help or --x is a data file", [&](const fs::path& dir) {
         for (const char* name : {"-h", "--help", "--x.sdf"}) {
           SCOPED_TRACE(name);
           profile(dir / name);
           const TRun r = RunShell(s_home, "cd " + Sh(dir.string()) + " && " + prog + " --apply-template " + Sh(rough) +
                                               " --data " + Sh(name) + " --save");
           EXPECT_EQ(r.nStatus, 0) << r.strOut;
           EXPECT_EQ(r.strOut.rfind("OK \"", 0), 0u) << r.strOut;
           EXPECT_TRUE(fs::exists(dir / ("rough--" + (std::string(name) == "--x.sdf" ? std::string("--x") : std::string(name)) + ".qrl")))
               << r.strOut;
         }
       }},
      {"F12: a damaged template ends the run with 2", [&](const fs::path& dir) {
         const std::string whole = FileText(rough);
         std::ofstream(dir / "damaged.qrl", std::ios::binary) << whole.substr(0, whole.size() * 2 / 3);
         const TRun r = RunShell(s_home, prog + " --apply-template " + Sh((dir / "damaged.qrl").string()) + " --data " +
                                             Sh(profile(dir / "p.sdf").string()) + " --save --output-dir " + Sh((dir / "out").string()));
         EXPECT_EQ(r.nStatus, 2) << r.strOut;
         EXPECT_FALSE(fs::exists(dir / "out" / "damaged--p.qrl"));
       }},
      {"F13: a log naming the data file or the template is refused; a killed run's file beside the document goes",
       [&](const fs::path& dir) {
         const fs::path data = profile(dir / "p.sdf");
         const std::string before = FileText(data);
         for (const fs::path& input : {data, fs::path(rough)}) {
           const std::string text = FileText(input);
           const TRun r = apply(data, "--save --output-dir " + Sh((dir / "out").string()) + " --log " + Sh(input.string()));
           EXPECT_EQ(r.nStatus, 3) << r.strOut;
           EXPECT_EQ(FileText(input), text);
         }
         // The file a killed writer of the document left beside it: its process is gone.
         const pid_t gone = fork();
         if (gone == 0) std::_Exit(0);
         waitpid(gone, nullptr, 0);
         fs::create_directories(dir / "out2");
         const fs::path left = dir / "out2" / (".rough--p.qrl." + std::to_string(gone) + ".abcdefgh~");
         std::ofstream(left) << "half";
         const TRun r = apply(data, "--save --output-dir " + Sh((dir / "out2").string()));
         EXPECT_EQ(r.nStatus, 0) << r.strOut;
         EXPECT_FALSE(fs::exists(left));
       }},
      {"F13: a Latin-1 table takes no name beyond Latin-1: that row goes to the next table, whole", [&](const fs::path& dir) {
         const fs::path probe = dir / "probe";
         ASSERT_EQ(apply(profile(dir / "p.sdf"), "--export --output-dir " + Sh(probe.string())).nStatus, 0);
         const fs::path made = Tables(probe)[0];
         std::string header;
         for (const auto& l : Lines(made))
           if (l[0] == '#') header += l + "\r\n";
         std::string latin;
         for (size_t i = 0; i < header.size(); ++i)
           latin += header.compare(i, 2, "\xc2\xb5") == 0 ? (++i, std::string("\xb5")) : std::string(1, header[i]);
         fs::create_directories(dir / "out");
         std::ofstream(dir / "out" / made.filename(), std::ios::binary) << latin;
         const fs::path far = profile(dir / "\xe6\x97\xa5.sdf");
         const TRun r = apply(far, "--export --output-dir " + Sh((dir / "out").string()));
         EXPECT_EQ(r.nStatus, 0) << r.strOut;
         EXPECT_EQ(FileText(dir / "out" / made.filename()), latin);
         const auto tables = Tables(dir / "out");
         ASSERT_EQ(tables.size(), 2u);
         const fs::path next = tables[0].filename() == made.filename() ? tables[1] : tables[0];
         EXPECT_NE(FileText(next).find(far.string()), std::string::npos);
       }},
  };
  int k = 0;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.id);
    const fs::path dir = root / std::to_string(k++);
    fs::create_directories(dir);
    row.check(dir);
  }
}

// The layer's callers, as the sources name them: every file of src/ (tests left out) that opens an
// output through the output layer.
std::set<std::string> OutputLayerCallers() {
  const std::regex call(R"(\b(COutputFile|QWriteOutputFile|QBeginBeside|QOpenOutputInPlace|CVelkTempFile)\b|CFile::mode(Write|ReadWrite)\b)");
  std::set<std::string> callers;
  const fs::path src = fs::path(QSourceRoot()) / "src";
  for (const auto& e : fs::recursive_directory_iterator(src)) {
    const std::string rel = fs::relative(e.path(), src).string();
    if (!e.is_regular_file() || e.path().extension() != ".cpp" || rel.find("tests") != std::string::npos ||
        rel.find("fuzz/") != std::string::npos || rel.find("testkit/") != std::string::npos)
      continue;
    if (rel == "platform/core/OutputFiles.cpp" || rel == "platform/core/File.cpp") continue;  // the layer itself
    const std::string text = FileText(e.path());
    if (std::regex_search(text, call)) callers.insert(rel);
  }
  return callers;
}

// Each writer a batch run reaches, by the caller of the output layer that writes its file, against
// each obstacle at its output's name: a link to a file outside, a link to nothing, a FIFO, a device, a
// hard link to a file outside, a disk that fills part-way through it and a folder the run cannot
// write. The writers are those the sources name: a caller of the layer that is neither a writer here
// nor one a batch run never reaches fails the test.
TEST_F(HeadlessRuns, EveryWriterMeetsEveryObstacle) {
  ASSERT_EQ(s_nMaker, 0);
  const std::string prog = Q_PROGRAM_PATH, rough = (s_home / "rough.qrl").string();
  const fs::path root = s_home / "obstacles";
  fs::create_directories(root / "in");
  WriteSdf(root / "in" / "p.sdf", 200, 1, 1.5);
  const std::string data = (root / "in" / "p.sdf").string();
  struct TWriter {
    const char* id;
    const char* caller;  // the layer's caller that writes it
    bool bAppend;        // appended to in place, not written whole
    std::string args;    // the run, with OUT for its output folder
    std::string commands;  // a command file's text, with OUT (empty: a template run)
    std::string name;    // the output's name in OUT (empty: the one file a clean run writes there)
  };
  const std::string load = "LOAD_STUDIABLE \"" + data + "\"\n", templated = load + "TEMPLATE \"" + rough + "\"\n";
  const std::string apply = "--apply-template " + Sh(rough) + " --data " + Sh(data) + " --output-dir OUT ";
  const TWriter writers[] = {
      {"document", "platform/storage/Storage.cpp", false, apply + "--save", "", "rough--p.qrl"},
      {"statistics results file", "shell/TextFile.cpp", false, apply + "--save", "", "rough--p_results.txt"},
      {"table", "results/ResultTableExport.cpp", true, apply + "--export", "", ""},
      {"PDF", "platform/gdi/Print.cpp", false, apply + "--print", "", ""},
      {"log", "shell/SpyLog.cpp", true, apply + "--log OUT/run.log", "", "run.log"},
      {"SAVE_STUDIABLE VELK", "velkfile/VelkFileIo.cpp", false, "", load + "SAVE_STUDIABLE \"OUT/s.vlk\"\n", "s.vlk"},
      {"SAVE_STUDIABLE SDF16", "formats/readers/WriterCore.cpp", false, "", load + "SAVE_STUDIABLE \"OUT/s.sdf\" SDF16\n", "s.sdf"},
      {"SAVE_STUDIABLE SDF32", "formats/readers/WriterCore.cpp", false, "", load + "SAVE_STUDIABLE \"OUT/s.sdf\" SDF32\n", "s.sdf"},
      {"SAVE_STUDIABLE PRF", "formats/readers/WriterCore.cpp", false, "", load + "SAVE_STUDIABLE \"OUT/s.prf\" PRF\n", "s.prf"},
      {"SAVE_STUDIABLE PRF_OXTEL", "formats/readers/WriterCore.cpp", false, "", load + "SAVE_STUDIABLE \"OUT/s.prf\" PRF_OXTEL\n", "s.prf"},
      {"SAVE_STUDIABLE TXT", "formats/readers/WriterCore.cpp", false, "", load + "SAVE_STUDIABLE \"OUT/s.txt\" TXT\n", "s.txt"},
      {"SAVE_DOCUMENT", "platform/storage/Storage.cpp", false, "", load + "SAVE_DOCUMENT \"OUT/d.qrl\"\n", "d.qrl"},
      {"EXPORT_CSV", "results/ResultTableExport.cpp", true, "", templated + "EXPORT_CSV \"OUT/r.CSV\"\n", ""},
      {"EXPORT_PARAMETERS", "results/Latin1Text.cpp", false, "", templated + "EXPORT_PARAMETERS \"OUT/params.txt\"\n", "params.txt"},
      {"PRINT", "platform/gdi/Print.cpp", false, "", templated + "PRINT\n", ""},
      {"BATCH_APPLY_TEMPLATE SAVE", "platform/storage/Storage.cpp", false, "",
       "BATCH_APPLY_TEMPLATE \"" + rough + "\" \"" + (root / "in").string() + "/*.sdf\" SAVE\n", "rough--p.qrl"},
  };
  // The callers a batch run never reaches, each with its reason.
  const std::map<std::string, const char*> desktopOnly = {
      {"app/CustomMenus.cpp", "the menu customisation file, from its dialog"},
      {"app/ResourceReport.cpp", "the developer's resource report command"},
      {"automation/BatchOutputs.cpp", "a batch document's new name beside it (the document row's writer)"},
      {"automation/wafer/SequenceFile.cpp", "the wafer profiler's sequence definitions"},
      {"gl3d/GLShaderFiles.cpp", "the 3-D view's shader files"},
      {"gl3d/dialogs/GLMaterialDialog.cpp", "a 3-D material saved from its dialog"},
      {"instruments/IIZolyVelkPlus.cpp", "an instrument's measurement file"},
      {"instrumentserver/infrastructure/RodizServerConfig.cpp", "the instrument server's marker file"},
      {"model/MatrixUtilities.cpp", "the debugging dump of a matrix"},
      {"pageview/AddonScripts.cpp", "an add-on's results in the private temporary folder"},
      {"pageview/Addons.cpp", "an add-on's command file in the private temporary folder"},
      {"platform/gdi/Image.cpp", "pictures saved from the desktop's image commands"},
      {"platform/gdi/ImageFiles.cpp", "pictures saved from the desktop's image commands"},
      {"platform/gdi/Metafile.cpp", "metafiles saved from the desktop"},
      {"platform/gui/DocView.cpp", "documents that are no compound file (the program's are)"},
      {"platform/gui/WindowListing.cpp", "the window list the acceptance scenarios read"},
      {"platform/gui/WindowLooks.cpp", "window pictures the acceptance scenarios take"},
      {"platform/xml/XmlDocument.cpp", "the wafer profiler's XML files"},
      {"reserves/SpectrumComponentExport.cpp", "a spectrum's components exported from its frame"},
      {"shapes/dialogs/TestContourDlg.cpp", "the contour test dialog's slopes"},
      {"shell/Win32Errors.cpp", "the error table the developer exports"},
      {"studies/surface/LpeDrawing.cpp", "a drawing saved from its frame"},
      {"ui/KXRCManagementFile.cpp", "the resource management files of the translators' tools"},
      {"ui/KXRCManagementText.cpp", "the resource management files of the translators' tools"},
      {"views/imaging/DIB.cpp", "bitmaps saved from the desktop"},
      {"views/imaging/KXPalette.cpp", "palettes saved from their dialog"},
      {"velkfile/VelkProbeWriter.cpp", "the probe-point files of the KXCVelk library's clients"},
  };
  std::set<std::string> named;
  for (const auto& w : writers) named.insert(w.caller);
  for (const std::string& caller : OutputLayerCallers()) {
    EXPECT_TRUE(named.count(caller) || desktopOnly.count(caller))
        << caller << " writes through the output layer: give it a row here, or say why a batch run never reaches it";
    named.erase(caller);
  }
  EXPECT_TRUE(named.empty()) << *named.begin() << " no longer calls the output layer";

  const bool bRoot = geteuid() == 0;
  // Mount namespaces of the test's own (a small memory file system for the full disk, a read-only
  // bind for the folder): without them those two obstacles are left out, saying so.
  const bool bNamespaces = std::system("unshare -rm true >/dev/null 2>&1") == 0;
  if (!bNamespaces) std::fprintf(stderr, "no mount namespaces here: the full disk and read-only folder cases are left out\n");
  const auto withOut = [](std::string text, const fs::path& out) {
    for (size_t at = text.find("OUT"); at != std::string::npos; at = text.find("OUT", at + out.string().size()))
      text.replace(at, 3, out.string());
    return text;
  };
  // The shell line of a writer's run into the folder out.
  const auto line = [&](const TWriter& w, const fs::path& out, const fs::path& dir) {
    if (w.commands.empty()) return prog + " " + withOut(w.args, out);
    std::ofstream(dir / "c.tmp") << withOut(w.commands, out);
    return prog + " --commands " + Sh((dir / "c.tmp").string()) + " --output-dir " + Sh(out.string());
  };
  const auto failed = [](const TWriter& w, const TRun& r) {
    return w.commands.empty() ? r.nStatus == 3 && r.strOut.rfind("ERROR 3 ", 0) == 0
                              : r.nStatus == 1 && r.strOut.rfind("LOG_FILE_ERROR", 0) == 0;
  };
  const auto succeeded = [](const TWriter& w, const TRun& r) {
    return w.commands.empty() ? r.nStatus == 0 : r.nStatus == 0 && r.strOut.rfind("LOG_FILE_OK", 0) == 0;
  };
  const std::string victimText = "keep\n";
  int k = 0;
  for (const TWriter& w : writers) {
    SCOPED_TRACE(w.id);
    const fs::path dir = root / std::to_string(k++);
    // A clean run: what it writes, and the output's name.
    fs::create_directories(dir / "probe");
    if (std::string(w.id) == "statistics results file") std::ofstream(dir / "probe" / "rough--p_results.txt");
    const TRun probe = RunShell(s_home, line(w, dir / "probe", dir));
    ASSERT_TRUE(succeeded(w, probe)) << probe.strOut;
    std::string name = w.name;
    std::map<std::string, uintmax_t> sizes;
    for (const auto& e : fs::directory_iterator(dir / "probe")) sizes[e.path().filename().string()] = fs::file_size(e.path());
    if (name.empty()) {
      ASSERT_EQ(sizes.size(), 1u) << probe.strOut;
      name = sizes.begin()->first;
    }
    ASSERT_TRUE(sizes.count(name)) << name << "\n" << probe.strOut;
    const std::string earlier = FileText(dir / "probe" / name);
    int j = 0;
    for (const char* obstacle : {"link", "dangling link", "FIFO", "device", "hard link", "full disk", "read-only folder"}) {
      SCOPED_TRACE(obstacle);
      const std::string o = obstacle;
      const fs::path out = dir / ("out" + std::to_string(j++));
      fs::create_directories(out);
      const fs::path at = out / name, victim = dir / "victim", absent = dir / "absent";
      std::ofstream(victim) << victimText;
      fs::remove(absent);
      if (o == "link") fs::create_symlink(victim, at);
      if (o == "dangling link") fs::create_symlink(absent, at);
      if (o == "FIFO") {
        ASSERT_EQ(mkfifo(at.c_str(), 0600), 0);
      }
      if (o == "device") {
        if (!bRoot) continue;  // only root makes device nodes
        ASSERT_EQ(mknod(at.c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
      }
      if (o == "hard link") fs::create_hard_link(victim, at);
      if (o == "full disk" || o == "read-only folder") {
        if (!bNamespaces) continue;
        // The earlier complete output at the name; what the run writes before it fits, it does not.
        fs::path placed = dir / "probe" / name;
        if (w.bAppend && o == "full disk") {
          // An append needs a page of its own: the earlier file fills its last page but for less than
          // a line (more of its last line).
          std::string padded = earlier;
          const std::string last = padded.substr(padded.rfind('\n', padded.size() - 2) + 1);
          while (padded.size() % 4096 != 0 && 4096 - padded.size() % 4096 >= last.size()) padded += last;
          placed = dir / "padded";
          std::ofstream(placed, std::ios::binary) << padded;
        }
        uintmax_t pages = (fs::file_size(placed) + 4095) / 4096;
        for (const auto& [file, size] : sizes)
          if (file != name) pages += (size + 4095) / 4096;
        if (!w.bAppend) pages += (sizes[name] + 4095) / 4096 / 2;
        std::string setup = o == "full disk"
                                ? "mount -t tmpfs -o size=" + std::to_string(pages * 4096) + " tmpfs " + Sh(out.string())
                                : "mount --bind " + Sh(out.string()) + " " + Sh(out.string());
        setup += " && cp " + Sh(placed.string()) + " " + Sh(at.string());
        if (o == "read-only folder") setup += " && mount -o remount,bind,ro " + Sh(out.string());
        // Inside the namespace: the run, then whether the earlier output stands whole at the name (an
        // append: at its start), then the folder's entries.
        const std::string earlierPath = Sh(placed.string());
        const std::string check = "echo STATUS $?; head -c " + std::to_string(fs::file_size(placed)) + " " + Sh(at.string()) +
                                  " | cmp -s - " + earlierPath + " && echo START; cmp -s " + Sh(at.string()) + " " +
                                  earlierPath + " && echo WHOLE; echo ENTRIES $(ls -A " + Sh(out.string()) + " | wc -l)";
        const TRun r = RunShell(s_home, "unshare -rm sh -c " + Sh(setup + " && timeout 120 " + line(w, out, dir) + "; " + check));
        const auto lines = LinesOf(r.strOut);
        int status = -1;
        size_t entries = 99;
        bool bStart = false, bWhole = false;
        for (const auto& l : lines) {
          if (l.rfind("STATUS ", 0) == 0) status = std::stoi(l.substr(7));
          if (l.rfind("ENTRIES ", 0) == 0) entries = std::stoul(l.substr(8));
          bStart = bStart || l == "START";
          bWhole = bWhole || l == "WHOLE";
        }
        // What stood there stays: a file written whole is not renamed over it, a row that does not
        // fit is taken back. Only the log, which a run writes as it goes, may grow on a full disk
        // without failing the run.
        EXPECT_TRUE(bStart) << r.strOut;
        if (!(std::string(w.id) == "log" && o == "full disk")) {
          EXPECT_NE(status, 0) << r.strOut;
          EXPECT_TRUE(bWhole) << r.strOut;
        }
        // Nothing left beside the name: the earlier output and what the run wrote before it.
        EXPECT_LE(entries, sizes.size()) << r.strOut;
        continue;
      }
      TRun r = RunShell(s_home, "timeout 120 " + line(w, out, dir));
      EXPECT_EQ(FileText(victim), victimText) << r.strOut;
      EXPECT_FALSE(fs::exists(absent)) << r.strOut;
      if (o == "hard link" && !w.bAppend) {
        // A file written whole is a file of its own: the other name keeps its file.
        EXPECT_TRUE(succeeded(w, r)) << r.strOut;
        EXPECT_EQ(fs::hard_link_count(victim), 1u);
        continue;
      }
      EXPECT_TRUE(failed(w, r)) << r.strOut;
      const auto st = fs::symlink_status(at);
      EXPECT_TRUE(fs::is_symlink(st) || fs::is_fifo(st) || fs::is_character_file(st) || fs::hard_link_count(at) == 2)
          << at << " was replaced";
    }
  }
}

// The user documentation's GNU parallel line, as printed, over a folder a production line may hold:
// profiles under names with commas, quotes, line feeds, Latin-1 bytes and ";", text tables, a damaged
// file, and links and FIFOs at outputs' names. Every file ends with its own status, and the tables
// parse with a CSV reader, one whole row per file done.
TEST_F(HeadlessRuns, TheReadmeParallelLineTakesAHostileFolder) {
  ASSERT_EQ(s_nMaker, 0);
  if (std::system("command -v parallel >/dev/null 2>&1") != 0) {
    if (getenv("CI")) FAIL() << "GNU parallel is not installed";
    GTEST_SKIP() << "GNU parallel is not installed";
  }
  std::string line;
  {
    std::ifstream readme(fs::path(QSourceRoot()) / "README.md");
    for (std::string l; std::getline(readme, l);)
      if (const size_t at = l.find("find /d "); at != std::string::npos && line.empty()) line = l.substr(at);
  }
  ASSERT_FALSE(line.empty());
  const fs::path root = s_home / "parallel", d = root / "d";
  fs::create_directories(d);
  const auto profile = [&](const std::string& name, double phase, const char* zscale = "1.0E-6") {
    WriteSdf(d / name, 200, 1, phase, zscale);
  };
  std::map<std::string, int> expected;  // data file -> status
  int k = 0;
  for (const char* name : {"p.sdf", "a,b.sdf", "q\"x.sdf", "l\nf.sdf", "caf\xe9.sdf", "s;t.sdf"}) {
    profile(name, ++k);
    expected[(d / name).string()] = 0;
  }
  std::ofstream(d / "u.sdf") << "1.0 2.0\n3.0 4.0\n";
  expected[(d / "u.sdf").string()] = 1;
  std::ofstream(d / "bad.sdf") << "aISO-1.0\nNumPoints = 99999999999\nNumProfiles = -3\n*\n1 2 3\n";
  expected[(d / "bad.sdf").string()] = 1;
  // Something else than a regular file at each output's name: the document, its results file, the table
  // (of the nanometre profile's units, which it alone has).
  std::ofstream(root / "victim") << "keep\n";
  for (const char* name : {"k1.sdf", "k2.sdf", "k3.sdf"}) profile(name, ++k);
  profile("k4.sdf", ++k, "1.0E-9");
  fs::create_symlink(root / "victim", d / "rough--k1.qrl");
  fs::create_symlink(root / "absent", d / "rough--k2_results.txt");
  ASSERT_EQ(mkfifo((d / "rough--k3.qrl").c_str(), 0600), 0);
  const TRun probe = RunQuorlands(s_home, "--apply-template " + Sh((s_home / "rough.qrl").string()) + " --data " +
                                              Sh((d / "k4.sdf").string()) + " --export --output-dir " + Sh((root / "probe").string()));
  ASSERT_EQ(probe.nStatus, 0) << probe.strOut;
  ASSERT_EQ(mkfifo((d / Tables(root / "probe")[0].filename()).c_str(), 0600), 0);
  for (const char* name : {"k1.sdf", "k2.sdf", "k3.sdf", "k4.sdf"}) expected[(d / name).string()] = 3;
  // Every other obstacle: a dangling link at a document, a device at one (root alone makes device
  // nodes), a file a killed run left beside a document; and a command file among the data, which is
  // no data file. (A hard link at a table's name, which every run of its units appends to, is a case
  // of the writers' table.)
  profile("k5.sdf", ++k);
  fs::create_symlink(root / "absent", d / "rough--k5.qrl");
  expected[(d / "k5.sdf").string()] = 3;
  if (geteuid() == 0) {
    profile("k6.sdf", ++k);
    ASSERT_EQ(mknod((d / "rough--k6.qrl").c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
    expected[(d / "k6.sdf").string()] = 3;
  }
  // A hard link to the file outside at a results file's name: written whole, the name gets a file of
  // its own and the other name keeps its file.
  profile("k7.sdf", ++k);
  fs::create_hard_link(root / "victim", d / "rough--k7_results.txt");
  expected[(d / "k7.sdf").string()] = 0;
  profile("k8.sdf", ++k);
  const pid_t gone = fork();
  if (gone == 0) std::_Exit(0);
  waitpid(gone, nullptr, 0);
  const fs::path left = d / (".rough--k8.qrl." + std::to_string(gone) + ".abcdefgh~");
  std::ofstream(left) << "half";
  expected[(d / "k8.sdf").string()] = 0;
  std::ofstream(d / "commands.sdf") << "LOAD_STUDIABLE \"" << (d / "p.sdf").string() << "\"\nSAVE_DOCUMENT \""
                                    << (root / "victim").string() << "\"\n";
  expected[(d / "commands.sdf").string()] = 1;
  // The line as printed: the program by its path, the template and the data folder of the test.
  for (const auto& [from, to] : std::vector<std::pair<std::string, std::string>>{
           {"quorlands ", std::string(Q_PROGRAM_PATH) + " "}, {"rough.qrl", Sh((s_home / "rough.qrl").string())},
           {"find /d ", "find " + Sh(d.string()) + " "}, {"*.vlk", "*.sdf"}}) {
    const size_t at = line.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    line.replace(at, from.size(), to);
  }
  const TRun r = RunShell(s_home, "cd " + Sh(root.string()) + " && " + line);
  std::map<std::string, int> statuses;
  for (const auto& l : LinesOf(r.strOut)) {
    if (l.rfind("OK \"", 0) == 0) statuses[QuotedNames(l)[0]] = 0;
    else if (l.rfind("ERROR ", 0) == 0 && l.rfind("ERROR_MESSAGE", 0) != 0) statuses[QuotedNames(l)[0]] = std::stoi(l.substr(6));
  }
  EXPECT_EQ(statuses, expected) << r.strOut;
  int failed = 0;
  for (const auto& [name, status] : expected) failed += status != 0;
  EXPECT_EQ(r.nStatus, failed) << r.strOut;  // parallel's status: how many jobs failed
  EXPECT_EQ(FileText(root / "victim"), "keep\n");
  EXPECT_FALSE(fs::exists(root / "absent"));
  EXPECT_FALSE(fs::exists(left));
  EXPECT_EQ(fs::hard_link_count(root / "victim"), 1u);
  // One table, every row whole, one per file done.
  std::set<std::string> rows;
  for (const auto& [name, status] : expected)
    if (status == 0) rows.insert("row whole " + Hex(name));
  const auto reading = LinesOf(CsvReading(d));
  EXPECT_EQ(std::count(reading.begin(), reading.end(), "table"), 1) << CsvReading(d);
  std::set<std::string> read;
  for (const auto& l : reading)
    if (l != "table") read.insert(l);
  EXPECT_EQ(read, rows);
}

// A template with an OpenGL 3-D frame, made by the program, applied where there is no display: the
// scene is drawn all the same (Mesa without a window), so the run ends as the desktop's would, the
// document keeps the frame and the printed page shows the scene, not an empty frame.
TEST_F(HeadlessRuns, AThreeDFrameIsDrawnWithoutADisplay) {
  const fs::path root = s_home / "relief";
  for (const char* sub : {"out", "maker", "reader"}) fs::create_directories(root / sub);
  WriteSdf(root / "waves.sdf", 64, 48, 0.4);
  const pid_t maker = fork();
  if (maker == 0) {
    program_child::RunProgram((root / "maker").string(), [&](CApplication& app) {
      CKXDocument* doc = app.GetActiveDocument();
      if (!doc->LoadAndInsertSurface(CString::FromUtf8((root / "waves.sdf").string()), -1, nullptr)) std::_Exit(4);
      doc->m_pCurrentStudiable = doc->m_Bank.GetHead()->m_pStudiable;
      GetMainFrame()->SendMessage(WM_COMMAND, ID_STUDIES_GL_CONTINUOUS);
      if (!study_frame_steps::NewestFrame<CGLReserve>(doc)) std::_Exit(5);
      if (!doc->OnSaveDocument(CString::FromUtf8((root / "relief.qrl").string()))) std::_Exit(6);
    });
  }
  int status = -1;
  waitpid(maker, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the template was not made: " << status;
  WriteSdf(root / "other.sdf", 64, 48, 1.3);
  // A home of its own, to see that the driver keeps nothing there.
  fs::create_directories(root / "home");
  const TRun r = RunShell(s_home, "HOME=" + (root / "home").string() + " " + Q_PROGRAM_PATH + " --apply-template " +
                                      (root / "relief.qrl").string() + " --data " + (root / "other.sdf").string() +
                                      " --save --print --output-dir " + (root / "out").string());
  EXPECT_EQ(r.nStatus, 0) << r.strOut;
  EXPECT_EQ(r.strOut.rfind("OK \"", 0), 0u) << r.strOut;
  EXPECT_EQ(r.strOut.find("ERROR_MESSAGE"), std::string::npos) << r.strOut;
  EXPECT_TRUE(fs::is_empty(root / "home"));
  const fs::path saved = root / "out" / "relief--other.qrl";
  ASSERT_TRUE(fs::exists(saved)) << r.strOut;
  const pid_t reader = fork();
  if (reader == 0) {
    g_strReopened = CString::FromUtf8(saved.string());
    // File > Open as the user does it: the document in the program's window, any message a failure.
    const auto noBox = [](const CString& text, UINT, UINT) -> int {
      std::fprintf(stderr, "message: %s\n", text.ToUtf8().c_str());
      std::_Exit(6);
    };
    program_child::RunProgram((root / "reader").string(), [&](CApplication& app) {
      CFileDialog::s_pfnAnswer = &AnswerReopened;
      SetMessageBoxHook(noBox);
      app.OnFileOpen();
      CKXDocument* reopened = app.GetActiveDocument();
      if (!reopened || reopened->GetPathName() != g_strReopened) std::_Exit(4);
      if (!study_frame_steps::NewestFrame<CGLReserve>(reopened)) std::_Exit(5);
    });
  }
  waitpid(reader, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the saved document lost its 3-D frame: " << status;
  // The page as printed: the scene is shaded in greys over a good part of it, where the rest of the page
  // (the surface's image, texts, borders) has colours, black and white, with a few greys at the edges of
  // letters (a quarter of a percent of the page with the frame left out).
  std::vector<fs::path> pdfs;
  for (const auto& e : fs::directory_iterator(root / "out"))
    if (e.path().extension() == ".pdf") pdfs.push_back(e.path());
  ASSERT_EQ(pdfs.size(), 1u) << r.strOut;
  if (std::system("command -v pdftoppm >/dev/null 2>&1") != 0) GTEST_SKIP() << "pdftoppm not installed";
  const fs::path ppm = root / "page.tmp";
  ASSERT_EQ(std::system(("pdftoppm -r 50 -f 1 -l 1 '" + pdfs[0].string() + "' > '" + ppm.string() + "'").c_str()), 0);
  EXPECT_GT(GreyShare(ppm), 0.03);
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
      {"part.vlk --bogus", 1, 0},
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
