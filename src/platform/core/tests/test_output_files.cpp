// The output layer: a whole file replaces its name only once every write and the close succeeded, an
// append takes nothing but a regular file, and in a batch run no link, FIFO, device, folder or second
// hard link at the name is ever written through.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "File.h"
#include "OutputFiles.h"
#include "StdioFile.h"

namespace {

class OutputFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = std::string(::testing::TempDir()) + "qoutXXXXXX";
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    m_dir = tmpl;
  }
  void TearDown() override {
    QSetStrictOutputs(FALSE);
    std::system(("rm -rf '" + m_dir + "'").c_str());
  }
  std::string At(const std::string& name) const { return m_dir + "/" + name; }
  static std::string Text(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
  }
  static void Put(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }
  // The names in the folder, hidden ones too.
  int Entries() const {
    const std::string cmd = "test -d '" + m_dir + "' && ls -A '" + m_dir + "' | wc -l > '" + m_dir + ".n'";
    if (std::system(cmd.c_str()) != 0) return -1;
    const int n = std::atoi(Text(m_dir + ".n").c_str());
    ::unlink((m_dir + ".n").c_str());
    return n;
  }
  std::string m_dir;
};

// A child process with a file size limit: a stand-in for a disk that fills part-way, writes past the
// limit failing with EFBIG. Its exit status is the body's.
int WithFullDisk(rlim_t nBytes, const std::function<int()>& body) {
  const pid_t pid = fork();
  if (pid == 0) {
    signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{nBytes, nBytes};
    setrlimit(RLIMIT_FSIZE, &limit);
    std::_Exit(body());
  }
  int status = -1;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

TEST_F(OutputFilesTest, AWholeFileReplacesItsNameOnlyOnceComplete) {
  const std::string name = At("doc.qrl");
  Put(name, "complete");
  {
    COutputFile out;
    ASSERT_TRUE(out.Create(name));
    ASSERT_TRUE(out.Write("new one", 7));
    EXPECT_EQ(Text(name), "complete");  // written beside it
    EXPECT_EQ(Text(out.Beside()), "new one");
    ASSERT_TRUE(out.Commit());
  }
  EXPECT_EQ(Text(name), "new one");
  // A failure reported by its writer, one abandoned, one dropped unfinished: the name keeps its file.
  for (int way = 0; way < 3; ++way) {
    SCOPED_TRACE(way);
    COutputFile out;
    ASSERT_TRUE(out.Create(name));
    out.Write("cut", 3);
    if (way == 0) {
      out.Fail(ENOSPC);
      EXPECT_FALSE(out.Commit());
      EXPECT_EQ(out.Error(), ENOSPC);
    } else if (way == 1) {
      out.Abandon();
    }
  }
  EXPECT_EQ(Text(name), "new one");
  EXPECT_EQ(Entries(), 1);  // nothing left beside it
}

// Each obstacle at the name, in a batch run and on the desktop, for a whole file, an append and a
// write in place: refused, or (the desktop, a link to a regular file) written into the file it names.
TEST_F(OutputFilesTest, ANameIsCheckedBeforeAnythingIsWritten) {
  const std::string victim = At("victim"), absent = At("absent");
  enum { LINK, DANGLING, FIFO, FOLDER, DEVICE, HARD_LINK };
  struct {
    int obstacle;
    bool bStrict;
    bool bWhole, bAppend, bInPlace;  // allowed
  } rows[] = {
      {LINK, true, false, false, false},     {LINK, false, true, true, true},
      {DANGLING, true, false, false, false}, {DANGLING, false, false, false, false},
      {FIFO, true, false, false, false},     {FIFO, false, false, false, false},
      {FOLDER, true, false, false, false},   {FOLDER, false, false, false, false},
      {DEVICE, true, false, false, false},   {DEVICE, false, false, false, true},
      // A whole file gives the name a file of its own; an append would write into the other name's.
      {HARD_LINK, true, true, false, false}, {HARD_LINK, false, true, true, true},
  };
  int k = 0;
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::Message() << "obstacle " << row.obstacle << (row.bStrict ? " strict" : " desktop"));
    QSetStrictOutputs(row.bStrict ? TRUE : FALSE);
    for (int mode = 0; mode < 3; ++mode) {
      Put(victim, "keep");
      ::unlink(absent.c_str());
      const std::string name = At("out" + std::to_string(k++));
      switch (row.obstacle) {
        case LINK: ASSERT_EQ(::symlink(victim.c_str(), name.c_str()), 0); break;
        case DANGLING: ASSERT_EQ(::symlink(absent.c_str(), name.c_str()), 0); break;
        case FIFO: ASSERT_EQ(::mkfifo(name.c_str(), 0600), 0); break;
        case FOLDER: ASSERT_EQ(::mkdir(name.c_str(), 0700), 0); break;
        case DEVICE: break;
        case HARD_LINK: ASSERT_EQ(::link(victim.c_str(), name.c_str()), 0); break;
      }
      const std::string path = row.obstacle == DEVICE ? std::string("/dev/null") : name;
      bool bWritten = false;
      if (mode == 0) {
        COutputFile out;
        bWritten = out.Create(path) && out.Write("new", 3) && out.Commit();
        EXPECT_EQ(bWritten, row.bWhole) << "whole";
      } else if (mode == 1) {
        COutputFile out;
        bWritten = out.OpenAppend(path) && out.Write("new", 3) && out.Commit();
        EXPECT_EQ(bWritten, row.bAppend) << "append";
      } else {
        int err = 0;
        const int fd = QOpenOutputInPlace(path, false, true, true, err);
        bWritten = fd >= 0;
        if (fd >= 0) ::close(fd);
        EXPECT_EQ(bWritten, row.bInPlace) << "in place";
      }
      EXPECT_NE(::access(absent.c_str(), F_OK), 0);
      // Refused: the victim is untouched. Whole files never write into another name's file, except
      // the desktop's save through a link to the file it names.
      if (!bWritten || (mode == 0 && row.obstacle == HARD_LINK)) {
        EXPECT_EQ(Text(victim), "keep");
      }
      if (row.obstacle == HARD_LINK && mode == 0 && bWritten) {
        EXPECT_EQ(Text(name), "new");
      }
    }
  }
}

TEST_F(OutputFilesTest, ALinkPlantedBeforeTheRenameIsNotWrittenThrough) {
  QSetStrictOutputs(TRUE);
  const std::string name = At("table"), victim = At("victim");
  Put(victim, "keep");
  COutputFile out;
  ASSERT_TRUE(out.Create(name));
  out.Write("new", 3);
  ASSERT_EQ(::symlink(victim.c_str(), name.c_str()), 0);
  EXPECT_FALSE(out.Commit());
  struct stat st {};
  ASSERT_EQ(::lstat(name.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(Text(victim), "keep");
  EXPECT_EQ(Entries(), 2);
}

// A writer killed before its rename leaves its file beside the name; the next writer of that name
// removes it (and leaves those of a writer still running).
TEST_F(OutputFilesTest, TheFilesAKilledWriterLeftBesideTheNameAreRemoved) {
  const std::string name = At("rough--p1.qrl");
  const pid_t pid = fork();
  if (pid == 0) {
    COutputFile* out = new COutputFile;  // never destroyed: as a kill leaves it
    std::_Exit(out->Create(name) && out->Write("half", 4) ? 0 : 1);
  }
  int status = -1;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(Entries(), 1);
  // The file a killed writer of another output left, whose name goes on with dots: not this one's.
  const std::string other = At(".rough--p.qrl.5.txt." + std::to_string(pid) + ".abcdefgh~");
  Put(other, "other");
  COutputFile running;  // this process's own, still open
  ASSERT_TRUE(running.Create(At("other")));
  COutputFile next;
  ASSERT_TRUE(next.Create(name));
  next.Write("whole", 5);
  ASSERT_TRUE(next.Commit());
  EXPECT_EQ(Entries(), 3);  // the name, the running writer's file and the other output's
  EXPECT_EQ(Text(other), "other");
  EXPECT_EQ(Text(name), "whole");
}

// The disk fills part-way through a file written over a complete one: the complete one stays, whether
// the writer closes, aborts or drops the file after the failed write, and nothing is left beside it.
TEST_F(OutputFilesTest, AFullDiskLeavesTheCompleteFileAtItsName) {
  const std::string name = At("results.txt");
  const std::string complete(6000, 'c');
  for (const bool bStrict : {true, false}) {
    for (int way = 0; way < 3; ++way) {
      SCOPED_TRACE(testing::Message() << (bStrict ? "strict " : "desktop ") << way);
      Put(name, complete);
      const int status = WithFullDisk(4096, [&] {
        QSetStrictOutputs(bStrict ? TRUE : FALSE);
        CStdioFile* file = new CStdioFile;
        if (!file->Open(CString::FromUtf8(name), CFile::modeCreate | CFile::modeWrite | CFile::typeText)) return 2;
        const std::string cut(9000, 'n');
        try {
          file->Write(cut.data(), static_cast<UINT>(cut.size()));
          file->Flush();
          file->Close();
          return 3;  // the write went through
        } catch (CFileException&) {
        }
        try {
          if (way == 0) file->Close();
          if (way == 1) file->Abort();
        } catch (CFileException&) {
        }
        delete file;  // way 2: dropped unclosed, as an exception on its way out leaves it
        return 0;
      });
      EXPECT_EQ(status, 0);
      EXPECT_EQ(Text(name), complete);
      EXPECT_EQ(Entries(), 1);
    }
  }
}
