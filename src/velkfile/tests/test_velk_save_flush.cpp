// A surface file written in place of an old one is flushed before it takes the old one's name, and
// its folder after.
#include <gtest/gtest.h>

#include "VelkFileIo.h"
#include "fsync_watch.h"
#include "test_system_util.h"

namespace {

TEST(VelkSaveFlush, TheNewFileIsFlushedBeforeItReplacesTheOldOne) {
  systest::ScratchDir dir;
  systest::WriteFileBytes(dir.native("s.vlk"), "old");
  systest::FsyncWatch watch(dir.native("s.vlk"));
  velk::CVelkTempFile temp;
  temp.Create(dir.wide("s.vlk"));
  velk::WriteAll(temp.File(), "new contents", 12);
  temp.Commit();
  EXPECT_EQ("new contents", systest::ReadFileBytes(dir.native("s.vlk")));
  EXPECT_TRUE(watch.FlushedBeforeRename());
  EXPECT_GE(watch.FolderFlushes(), 1);  // and the rename made durable
}

}  // namespace
