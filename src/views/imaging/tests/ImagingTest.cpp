/*
 * Tests palettes, standard colours, Z display settings, bitmaps, disc geometry and image import,
 * mostly by comparing results with values worked out by hand. Round trips go through StoreObject
 * and LoadObject, and damaged records through LoadCause, which gives -1 for a load that succeeds.
 * Tests that touch stored settings derive from RegistryTest, and bitmap files go into one scratch
 * folder. One test forks, so that a memory limit binds the child alone.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "DIB.h"
#include "DiscGeometry.h"
#include "File.h"
#include "KXMatrix16.h"
#include "KXPalette.h"
#include "LoadBudget.h"
#include "StandardColors.h"
#include "ZAxisDisplayPrefs.h"
#include "GdiTestSupport.h"
#include "ProfileAccess.h"
#include "objects_fixture.h"
#include "registry_fixture.h"
#include "ScratchFolder.h"

using namespace objects_test;

namespace {

std::vector<RGBQUAD> Resolve(const CKXPalette& p, int n) {
  // The table starts out black, so an entry that BuildColourTable does not write shows up as zero.
  std::vector<RGBQUAD> t(static_cast<size_t>(n), RGBQUAD{0, 0, 0, 0});
  p.BuildColourTable(t.data(), n, 0);
  return t;
}

// The array holds plain pointers, so this wrapper owns the palettes and deletes them; tests must
// not delete or keep them.
struct DefaultPalettes {
  CKXPaletteArray arr;
  DefaultPalettes() { CreateDefaultPalettes(arr); }
  ~DefaultPalettes() {
    for (INT_PTR k = 0; k < arr.GetSize(); ++k) delete arr[k];
  }
};

// ---- palettes ----

TEST(Palette, RampsOfTheBuiltInPalettes) {
  // A palette without control points gives a plain grey ramp in which entry k has level k, hence
  // 249 at the end.
  CKXPalette empty;
  auto g = Resolve(empty, 250);
  EXPECT_EQ(g[0].rgbRed, 0);
  EXPECT_EQ(g[249].rgbBlue, 249);
  DefaultPalettes d;
  auto grey = Resolve(*d.arr[1], 250);
  // The built-in grey palette climbs to 253 over the same 250 entries, unlike the empty one.
  EXPECT_EQ(grey[249].rgbRed, 253);
  EXPECT_EQ(grey[249].rgbGreen, 253);
  auto pseudo = Resolve(*d.arr[0], 250);
  // leading ramp from black to blue up to entry 23 (e(0) = 24), then the first point
  EXPECT_EQ(pseudo[0].rgbBlue, 0);
  EXPECT_GT(pseudo[23].rgbBlue, 200);
  EXPECT_EQ(pseudo[24].rgbBlue, 255);
  // trailing ramp from 255,191,191 with divisor 36 from entry 220
  EXPECT_EQ(pseudo[220].rgbGreen, 191);
  // Entry 249 lies 29 past 220: 29 * 64 / 36 is 51.6, cut to 51, which gives 242.
  EXPECT_EQ(pseudo[249].rgbGreen, 191 + static_cast<int>(29 * 64.0 / 36));
  COLORREF dest[3] = {1, 2, 3};
  // Three colours from 248 would need entry 250, one past the table; the call fails as a whole and
  // leaves dest untouched.
  EXPECT_FALSE(d.arr[0]->GetColours(250, dest, 3, 248));
  EXPECT_EQ(dest[0], 1u);
  EXPECT_TRUE(d.arr[0]->GetColours(250, dest, 3, 24));
  EXPECT_EQ(dest[0], RGB(0, 0, 255));
}

TEST(Palette, FileBytesRoundTripAndShortFilesRefused) {
  CKXPalette p;
  p.AddControlPoint(0, 1, 2, 3);
  p.AddControlPoint(255, 4, 5, 6);
  std::vector<BYTE> bytes;
  WritePaletteFileBytes(p, bytes);
  // Two control points of four bytes each and one byte more; the 8 bytes tried below therefore cut
  // the last point short.
  ASSERT_EQ(bytes.size(), 9u);
  CKXPalette q;
  EXPECT_TRUE(ReadPaletteFileBytes(q, bytes.data(), bytes.size()));
  EXPECT_TRUE(q.IsEqual(&p));
  EXPECT_FALSE(ReadPaletteFileBytes(q, bytes.data(), 8));
  EXPECT_FALSE(ReadPaletteFileBytes(q, bytes.data(), 0));
}

TEST(Palette, DocumentRecordRoundTrip) {
  CKXPalette p;
  p.AddControlPoint(10, 20, 30, 40);
  p.m_nRefCount = 3;
  Bytes b = StoreObject(&p);
  std::unique_ptr<CKXPalette> q(LoadObject<CKXPalette>(b));
  ASSERT_TRUE(q);
  EXPECT_TRUE(q->IsEqual(&p));
  // The reference count travels in the record beside the colours.
  EXPECT_EQ(q->m_nRefCount, 3);
}

class PaletteProfile : public RegistryTest {};

TEST_F(PaletteProfile, CustomPalettesAndShortValues) {
  CKXPalette p;
  p.AddControlPoint(1, 2, 3, 4);
  ASSERT_TRUE(CKXPalette::SaveCustomPalette(&p, 0));
  CKXPalette q;
  EXPECT_TRUE(CKXPalette::LoadCustomPalette(&q, 0));
  EXPECT_TRUE(q.IsEqual(&p));
  EXPECT_FALSE(CKXPalette::LoadCustomPalette(&q, 1));
  // a count larger than the binary value holds reads only what is there
  ShellWriteProfileInt(u"Settings\\Palettes\\Custom2", u"NbCtrlPoints", 5);
  // Four bytes make one control point, so one of the five announced is loaded.
  BYTE four[4] = {9, 8, 7, 6};
  ShellWriteProfileBinary(u"Settings\\Palettes\\Custom2", u"ControlPoints", four, 4);
  EXPECT_TRUE(CKXPalette::LoadCustomPalette(&q, 2));
  EXPECT_EQ(q.m_nCtrlPoints, 1);
}

// ---- standard colours ----

struct Host : IImagingHost {
  CKXPaletteArray* list = nullptr;
  // Late enough that colour indices are left alone; a test lowers it to reach the legacy
  // remapping.
  int version = 42;
  CKXPaletteArray* GetActivePaletteList() override { return list; }
  int GetActiveDocumentFormatVersion() override { return version; }
  BOOL AskFileName(BOOL, const CString&, const CString&, CString&, int&, CString&, CWnd*) override { return FALSE; }
};

class StandardColours : public RegistryTest {
 protected:
  void SetUp() override {
    RegistryTest::SetUp();
    m_host.list = &m_palettes.arr;
    // Makes 32 slots, so the stored index 40 used below lies past the end just as -1 lies before
    // the start.
    m_palettes.arr.SetSize(32);
    SetImagingHost(&m_host);
  }
  void TearDown() override {
    // The host is a member of this fixture, so it is withdrawn before the fixture is destroyed.
    SetImagingHost(nullptr);
    RegistryTest::TearDown();
  }
  DefaultPalettes m_palettes;
  Host m_host;
};

TEST_F(StandardColours, TableLegacyAndDefaults) {
  EXPECT_EQ(GetStandardColor(7), GetStandardColor(6));
  EXPECT_EQ(GetStandardColor(6), PALETTERGB(255, 255, 255));
  EXPECT_EQ(GetStandardColor(43), 0u);
  // Index 22 becomes 32 in a document of format 5 and stays 22 at format 6, which pins the
  // boundary between them.
  int c = 22;
  m_host.version = 5;
  RemapLegacyColorIndex(c);
  EXPECT_EQ(c, 32);
  c = 22;
  m_host.version = 6;
  RemapLegacyColorIndex(c);
  EXPECT_EQ(c, 22);
  EXPECT_EQ(GetDefaultPseudoColorPalette(), m_palettes.arr[0]);
  EXPECT_EQ(GetStandardPaletteIndex(m_palettes.arr[3]), 3);
  ShellWriteProfileInt(u"Settings\\Palettes\\Default", u"Photo", 2);
  EXPECT_EQ(GetDefaultPhotoPalette(), m_palettes.arr[2]);
  // a value naming no palette falls back to the built-in default slot instead of failing
  for (int bad : {40, -1}) {
    ShellWriteProfileInt(u"Settings\\Palettes\\Default", u"PseudoColor", bad);
    EXPECT_EQ(GetDefaultPseudoColorPalette(), m_palettes.arr[0]) << bad;
    ShellWriteProfileInt(u"Settings\\Palettes\\Default", u"Photo", bad);
    EXPECT_EQ(GetDefaultPhotoPalette(), m_palettes.arr[1]) << bad;
  }
}

// ---- Z display settings ----

std::unique_ptr<CKXMatrix16> Surface(int nx, int ny, LONG lo, LONG hi, const CString& unit = u"µm") {
  // Samples climb evenly in reading order, the first being lo and the last exactly hi: in a 10 x
  // 10 surface index 99 gives -100 + 250 * 99 / 99 = 150. The max guards a single-point surface
  // against division by zero. Step and ratio of 1 make a raw sample equal to its height in the
  // unit.
  auto m = std::make_unique<CKXMatrix16>(nx, ny);
  for (int j = 0; j < ny; ++j)
    for (int i = 0; i < nx; ++i) m->At(i, j) = lo + (hi - lo) * (i + j * nx) / std::max(1, nx * ny - 1);
  m->SetZRange(lo, hi);
  m->m_dZStep = 1;
  m->m_dZRatio = 1;
  m->m_strZLengthUnit = unit;
  return m;
}

TEST(ZAxis, AutomaticRanges) {
  struct {
    double extent, range;
  } rows[] = {{2.0, 3}, {3.2, 10}, {0.29, 0.5}, {0, 0}};
  for (auto r : rows) {
    CZAxisDisplayPrefs p;
    // Starting at 1 rather than 0 shows that the extent is rounded and not the maximum. The last
    // row has extent 0 and must give range 0 without a failing division.
    p.m_dDataMin = 1;
    p.m_dDataMax = 1 + r.extent;
    double t, R, b;
    p.ComputeAutomaticRange(t, R, b);
    EXPECT_NEAR(R, r.range, 1e-12) << r.extent;
  }
}

TEST(ZAxis, FillAndSampleMappingHitTheEnds) {
  auto m = Surface(10, 10, -100, 150);
  CZAxisDisplayPrefs p;
  InitZAxisDisplayPrefs(m.get(), p);
  EXPECT_EQ(p.m_nDisplayType, 0);
  EXPECT_EQ(p.m_nRangeMode, 2);
  double s, o;
  p.ComputeSampleMapping(m.get(), 0, 249, s, o);
  // The 250 raw steps share 249 colour steps, so the scale is 0.996 and the offset 99.6; -100 then
  // lands on 0 and 150 on 249.
  EXPECT_NEAR(o + s * -100, 0, 1e-9);
  EXPECT_NEAR(o + s * 150, 249, 1e-9);
  // the bottom still maps to a when the display unit differs from the studiable's
  p.m_nDisplayType = 2;
  p.m_strUnit = u"nm";
  // No fill follows the change of unit, so the data bounds are converted by hand: -100 µm is
  // -100000 nm, which the mapping brings back to raw -100.
  p.m_dDataMin *= 1000;
  p.m_dDataMax *= 1000;
  p.ComputeSampleMapping(m.get(), 0, 249, s, o);
  EXPECT_NEAR(o + s * -100, 0, 1e-6);
}

TEST(ZAxis, SurfacesNeverGetAutomaticAndArchiveInBaseUnit) {
  auto m = Surface(5, 5, 0, 2000);
  CZAxisDisplayPrefs p;
  p.m_nRangeMode = 0;
  // Marks the choices as already made; otherwise the fill would pick its own mode and the
  // automatic one would not be put to the test.
  p.m_bInitialised = 1;
  InitZAxisDisplayPrefs(m.get(), p);
  EXPECT_EQ(p.m_nRangeMode, 2);
  p.m_nRangeMode = 1;
  p.m_dUserMin = 0;
  p.m_dUserMax = 2;
  Bytes b = StoreObject(&p);
  std::unique_ptr<CZAxisDisplayPrefs> q(LoadObject<CZAxisDisplayPrefs>(b));
  ASSERT_TRUE(q);
  // The 2 µm bound was stored in millimetres, and the loaded object stays in that unit until it is
  // filled.
  EXPECT_NEAR(q->m_dUserMax, 0.002, 1e-15);
  EXPECT_EQ(q->m_strUnit, CString(u"mm"));
  // the next fill converts back into the studiable's unit
  InitZAxisDisplayPrefs(m.get(), *q);
  EXPECT_NEAR(q->m_dUserMax, 2, 1e-9);
}

// ---- bitmaps ----

TEST(Dib, CreateStridesAndTable) {
  CDIB d;
  ASSERT_TRUE(d.Create(100, 50, 8));
  // Rows are padded to a multiple of four bytes: 100 pixels fit as they are, 101 take 104.
  EXPECT_EQ(d.Stride(), 100);
  std::unique_ptr<RGBQUAD[]> t(d.GetColorTable());
  // A new 8-bit bitmap has 250 grey levels, and the six entries above them are black.
  EXPECT_EQ(t[249].rgbRed, 249);
  EXPECT_EQ(t[250].rgbRed, 0);
  EXPECT_EQ(t[255].rgbBlue, 0);
  CDIB e;
  ASSERT_TRUE(e.Create(101, 1, 8));
  EXPECT_EQ(e.Stride(), 104);
}

TEST(Dib, RecordRoundTripAndHostileSizes) {
  CDIB d;
  ASSERT_TRUE(d.Create(5, 3, 8));
  // Five pixels take a stride of 8, so this fills 24 bytes including the padding, which the
  // comparison after loading covers too.
  for (int k = 0; k < d.Stride() * 3; ++k) d.Bits()[k] = BYTE(k);
  // RGBQUAD lists blue, green, red, so the third value is the red one.
  RGBQUAD red{0, 0, 255, 0};
  d.SetColorTable(7, 1, &red);
  Bytes b = StoreObject(&d);
  std::unique_ptr<CDIB> e(LoadObject<CDIB>(b));
  ASSERT_TRUE(e);
  EXPECT_EQ(e->Width(), 5);
  EXPECT_EQ(0, std::memcmp(e->Bits(), d.Bits(), static_cast<size_t>(d.Stride() * 3)));
  std::unique_ptr<RGBQUAD[]> t(e->GetColorTable());
  EXPECT_EQ(t[7].rgbRed, 255);
  // a size word that disagrees with the header is refused before allocating
  Bytes bad = b;
  // Looks for the stored length, 1088 or 0x440, lowest byte first; changing 0x40 to 0x41 makes it
  // one byte more than the header accounts for.
  for (size_t k = 0; k + 4 < bad.size(); ++k)
    if (bad[k] == 0x40 && bad[k + 1] == 0x04 && bad[k + 2] == 0 && bad[k + 3] == 0) {  // 40 + 1024 + 24
      bad[k] = 0x41;
      break;
    }
  EXPECT_NE(LoadCause(bad), -1);
  // Half the record keeps the right length word but not the bytes it promises.
  Bytes truncated(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(b.size() / 2));
  EXPECT_NE(LoadCause(truncated), -1);
}

// A record's stored length is checked against what the archive holds and what the load may still take
// before its buffer is made.
TEST(Dib, ARecordLongerThanItsArchiveOrItsLoadIsRefusedBeforeItsBuffer) {
  CDIB d;
  ASSERT_TRUE(d.Create(5, 3, 8));
  const Bytes small = StoreObject(&d);
  // What follows the 40-byte header: 1024 bytes of colour table and three rows of 8, 1048 in all.
  const ULONGLONG nSmallRest = 4 * 256 + ULONGLONG(d.Stride()) * 3;
  struct Case {
    const char* what;
    ULONGLONG nLoadBound;
    int nCause;
  };
  const Case cases[] = {
      {"a load with room for it", 100 * nSmallRest, -1},
      {"a load with room for all but its last byte", nSmallRest - 1, CArchiveException::genericException},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // LoadCause is not handed the budget; it takes effect by being alive during the call, so it
    // must be declared first.
    CLoadBudget budget(c.nLoadBound, CLoadBudget::READS_PER_INPUT_BYTE, CLoadBudget::READ_SLACK_BYTES);
    EXPECT_EQ(LoadCause(small), c.nCause);
    EXPECT_LE(budget.GetUnpacked(), c.nLoadBound);
  }

  // A gigabyte image whose archive holds its head only: in a process that cannot hold it, the read
  // ends on the archive's end, not on the memory it would have taken.
  constexpr LONG kSide = 32768;
  // 32768 squared is 2^30, so the sum still fits a signed 32-bit value; doubling the side would
  // overflow it.
  const LONG nLength = 40 + 4 * 256 + kSide * kSide;
  B hostile;
  hostile.newClass("CDIB", 2 | VERSIONABLE_SCHEMA).i32(nLength);
  hostile.u32(40).i32(kSide).i32(kSide).u16(1).u16(8).u32(BI_RGB).u32(DWORD(kSide) * kSide).zeros(16);
  hostile.zeros(4 * 256 + 100);
  // The address-space limit is set in a child, as the test process could not go on under it. The
  // child leaves through _exit, which skips the exit handlers and so does not remove the scratch
  // folder the parent may be using.
  const pid_t pid = fork();
  ASSERT_NE(pid, -1);
  if (pid == 0) {
    long pages = 0;
    // The first number in statm is the size of the address space in pages.
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
      if (std::fscanf(f, "%ld", &pages) != 1) pages = 0;
      std::fclose(f);
    }
#ifndef __SANITIZE_ADDRESS__
    // Allows 256 MiB beyond the present size, far below the gigabyte announced, so making the
    // buffer before checking would throw bad_alloc. AddressSanitizer reserves vast address ranges
    // itself, so its builds go without the limit.
    const rlim_t nRoom = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + (rlim_t(256) << 20);
    const rlimit limit{nRoom, nRoom};
    if (pages == 0 || setrlimit(RLIMIT_AS, &limit) != 0) _exit(5);
#endif
    try {
      // Only the end-of-archive cause passes; the other exit codes tell the parent what happened
      // instead.
      _exit(LoadCause(hostile.v) == CArchiveException::endOfFile ? 0 : 2);
    } catch (const std::bad_alloc&) {
      _exit(1);
    } catch (...) {
      _exit(3);
    }
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: out of memory, 2: another refusal, 3: another exception";
}

// in a folder of this run's own, removed at exit
std::filesystem::path TempFile(const char* name) {
  // Static, so the folder is made on the first call and shared by the later ones.
  static const QScratchFolder dir("q_imaging");
  return dir / name;
}

TEST(Dib, BmpRoundTripsAtEveryDepth) {
  for (int bpp : {1, 4, 8, 24, 32}) {
    CDIB d;
    ASSERT_TRUE(d.Create(7, 3, bpp));
    // A width of 7 leaves padding in the rows of each depth but 32; the pattern fills it, and the
    // comparison expects it back.
    for (int k = 0; k < d.Stride() * 3; ++k) d.Bits()[k] = BYTE(k * 37);
    auto path = TempFile("q_dib_roundtrip.bmp");
    ASSERT_TRUE(d.SaveToFile(CString(path.u16string().c_str()), 2));
    CDIB e;
    ASSERT_TRUE(e.LoadBitmapFile(CString(path.u16string().c_str()))) << bpp;
    EXPECT_EQ(e.BitsPerPixel(), bpp);
    EXPECT_EQ(0, std::memcmp(e.Bits(), d.Bits(), static_cast<size_t>(d.Stride() * 3))) << bpp;
    std::filesystem::remove(path);
  }
}

namespace {

// renders a 3 x 2 bitmap whose pixels count up, or fails
struct FakeRenderer {
  bool bWorks = true;
  BOOL CopyToDIB(CDIB* pDIB) {
    if (!bWorks || !pDIB->Create(3, 2, 32)) return FALSE;
    // Rows of 3 pixels at 32 bits are 12 bytes long, so byte 13, checked after loading, belongs to
    // the second row.
    for (int k = 0; k < pDIB->Stride() * 2; ++k) pDIB->Bits()[k] = BYTE(k);
    return TRUE;
  }
};

}  // namespace

TEST(Dib, ObjectImageSavedAsBmp) {
  auto path = TempFile("q_object_image.tmp");
  const CString name(path.u16string().c_str());
  FakeRenderer r;
  ASSERT_TRUE(SaveObjectImageAsBmp(&r, name));
  CDIB back;
  ASSERT_TRUE(back.LoadBitmapFile(name));
  EXPECT_EQ(back.Width(), 3);
  EXPECT_EQ(back.Height(), 2);
  EXPECT_EQ(back.Bits()[13], 13);
  std::filesystem::remove(path);
  r.bWorks = false;
  EXPECT_FALSE(SaveObjectImageAsBmp(&r, name));
  // A failed rendering must not leave a file behind.
  EXPECT_FALSE(std::filesystem::exists(path));
  // A bare nullptr gives the template nothing to deduce from, so the renderer type is spelled out.
  EXPECT_FALSE(SaveObjectImageAsBmp<FakeRenderer>(nullptr, name));
}

TEST(Dib, HostileBmpFilesGiveClearErrors) {
  CDIB d;
  ASSERT_TRUE(d.Create(4, 4, 8));
  std::vector<BYTE> bytes;
  WriteBmpBytes(d, bytes);
  auto path = TempFile("q_dib_hostile.bmp");
  auto load = [&](std::vector<BYTE> b) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
    CDIB e;
    return e.LoadBitmapFile(CString(path.u16string().c_str()));
  };
  EXPECT_TRUE(load(bytes));
  auto used = bytes;
  // The file header takes 14 bytes; within the info header after it, the height is at offset 8,
  // the compression at 16 and the number of colours used at 32.
  used[14 + 32] = 0x01;
  used[14 + 33] = 0x01;  // 257 colours for 8 bits
  EXPECT_FALSE(load(used));
  auto huge = bytes;
  huge[14 + 8] = 0xFF;
  huge[14 + 9] = 0xFF;  // height 65535 in a file of a few hundred bytes
  EXPECT_FALSE(load(huge));
  // Thirty bytes end inside the info header.
  EXPECT_FALSE(load(std::vector<BYTE>(bytes.begin(), bytes.begin() + 30)));
  auto rle = bytes;
  // Compression 1 is BI_RLE8, run-length coding, which the loader refuses.
  rle[14 + 16] = 1;
  EXPECT_FALSE(load(rle));
  // a negative height is a top-down file: rows are turned round
  auto top = bytes;
  top[14 + 40 + 1024] = 77;  // first stored row
  LONG minus4 = -4;
  std::memcpy(&top[14 + 8], &minus4, 4);
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(top.data()), static_cast<std::streamsize>(top.size()));
  CDIB e;
  ASSERT_TRUE(e.LoadBitmapFile(CString(path.u16string().c_str())));
  // GetPixelAddress counts rows from the bottom, so the first stored row of a four-row top-down
  // file is found at row 3.
  EXPECT_EQ(*e.GetPixelAddress(0, 3), 77);
  std::filesystem::remove(path);
}

TEST(Dib, LinesCountFromTheBottomAndPalettesApply) {
  CDIB d;
  ASSERT_TRUE(d.Create(10, 10, 8));
  ASSERT_TRUE(DrawDIBLine(&d, 0, 0, 9, 0, 200));
  EXPECT_EQ(*d.GetPixelAddress(0, 0), 200);
  EXPECT_EQ(*d.GetPixelAddress(8, 0), 200);
  EXPECT_EQ(*d.GetPixelAddress(9, 0), 0);  // the last pixel of a line is left out
  CKXPalette p;
  // 251 colours are one too many for a palette, whereas zero colours with no palette succeed.
  EXPECT_FALSE(ApplyPaletteToDIB(251, &p, &d));
  EXPECT_TRUE(ApplyPaletteToDIB(0, nullptr, &d));
  DefaultPalettes pal;
  ASSERT_TRUE(ApplyPaletteToDIB(250, pal.arr[0], &d));
  std::unique_ptr<RGBQUAD[]> t(d.GetColorTable());
  EXPECT_EQ(t[24].rgbBlue, 255);
}

TEST(Dib, TransparentIndexAndPosterisedBands) {
  CDIB d;
  ASSERT_TRUE(d.Create(250, 1, 8));
  for (int i = 0; i < 250; ++i) d.Bits()[i] = BYTE(i);
  RgbCanvas c(250, 2);
  // A colour found nowhere in the grey bitmaps, so a pixel left undrawn can be recognised.
  c.dc.FillSolidRect(0, 0, 250, 2, RGB(10, 200, 30));
  ASSERT_TRUE(d.DrawInRect(&c.dc, 0, 0, 250, 1, 5));
  // five bands, each the colour of its middle entry
  EXPECT_EQ(c.At(0, 0), RGB(25, 25, 25));
  // Each band covers 50 entries: pixel 60 falls in 50 to 99 and takes entry 75, and pixel 249
  // falls in the last band and takes 225.
  EXPECT_EQ(c.At(60, 0), RGB(75, 75, 75));
  EXPECT_EQ(c.At(249, 0), RGB(225, 225, 225));
  CDIB t;
  ASSERT_TRUE(t.Create(3, 1, 8));
  t.Bits()[0] = 253;
  t.Bits()[1] = 5;
  t.Bits()[2] = 253;
  ASSERT_TRUE(t.DrawInRect(&c.dc, 0, 1, 3, 2, 1, nullptr, TRUE, 253));
  EXPECT_EQ(c.At(0, 1), RGB(10, 200, 30));
  EXPECT_EQ(c.At(1, 1), RGB(5, 5, 5));
  // the same on an 8-bit target is a masked copy
  IndexedCanvas ic(3, 1);
  // 99 marks the target so that skipped pixels show; only the middle one, index 5, may be
  // overwritten.
  ic.bits[0] = ic.bits[1] = ic.bits[2] = 99;
  ASSERT_TRUE(t.DrawInRect(&ic.dc, 0, 0, 3, 1, 1, nullptr, TRUE, 253));
  EXPECT_EQ(ic.At(0, 0), 99);
  EXPECT_EQ(ic.At(1, 0), 5);
}

TEST(Dib, ZoomWindowClipsToTheRectangle) {
  CDIB d;
  ASSERT_TRUE(d.Create(4, 4, 8));
  d.Fill(0);
  RgbCanvas c(20, 20);
  // Fractions of the rectangle, 4 pixels wide from x = 4: -0.5 and 1.5 put the image's edges at 2
  // and 10. Pixels 3 and 8 stay white only because drawing is clipped to the rectangle.
  double zoom[4] = {-0.5, 1.5, 0, 1};
  ASSERT_TRUE(d.DrawInRect(&c.dc, 4, 4, 8, 8, 1, zoom));
  EXPECT_EQ(c.At(4, 4), RGB(0, 0, 0));
  EXPECT_EQ(c.At(3, 4), RGB(255, 255, 255));
  EXPECT_EQ(c.At(8, 4), RGB(255, 255, 255));
  CRect box;
  c.dc.GetClipBox(&box);
  EXPECT_EQ(box, CRect(0, 0, 20, 20));  // the clip is put back
}

// ---- disc geometry ----

TEST(Disc, CartesianToPolar) {
  struct {
    double x, y, r, a;
  } rows[] = {{0, 0, 0, 3 * M_PI / 2}, {1, 0, 1, 2 * M_PI}, {-1, 0, 1, M_PI}, {0, 2, 2, M_PI / 2}, {1, 1, std::sqrt(2.0), M_PI / 4}};
  // The positive x axis is expected at a full turn rather than 0, and the centre, which has no
  // direction, at three quarters of a turn.
  for (auto r : rows) {
    double rr, a;
    CartesianToPolar(r.x, r.y, rr, a);
    EXPECT_NEAR(rr, r.r, 1e-12);
    EXPECT_NEAR(a, r.a, 1e-12) << r.x << "," << r.y;
  }
}

TEST(Disc, DiameterSampledFullTurnMirrors) {
  // Whole diameters sampled over half a turn: 181 rows one degree apart, each with 11 samples from
  // -5 to 5, so the column is the signed radius plus 5.
  TDiscGeometry g{};
  g.nAngularCount = 181;
  g.dAngularStart = 0;
  g.dAngularExtent = M_PI;
  g.dAngularStep = M_PI / 180;
  g.nRadialCount = 11;
  g.dRadialStart = -5;
  g.dRadialExtent = 10;
  g.bFullTurn = TRUE;
  g.bDiameterSampling = TRUE;
  double c, r;
  DiscPolarToIndex(2, M_PI / 2, g, c, r);
  // Radius 2 gives column 2 + 5 = 7, and a quarter turn is row 90.
  EXPECT_NEAR(c, 7, 1e-9);
  EXPECT_NEAR(r, 90, 1e-9);
  DiscPolarToIndex(2, 3 * M_PI / 2, g, c, r);  // half a turn beyond: mirrored row, radius from the other end
  // 270 degrees is beyond the sampled half turn, so the point is read on row 90 at radius -2,
  // which is column 3.
  EXPECT_NEAR(c, 3, 1e-9);
  EXPECT_NEAR(r, 90, 1e-9);
}

}  // namespace

#include "ImageImport.h"

namespace {

TEST(ImageImport, GreyLevelsRowsFromTheTopAndRefusals) {
  CDIB d;
  ASSERT_TRUE(d.Create(3, 2, 8));
  *d.GetPixelAddress(0, 1) = 10;  // top line
  *d.GetPixelAddress(2, 0) = 200;
  std::unique_ptr<CKXMatrix16> m(MakeStudiableFromDIB(&d, u"mm", u"mm", u"µm", 2, 1, 1));
  ASSERT_TRUE(m);
  // Bitmap rows count from the bottom and matrix rows from the top, so the pixel set in row 1
  // arrives in row 0 and the one in row 0 in row 1.
  EXPECT_EQ(m->At(0, 0), 10);
  EXPECT_EQ(m->At(2, 1), 200);
  // The width of 2 is spread over the two gaps between three pixels, not over the pixels
  // themselves.
  EXPECT_DOUBLE_EQ(m->m_dXStep, 1.0);
  EXPECT_EQ(m->GetName(), CString(u"The surface"));
  d.Fill(7);
  // An image of a single level has no height range to work with and yields no studiable.
  EXPECT_EQ(MakeStudiableFromDIB(&d, u"mm", u"mm", u"µm", 2, 1, 1), nullptr);  // constant
  CDIB mono;
  ASSERT_TRUE(mono.Create(4, 4, 1));
  // One-bit images are refused when indices are taken as heights.
  EXPECT_EQ(MakeStudiableFromDIBIndices(&mono, u"mm", u"mm", u"µm", 1, 1, 1), nullptr);
  EXPECT_NEAR(RGBToLayerValue(1, 0, 0, 0, 0), 0.3, 1e-12);
  EXPECT_NEAR(RGBToLayerValue(1, 1, 1, 1, 1), 0.0, 1e-12);
}

}  // namespace
