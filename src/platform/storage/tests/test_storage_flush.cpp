// A save flushes the new compound file before it takes the old one's name, and the folder after.
#include <gtest/gtest.h>

#include "Storage.h"
#include "fsync_watch.h"
#include "storage_test_util.h"

namespace {

TEST(StorageFlush, ASaveOverAnOldFileFlushesTheNewOneBeforeTheRename) {
  systest::ScratchDir dir;
  ASSERT_EQ(S_OK, stgtest::WriteStorage(dir.wide("doc.qrl"), {{u"Contents", "old"}}));
  systest::FsyncWatch watch(dir.native("doc.qrl"));
  ASSERT_EQ(S_OK, stgtest::WriteStorage(dir.wide("doc.qrl"), {{u"Contents", stgtest::Pattern(5000, 2)}}));
  EXPECT_TRUE(watch.FlushedBeforeRename());
  EXPECT_GE(watch.FolderFlushes(), 1);
}

}  // namespace
