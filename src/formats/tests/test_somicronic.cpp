// Raw-sample surfaces with their catalogue, and profiles of both generations, on fixtures written by
// the tests.
#include <gtest/gtest.h>

#include "Array.h"
#include "FormatsTestHelpers.h"
#include "LoadDispatcher.h"
#include "LoadingStudiableParams.h"
#include "SomicronicFile.h"

using namespace ftest;

namespace {

// Keeps each fixture in a temporary folder, which matters here because a .MES file is read
// together with the .CAT of the same base name beside it: the tests write both files before they
// load the samples.
class SomicronicTest : public TempFolderTest {};

// A six-byte real as old DOS files store it.
B& Real48(B& b, double v) {
  // Zero has no normalised mantissa: frexp would return 0 and the fraction below would come out as
  // -1, so zero is stored as six zero bytes.
  if (v == 0) return b.zeros(6);
  int e = 0;
  const double m = std::frexp(std::fabs(v), &e);  // v = m 2^e, m in [0.5, 1)
  // The leading 1 of the mantissa is implied, so only the 39 bits after it are kept and lower ones
  // are cut off. For 1.5, frexp gives m = 0.75 and e = 1: the exponent byte is 129, the fraction
  // is 2^38, the four low bytes are 0 and the last byte is 0x40.
  const uint64_t fraction = static_cast<uint64_t>(std::ldexp(2 * m - 1, 39));
  b.u8(static_cast<unsigned>(e + 128));
  for (int k = 0; k < 4; ++k) b.u8(static_cast<unsigned>((fraction >> (8 * k)) & 0xFF));
  // The top bit of the last byte holds the sign, which leaves room for seven fraction bits: 1.5
  // ends in 0x40 and -1.5 in 0xC0.
  return b.u8(static_cast<unsigned>(((fraction >> 32) & 0x7F) | (v < 0 ? 0x80 : 0)));
}

// Lays the fields out at fixed offsets, pad filling up to an absolute position: rows at 9, points
// at 13, the X and Y steps at 29 and 35, the Z step at 72. Steps are in µm, as the tests expect
// 0.0015 mm from 1.5. The X label is a parameter so that a test can spoil that one byte.
Bytes Catalogue(int rows, int points, double xStep, double yStep, double zStep, char xLabel = 'X') {
  B b;
  b.u8(4).str("SURF").pad(9).i32(rows).i32(points).pad(29);
  Real48(b, xStep);
  Real48(b, yStep);
  b.str(" ").u8(static_cast<unsigned>(xLabel)).str(" ").str(" Y ").pad(72);
  Real48(b, zStep);
  return b.v;
}

// Stores 32-bit integers line after line with no header, so the size of the surface comes from the
// catalogue alone.
Bytes Samples(const std::vector<int>& v) {
  B b;
  for (int x : v) b.i32(x);
  return b.v;
}

// The length takes one byte ahead of the text, so s must stay below 256 characters.
B& Counted(B& b, const std::string& s) { return b.u8(static_cast<unsigned>(s.size())).str(s); }

// A newer-form profile: text part, marker, binary block.
Bytes ProV3(const std::string& version, const Bytes& dateBytes, bool bRegular, const std::vector<float>& values,
            float xStep = 0.5f, const char* marker = "SurfaScan Profile V3+") {
  B b;
  b.str("Profile export\r\n").str(marker).str("\r\n");
  // The count is in points, not in floats: irregular data hold an (x, z) pair per point, so 20
  // values announce 10 points.
  const int n = static_cast<int>(bRegular ? values.size() : values.size() / 2);
  b.u32(0).i32(n);
  Counted(b, version);
  // The date goes in as raw bytes because its length depends on the version: the tests pass eight
  // bytes for V3 and V3.1, six for V3.3 and none for V4. A wrong length would shift every field
  // after it.
  b.v.insert(b.v.end(), dateBytes.begin(), dateBytes.end());
  b.u32(0).u8(0);
  Counted(b, "x");
  b.u8(0).u32(0).f32(xStep).u32(0).u32(0).zeros(8);
  Counted(b, "a");
  Counted(b, "b");
  // This flag tells the reader whether plain heights or (x, z) pairs follow the seven strings; it
  // has to agree with the way n was computed above.
  b.u8(bRegular ? 1 : 0);
  for (const char* s : {"s1", "s2", "Operator", "s4", "s5", "s6", "s7"}) Counted(b, s);
  for (float f : values) b.f32(f);
  return b.v;
}

// Eight bytes with the day ahead of the month, so the arguments follow the stored order and not
// the usual one.
Bytes V31Date(int year, int day, int month, int hour, int minute) {
  return B().u16(year).u16(day).u16(month).u8(hour).u8(minute).v;
}

// Puts eight header lines before the heights, with the count on the fifth and the X step in µm on
// the sixth. The count is independent of heights.size(), which lets a test announce more points
// than it writes.
std::string ProV2(int n, const std::string& xStep, const std::vector<std::string>& heights) {
  std::string s = "V2\r\na\r\nb\r\nc\r\n" + std::to_string(n) + "\r\n" + xStep + "\r\n1000\r\n5\r\n";
  for (const std::string& h : heights) s += h + "\r\n";
  return s;
}

}  // namespace

TEST_F(SomicronicTest, SurfacesWithTheirCatalogue) {
  Write("s.CAT", Catalogue(2, 3, 1.5, 2.5, 0.01));
  const CString path = Write("s.MES", Samples({1, 2, 3, 4, 5, 6}));
  EXPECT_TRUE(IsSomicronicMesFile(path));
  // The helper receives the load itself rather than a finished matrix, so that the file is read
  // anew inside it.
  ExpectSameLengthsUnderBothUnitSystems([&] { return LoadSomicronicMesFile(path); }, "Somicronic MES");
  auto m = Own(LoadSomicronicMesFile(path));
  ASSERT_TRUE(m);
  EXPECT_EQ(m->GetNx(), 3);
  EXPECT_EQ(m->GetNy(), 2);
  EXPECT_NEAR(m->GetStepMm(1), 0.0015, 1e-12);
  EXPECT_NEAR(m->GetStepMm(2), 0.0025, 1e-12);
  // Point 2 of row 1 is the sample 6 and the origin is the sample 1: five Z steps of 0.01 µm make
  // 0.05 µm. The factor 1e3 turns mm into µm.
  EXPECT_NEAR((HeightMmAt(*m, 2, 1) - HeightMmAt(*m, 0, 0)) * 1e3, 0.05, 1e-9);

  // One row: a profile.
  Write("p.CAT", Catalogue(1, 3, 1.5, 0, 0.01));
  // The Y step of this catalogue is 0, which is accepted with a single row, whereas a zero X step
  // is refused below.
  auto p = Own(LoadSomicronicMesFile(Write("p.MES", Samples({1, 2, 3}))));
  ASSERT_TRUE(p);
  EXPECT_EQ(p->GetNy(), 1);

  const struct {
    const char* name;
    Bytes cat;
    Bytes mes;
  } refused[] = {{"a lower-case X label", Catalogue(2, 3, 1.5, 2.5, 0.01, 'x'), Samples({1, 2, 3, 4, 5, 6})},
                 {"rows beyond 32767", Catalogue(40000, 3, 1.5, 2.5, 0.01), Samples({1, 2, 3, 4, 5, 6})},
                 {"a negative X step", Catalogue(2, 3, -1.5, 2.5, 0.01), Samples({1, 2, 3, 4, 5, 6})},
                 {"a zero X step", Catalogue(2, 3, 0, 2.5, 0.01), Samples({1, 2, 3, 4, 5, 6})},
                 {"fewer samples than the catalogue says", Catalogue(2, 3, 1.5, 2.5, 0.01), Samples({1, 2, 3, 4, 5})}};
  // Both files are rewritten under the same names in each round, so the samples always meet the
  // catalogue of their own case.
  for (const auto& r : refused) {
    Write("r.CAT", r.cat);
    EXPECT_FALSE(Own(LoadSomicronicMesFile(Write("r.MES", r.mes)))) << r.name;
  }
  // Without a catalogue beside it a sample file is not even detected.
  EXPECT_FALSE(IsSomicronicMesFile(Write("alone.MES", Samples({1}))));
  Write("w.CAT", Catalogue(2, 3, 1.5, 2.5, 0.01));
  const CString mes = Write("w.MES", Samples({1, 2, 3, 4, 5, 6}));
  // The damage goes into the catalogue while the samples stay intact. The lambda therefore ignores
  // the path it is given and loads w.MES, which leads the reader to the damaged w.CAT.
  SweepHostile(*this, Catalogue(2, 3, 1.5, 2.5, 0.01), "w.CAT", [&](const CString&) { delete LoadSomicronicMesFile(mes); });
}

TEST_F(SomicronicTest, ProfilesOfTheNewerForm) {
  const CString path = Write("n.pro", ProV3("V3.1", V31Date(2020, 24, 12, 15, 30), true, {1.0f, 1.5f, 0.5f}, 0.5f,
                                            "== SURFASCAN PROFILE V3+ =="));
  EXPECT_TRUE(IsSomicronicProV3File(path));
  EXPECT_FALSE(IsSomicronicProV2File(path));
  ExpectSameLengthsUnderBothUnitSystems([&] { return LoadSomicronicProV3File(path); }, "Somicronic PRO v3");
  auto m = Own(LoadSomicronicProV3File(path));
  ASSERT_TRUE(m);
  EXPECT_EQ(m->GetNx(), 3);
  // Heights are stored in µm and compared with the first point: 1.5 - 1.0 = 0.5 here, 0.5 - 1.0 =
  // -0.5 on the next line.
  EXPECT_NEAR((HeightMmAt(*m, 1, 0) - HeightMmAt(*m, 0, 0)) * 1e3, 0.5, 1e-9);
  EXPECT_NEAR((HeightMmAt(*m, 2, 0) - HeightMmAt(*m, 0, 0)) * 1e3, -0.5, 1e-9);
  EXPECT_NEAR(m->GetStep(1), 0.5, 1e-7);
  EXPECT_EQ(m->GetOperatorName(), CString(u"Operator"));
  SHORT y, mo, d, h, mi, s;
  m->GetDateFields(y, mo, d, h, mi, s);
  EXPECT_EQ(y, 2020);
  EXPECT_EQ(mo, 12);

  // Month 13 keeps no date; other versions carry other date fields.
  auto undated = Own(LoadSomicronicProV3File(Write("u.pro", ProV3("V3.1", V31Date(2020, 24, 13, 15, 30), true, {1, 2}))));
  ASSERT_TRUE(undated);
  undated->GetDateFields(y, mo, d, h, mi, s);
  EXPECT_NE(mo, 13);
  for (const auto& [version, bytes] : {std::pair<std::string, Bytes>{"V3", Bytes(8)}, {"V3.3", Bytes(6)}, {"V4", Bytes()}})
    EXPECT_TRUE(Own(LoadSomicronicProV3File(Write("v.pro", ProV3(version, bytes, true, {1, 2}))))) << version;

  // Irregular sampling: (x, z) pairs through a point cloud.
  std::vector<float> pairs;
  // The x values 0, 2, ... 18 are evenly spaced, so the ten points are expected back as ten
  // columns.
  for (int i = 0; i < 10; ++i) pairs.insert(pairs.end(), {float(i * 2), float(i % 3)});
  auto c = Own(LoadSomicronicProV3File(Write("c.pro", ProV3("V3", Bytes(8), false, pairs))));
  ASSERT_TRUE(c);
  EXPECT_EQ(c->GetNx(), 10);

  // The short file loses two bytes, which cuts its third height in the middle of the float while
  // the count still says 3.
  const struct {
    const char* name;
    Bytes bytes;
  } refused[] = {{"no point", ProV3("V3", Bytes(8), true, {})},
                 {"fewer heights than announced", [] { Bytes b = ProV3("V3", Bytes(8), true, {1, 2, 3}); b.resize(b.size() - 2); return b; }()},
                 {"a NaN X step", ProV3("V3", Bytes(8), true, {1, 2}, NAN)},
                 {"no marker", B().str("SurfaScan Profile V2\r\n").zeros(64).v}};
  for (const auto& r : refused) EXPECT_FALSE(Own(LoadSomicronicProV3File(Write("r.pro", r.bytes)))) << r.name;
  SweepHostile(*this, ProV3("V3.1", V31Date(2020, 24, 12, 15, 30), true, {1, 2, 3}), "s.pro",
               [](const CString& p) { delete LoadSomicronicProV3File(p); });
}

// The marker counts in any case, anywhere inside one line's text; a zero byte ends that text.
TEST_F(SomicronicTest, NewerFormMarkerWithinOneLine) {
  using namespace std::string_view_literals;
  // Taking a string_view keeps zero bytes inside the text, provided the literal has the sv suffix;
  // a plain literal would end at its first zero byte and the case would test something else.
  const auto bytes = [](std::string_view text) { return Bytes(text.begin(), text.end()); };
  const struct {
    const char* name;
    Bytes bytes;
    bool bFound;
  } cases[] = {{"mixed case, no line end", bytes("head\nxx sUrFaScAn PrOfIlE v3+ yy"), true},
               {"after a zero byte on an earlier line", bytes("\0a\nSURFASCAN PROFILE V3+\r\n"sv), true},
               {"after a partial match", bytes("SURFASCAN SURFASCAN PROFILE V3+\n"), true},
               {"split over two lines", bytes("SurfaScan Profile\nV3+\n"), false},
               {"cut by a zero byte", bytes("SurfaScan Pro\0file V3+\n"sv), false},
               {"after a zero byte on its line", bytes("x\0 SurfaScan Profile V3+\n"sv), false},
               {"one character short", bytes("SurfaScan Profile V3"), false},
               {"another version", bytes("SurfaScan Profile V2+\n"), false},
               {"after its last character elsewhere", bytes("+a+\n++V3+SurfaScan Profile V3+\n"), true},
               {"at the very start", bytes("surfascan profile v3+"), true},
               {"its last character alone", bytes("+ v3+ ++\n"), false}};
  // The partial match and the stray plus signs ensure that a failed comparison does not end the
  // search: a complete marker later on the line must still be found.
  for (const auto& c : cases) EXPECT_EQ(IsSomicronicProV3File(Write("m.pro", c.bytes)) != FALSE, c.bFound) << c.name;
}

TEST_F(SomicronicTest, ProfilesOfTheOlderForm) {
  // The first height 12.7 gives the reference 12: value 0 is 0, the others count from 12.
  const CString path = WriteText("o.pro", ProV2(3, "2", {"12.7", "13", "14"}));
  EXPECT_TRUE(IsSomicronicProV2File(path));
  EXPECT_FALSE(IsSomicronicProV3File(path));
  ExpectSameLengthsUnderBothUnitSystems([&] { return LoadSomicronicProV2File(path); }, "Somicronic PRO v2");
  auto m = Own(LoadSomicronicProV2File(path));
  ASSERT_TRUE(m);
  EXPECT_EQ(m->GetNx(), 3);
  // The step line is in µm, so "2" gives 0.002 mm.
  EXPECT_NEAR(m->GetStepMm(1), 0.002, 1e-12);
  // Values 0, 1, 2 µm over the range of values 1 and 2 (1 µm): 0 -> -16384, 1 -> 0, 2 -> 16384.
  EXPECT_NEAR((HeightMmAt(*m, 2, 0) - HeightMmAt(*m, 0, 0)) * 1e3, 2.0, 1e-6);
  EXPECT_NEAR((HeightMmAt(*m, 1, 0) - HeightMmAt(*m, 0, 0)) * 1e3, 1.0, 1e-6);

  // The detector also looks at the values: 5001 points or a step of 501 is enough for it to
  // decline a file that is otherwise well formed.
  EXPECT_FALSE(IsSomicronicProV2File(WriteText("big.pro", ProV2(5001, "2", {"1"}))));
  EXPECT_FALSE(IsSomicronicProV2File(WriteText("step.pro", ProV2(3, "501", {"1", "2", "3"}))));
  const struct {
    const char* name;
    std::string text;
  } refused[] = {{"missing heights", ProV2(4, "2", {"1", "2"})},
                 {"a zero X step", ProV2(3, "0", {"1", "2", "3"})},
                 {"one point", ProV2(1, "2", {"1"})},
                 {"a reference beyond 16 bits", ProV2(3, "2", {"40000", "2", "3"})}};
  for (const auto& r : refused) EXPECT_FALSE(Own(LoadSomicronicProV2File(WriteText("r.pro", r.text)))) << r.name;
  // Equal heights load flat.
  auto flat = Own(LoadSomicronicProV2File(WriteText("f.pro", ProV2(3, "2", {"5", "5", "5"}))));
  ASSERT_TRUE(flat);
  EXPECT_EQ(flat->GetZMin(), flat->GetZMax());
  // Mixes whole, fractional and negative heights so that the damaged copies reach each kind of
  // number.
  const std::string good = ProV2(4, "2", {"1", "2.5", "3", "-1"});
  SweepHostile(*this, Bytes(good.begin(), good.end()), "s.pro", [](const CString& p) { delete LoadSomicronicProV2File(p); });

  // Row 52 tries the newer form, then the older; row 51 and detection.
  Write("d.CAT", Catalogue(2, 3, 1.5, 2.5, 0.01));
  const CString mes = Write("d.MES", Samples({1, 2, 3, 4, 5, 6}));
  const CString v3 = Write("d3.pro", ProV3("V3", Bytes(8), true, {1, 2}));
  // An nx of 0 marks a load that must fail, as for the sample file under row 52. An id of 0 leaves
  // the choice of reader to detection. The paths are references to the locals above, which outlive
  // the table.
  const struct {
    const CString& path;
    int id;
    int nx;
  } rows[] = {{path, 52, 3}, {v3, 52, 2}, {mes, 51, 3}, {mes, 52, 0}, {path, 0, 3}, {v3, 0, 2}, {mes, 0, 3}};
  for (const auto& r : rows) {
    CObArray got;
    CLoadingStudiableParams params;
    EXPECT_EQ(LoadStudiablesFromFile(r.path, got, 1, 0, r.id, params), r.nx ? 1 : 0) << r.id;
    if (r.nx) {
      // This has to be fatal, because got[0] is read next and an empty array has no such element.
      ASSERT_EQ(got.GetSize(), 1);
      EXPECT_EQ(static_cast<CKXMatrix16*>(got[0])->GetNx(), r.nx) << r.id;
    }
    // The array holds bare pointers, so the loaded objects are deleted here in each round.
    for (INT_PTR k = 0; k < got.GetSize(); ++k) delete got[k];
  }
}
