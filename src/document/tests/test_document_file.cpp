// The head of a document file: written through the compound-file layer and read back, and read in
// every format version from bytes built by hand.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "DocumentFile.h"
#include "Storage.h"
#include "TextHelpers.h"
#include "objects_fixture.h"

namespace document_file_test {

using objects_test::B;
using objects_test::Bytes;

// Neighbouring fields get different values, such as 709 x 1017 for the stored page and 210 x 297
// for the printer page, so that a swap in reading or writing shows up.
TDocumentFileHead FullHead() {
  TDocumentFileHead h;
  h.nCompressionLevel = 6;
  h.nCreatorVersion[0] = 4;
  h.nCreatorVersion[1] = 1;
  h.nCreatorVersion[2] = 2;
  h.nCreatorVersion[3] = 3700;
  h.bScreenInterface = TRUE;
  h.sizeStoredPage = CSize(709, 1017);
  h.nPageCount = 3;
  h.sizePrinterPage = CSize(210, 297);
  h.nOrientation = 2;
  h.bLocked = TRUE;
  h.strPassword = u"s3cret";
  return h;
}

// Compares the fields a caller fills in. Format version, signature and the "has" flags are left
// out because FullHead does not set them; they get their values on reading.
void ExpectSameHead(const TDocumentFileHead& a, const TDocumentFileHead& b) {
  EXPECT_EQ(a.nCompressionLevel, b.nCompressionLevel);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(a.nCreatorVersion[i], b.nCreatorVersion[i]);
  EXPECT_EQ(a.bScreenInterface, b.bScreenInterface);
  EXPECT_EQ(a.sizeStoredPage, b.sizeStoredPage);
  EXPECT_EQ(a.nPageCount, b.nPageCount);
  EXPECT_EQ(a.bMasterPageMode, b.bMasterPageMode);
  EXPECT_EQ(a.sizePrinterPage, b.sizePrinterPage);
  EXPECT_EQ(a.nOrientation, b.nOrientation);
  EXPECT_EQ(a.bLocked, b.bLocked);
  EXPECT_EQ(a.strPassword, b.strPassword);
}

class DocumentFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X's in place, so the template must be a writable string; afterwards it
    // holds the real folder name.
    std::string tmpl = (std::filesystem::temp_directory_path() / "qdocfile-XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    m_dir = tmpl;
  }
  void TearDown() override {
    std::error_code ec;
    // The overload with an error code does not throw, so a failed removal cannot end the test run.
    std::filesystem::remove_all(m_dir, ec);
  }
  // Writes the head and a closing marker as the document stream of a new file.
  void Write(const CString& path, const TDocumentFileHead& head) {
    CImage thumbnail;
    ASSERT_TRUE(thumbnail.Create(6, 4, 32));
    std::unique_ptr<CStorageWriter> storage;
    ASSERT_EQ(CStorageWriter::Create(path, storage), S_OK);
    std::unique_ptr<CStorageStream> stream;
    ASSERT_EQ(storage->CreateStream(kDocumentStreamName, stream), S_OK);
    {
      // The order of closing matters: the archive flushes its buffer into the stream, the stream
      // is closed, and only then is the storage committed.
      CArchive ar(stream.get(), CArchive::store);
      WriteDocumentFileHead(ar, head, thumbnail);
      // A reader that takes one byte too many or too few from the head gets a wrong marker.
      ar << DWORD(0xC105ED);
      ar.Close();
    }
    stream->Close();
    ASSERT_EQ(storage->Commit(), S_OK);
  }
  std::filesystem::path m_dir;
};

TEST_F(DocumentFileTest, HeadRoundTripsThroughTheCompoundFileAndWritesAgainByteIdentical) {
  const CString first((m_dir / "a.qrl").c_str()), second((m_dir / "b.qrl").c_str());
  const TDocumentFileHead head = FullHead();
  Write(first, head);
  EXPECT_EQ(StgIsStorageFile(first), S_OK);
  std::unique_ptr<CStorageReader> storage;
  ASSERT_EQ(CStorageReader::Open(first, storage), S_OK);
  std::unique_ptr<CStorageStream> stream;
  ASSERT_EQ(storage->OpenStream(u"CONTENTS", stream), S_OK);
  TDocumentFileHead back;
  DWORD marker = 0;
  {
    CArchive ar(stream.get(), CArchive::load);
    ASSERT_TRUE(ReadDocumentFileHead(ar, back));
    ar >> marker;
  }
  EXPECT_EQ(marker, 0xC105EDu);
  // FullHead sets neither version nor signature, so 42 shows what the writer puts in by itself.
  EXPECT_EQ(back.nFormatVersion, 42);
  EXPECT_EQ(back.strSignature, CString(u"ARVELO QUINT DOCUMENT 42"));
  EXPECT_TRUE(back.bHasStoredPageSize);
  ExpectSameHead(head, back);
  // Writing what was read must give the same file; a field lost or altered on the way would change
  // its bytes.
  Write(second, back);
  // Returns the whole file with embedded zero bytes kept, so it can be compared and also searched
  // for the UTF-16 bytes of the password.
  auto bytes = [](const CString& p) {
    std::ifstream in(std::filesystem::path(CStringA(p).GetString()), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  EXPECT_EQ(bytes(first), bytes(second));
  // The password is not in the file as typed.
  EXPECT_EQ(bytes(first).find("s\0003\000c\000r", 0, 7), std::string::npos);
}

// Only the version, screen flag and level steer the bytes HandBuilt writes. The sizes,
// orientation, creator and lock entries are expected results; changing them does not change the
// input.
struct VersionCase {
  int nVersion;
  bool bScreen;  // the screen flag stored (versions 15 and later)
  int nLevel;
  bool bCreator;
  CSize sizeStored;
  CSize sizePrinter;
  int nOrientation;
  bool bLock;
};

// The head of a version built by hand as the program of that version wrote it, then a marker.
Bytes HandBuilt(const VersionCase& c) {
  // Each condition below is the first version that has the field. The order is the file order, so
  // a new field must go exactly where the reader takes it.
  const int v = c.nVersion;
  B b;
  b.u32(0).wide(DocumentSignatureOfVersion(v).GetString());
  // The record is 4 + 4 + 5 = 13 bytes. Reading the head must get past it by its length, without
  // needing a valid picture.
  if (v >= 42) b.u32(1).u32(5).ascii("junk!");  // a thumbnail that does not decode
  if (v >= 16) b.u32(3);
  if (v >= 9) b.u32(4).u32(1).u32(0).u32(3637);
  if (v >= 15) b.u32(c.bScreen ? 1 : 0);
  // From version 41 on the page size is always there; from 15 to 40 only with the screen flag. So
  // 17 with the flag has 800 x 1100, while 40 without it has none.
  if (v >= 41 || (v >= 15 && c.bScreen)) b.u32(800).u32(1100);
  b.u32(5).u32(0);
  if (v >= 5) {
    // Version 5 gets an empty printer page here, for which the reader substitutes 188 x 269.
    if (v == 5) b.u32(0).u32(0);
    else b.u32(200).u32(280);
    b.zeros(56);
  }
  // Sixteen bits, unlike the fields around it. Before version 4 it is absent and reads as 1.
  if (v >= 4) b.u16(2);
  // The password is stored scrambled; the reader has to give back "pw".
  if (v >= 7) b.u32(1).u32(1).wide(ScrambleText(u"pw", 1).GetString());
  b.u32(0xC105ED);
  return b.v;
}

TEST(DocumentFileHead, EveryFormatVersionReadsItsOwnFields) {
  // A stored size of -1 x -1 means that the file has none, while a printer size of 0 x 0 is what
  // versions before 5 give.
  const CSize none(-1, -1), zero(0, 0), stored(800, 1100), printer(200, 280), unknown(188, 269);
  const VersionCase cases[] = {
      {1, false, 0, false, none, zero, 1, false},      {4, false, 0, false, none, zero, 2, false},
      {5, false, 0, false, none, unknown, 2, false},   {7, false, 0, false, none, printer, 2, true},
      {9, false, 0, true, none, printer, 2, true},     {15, false, 0, true, none, printer, 2, true},
      {15, true, 0, true, stored, printer, 2, true},   {16, false, 3, true, none, printer, 2, true},
      {17, true, 3, true, stored, printer, 2, true},   {19, false, 3, true, none, printer, 2, true},
      {40, false, 3, true, none, printer, 2, true},    {41, false, 3, true, stored, printer, 2, true},
      {42, false, 3, true, stored, printer, 2, true},
  };
  for (const VersionCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "version " << c.nVersion << (c.bScreen ? " screen" : ""));
    TDocumentFileHead head;
    DWORD marker = 0;
    // A failed ASSERT leaves only the lambda. The marker then stays 0 and the check after it fails
    // too.
    objects_test::Load(HandBuilt(c), [&](CArchive& ar) {
      ASSERT_TRUE(ReadDocumentFileHead(ar, head));
      ar >> marker;
    });
    EXPECT_EQ(marker, 0xC105EDu);
    EXPECT_EQ(head.nFormatVersion, c.nVersion);
    EXPECT_EQ(head.nCompressionLevel, c.nLevel);
    EXPECT_EQ(head.bHasCreatorVersion, c.bCreator);
    EXPECT_EQ(head.nCreatorVersion[3], c.bCreator ? 3637 : 0);
    EXPECT_EQ(head.bScreenInterface, c.bScreen);
    EXPECT_EQ(head.sizeStoredPage, c.sizeStored);
    EXPECT_EQ(head.nPageCount, 5);
    EXPECT_EQ(head.sizePrinterPage, c.sizePrinter);
    EXPECT_EQ(head.nOrientation, c.nOrientation);
    EXPECT_EQ(head.bLocked, c.bLock);
    EXPECT_EQ(head.strPassword, CString(c.bLock ? u"pw" : u""));
  }
}

TEST(DocumentFileHead, ForeignSignaturesAndBadValuesAreRefused) {
  // The match is exact in case, blanks and digits, and unlisted numbers such as 18 or 20 are
  // refused. Even "DOCUMENT 1" is, since version 1 is recognised by the different text
  // DocumentSignatureOfVersion gives.
  for (const char16_t* sig : {u"ARVELO QUINT DOCUMENT 18", u"ARVELO QUINT DOCUMENT 43", u"ARVELO QUINT DOCUMENT 20",
                              u"ARVELO QUINT DOCUMENT 1", u"ARVELO QUINT DOCUMENT 042", u"arvelo quint document 42",
                              u"ARVELO QUINT DOCUMENT 42 ", u"ARVELO QUINT DOCUMENT "}) {
    SCOPED_TRACE(CStringA(CString(sig)).GetString());
    EXPECT_EQ(DocumentFormatVersionOfSignature(sig), 0);
    TDocumentFileHead head;
    // A foreign signature is a plain FALSE and its text stays in the head for the caller; damaged
    // values, below, throw instead.
    objects_test::Load(B().u32(0).wide(sig).v, [&](CArchive& ar) { EXPECT_FALSE(ReadDocumentFileHead(ar, head)); });
    EXPECT_EQ(head.strSignature, CString(sig));
  }
  const VersionCase v42{42, false, 3, true, CSize(800, 1100), CSize(200, 280), 2, true};
  const Bytes good = HandBuilt(v42);
  auto refused = [](const Bytes& bytes) {
    TDocumentFileHead head;
    EXPECT_THROW(objects_test::Load(bytes, [&](CArchive& ar) { ReadDocumentFileHead(ar, head); }), CArchiveException);
  };
  // An object item; a compression level of 10 (the level follows the 13-byte thumbnail record).
  Bytes items = good;
  // The low byte of the item count: it becomes 1, and the signature bytes are then taken for an
  // object.
  items[0] = 1;
  refused(items);
  Bytes level = good;
  // Item count 4, Unicode string mark 3, length byte 1, 24 characters of 2 bytes, thumbnail 13:
  // offset 69. The check on the next line catches a layout change before the wrong byte is
  // altered.
  const size_t at = 4 + 3 + 1 + 2 * 24 + 13;
  ASSERT_EQ(level[at], 3);
  level[at] = 10;
  refused(level);
  // Cut anywhere before the marker.
  for (size_t n = 0; n + 4 < good.size(); ++n) {
    SCOPED_TRACE(n);
    refused(Bytes(good.begin(), good.begin() + n));
  }
}

TEST_F(DocumentFileTest, AFlatFileReadsAsItsContentsStream) {
  const VersionCase v17{17, false, 3, true, CSize(-1, -1), CSize(200, 280), 2, true};
  const Bytes bytes = HandBuilt(v17);
  const std::filesystem::path path = m_dir / "flat.qrl";
  // The temporary stream closes at the end of the statement, so the file is complete before it is
  // opened below.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  std::unique_ptr<CStorageReader> storage;
  ASSERT_EQ(CStorageReader::Open(CString(path.c_str()), storage), S_OK);
  // The bytes have no compound file around them; the reader offers them under the usual stream
  // name and reports that it did so.
  EXPECT_TRUE(storage->IsConverted());
  std::unique_ptr<CStorageStream> stream;
  ASSERT_EQ(storage->OpenStream(kDocumentStreamName, stream), S_OK);
  TDocumentFileHead head;
  // Declared after the stream and so destroyed before it, as the archive still uses the stream
  // until then.
  CArchive ar(stream.get(), CArchive::load);
  ASSERT_TRUE(ReadDocumentFileHead(ar, head));
  EXPECT_EQ(head.nFormatVersion, 17);
  EXPECT_EQ(head.strPassword, CString(u"pw"));
}

}  // namespace document_file_test
