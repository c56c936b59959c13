// CArchive wire format against hand-built bytes, and its behaviour on bad input.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Archive.h"
#include "File.h"
#include "Object.h"

namespace {

using Bytes = std::vector<BYTE>;

// Little builder for expected byte images.
struct B {
  Bytes v;
  B& u8(unsigned x) { v.push_back(static_cast<BYTE>(x)); return *this; }
  // The low byte goes first, so 0x1234 becomes 34 12. The wider forms are built from this one, low
  // half first, which keeps the whole image little-endian on any host.
  B& u16(unsigned x) { return u8(x & 0xFF).u8((x >> 8) & 0xFF); }
  B& u32(DWORD x) { return u16(x & 0xFFFF).u16(x >> 16); }
  B& u64(ULONGLONG x) { return u32(static_cast<DWORD>(x)).u32(static_cast<DWORD>(x >> 32)); }
  // Neither a length nor a terminator is added; a caller that needs a length puts it in front
  // itself.
  B& ascii(const char* s) { while (*s) u8(static_cast<BYTE>(*s++)); return *this; }
  B& wide(const char16_t* s) { while (*s) u16(*s++); return *this; }
  B& raw(const Bytes& b) { v.insert(v.end(), b.begin(), b.end()); return *this; }
  // A class seen for the first time: tag 0xFFFF, schema, name length, then the name without its
  // NUL. For schema 1 and "CArNode" that is FF FF 01 00 07 00 and seven letters, 13 bytes in all.
  B& classRecord(unsigned schema, const char* name) {
    return u16(0xFFFF).u16(schema).u16(static_cast<unsigned>(std::strlen(name))).ascii(name);
  }
};

// Runs a storing function and returns the bytes it wrote.
template <class F>
Bytes Store(F&& f, int nBufSize = 4096) {
  // Declared outside the archive's block, so the file outlives the archive and can still be asked
  // for its bytes.
  CMemFile file;
  {
    CArchive ar(&file, CArchive::store, nBufSize);
    f(ar);
    // Values may still sit in the archive's buffer until it is closed, so this has to come before
    // the file's buffer and length are read.
    ar.Close();
  }
  const BYTE* p = file.GetBuffer();
  return Bytes(p, p + file.GetLength());
}

// Loads from the bytes (a copy, so that reading past its end is caught by the sanitizer too).
template <class F>
void Load(const Bytes& bytes, F&& f, int nBufSize = 4096) {
  std::vector<BYTE> copy(bytes);
  // An empty input is passed as a null pointer with size 0. The copy, the file and the archive are
  // destroyed in reverse order, so the bytes stay valid for as long as the archive uses them.
  CMemFile file(copy.empty() ? nullptr : copy.data(), static_cast<UINT>(copy.size()));
  CArchive ar(&file, CArchive::load, nBufSize);
  f(ar);
}

// Returns the cause of the CArchiveException that the loading function throws, or -1 when it ends
// without one. Exceptions of other types pass through to the test. A fatal assertion inside the
// function only leaves that function, so it also ends in -1 here.
int CauseOf(const Bytes& bytes, const std::function<void(CArchive&)>& f) {
  try {
    Load(bytes, f);
  } catch (CArchiveException& e) {
    return e.m_cause;
  }
  return -1;
}

}  // namespace

// ---- archivable test classes ----------------------------------------------------------------------

// A node owns its child; m_pRef is a plain reference (often back to an ancestor).
class CArNode : public CObject {
  DECLARE_SERIAL(CArNode)
 public:
  CArNode() = default;
  explicit CArNode(LONG n) : m_n(n) {}
  // Deleting a node deletes the whole chain of children. m_pRef must stay out of this: it may
  // point back at an ancestor that is already being destroyed.
  ~CArNode() override { delete m_pChild; }
  void Serialize(CArchive& ar) override {
    if (ar.IsStoring()) {
      // The child is stored in full between the number and the reference, so a child's record is
      // nested inside its parent's. Loading has to follow exactly this order, because nothing in
      // the bytes names the fields.
      ar << m_n << m_pChild << m_pRef;
    } else {
      ar >> m_n >> m_pChild;
      // A null class asks for no particular type, which suits a reference declared as plain
      // CObject. If it points at an ancestor, that ancestor is still in the middle of its own
      // Serialize at this moment.
      m_pRef = ar.ReadObject(nullptr);
    }
  }
  LONG m_n = 0;
  CArNode* m_pChild = nullptr;
  CObject* m_pRef = nullptr;
};
IMPLEMENT_SERIAL(CArNode, CObject, 1)

class CArLeaf : public CObject {
  DECLARE_SERIAL(CArLeaf)
 public:
  void Serialize(CArchive& ar) override {
    if (ar.IsStoring()) ar << m_w; else ar >> m_w;
  }
  WORD m_w = 0;
};
IMPLEMENT_SERIAL(CArLeaf, CObject, 2)

// Reads older schemas itself: schema 3 is current, schema 2 had no second field.
class CArVersioned : public CObject {
  DECLARE_SERIAL(CArVersioned)
 public:
  void Serialize(CArchive& ar) override {
    if (ar.IsStoring()) {
      ar << m_a << m_b;
    } else {
      // The schema is handed out once per object: the first call gives the stored number, the
      // second gives -1. It has to be kept in a variable, since asking again inside the condition
      // below would compare against the wrong value.
      m_nSchemaSeen = ar.GetObjectSchema();
      m_nSchemaAgain = ar.GetObjectSchema();
      ar >> m_a;
      // With a schema 2 record the second field is not in the bytes. Reading it anyway would eat
      // the start of whatever follows, so m_b keeps its initial -1.
      if (m_nSchemaSeen >= 3) ar >> m_b;
    }
  }
  LONG m_a = 0, m_b = -1;
  UINT m_nSchemaSeen = 0, m_nSchemaAgain = 0;
};
// The flag lets a record with another schema reach Serialize; CArNode, which lacks it, is refused
// with badSchema. The flag is not part of the stored number, which is plain 3.
IMPLEMENT_SERIAL(CArVersioned, CObject, VERSIONABLE_SCHEMA | 3)

// A derived level that records its base class's schema the usual way.
class CArDerived : public CArLeaf {
  DECLARE_SERIAL(CArDerived)
 public:
  void Serialize(CArchive& ar) override {
    // The base class record comes before the base class's fields, both ways. After it,
    // GetObjectSchema reports the schema of CArLeaf, 2, instead of the 5 of the derived class, so
    // it must be asked before anything else changes it.
    ar.SerializeClass(RUNTIME_CLASS(CArLeaf));
    if (ar.IsLoading()) m_nBaseSchema = ar.GetObjectSchema();
    CArLeaf::Serialize(ar);
    if (ar.IsStoring()) ar << m_d; else ar >> m_d;
  }
  UINT m_nBaseSchema = 0;
  double m_d = 0;
};
IMPLEMENT_SERIAL(CArDerived, CArLeaf, 5)

// ---- primitives -----------------------------------------------------------------------------------

TEST(ArchivePrimitives, LittleEndianBytesAndRoundTrip) {
  const Bytes bytes = Store([](CArchive& ar) {
    ar << static_cast<BYTE>(0xAB) << static_cast<WORD>(0x1234) << static_cast<DWORD>(0x89ABCDEF)
       << static_cast<LONG>(-2) << static_cast<SHORT>(-3) << 'x' << true << false << 1.5f << -0.25
       << static_cast<LONGLONG>(-5) << static_cast<ULONGLONG>(0x0102030405060708ull) << u'\u20AC';
  });
  // Negative integers are two's complement in their own width: -2 as a LONG is FFFFFFFE, -3 as a
  // SHORT is FFFD. Floating values are their IEEE bits: 1.5f has exponent 127 and the top fraction
  // bit set, giving 3FC00000. A bool takes one byte.
  const Bytes expected = B()
                             .u8(0xAB)
                             .u16(0x1234)
                             .u32(0x89ABCDEF)
                             .u32(0xFFFFFFFE)
                             .u16(0xFFFD)
                             .u8('x')
                             .u8(1)
                             .u8(0)
                             .u32(0x3FC00000)
                             .u64(0xBFD0000000000000ull)
                             .u64(0xFFFFFFFFFFFFFFFBull)
                             .u64(0x0102030405060708ull)
                             .u16(0x20AC)
                             .v;
  EXPECT_EQ(bytes, expected);

  Load(bytes, [](CArchive& ar) {
    BYTE by; WORD w; DWORD dw; LONG l; SHORT s; char c; bool t, f; float fl; double d; LONGLONG ll;
    ULONGLONG ull; WCHAR wc;
    ar >> by >> w >> dw >> l >> s >> c >> t >> f >> fl >> d >> ll >> ull >> wc;
    EXPECT_EQ(by, 0xAB);
    EXPECT_EQ(w, 0x1234);
    EXPECT_EQ(dw, 0x89ABCDEFu);
    EXPECT_EQ(l, -2);
    EXPECT_EQ(s, -3);
    EXPECT_EQ(c, 'x');
    EXPECT_TRUE(t);
    EXPECT_FALSE(f);
    EXPECT_EQ(fl, 1.5f);
    EXPECT_EQ(d, -0.25);
    EXPECT_EQ(ll, -5);
    EXPECT_EQ(ull, 0x0102030405060708ull);
    EXPECT_EQ(wc, u'\u20AC');
    // The image is 46 bytes long. Nothing may be left over, which shows that each extractor took
    // the same width as its inserter wrote.
    EXPECT_TRUE(ar.IsBufferEmpty());
  });
}

TEST(ArchivePrimitives, StructuresAreTheirLongsInOrder) {
  const RECT rc{1, -2, 3, 4};
  const POINT pt{5, 6};
  const SIZE sz{7, 8};
  const Bytes bytes = Store([&](CArchive& ar) { ar << rc << pt << sz; });
  // Eight longs of four bytes, with no padding or header between the structures. The -2 in second
  // place is the rectangle's top, so the order is left, top, right, bottom.
  EXPECT_EQ(bytes, B().u32(1).u32(0xFFFFFFFE).u32(3).u32(4).u32(5).u32(6).u32(7).u32(8).v);
  Load(bytes, [](CArchive& ar) {
    RECT r{};
    POINT p{};
    SIZE s{};
    ar >> r >> p >> s;
    EXPECT_EQ(r.top, -2);
    EXPECT_EQ(p.y, 6);
    EXPECT_EQ(s.cx, 7);
  });
}

// Bulk blocks and small values mixed across buffer boundaries, with a tiny buffer.
TEST(ArchivePrimitives, BlocksAcrossBufferBoundaries) {
  std::vector<BYTE> block(1000);
  // Since 7 is odd, the pattern repeats only after 256 bytes. A block that arrives shifted by a
  // smaller distance therefore fails the comparison.
  for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<BYTE>(i * 7);
  const Bytes bytes = Store(
      [&](CArchive& ar) {
        for (int i = 0; i < 5; ++i) {
          ar << static_cast<DWORD>(i);
          // The blocks are 50, 250, 450, 650 and 850 bytes. Only the first fits in the 128-byte
          // buffer, so the small values in between land at changing offsets in it.
          ar.Write(block.data(), static_cast<UINT>(50 + i * 200));
        }
      },
      128);
  // 20 bytes of counters plus 2250 bytes of blocks, 2270 in all: blocks are written raw, without a
  // length in front.
  ASSERT_EQ(bytes.size(), 5 * 4 + (50 + 250 + 450 + 650 + 850) * 1u);
  Load(
      bytes,
      [&](CArchive& ar) {
        std::vector<BYTE> got(1000);
        for (int i = 0; i < 5; ++i) {
          // A value that no counter takes, so an extractor that leaves its target alone is
          // noticed.
          DWORD n = 99;
          ar >> n;
          EXPECT_EQ(n, static_cast<DWORD>(i));
          const UINT len = 50 + i * 200;
          EXPECT_EQ(ar.Read(got.data(), len), len);
          EXPECT_EQ(0, std::memcmp(got.data(), block.data(), len));
        }
        // Read at the end returns what there is; an extractor throws.
        EXPECT_EQ(ar.Read(got.data(), 10), 0u);
        DWORD d;
        EXPECT_THROW(ar >> d, CArchiveException);
      },
      128);
}

TEST(ArchivePrimitives, WrongDirectionAndLoadingFlushPosition) {
  CMemFile file;
  file.Write("\x01\x02\x03\x04\x05\x06\x07\x08", 8);
  file.SeekToBegin();
  {
    CArchive ar(&file, CArchive::load);
    WORD w;
    ar >> w;
    try {
      ar << w;
      FAIL();
    } catch (CArchiveException& e) {
      EXPECT_EQ(e.m_cause, CArchiveException::readOnly);
    }
    ar.Flush();  // the read-ahead goes back to the file
    // Only the WORD counts as consumed. The refused store must not have moved the position either,
    // so the next user of the file starts at the third byte.
    EXPECT_EQ(file.GetPosition(), 2u);
  }
  CMemFile out;
  CArchive ar(&out, CArchive::store);
  WORD w;
  try {
    // The direction is checked before the value is touched, so w needs no initial value.
    ar >> w;
    FAIL();
  } catch (CArchiveException& e) {
    EXPECT_EQ(e.m_cause, CArchiveException::writeOnly);
  }
}

// ---- strings --------------------------------------------------------------------------------------

TEST(ArchiveStrings, WideFormWithAllLengthForms) {
  struct Case {
    int nLength;
    Bytes header;
  };
  // A wide string starts with FF and FFFE. Its length is one byte up to 254, then FF and a WORD up
  // to 0xFFFD, then FF, FFFF and a DWORD. Length 0xFFFE cannot use the WORD form, because FF FFFE
  // is the wide mark itself. The cases sit on both sides of each step.
  const Case cases[] = {
      {0, B().u8(0xFF).u16(0xFFFE).u8(0).v},
      {3, B().u8(0xFF).u16(0xFFFE).u8(3).v},
      {254, B().u8(0xFF).u16(0xFFFE).u8(254).v},
      {255, B().u8(0xFF).u16(0xFFFE).u8(0xFF).u16(255).v},
      {0xFFFD, B().u8(0xFF).u16(0xFFFE).u8(0xFF).u16(0xFFFD).v},
      {0xFFFE, B().u8(0xFF).u16(0xFFFE).u8(0xFF).u16(0xFFFF).u32(0xFFFE).v},
      {70000, B().u8(0xFF).u16(0xFFFE).u8(0xFF).u16(0xFFFF).u32(70000).v},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.nLength);
    CString s;
    // Every third character gets 0x400 added, so the text starts 0x0441, 0x0042, 0x0043, 0x0444.
    // With both bytes in use, a lost or swapped high byte shows up.
    for (int i = 0; i < c.nLength; ++i) s += static_cast<WCHAR>(u'A' + i % 26 + (i % 3 == 0 ? 0x400 : 0));
    const Bytes bytes = Store([&](CArchive& ar) { ar << s; });
    // Lengths count 16-bit units, not bytes. For 254 units that is a 4-byte header and 508 bytes
    // of text; for 70000 it is 10 and 140000.
    ASSERT_EQ(bytes.size(), c.header.size() + 2u * c.nLength);
    EXPECT_TRUE(std::equal(c.header.begin(), c.header.end(), bytes.begin()));
    EXPECT_EQ(Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(c.header.size()), bytes.end()),
              B().wide(s.GetString()).v);
    Load(bytes, [&](CArchive& ar) {
      // Starts with text so that the extractor is shown to replace the content instead of
      // appending, also for length 0.
      CString r(u"junk");
      ar >> r;
      EXPECT_TRUE(r == s);
    });
  }
}

TEST(ArchiveStrings, NarrowFormIsReadAsWindows1252) {
  struct Case {
    Bytes bytes;
    std::u16string expected;
  };
  std::string big(300, 'q');
  std::string bigger(70000, 'z');
  // The narrow form has no wide mark and one byte per character, with the same stepped lengths:
  // 300 needs the WORD and 70000 the DWORD. Byte 0x80 tells Windows-1252 from Latin-1, as only the
  // former maps it to U+20AC.
  const Case cases[] = {
      {B().u8(0).v, u""},
      {B().u8(4).ascii("ab").u8(0x80).u8(0xE9).v, u"ab\u20AC\u00E9"},
      {B().u8(0xFF).u16(300).ascii(big.c_str()).v, std::u16string(300, u'q')},
      {B().u8(0xFF).u16(0xFFFF).u32(70000).ascii(bigger.c_str()).v, std::u16string(70000, u'z')},
  };
  for (const Case& c : cases) {
    Load(c.bytes, [&](CArchive& ar) {
      CString s;
      ar >> s;
      EXPECT_TRUE(s.str() == c.expected) << s.GetLength();
      EXPECT_TRUE(ar.IsBufferEmpty());
    });
  }
  // CStringA is written in the narrow form and reads either form.
  const Bytes narrow = Store([](CArchive& ar) { ar << CStringA("h\xE9") << CString(u"\u20ACx"); });
  // The two string types can stand side by side in one archive, because each string carries its
  // own form: the first has just a length byte, the second the wide mark and two bytes per
  // character.
  EXPECT_EQ(narrow, B().u8(2).u8('h').u8(0xE9).u8(0xFF).u16(0xFFFE).u8(2).u16(0x20AC).u16('x').v);
  Load(narrow, [](CArchive& ar) {
    CStringA a, b;
    ar >> a >> b;
    EXPECT_EQ(a.str(), "h\xE9");
    // Here a wide string is read into a narrow one, so U+20AC is converted back to the single byte
    // 0x80.
    EXPECT_EQ(b.str(), "\x80x");
  });
}

TEST(ArchiveStrings, TextLines) {
  const Bytes bytes = Store([](CArchive& ar) {
    ar.WriteString(u"one\r\n");
    ar.WriteString(u"two\nthree");
  });
  // WriteString adds neither a length nor a line end; the lines are split only by the characters
  // the caller wrote.
  EXPECT_EQ(bytes, B().wide(u"one\r\ntwo\nthree").v);
  Load(bytes, [](CArchive& ar) {
    CString s;
    ASSERT_TRUE(ar.ReadString(s));
    EXPECT_TRUE(s == u"one");
    // Room for two characters and the terminator.
    WCHAR buf[3];
    ASSERT_NE(ar.ReadString(buf, 3), nullptr);  // cut at nMax-1
    EXPECT_TRUE(CString(buf) == u"tw");
    // The cut line is not dropped: the next read goes on in the middle of it, and "two" ends as
    // "tw" and "o".
    ASSERT_TRUE(ar.ReadString(s));
    EXPECT_TRUE(s == u"o");
    ASSERT_TRUE(ar.ReadString(s));
    // The last line has no line end and still counts as a line. Only the read after it, with
    // nothing left, returns false.
    EXPECT_TRUE(s == u"three");
    EXPECT_FALSE(ar.ReadString(s));
  });
}

// A hostile length must fail on the bytes that remain, not on memory; also when the input cannot
// tell its size (a pipe), where the string is read piece by piece.
TEST(ArchiveStrings, HostileLengthsFailWithEndOfFile) {
  // The first claims 0x7FFFFFF0 wide characters and holds three. The second uses the 64-bit
  // length, whose byte count is twice 0x4000000000000000 and so no longer fits a signed 64-bit
  // number. The third is a narrow string that claims 0x70000000 bytes.
  const Bytes hostile[] = {
      B().u8(0xFF).u16(0xFFFE).u8(0xFF).u16(0xFFFF).u32(0x7FFFFFF0).wide(u"abc").v,
      B().u8(0xFF).u16(0xFFFE).u8(0xFF).u16(0xFFFF).u32(0xFFFFFFFF).u64(0x4000000000000000ull).v,
      B().u8(0xFF).u16(0xFFFF).u32(0x70000000).ascii("abc").v,
  };
  for (const Bytes& b : hostile) {
    EXPECT_EQ(CauseOf(b, [](CArchive& ar) { CString s; ar >> s; }), CArchiveException::endOfFile);
    EXPECT_EQ(CauseOf(b, [](CArchive& ar) { CStringA s; ar >> s; }), CArchiveException::endOfFile);
  }

  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  const Bytes& b = hostile[0];
  // The image is 16 bytes, which a pipe takes at once even though nobody reads yet. The writing
  // end is then closed, or the read below would wait for more instead of seeing the end.
  ASSERT_EQ(::write(fds[1], b.data(), b.size()), static_cast<ssize_t>(b.size()));
  ::close(fds[1]);
  {
    CFile pipeFile(fds[0]);
    CArchive ar(&pipeFile, CArchive::load);
    // All bits set stands for an unknown size, so here the length cannot be checked against the
    // remaining bytes in advance.
    EXPECT_EQ(ar.GetRemainingBytes(), ~0ull);
    CString s;
    try {
      ar >> s;
      // Records the failure without leaving the test, so the descriptor is still closed at the
      // end.
      ADD_FAILURE() << "no exception";
    } catch (CArchiveException& e) {
      EXPECT_EQ(e.m_cause, CArchiveException::endOfFile);
    }
  }
  ::close(fds[0]);
}

// ---- counts ---------------------------------------------------------------------------------------

TEST(ArchiveCounts, WordAndDwordForms) {
  struct Case {
    DWORD_PTR n;
    Bytes bytes;
  };
  // A count is a WORD up to 0xFFFE. The value 0xFFFF announces a DWORD, and 0xFFFFFFFF there
  // announces 64 bits. Unlike a string length, 0xFFFE still fits the WORD, as counts have no wide
  // mark to keep clear of.
  const Case cases[] = {
      {0, B().u16(0).v},
      {0xFFFE, B().u16(0xFFFE).v},
      {0xFFFF, B().u16(0xFFFF).u32(0xFFFF).v},
      {0x12345, B().u16(0xFFFF).u32(0x12345).v},
      {0x123456789ull, B().u16(0xFFFF).u32(0xFFFFFFFF).u64(0x123456789ull).v},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Store([&](CArchive& ar) { ar.WriteCount(c.n); }), c.bytes);
    Load(c.bytes, [&](CArchive& ar) { EXPECT_EQ(ar.ReadCount(), c.n); });
  }
  // A count that the remaining bytes cannot back is refused before anyone allocates for it.
  const Bytes hostile = B().u16(0xFFFF).u32(0x10000000).u32(1).u32(2).v;
  // The argument is the smallest size of one item: 0x10000000 items of 4 bytes would need 1 GiB,
  // and 8 bytes remain.
  EXPECT_EQ(CauseOf(hostile, [](CArchive& ar) { ar.ReadCountChecked(4); }), CArchiveException::endOfFile);
  // Two items of 4 bytes are exactly the 8 that remain, so the bound itself is accepted.
  Load(B().u16(2).u32(1).u32(2).v, [](CArchive& ar) { EXPECT_EQ(ar.ReadCountChecked(4), 2u); });
  // The count times 8 does not fit in 64 bits, so a product that wraps around must not let it
  // pass.
  Load(B().u16(0xFFFF).u32(0xFFFFFFFF).u64(~0ull).v,
       [](CArchive& ar) { EXPECT_THROW(ar.ReadCountChecked(8), CArchiveException); });
}

// An id or a count is refused on either side of its range, in its stored width and sign, with the
// cause asked for; the values at the bounds read.
TEST(Archive, IdsAndCountsReadInRangeAreRefusedOnEitherSide) {
  const struct {
    DWORD stored;
    long long nMin, nMax;
    bool bRead;
  } cases[] = {
      // a bound past the stored width is not cut to it
      {0x7FFFFFFF, 0, std::numeric_limits<long long>::max(), true}, {0x80000000, 0, 0xFFFFFFFFll, false},
      {0, 0, 10, true},           {10, 0, 10, true},           {11, 0, 10, false},
      {0xFFFFFFFF, 0, 10, false},  // -1
      {0x80000000, 0, 10, false},  // INT_MIN
      {0xFFFFFFFF, -1, 10, true},  {0xFFFFFFFE, -1, 10, false}, {0x7FFFFFFF, 0, 0x7FFFFFFE, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    // The 7 behind the value shows that an accepted read took four bytes and left the archive in
    // step.
    const Bytes bytes = B().u32(c.stored).u32(7).v;
    if (c.bRead) {
      Load(bytes, [&](CArchive& ar) {
        // The stored bits are first taken as a LONG and then compared. So 0x80000000 is
        // -2147483648 and is refused for the range 0 to 0xFFFFFFFF, although it would fit as an
        // unsigned number.
        EXPECT_EQ(ar.ReadInRange<LONG>(c.nMin, c.nMax), static_cast<LONG>(c.stored));
        EXPECT_EQ(ar.ReadInRange<LONG>(7, 7), 7);
      });
    } else {
      EXPECT_EQ(CauseOf(bytes, [&](CArchive& ar) { ar.ReadInRange<LONG>(c.nMin, c.nMax); }), CArchiveException::badIndex);
      // The optional last argument replaces badIndex as the cause, for the same refusal.
      EXPECT_EQ(CauseOf(bytes, [&](CArchive& ar) { ar.ReadInRange<LONG>(c.nMin, c.nMax, CArchiveException::genericException); }),
                CArchiveException::genericException);
    }
  }
  // Unsigned and narrower forms keep their own width: 0xFFFF is 65535 as a WORD, -1 as a SHORT.
  Load(B().u16(0xFFFF).u16(0xFFFF).v, [](CArchive& ar) {
    EXPECT_EQ(ar.ReadInRange<WORD>(0, 0xFFFF), 0xFFFF);
    EXPECT_EQ(ar.ReadInRange<SHORT>(-1, 0), -1);
  });
  EXPECT_EQ(CauseOf(B().u32(0x80000000).v, [](CArchive& ar) { ar.ReadInRange<DWORD>(0, 0x7FFFFFFF); }),
            CArchiveException::badIndex);
  // Two bytes cannot fill a LONG. Running out of input keeps its own cause and is not reported as
  // a value out of range.
  EXPECT_EQ(CauseOf(B().u16(1).v, [](CArchive& ar) { ar.ReadInRange<LONG>(0, 10); }), CArchiveException::endOfFile);
}

// ---- objects --------------------------------------------------------------------------------------

namespace {

// root(7) -> child(8) whose reference points back at root; a second root-level leaf; null.
Bytes GraphImage() {
  // Classes and objects draw their indexes from one counter, starting at 1; 0 is null. A first
  // object of a class takes two numbers, one for the class and one for itself. The high bit of the
  // WORD marks a class index, so 0x8001 means a new object of class 1, while 2 means object 2
  // itself.
  return B()
      .classRecord(1, "CArNode")  // class index 1
      .u32(7)                     // root is object 2
      .u16(0x8001)                // child: an object of class 1, object 3
      .u32(8)
      .u16(0)                     // child's child: null
      .u16(2)                     // child's reference: back to root
      .u16(0)                     // root's reference: null
      .classRecord(2, "CArLeaf")  // class index 4, leaf is object 5
      .u16(0xBEEF)
      .u16(5)                     // the leaf again
      .u16(0)                     // null
      .v;
}

}  // namespace

TEST(ArchiveObjects, GraphMatchesTheByteImage) {
  CArNode root(7);
  // The root owns this child and frees it at the end of the test. The child's reference back to
  // the root forms a cycle, which storing must end by writing an index.
  root.m_pChild = new CArNode(8);
  root.m_pChild->m_pRef = &root;
  CArLeaf leaf;
  leaf.m_w = 0xBEEF;
  const Bytes bytes = Store([&](CArchive& ar) { ar << &root << &leaf << &leaf << static_cast<CObject*>(nullptr); });
  EXPECT_EQ(bytes, GraphImage());
}

TEST(ArchiveObjects, GraphIsRebuiltFromTheByteImage) {
  Load(GraphImage(), [](CArchive& ar) {
    CArNode* pRoot = nullptr;
    ar >> pRoot;
    ASSERT_NE(pRoot, nullptr);
    EXPECT_EQ(pRoot->m_n, 7);
    ASSERT_NE(pRoot->m_pChild, nullptr);
    EXPECT_EQ(pRoot->m_pChild->m_n, 8);
    // The same pointer, not an equal copy. This works only because the root gets its index before
    // its contents are read.
    EXPECT_EQ(pRoot->m_pChild->m_pRef, pRoot);
    EXPECT_EQ(pRoot->m_pRef, nullptr);
    CArLeaf* pLeaf = nullptr;
    ar >> pLeaf;
    ASSERT_NE(pLeaf, nullptr);
    EXPECT_EQ(pLeaf->m_w, 0xBEEF);
    CObject* pAgain = ar.ReadObject(RUNTIME_CLASS(CArLeaf));
    EXPECT_EQ(pAgain, pLeaf);
    // Null is accepted whatever class is asked for.
    EXPECT_EQ(ar.ReadObject(RUNTIME_CLASS(CArLeaf)), nullptr);
    // Frees the child as well. pAgain is the same object as pLeaf and must not be deleted on its
    // own.
    delete pRoot;
    delete pLeaf;
  });
}

TEST(ArchiveObjects, OwnedObjectsAreNeverReferencedAgain) {
  const Bytes node = B().classRecord(1, "CArNode").u32(1).u16(0).u16(0).v;  // class 1, object 2
  // Owned first, then a plain reference to it.
  EXPECT_EQ(CauseOf(B().raw(node).u16(2).v,
                    [](CArchive& ar) {
                      std::unique_ptr<CObject> p(ar.ReadOwnedObject(RUNTIME_CLASS(CArNode)));
                      ASSERT_TRUE(p);
                      // Object 2 already has an owner. Handing it out again would give p and q the
                      // same pointer and free it twice, so the index is refused although it is in
                      // range.
                      std::unique_ptr<CObject> q(ar.ReadObject(nullptr));
                    }),
            CArchiveException::badIndex);
  // Read plainly first, then asked for as owned.
  EXPECT_EQ(CauseOf(B().raw(node).u16(2).v,
                    [](CArchive& ar) {
                      std::unique_ptr<CObject> p(ar.ReadObject(nullptr));
                      std::unique_ptr<CObject> q(ar.ReadOwnedObject(nullptr));
                    }),
            CArchiveException::badIndex);
  // A null reference is a null owned object; indexes after an owned object stay in step.
  EXPECT_EQ(CauseOf(B().u16(0).raw(node).u16(0x8001).u32(7).u16(0).u16(0).u16(3).v,
                    [](CArchive& ar) {
                      EXPECT_EQ(ar.ReadOwnedObject(nullptr), nullptr);
                      std::unique_ptr<CObject> p(ar.ReadOwnedObject(nullptr));
                      std::unique_ptr<CObject> q(ar.ReadObject(nullptr));
                      EXPECT_EQ(static_cast<CArNode*>(q.get())->m_n, 7);
                      // The owned object keeps its number even though it can't be referenced:
                      // class 1, owned object 2, next object 3. The expected -1 says that the
                      // whole sequence reads without an exception.
                      EXPECT_EQ(ar.ReadObject(nullptr), q.get());
                    }),
            -1);
}

TEST(ArchiveObjects, BadReferencesAreRefused) {
  const Bytes node = B().classRecord(1, "CArNode").u32(1).u16(0).u16(0).v;  // class 1, object 2
  struct Case {
    const char* what;
    Bytes bytes;
    const CRuntimeClass* pRequested;
    int cause;
  };
  // After the node, index 1 is the class, 2 the object, and 3 is not given out yet. So 3 is beyond
  // the end, a plain 1 names a class where an object is wanted, and 0x8002 names an object where a
  // class is wanted.
  const Case cases[] = {
      {"back-reference before anything", B().u16(1).v, nullptr, CArchiveException::badIndex},
      {"back-reference beyond", B().raw(node).u16(3).v, nullptr, CArchiveException::badIndex},
      {"back-reference to a class", B().raw(node).u16(1).v, nullptr, CArchiveException::badIndex},
      {"class index to an object", B().raw(node).u16(0x8002).v, nullptr, CArchiveException::badIndex},
      {"class index 0", B().u16(0x8000).v, nullptr, CArchiveException::badIndex},
      {"big class index beyond", B().u16(0x7FFF).u32(0x80000009).v, nullptr, CArchiveException::badIndex},
      {"big object index beyond", B().u16(0x7FFF).u32(0x00012345).v, nullptr, CArchiveException::badIndex},
      {"unknown class", B().classRecord(1, "CNoSuchClass").v, nullptr, CArchiveException::badClass},
      {"name with a NUL", B().u16(0xFFFF).u16(1).u16(3).ascii("CA").u8(0).v, nullptr, CArchiveException::badClass},
      {"not serialisable", B().classRecord(0xFFFF, "CFile").v, nullptr, CArchiveException::badClass},
      {"wrong class asked", node, RUNTIME_CLASS(CArLeaf), CArchiveException::badClass},
      {"other schema, not versionable", B().classRecord(4, "CArNode").u32(1).u16(0).u16(0).v, nullptr,
       CArchiveException::badSchema},
      {"long name cut short", B().u16(0xFFFF).u16(1).u16(0xFFFF).ascii("CArNode").v, nullptr,
       CArchiveException::endOfFile},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(CauseOf(c.bytes,
                      [&](CArchive& ar) {
                        std::vector<std::unique_ptr<CObject>> keep;
                        // Reads until something throws, so a case may start with a good node and
                        // fail on the next reference. The vector frees the objects read before
                        // that. A bad reference taken as null would run on to endOfFile and miss
                        // the expected cause.
                        for (;;) keep.emplace_back(ar.ReadObject(c.pRequested));
                      }),
              c.cause);
  }
  EXPECT_EQ(CauseOf(B().raw(node).u16(2).v,
                    [](CArchive& ar) {
                      std::unique_ptr<CObject> p(ar.ReadObject(nullptr));
                      // The class asked for is also checked when the reference leads to an object
                      // read earlier: object 2 is a CArNode.
                      ar.ReadObject(RUNTIME_CLASS(CArLeaf));
                    }),
            CArchiveException::badClass);
}

TEST(ArchiveObjects, VersionableSchemaIsReportedOnce) {
  // Stored with the older schema 2: only the first field.
  const Bytes old = B().classRecord(2, "CArVersioned").u32(11).u16(0x8001).u32(12).v;
  Load(old, [](CArchive& ar) {
    std::unique_ptr<CObject> a(ar.ReadObject(RUNTIME_CLASS(CArVersioned)));
    std::unique_ptr<CObject> b(ar.ReadObject(RUNTIME_CLASS(CArVersioned)));
    for (CObject* p : {a.get(), b.get()}) {
      auto* v = DYNAMIC_DOWNCAST(CArVersioned, p);
      ASSERT_NE(v, nullptr);
      EXPECT_EQ(v->m_nSchemaSeen, 2u);  // also for the object that came by class index
      EXPECT_EQ(v->m_nSchemaAgain, static_cast<UINT>(-1));
      EXPECT_EQ(v->m_b, -1);
    }
    EXPECT_EQ(static_cast<CArVersioned*>(b.get())->m_a, 12);
  });
  // The current schema is written without the versionable flag and read back in full.
  CArVersioned cur;
  cur.m_a = 1;
  cur.m_b = 2;
  const Bytes now = Store([&](CArchive& ar) { ar << &cur; });
  // The schema word is 3, with no trace of the flag given to IMPLEMENT_SERIAL.
  EXPECT_EQ(now, B().classRecord(3, "CArVersioned").u32(1).u32(2).v);
  Load(now, [](CArchive& ar) {
    std::unique_ptr<CObject> p(ar.ReadObject(nullptr));
    auto* v = static_cast<CArVersioned*>(p.get());
    EXPECT_EQ(v->m_nSchemaSeen, 3u);
    EXPECT_EQ(v->m_b, 2);
  });
}

TEST(ArchiveObjects, SerializeClassRecordsTheBaseSchema) {
  CArDerived d;
  d.m_w = 9;
  d.m_d = 2.5;
  const Bytes bytes = Store([&](CArchive& ar) { ar << &d << &d; });
  // derived class (1), object (2), then the base class record (3) inside its Serialize
  EXPECT_EQ(bytes, B().classRecord(5, "CArDerived").classRecord(2, "CArLeaf").u16(9).u64(0x4004000000000000ull).u16(2).v);
  Load(bytes, [](CArchive& ar) {
    // Asking for the base class accepts the derived object, and the object made is the full
    // derived one.
    CObject* p = ar.ReadObject(RUNTIME_CLASS(CArLeaf));
    std::unique_ptr<CObject> keep(p);
    auto* pd = DYNAMIC_DOWNCAST(CArDerived, p);
    ASSERT_NE(pd, nullptr);
    EXPECT_EQ(pd->m_nBaseSchema, 2u);
    EXPECT_EQ(pd->m_w, 9);
    EXPECT_EQ(pd->m_d, 2.5);
    EXPECT_EQ(ar.ReadObject(nullptr), p);
  });
  // A class record where an object reference stands is refused.
  EXPECT_EQ(CauseOf(B().u16(0).v, [](CArchive& ar) { ar.SerializeClass(RUNTIME_CLASS(CArLeaf)); }),
            CArchiveException::badIndex);
  // WriteClass / ReadClass alone, twice: record then class index.
  const Bytes classes = Store([](CArchive& ar) {
    ar.WriteClass(RUNTIME_CLASS(CArLeaf));
    ar.WriteClass(RUNTIME_CLASS(CArLeaf));
  });
  EXPECT_EQ(classes, B().classRecord(2, "CArLeaf").u16(0x8001).v);
  Load(classes, [](CArchive& ar) {
    // The class asked for is an upper bound; the answer is the class named in the record.
    EXPECT_EQ(ar.ReadClass(RUNTIME_CLASS(CObject)), RUNTIME_CLASS(CArLeaf));
    EXPECT_EQ(ar.GetObjectSchema(), 2u);
    EXPECT_EQ(ar.ReadClass(), RUNTIME_CLASS(CArLeaf));
  });
  // Only serialisable classes have a record.
  EXPECT_THROW(Store([](CArchive& ar) { ar.WriteClass(RUNTIME_CLASS(CFile)); }), CArchiveException);
}

// Indexes at 0x7FFF and above take the escape: WORD 0x7FFF + DWORD (class bit for classes).
TEST(ArchiveObjects, BigIndexEscapes) {
  const int nMapped = 0x7FFE;  // with null, the counter then stands at 0x7FFF
  // Index numbers follow object addresses, so the vector gets its full size at once and must not
  // grow afterwards.
  std::vector<CArLeaf> dummies(nMapped);
  CArNode a(1), b(2);
  const Bytes bytes = Store([&](CArchive& ar) {
    // Mapping takes an index without writing anything, so the archive holds only the bytes of the
    // three stores below.
    for (const CArLeaf& d : dummies) ar.MapObject(&d);
    ar << &a << &b << &a;
  });
  // The short form has no room here: class 0x7FFF with the class bit would read as 0xFFFF, the
  // mark of a new class, and object 0x8000 would look like a class index of 0.
  const Bytes tail = B()
                         .classRecord(1, "CArNode")  // class 0x7FFF, a is 0x8000
                         .u32(1).u16(0).u16(0)
                         .u16(0x7FFF).u32(0x80007FFF)  // b: class by big index; b is 0x8001
                         .u32(2).u16(0).u16(0)
                         .u16(0x7FFF).u32(0x8000)  // a again, by big object index
                         .v;
  ASSERT_EQ(bytes, tail);
  Load(bytes, [&](CArchive& ar) {
    // The loading side has to take the same number of indexes before the first read, or the stored
    // numbers would point elsewhere.
    for (CArLeaf& d : dummies) ar.MapObject(&d);
    std::unique_ptr<CObject> pa(ar.ReadObject(nullptr));
    std::unique_ptr<CObject> pb(ar.ReadObject(nullptr));
    EXPECT_EQ(static_cast<CArNode*>(pa.get())->m_n, 1);
    EXPECT_EQ(static_cast<CArNode*>(pb.get())->m_n, 2);
    EXPECT_EQ(ar.ReadObject(nullptr), pa.get());
  });
}

// ---- truncation -----------------------------------------------------------------------------------

namespace {

// Puts strings, a number, a long count, objects, a repeated reference and null in one archive.
// ReadMixed must take them back in the same order.
void WriteMixed(CArchive& ar, CArNode* pRoot, CArLeaf* pLeaf) {
  ar << CString(u"name \u00E9") << static_cast<DWORD>(42);
  ar.WriteCount(0x10000);
  ar << pRoot << pLeaf << pLeaf << static_cast<CObject*>(nullptr) << CString(std::u16string(300, u'x'));
}

void ReadMixed(CArchive& ar) {
  CString s;
  DWORD d;
  ar >> s >> d;
  ar.ReadCount();
  // Held by smart pointers because any later read may throw on a shortened input; the objects
  // already read are then freed.
  std::unique_ptr<CObject> root(ar.ReadObject(RUNTIME_CLASS(CArNode)));
  std::unique_ptr<CObject> leaf(ar.ReadObject(RUNTIME_CLASS(CArLeaf)));
  // This is the leaf a second time and the next one is null, so neither result may be kept or
  // deleted.
  ar.ReadObject(nullptr);
  ar.ReadObject(nullptr);
  ar >> s;
  EXPECT_EQ(s.GetLength(), 300);
}

}  // namespace

TEST(ArchiveTruncation, EveryPrefixThrowsArchiveException) {
  CArNode root(3);
  root.m_pChild = new CArNode(4);
  root.m_pChild->m_pChild = new CArNode(5);
  // The innermost node refers to its parent, so some cuts fall inside nested objects and just
  // before a back-reference.
  root.m_pChild->m_pChild->m_pRef = root.m_pChild;
  CArLeaf leaf;
  const Bytes full = Store([&](CArchive& ar) { WriteMixed(ar, &root, &leaf); });
  // The complete image has to load first; otherwise the failures below would prove nothing about
  // the cut.
  Load(full, [](CArchive& ar) { ReadMixed(ar); });

  // Starts with no bytes at all and stops one byte short of the full image.
  for (size_t n = 0; n < full.size(); ++n) {
    const Bytes prefix(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(n));
    // Each cut must be reported as endOfFile, wherever it falls. A half-read class name or index
    // must not come out as badClass or badIndex, and no prefix may pass as complete.
    EXPECT_EQ(CauseOf(prefix, [](CArchive& ar) { ReadMixed(ar); }), CArchiveException::endOfFile) << "prefix " << n;
  }
}
