// The backup folder (the user's data folder's), backup names, and pruning.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <filesystem>

#include "DocumentBackup.h"
#include "test_system_util.h"

namespace document_backup_test {

// Takes now from the caller so ages are measured from the same instant the pruning gets. lutimes
// sets the times of a link itself, where utimes would follow it and age the target. A failed
// ASSERT here returns from this helper only, and the calling test runs on.
void SetAge(const std::string& path, std::int64_t nSeconds, std::int64_t now) {
  struct timeval tv[2] = {{static_cast<time_t>(now - nSeconds), 0}, {static_cast<time_t>(now - nSeconds), 0}};
  ASSERT_EQ(0, ::lutimes(path.c_str(), tv));
}

}  // namespace document_backup_test

using namespace document_backup_test;

TEST(DocumentBackup, InTheUsersDataFolderNeverBesideTheProgram) {
  systest::ScratchDir dir;
  // Nothing has made the data folder yet, so the call below has to create the whole path.
  systest::ScopedEnv data("XDG_DATA_HOME", dir.native("data").c_str());
  // A program folder of the user's own, where a backup folder would be easy to make.
  std::filesystem::create_directories(dir.native("app/bin"));
  const CString folder = GetDocumentBackupFolder();
  EXPECT_EQ(dir.wide("data/quorlands/Documents backup"), folder);
  EXPECT_FALSE(std::filesystem::exists(dir.native("app/Documents backup")));
  struct stat st {};
  ASSERT_EQ(0, ::stat(dir.native("data/quorlands/Documents backup").c_str(), &st));
  // The mask keeps the setuid, setgid and sticky bits, so none of those may be set either.
  EXPECT_EQ(0700u, st.st_mode & 07777);
  EXPECT_EQ(folder, GetDocumentBackupFolder());  // found again as it is
}

TEST(DocumentBackup, ALinkOrAnotherUsersFolderIsNeverUsed) {
  systest::ScratchDir dir;
  systest::ScopedEnv data("XDG_DATA_HOME", dir.native("data").c_str());
  std::filesystem::create_directories(dir.native("data/quorlands"));
  std::filesystem::create_directories(dir.native("elsewhere"));
  // The target is an ordinary folder of the same user, so being a link is the only ground for the
  // empty result.
  std::filesystem::create_directory_symlink(dir.native("elsewhere"), dir.native("data/quorlands/Documents backup"));
  EXPECT_EQ(CString(), GetDocumentBackupFolder());

  // Removes the link, not its target, which frees the name for a real folder.
  std::filesystem::remove(dir.native("data/quorlands/Documents backup"));
  std::filesystem::create_directories(dir.native("data/quorlands/Documents backup"));
  // Any uid but our own will do. Changing an owner normally needs privilege, so an ordinary run
  // skips here with the link half already checked.
  const uid_t other = ::geteuid() == 65534 ? 65533 : 65534;
  if (::chown(dir.native("data/quorlands/Documents backup").c_str(), other, static_cast<gid_t>(-1)) != 0)
    GTEST_SKIP() << "cannot give a folder away";
  EXPECT_EQ(CString(), GetDocumentBackupFolder());
}

TEST(DocumentBackup, NameCarriesTheLocalDateAndTime) {
  // Day comes before month, and single digits are padded: 5 March gives 05-03.
  EXPECT_EQ(CString(u"/b/Bracket 7.05-03-2026 @ 07h 08m 09s.bak.qrl"),
            MakeDocumentBackupName(u"/b", u"Bracket 7", CTime(2026, 3, 5, 7, 8, 9)));
}

TEST(DocumentBackup, PruningDeletesDocumentsOlderThanAWeek) {
  systest::ScratchDir dir;
  const CTime now = CTime::GetCurrentTime();
  const std::int64_t t = now.GetTime();
  // A week is 168 hours. 168 h 59 min stays and 169 h goes, so a started hour doesn't count.
  struct Case {
    const char* name;
    std::int64_t age;  // seconds
    bool bKept;
  } cases[] = {
      {"old.qrl", 169 * 3600, false},
      {"OLD2.QRL", 200 * 3600, false},
      {"recent.qrl", 168 * 3600 + 59 * 60, true},
      {"new.qrl", 0, true},
      {"old.txt", 500 * 3600, true},
  };
  for (const Case& c : cases) {
    systest::WriteFileBytes(dir.native(c.name), "x");
    SetAge(dir.native(c.name), c.age, t);
  }
  // Old enough and rightly named, so only their type can spare this folder and the link below.
  std::filesystem::create_directories(dir.native("folder.qrl"));
  SetAge(dir.native("folder.qrl"), 500 * 3600, t);
  std::filesystem::create_symlink(dir.native("old.txt"), dir.native("link.qrl"));
  SetAge(dir.native("link.qrl"), 500 * 3600, t);

  // The count covers old.qrl and OLD2.QRL, so the extension matches in either case.
  EXPECT_EQ(2, PruneDocumentBackups(dir.wide(""), now));
  for (const Case& c : cases) EXPECT_EQ(c.bKept, std::filesystem::exists(dir.native(c.name))) << c.name;
  EXPECT_TRUE(std::filesystem::exists(dir.native("folder.qrl")));
  EXPECT_TRUE(std::filesystem::is_symlink(dir.native("link.qrl")));
  EXPECT_EQ(0, PruneDocumentBackups(dir.wide("missing"), now));
}
