// Compound files: round trips, deterministic output, flat files, names without case, and saving that
// never loses the file it replaces.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>

#include "WithoutFileOverride.h"
#include "storage_test_util.h"

using namespace stgtest;
using systest::ReadFileBytes;
using systest::ScratchDir;
using systest::WriteFileBytes;

namespace {

// Reads four bytes as a little-endian number, starting at the highest byte: 01 02 00 00 gives
// 0x0201. The cast to unsigned char matters where char is signed, since a byte such as 0xFE would
// otherwise widen to a negative value and set all the upper bits. The caller makes sure that at +
// 3 lies within the string.
uint32_t Le32(const std::string& b, size_t at) {
  uint32_t v = 0;
  for (int k = 3; k >= 0; --k) v = (v << 8) | static_cast<unsigned char>(b[at + k]);
  return v;
}

// Counts the direct entries of a folder, links and subfolders included. The save tests compare the
// count with what they made themselves, so a new file left behind shows up whatever its name is.
size_t FilesIn(const std::string& folder) {
  size_t n = 0;
  for (auto& e : std::filesystem::directory_iterator(folder)) (void)e, ++n;
  return n;
}

}  // namespace

TEST(Storage, RoundTripOfStreamsAcrossSectorSizes) {
  ScratchDir dir;
  // Sizes around the mini-stream cutoff (4096) and the sector size (512), and an empty stream.
  Streams streams;
  const size_t sizes[] = {0, 1, 63, 64, 511, 512, 4095, 4096, 4097, 70000, 1 << 20};
  // Names run from "Sa" to "Sk". Each stream has its own seed, so bytes taken from another
  // stream's sectors fail the comparison even where the sizes are close.
  for (size_t i = 0; i < std::size(sizes); ++i)
    streams.push_back({u"S" + std::u16string(1, u'a' + char16_t(i)), Pattern(sizes[i], unsigned(i))});
  ASSERT_EQ(S_OK, WriteStorage(dir.wide("a.qrl"), streams));

  EXPECT_EQ(S_OK, StgIsStorageFile(dir.wide("a.qrl")));
  std::unique_ptr<CStorageReader> pStorage;
  ASSERT_EQ(S_OK, CStorageReader::Open(dir.wide("a.qrl"), pStorage));
  EXPECT_FALSE(pStorage->IsConverted());
  auto read = ReadStorage(*pStorage);
  // The count has to be checked first: read[name] below inserts an empty string for a missing
  // name, so a lost "Sa", whose size is 0, would still compare equal.
  ASSERT_EQ(streams.size(), read.size());
  for (const auto& [name, bytes] : streams) EXPECT_EQ(bytes, read[name]) << CString(name).ToUtf8();
}

TEST(Storage, ArchiveOverAStreamReadsBackAndSeeks) {
  ScratchDir dir;
  {
    std::unique_ptr<CStorageWriter> pWriter;
    ASSERT_EQ(S_OK, CStorageWriter::Create(dir.wide("b.qrl"), pWriter));
    std::unique_ptr<CStorageStream> pStream;
    ASSERT_EQ(S_OK, pWriter->CreateStream(u"Contents", pStream));
    CArchive ar(pStream.get(), CArchive::store);
    ar << CString(u"signature") << DWORD(42) << 3.5;
    // Closing the archive pushes its buffered bytes into the stream; before that the stream's
    // length and position may not include them.
    ar.Close();
    EXPECT_EQ(pStream->GetLength(), pStream->GetPosition());
    // The stream is still open here, so this also covers Commit finishing a stream that its user
    // has not closed.
    ASSERT_EQ(S_OK, pWriter->Commit());
  }
  std::unique_ptr<CStorageReader> pStorage;
  ASSERT_EQ(S_OK, CStorageReader::Open(dir.wide("b.qrl"), pStorage));
  std::unique_ptr<CStorageStream> pStream;
  // Names compare without case.
  ASSERT_EQ(S_OK, pStorage->OpenStream(u"CONTENTS", pStream));
  CArchive ar(pStream.get(), CArchive::load);
  CString s;
  DWORD n = 0;
  double d = 0;
  ar >> s >> n >> d;
  EXPECT_EQ(CString(u"signature"), s);
  EXPECT_EQ(42u, n);
  EXPECT_EQ(3.5, d);
  EXPECT_THROW(ar >> n, CArchiveException);  // the end of the stream is the end of the archive

  // From here the stream is used directly and the archive no longer, because the archive's buffer
  // does not follow the stream's position.
  EXPECT_EQ(2u, pStream->Seek(2, CFile::begin));
  EXPECT_THROW(pStream->Seek(1, CFile::end), CFileException);
  EXPECT_THROW(pStream->Write("x", 1), CFileException);
  std::unique_ptr<CStorageStream> pMissing;
  EXPECT_EQ(STG_E_FILENOTFOUND, pStorage->OpenStream(u"Other", pMissing));
}

TEST(Storage, OutputIsDeterministicWithoutTimesOrClassId) {
  ScratchDir dir;
  // One stream lies above the 4096-byte cutoff and one below, so both big sectors and the
  // mini-stream take part in the comparison.
  const Streams streams = {{u"Contents", Pattern(10000, 7)}, {u"Small", Pattern(100, 8)}};
  ASSERT_EQ(S_OK, WriteStorage(dir.wide("1.qrl"), streams));
  ASSERT_EQ(S_OK, WriteStorage(dir.wide("2.qrl"), streams));
  const std::string a = ReadFileBytes(dir.native("1.qrl"));
  ASSERT_EQ(a, ReadFileBytes(dir.native("2.qrl")));

  // Read the header and the directory ourselves: zero class ids and times everywhere.
  ASSERT_GE(a.size(), 1024u);
  EXPECT_EQ(0, std::memcmp(a.data(), kCompoundFileSignature, 8));
  EXPECT_EQ(std::string(16, '\0'), a.substr(8, 16));
  // The header field at 0x30 holds the number of the first directory sector. Sector 0 comes right
  // after the 512-byte header, hence the + 1: sector 3 starts at (3 + 1) * 512 = 2048.
  const size_t dirAt = (size_t(Le32(a, 0x30)) + 1) * 512;
  ASSERT_LE(dirAt + 512, a.size());
  // A 512-byte sector holds four 128-byte entries. In each, 0x42 is the entry's type, 0x50 the
  // 16-byte class id, and 0x64 the creation and modification times, 8 bytes each.
  for (size_t e = 0; e < 4; ++e) {
    const size_t at = dirAt + e * 128;
    if (a[at + 0x42] == 0) continue;  // unused entry
    EXPECT_EQ(std::string(16, '\0'), a.substr(at + 0x50, 16)) << "entry " << e;
    EXPECT_EQ(std::string(16, '\0'), a.substr(at + 0x64, 16)) << "entry " << e;
  }
}

TEST(Storage, FlatFileReadsAsOneContentsStream) {
  ScratchDir dir;
  const std::string bytes = "\xFF\xFE\xFF plain archive bytes";
  WriteFileBytes(dir.native("flat.tmp"), bytes);
  WriteFileBytes(dir.native("empty.tmp"), "");
  EXPECT_EQ(S_FALSE, StgIsStorageFile(dir.wide("flat.tmp")));
  // The empty file matters as a case of its own: it is too short to hold a signature, yet must
  // open as a storage with one empty stream and not fail.
  for (const char* name : {"flat.tmp", "empty.tmp"}) {
    std::unique_ptr<CStorageReader> pStorage;
    ASSERT_EQ(S_OK, CStorageReader::Open(dir.wide(name), pStorage)) << name;
    EXPECT_TRUE(pStorage->IsConverted());
    auto entries = pStorage->GetEntries();
    ASSERT_EQ(1u, entries.size());
    EXPECT_EQ(CString(u"Contents"), entries[0].strName);
    auto read = ReadStorage(*pStorage);
    EXPECT_EQ(std::string(name) == "flat.tmp" ? bytes : std::string(), read[u"Contents"]);
    std::unique_ptr<CStorageStream> pStream;
    EXPECT_EQ(S_OK, pStorage->OpenStream(u"contents", pStream));
  }
}

TEST(Storage, OpenFailuresGiveStorageCodes) {
  ScratchDir dir;
  std::unique_ptr<CStorageReader> pStorage;
  // A missing file in an existing folder and a missing folder on the way give different codes.
  EXPECT_EQ(STG_E_FILENOTFOUND, CStorageReader::Open(dir.wide("none.qrl"), pStorage));
  EXPECT_EQ(STG_E_PATHNOTFOUND, CStorageReader::Open(dir.wide("no/none.qrl"), pStorage));
  EXPECT_EQ(STG_E_ACCESSDENIED, CStorageReader::Open(dir.wide(""), pStorage));  // the folder itself
  EXPECT_EQ(STG_E_INVALIDNAME, CStorageReader::Open(u"", pStorage));
  EXPECT_EQ(STG_E_FILENOTFOUND, StgIsStorageFile(dir.wide("none.qrl")));
  // The signature and nothing else.
  WriteFileBytes(dir.native("head.qrl"), std::string(reinterpret_cast<const char*>(kCompoundFileSignature), 8));
  // Eight matching bytes are enough to make it a compound file, so the missing rest of the header
  // is an error; it must not fall back to the flat-file view.
  EXPECT_EQ(STG_E_DOCFILECORRUPT, CStorageReader::Open(dir.wide("head.qrl"), pStorage));
  EXPECT_FALSE(pStorage);
  std::unique_ptr<CStorageWriter> pWriter;
  EXPECT_EQ(STG_E_PATHNOTFOUND, CStorageWriter::Create(dir.wide("no/new.qrl"), pWriter));
}

TEST(Storage, SaveReplacesTheFileKeepingItsMode) {
  ScratchDir dir;
  const std::string path = dir.native("doc.qrl");
  ASSERT_EQ(S_OK, WriteStorage(dir.wide("doc.qrl"), {{u"Contents", "old"}}));
  // With the usual umask of 022 a new file would get 0644 or less common bits such as 0600, so
  // finding 0640 afterwards shows that the mode was carried over.
  ASSERT_EQ(0, ::chmod(path.c_str(), 0640));
  // A reader of the old file keeps reading it while a save replaces it.
  std::unique_ptr<CStorageReader> pOld;
  ASSERT_EQ(S_OK, CStorageReader::Open(dir.wide("doc.qrl"), pOld));
  ASSERT_EQ(S_OK, WriteStorage(dir.wide("doc.qrl"), {{u"Contents", Pattern(9000, 1)}}));
  struct stat st {};
  ASSERT_EQ(0, ::stat(path.c_str(), &st));
  // The mask drops the file type bits that st_mode also holds.
  EXPECT_EQ(0640u, st.st_mode & 07777);
  EXPECT_EQ(1u, FilesIn(dir.path()));  // no new file left beside it
  // The rename only gives the name to another file; the old one lives on as long as pOld maps it.
  EXPECT_EQ("old", ReadStorage(*pOld)[u"Contents"]);
  std::unique_ptr<CStorageReader> pNew;
  ASSERT_EQ(S_OK, CStorageReader::Open(dir.wide("doc.qrl"), pNew));
  EXPECT_EQ(Pattern(9000, 1), ReadStorage(*pNew)[u"Contents"]);
}

TEST(Storage, SaveThroughALinkWritesTheFileItNames) {
  ScratchDir dir;
  ASSERT_EQ(S_OK, WriteStorage(dir.wide("real.qrl"), {{u"Contents", "old"}}));
  std::filesystem::create_symlink(dir.native("real.qrl"), dir.native("link.qrl"));
  ASSERT_EQ(S_OK, WriteStorage(dir.wide("link.qrl"), {{u"Contents", "new"}}));
  // Renaming over the link itself would have put a regular file in its place and left real.qrl
  // with "old".
  EXPECT_TRUE(std::filesystem::is_symlink(dir.native("link.qrl")));
  std::unique_ptr<CStorageReader> pStorage;
  ASSERT_EQ(S_OK, CStorageReader::Open(dir.wide("real.qrl"), pStorage));
  EXPECT_EQ("new", ReadStorage(*pStorage)[u"Contents"]);
}

TEST(Storage, AFailureAtAnyWriteLeavesTheOldFileAndNoNewOne) {
  ScratchDir dir;
  const std::string path = dir.native("doc.qrl");
  ASSERT_EQ(S_OK, WriteStorage(dir.wide("doc.qrl"), {{u"Contents", "old contents"}}));
  const std::string before = ReadFileBytes(path);
  const Streams streams = {{u"Contents", Pattern(20000, 3)}, {u"Other", Pattern(10, 4)}};

  // Starts the count afresh, so that the next call returns the operations of this one save only.
  CStorageWriter::InjectFailureAt(0);
  ASSERT_EQ(S_OK, WriteStorage(dir.wide("count.qrl"), streams));
  const int nOperations = CStorageWriter::InjectFailureAt(0);
  std::filesystem::remove(dir.native("count.qrl"));
  // Guards the loop below, which would pass without testing anything if nothing were counted. Two
  // streams take at least a write and a close each, then completion, flush and rename follow, so
  // seven or more are expected.
  ASSERT_GT(nOperations, 4);
  for (int n = 1; n <= nOperations; ++n) {
    // Each call also restarts the count, so n is measured from the start of the save that follows.
    CStorageWriter::InjectFailureAt(n);
    EXPECT_NE(S_OK, WriteStorage(dir.wide("doc.qrl"), streams)) << "failure at " << n;
    EXPECT_EQ(before, ReadFileBytes(path)) << "failure at " << n;
    EXPECT_EQ(1u, FilesIn(dir.path())) << "failure at " << n;
  }
  CStorageWriter::InjectFailureAt(0);
  // A new file that fails is not created at all.
  CStorageWriter::InjectFailureAt(1);
  EXPECT_NE(S_OK, WriteStorage(dir.wide("fresh.qrl"), streams));
  // The setting is static and would otherwise carry over into later tests of the same process.
  CStorageWriter::InjectFailureAt(0);
  EXPECT_FALSE(std::filesystem::exists(dir.native("fresh.qrl")));
  EXPECT_EQ(1u, FilesIn(dir.path()));
}

TEST(Storage, AnAbandonedSaveChangesNothing) {
  ScratchDir dir;
  ASSERT_EQ(S_OK, WriteStorage(dir.wide("doc.qrl"), {{u"Contents", "old"}}));
  const std::string before = ReadFileBytes(dir.native("doc.qrl"));
  {
    std::unique_ptr<CStorageWriter> pWriter;
    ASSERT_EQ(S_OK, CStorageWriter::Create(dir.wide("doc.qrl"), pWriter));
    std::unique_ptr<CStorageStream> pStream;
    ASSERT_EQ(S_OK, pWriter->CreateStream(u"Contents", pStream));
    pStream->Write("partial", 7);
    EXPECT_TRUE(std::filesystem::exists(CString(pWriter->GetNewFilePath()).ToUtf8()));
  }  // neither committed nor aborted
  // Leaving the block destroys the stream first and then the writer, whose destructor removes the
  // new file.
  EXPECT_EQ(before, ReadFileBytes(dir.native("doc.qrl")));
  EXPECT_EQ(1u, FilesIn(dir.path()));
}

TEST(Storage, ReadOnlyDestinationsAreRefused) {
  const QWithoutFileOverride user;
  if (!user.PermissionsBind()) GTEST_SKIP() << "permissions do not bind the superuser";
  ScratchDir dir;
  ASSERT_EQ(S_OK, WriteStorage(dir.wide("ro.qrl"), {{u"Contents", "keep"}}));
  ASSERT_EQ(0, ::chmod(dir.native("ro.qrl").c_str(), 0444));
  const std::string before = ReadFileBytes(dir.native("ro.qrl"));
  // The folder is still writable, and a rename needs write permission on the folder only, so it
  // would replace a 0444 file without complaint. The refusal therefore has to come from a check of
  // the destination itself.
  EXPECT_EQ(STG_E_ACCESSDENIED, WriteStorage(dir.wide("ro.qrl"), {{u"Contents", "lost"}}));
  EXPECT_EQ(before, ReadFileBytes(dir.native("ro.qrl")));
  // A read-only file in a read-only folder still opens for reading.
  ASSERT_EQ(0, ::chmod(dir.path().c_str(), 0555));
  std::unique_ptr<CStorageReader> pStorage;
  // The checks from here on are EXPECT and not ASSERT, so that a failure still reaches the last
  // chmod; without write permission on the folder its files could not be deleted.
  EXPECT_EQ(S_OK, CStorageReader::Open(dir.wide("ro.qrl"), pStorage));
  std::unique_ptr<CStorageWriter> pWriter;
  EXPECT_EQ(STG_E_ACCESSDENIED, CStorageWriter::Create(dir.wide("new.qrl"), pWriter));
  ::chmod(dir.path().c_str(), 0755);
}

TEST(Storage, StreamNamesAreCheckedWhenWriting) {
  ScratchDir dir;
  std::unique_ptr<CStorageWriter> pWriter;
  ASSERT_EQ(S_OK, CStorageWriter::Create(dir.wide("n.qrl"), pWriter));
  std::unique_ptr<CStorageStream> pStream;
  EXPECT_EQ(STG_E_INVALIDNAME, pWriter->CreateStream(u"", pStream));
  // The name has 35 characters. A directory entry has room for 32 UTF-16 units including the
  // terminating zero, which leaves 31.
  EXPECT_EQ(STG_E_INVALIDNAME, pWriter->CreateStream(u"a name longer than thirty-one chars", pStream));
  // The two refused names leave the writer usable.
  EXPECT_EQ(S_OK, pWriter->CreateStream(u"Contents", pStream));
  pWriter->Abort();
  EXPECT_THROW(pStream->Write("x", 1), CFileException);
  EXPECT_EQ(STG_E_REVERTED, pWriter->Commit());
  // The writer is still alive, so it was Abort and not the destructor that removed the new file.
  EXPECT_EQ(0u, FilesIn(dir.path()));
}
