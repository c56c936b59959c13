// Every place that reads a file a user, a command file or another program names, given a FIFO, a
// socket, a device or a folder: refused at once, never waited on, and (but for a folder) said so with
// the file's name and "not a regular file".
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <future>
#include <string>
#include <vector>

#include "Addons.h"
#include "DocumentOwned.h"
#include "GLTextFile.h"
#include "KXPalette.h"
#include "LoadDispatcher.h"
#include "LoadingStudiableParams.h"
#include "RegularFile.h"
#include "ScanData.h"
#include "Sequence.h"
#include "StressImport.h"
#include "XmlDocument.h"
#include "keyword_fixture.h"

namespace {

using namespace keyword_commands_test;

std::vector<std::string> g_boxes;
int RecordBox(const CString& strText, UINT, UINT) {
  g_boxes.push_back(strText.ToUtf8());
  return IDOK;
}

enum class Kind { kFifo, kSocket, kDevice, kFolder };

struct EntryPoint {
  const char* name;
  const char* fileName;  // the name the entry point reads the file under
  bool bAnyName;         // reads any path (a device is given as itself, not through a link)
  // Reads the file; FALSE when refused. Adds what the entry point itself reports to strSaid.
  std::function<BOOL(const CString& strPath, const fs::path& folder, std::string& strSaid)> read;
};

class NonRegularFileTest : public KeywordTest {
 protected:
  // The file of that kind under the name, in a folder of its own.
  fs::path Make(Kind kind, const EntryPoint& entry, int nSocket[1]) {
    const fs::path folder = m_dir / "nonregular" / entry.name;
    fs::create_directories(folder);
    const fs::path path = folder / entry.fileName;
    switch (kind) {
      case Kind::kFifo: EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0); break;
      case Kind::kSocket: {
        // Bound by its name in the folder: a whole test-folder path may not fit a socket address.
        nSocket[0] = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::strncpy(addr.sun_path, entry.fileName, sizeof addr.sun_path - 1);
        const fs::path previous = fs::current_path();
        fs::current_path(folder);
        EXPECT_EQ(::bind(nSocket[0], reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0) << path;
        fs::current_path(previous);
        break;
      }
      case Kind::kDevice:
        if (entry.bAnyName) return "/dev/zero";
        fs::create_symlink("/dev/zero", path);
        break;
      case Kind::kFolder: fs::create_directory(path); break;
    }
    return path;
  }
};

const EntryPoint kEntryPoints[] = {
    {"document", "hostile.qrl", false,
     [](const CString& p, const fs::path&, std::string&) {
       CKXDocument doc;
       return doc.OnOpenDocument(p);
     }},
    {"studiable", "hostile.vlk", true,
     [](const CString& p, const fs::path&, std::string& said) {
       CObArray results;
       CLoadingStudiableParams params;
       const int n = LoadStudiablesFromFile(p, results, TRUE, TRUE, 0, params);
       for (INT_PTR i = 0; i < results.GetSize(); ++i) delete results[i];
       said += p.ToUtf8() + ": " + GetLoadFailureReason().ToUtf8();
       return n > 0 ? TRUE : FALSE;
     }},
    {"command file", "commands.log", true,
     [](const CString& p, const fs::path&, std::string&) {
       CStringList lines;
       return ReadCommandFile(lines, p);
     }},
    {"palette", "hostile.qpl", true,
     [](const CString& p, const fs::path&, std::string&) {
       CKXPalette palette;
       return palette.LoadFromFile(p, nullptr);
     }},
    {"material or shader", "hostile.glm", true,
     [](const CString& p, const fs::path&, std::string& said) {
       CGLTextFile file;
       CFileException error;
       if (file.Open(p, CFile::modeRead | CFile::shareDenyWrite | CFile::typeText, &error)) return TRUE;
       WCHAR text[512] = {};
       error.GetErrorMessage(text, 512);
       said += CString(text).ToUtf8();
       return FALSE;
     }},
    {"add-on definition", "cmd.txt", false,
     [](const CString&, const fs::path& folder, std::string&) {
       CAddonDefinitions defs;
       LoadAddonMenus(defs, 3, 0, u"eng", CString::FromUtf8(folder.string() + "/"));
       return defs.m_aFunctions[2].empty() ? FALSE : TRUE;
     }},
    {"XML import", "import.xml", true,
     [](const CString& p, const fs::path&, std::string& said) {
       CXmlDocument doc;
       const BOOL ok = doc.Load(p);
       said += doc.GetParseError().ToUtf8();
       return ok;
     }},
    {"site file", "site.xml", true,
     [](const CString& p, const fs::path&, std::string&) {
       Z42::ScanData scan;
       return Z42::ParseSiteFile(scan, p);
     }},
    {"sequence file", "sequence.xml", true,
     [](const CString& p, const fs::path&, std::string&) {
       Z42::Sequence sequence;
       return Z42::ParseSequenceFile(sequence, p);
     }},
    {"stress calculation", "stress.xml", true,
     [](const CString& p, const fs::path&, std::string&) {
       TStressCalculation calculation;
       return LoadStressCalculationXml(calculation, p);
     }},
};

TEST_F(NonRegularFileTest, EveryEntryPointRefusesWhatIsNotARegularFileAtOnce) {
  SetMessageBoxHook(&RecordBox);
  EnableErrorMessages(TRUE);
  const std::pair<Kind, const char*> kinds[] = {
      {Kind::kFifo, "FIFO"}, {Kind::kSocket, "socket"}, {Kind::kDevice, "/dev/zero"}, {Kind::kFolder, "folder"}};
  for (const EntryPoint& entry : kEntryPoints) {
    for (const auto& [kind, kindName] : kinds) {
      fs::remove_all(m_dir / "nonregular");
      g_boxes.clear();
      std::ofstream(GetSpyLogPath().ToUtf8(), std::ios::trunc).flush();
      int socketFd[1] = {-1};
      const fs::path path = Make(kind, entry, socketFd);
      const CString strPath = CString::FromUtf8(path.string());
      std::string said;
      auto run = std::async(std::launch::async, [&] { return entry.read(strPath, path.parent_path(), said); });
      const bool bDone = run.wait_for(std::chrono::seconds(1)) == std::future_status::ready;
      if (!bDone) {
        // A reader stuck on the FIFO is let go by a writer that comes and leaves.
        const int w = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
        if (w >= 0) ::close(w);
      }
      const BOOL bRead = run.get();
      if (socketFd[0] >= 0) ::close(socketFd[0]);
      EXPECT_TRUE(bDone) << entry.name << " waited on a " << kindName;
      EXPECT_FALSE(bRead) << entry.name << " read a " << kindName;
      // A folder is refused in the entry point's own words; a link is refused, whatever it says.
      if (kind == Kind::kFolder || (kind == Kind::kDevice && !entry.bAnyName)) continue;
      for (const std::string& box : g_boxes) said += "\n" + box;
      said += "\n" + Log();
      const std::string name = path.string();
      EXPECT_NE(said.find(name), std::string::npos) << entry.name << ", " << kindName << ":\n" << said;
      EXPECT_NE(said.find("not a regular file"), std::string::npos) << entry.name << ", " << kindName << ":\n" << said;
    }
  }
}

// The shared reader: its words, and the bound that refuses a large file before it is read.
TEST_F(NonRegularFileTest, TheSharedReaderNamesTheFileAndBoundsItsSize) {
  const fs::path fifo = m_dir / "pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::string bytes;
  CString error;
  EXPECT_FALSE(QReadRegularFile(CString::FromUtf8(fifo.string()), bytes, error, 100));
  EXPECT_EQ(error.ToUtf8(), fifo.string() + ": not a regular file");
  const fs::path big = m_dir / "big.txt";
  std::ofstream(big) << std::string(101, 'x');
  EXPECT_FALSE(QReadRegularFile(CString::FromUtf8(big.string()), bytes, error, 100));
  EXPECT_EQ(error.ToUtf8(), big.string() + ": larger than 100 bytes");
  EXPECT_TRUE(bytes.empty());
  EXPECT_TRUE(QReadRegularFile(CString::FromUtf8(big.string()), bytes, error, 101));
  EXPECT_EQ(bytes.size(), 101u);
  const fs::path link = m_dir / "link.txt";
  fs::create_symlink(big, link);
  EXPECT_FALSE(QReadRegularFile(CString::FromUtf8(link.string()), bytes, error, 1000, true));
  EXPECT_TRUE(QReadRegularFile(CString::FromUtf8(link.string()), bytes, error, 1000, false));
}

}  // namespace
