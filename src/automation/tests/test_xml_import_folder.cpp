// The profiler's XML import folder watched while the profiler (or anyone who can name files) writes,
// replaces and removes files in it: the scan files are typed and taken or kept aside, never followed
// out of the folder, never waited on. Run again over the folder and XML code compiled with the
// sanitizers.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>

#include "FileSystem.h"
#include "XmlScanFiles.h"

namespace xml_import_folder_test {
namespace {

namespace fs = std::filesystem;

// The system's temporary folder as the binary found it: other tests point TMPDIR elsewhere.
const fs::path& TempBase() {
  static const fs::path base = fs::temp_directory_path();
  return base;
}
const fs::path& g_tempBase = TempBase();

std::string ScanFileText(std::mt19937& r) {
  switch (r() % 8) {
    case 0: return "<s><FileType>ScanData</FileType></s>";
    case 1: return "<s><FileType>SequenceHeader</FileType><x a='1'/></s>";
    case 2: return "<s><FileType>StressData3D</FileType>";  // cut
    case 3: return "<!DOCTYPE s [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;\">]><s>&b;&b;</s>";
    case 4: {
      std::string t = "\xFF\xFE";
      for (char c : std::string("<s><FileType>ScanData</FileType></s>")) t += {c, '\0'};
      return t;
    }
    case 5: return "<!DOCTYPE s SYSTEM \"file:///etc/passwd\"><s/>";
    case 6: {
      std::string t = "<s>";
      for (unsigned k = r() % 3000; k > 0; --k) t += "<e v='" + std::to_string(k) + "'/>";
      return t + "</s>";
    }
    default: {
      std::string t;
      for (unsigned k = r() % 200; k > 0; --k) t += static_cast<char>(r());
      return t;
    }
  }
}

TEST(XmlImportFolder, FilesChangingOrVanishingSweep) {
  const char* budget = std::getenv("Q_TEST_BUDGET");
  const int rounds = 60 * std::max(1, budget ? std::atoi(budget) : 1);
  const fs::path root = TempBase() / ("q_xml_folder_" + std::to_string(getpid()));
  fs::remove_all(root);
  fs::create_directories(root / "outside");
  setenv("QUORLANDS_KESTL", (root / "kestl").c_str(), 1);
  const fs::path outside = root / "outside" / "keep.xml";
  std::ofstream(outside) << "<s><FileType>ScanData</FileType></s>";
  ASSERT_TRUE(ListXmlImportFiles().empty());  // makes the folder
  const fs::path in(GetXmlImportFolder().ToUtf8());
  ASSERT_TRUE(fs::is_directory(in));

  std::atomic<bool> stop{false};
  std::atomic<int> changes{0};
  std::thread writer([&] {
    std::mt19937 r(1778);
    for (int k = 0; !stop; ++k, ++changes) {
      const fs::path name = in / ("f" + std::to_string(r() % 8) + ".xml");
      const fs::path scratch = in / ("scratch" + std::to_string(k % 2) + ".tmp");
      std::error_code ec;
      fs::remove_all(scratch, ec);
      switch (r() % 8) {
        case 0: fs::remove_all(name, ec); break;
        case 1: ::mkfifo(scratch.c_str(), 0600); fs::rename(scratch, name, ec); break;
        case 2: fs::create_directory(scratch, ec); fs::rename(scratch, name, ec); break;
        case 3: fs::create_symlink(outside, scratch, ec); fs::rename(scratch, name, ec); break;
        case 4:
          std::ofstream(scratch, std::ios::binary) << "<s>";
          fs::resize_file(scratch, 1ull << 30, ec);  // sparse, no end
          fs::rename(scratch, name, ec);
          break;
        default:
          std::ofstream(scratch, std::ios::binary) << ScanFileText(r);
          fs::rename(scratch, name, ec);
          break;
      }
      std::this_thread::yield();
    }
  });
  // The program's poll: each listed file typed, then taken (a known type) or kept aside.
  for (int round = 0, seen = 0; round < rounds; ++round) {
    // each round after a few changes of the folder, however busy the machine
    while (changes < seen + 3) std::this_thread::yield();
    seen = changes;
    for (const CString& path : ListXmlImportFiles()) {
      if (GetXmlScanFileType(path) != XML_SCAN_UNKNOWN)
        ::unlink(path.ToUtf8().c_str());
      else
        KeepFailedXmlFile(path);
    }
  }
  stop = true;
  writer.join();
  // A link at a name was kept or removed as a link: the file it named is where it was, as it was.
  std::ifstream kept(outside);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "<s><FileType>ScanData</FileType></s>");
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(in / "failed", ec))
    if (fs::is_symlink(fs::symlink_status(e.path()))) EXPECT_EQ(fs::read_symlink(e.path()), outside);
  unsetenv("QUORLANDS_KESTL");
  fs::remove_all(root);
}

}  // namespace
}  // namespace xml_import_folder_test
