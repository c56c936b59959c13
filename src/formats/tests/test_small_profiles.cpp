// ES text profiles (reader and writer) and Rodenstock RD2/RD3 files on fixtures written by the tests.
#include <gtest/gtest.h>

#include "FormatsTestHelpers.h"
#include "MessageBoxes.h"
#include "SmallProfileFiles.h"

using namespace ftest;

namespace {

class SmallProfileTest : public TempFolderTest {};

// Header with the counts, the Z resolution and the four ranges, then the lines as stored.
Bytes Rodenstock(int nx, int ny, int zResolution, double a, double b, double c, double d, const std::vector<int>& stored) {
  B f;
  f.pad(240).i16(ny).i16(nx).i16(0).i16(zResolution).pad(284).f64(a).f64(b).f64(c).f64(d).pad(476);
  for (int v : stored) f.i16(v);
  return f.v;
}

int s_nBoxes = 0;
int CountBox(const CString&, UINT, UINT) {
  ++s_nBoxes;
  return IDOK;
}

}  // namespace

TEST_F(SmallProfileTest, EsFilesReadAndWrite) {
  const struct {
    const char* count;
    bool bDetected;
  } counts[] = {{"5000", true}, {" 12 ", true}, {"12a", false}, {"0", false}, {"5001", false}, {"", false}};
  for (const auto& c : counts)
    EXPECT_EQ(IsEsFile(WriteText("d.es", std::string("name\r\n") + c.count + "\r\n1\r\n")) == TRUE, c.bDetected) << c.count;
  EXPECT_FALSE(IsEsFile(WriteText("d.tmp", "name\r\n3\r\n")));

  // Ten points announced, eight present: the last two are 0.
  const CString path = WriteText("e.tmp", "Bore 3\r\n10\r\n1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n");
  auto m = Own(LoadEsFile(path));
  ASSERT_TRUE(m);
  EXPECT_EQ(m->GetNx(), 10);
  EXPECT_EQ(m->GetName(), CString(u"Bore 3"));
  EXPECT_NEAR(m->GetStepMm(1), 0.004, 1e-15);
  EXPECT_NEAR((HeightMmAt(*m, 7, 0) - HeightMmAt(*m, 0, 0)) * 1e3, 0.07, 1e-9);
  EXPECT_NEAR(HeightMmAt(*m, 9, 0) - HeightMmAt(*m, 0, 0), -1e-5, 1e-12);
  const struct {
    const char* name;
    const char* text;
  } refused[] = {{"count not digits", "x\r\n1x\r\n1\r\n"},
                 {"no count", "x\r\n"},
                 {"a huge count in a small file", "x\r\n999999999\r\n1\r\n"},
                 {"height beyond 32 bits", "x\r\n2\r\n1\r\n99999999999\r\n"}};
  for (const auto& r : refused) EXPECT_FALSE(Own(LoadEsFile(WriteText("bad.tmp", r.text)))) << r.name;

  // The writer: heights in 0.01 µm of the levelled copy, "Profile" for an unnamed one.
  auto p = MakeSurface(50, 1, 300);
  p->SetName(u"");
  ASSERT_TRUE(SaveEsFile(PathOf("w.tmp"), p.get()));
  const Bytes written = Read(PathOf("w.tmp"));
  const std::string text(written.begin(), written.end());
  EXPECT_EQ(text.substr(0, 13), "Profile\r\n50\r\n");
  EXPECT_EQ(text.substr(text.size() - 4), "\r\n\r\n");
  auto back = Own(LoadEsFile(PathOf("w.tmp")));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->GetNx(), 50);
  // Levelling removes the slope; the sinusoid's extent stays within the 10 nm rounding.
  EXPECT_NEAR((back->GetZMax() - back->GetZMin()) * back->GetStepMm(3), (p->GetZMax() - p->GetZMin()) * p->GetStepMm(3), 0.2e-3);

  // A Z that is no length: the message, nothing written, the previous file kept.
  auto phase = MakeSurface(20, 1);
  phase->SetStepUnit(3, u"°");
  phase->SetLengthUnit(3, u"°");
  PFN_MESSAGE_BOX previous = SetMessageBoxHook(CountBox);
  s_nBoxes = 0;
  EXPECT_FALSE(SaveEsFile(PathOf("w.tmp"), phase.get()));
  SetMessageBoxHook(previous);
  EXPECT_EQ(s_nBoxes, 1);
  EXPECT_EQ(Read(PathOf("w.tmp")), written);
  const std::string good = "n\r\n3\r\n1\r\n2\r\n3\r\n";
  SweepHostile(*this, Bytes(good.begin(), good.end()), "h.tmp", [](const CString& f) { delete LoadEsFile(f); }, 60, 60);
}

TEST_F(SmallProfileTest, RodenstockProfilesAndSurfaces) {
  EXPECT_TRUE(IsRodenstockFile(u"a.rd2"));
  EXPECT_TRUE(IsRodenstockFile(u"a.RD3"));
  EXPECT_FALSE(IsRodenstockFile(u"a.rd2.tmp"));
  // 401 points from 0 to 4 mm: X step 0.01 mm; values below 0 lose their top bit.
  std::vector<int> values(401, 100);
  values[1] = -1;
  values[2] = -32768;
  auto p = Own(LoadRodenstockFile(Write("p.tmp", Rodenstock(401, 1, 2048, 0, 4, 0, 0, values))));
  ASSERT_TRUE(p);
  EXPECT_NEAR(p->GetStepMm(1), 0.01, 1e-12);
  EXPECT_NEAR((HeightMmAt(*p, 1, 0) - HeightMmAt(*p, 0, 0)) * 1e3, 32767 - 100, 1e-6);
  EXPECT_NEAR((HeightMmAt(*p, 2, 0) - HeightMmAt(*p, 0, 0)) * 1e3, -100, 1e-6);
  // Three lines: the first stored is the last of the surface; Y from 1 to 2 mm over 2 steps.
  auto s = Own(LoadRodenstockFile(Write("s.tmp", Rodenstock(2, 3, 1024, 1, 2, 0, 0.5, {5, 5, 3, 3, 1, 1}))));
  ASSERT_TRUE(s);
  EXPECT_EQ(s->GetNy(), 3);
  EXPECT_NEAR(s->GetStepMm(2), 0.5, 1e-12);
  EXPECT_NEAR(s->GetStepMm(1), 0.5, 1e-12);
  EXPECT_NEAR((HeightMmAt(*s, 0, 2) - HeightMmAt(*s, 0, 0)) * 1e3, 4 * 0.5, 1e-9);
  const struct {
    const char* name;
    Bytes file;
  } refused[] = {{"no line", Rodenstock(2, 0, 2048, 0, 1, 0, 0, {})},
                 {"16001 lines", Rodenstock(2, 16001, 2048, 0, 1, 0, 1, {1, 2})},
                 {"one point", Rodenstock(1, 1, 2048, 0, 1, 0, 0, {1})},
                 {"short line", Rodenstock(3, 1, 2048, 0, 1, 0, 0, {1, 2})},
                 {"zero resolution", Rodenstock(2, 1, 0, 0, 1, 0, 0, {1, 2})},
                 {"NaN range", Rodenstock(2, 1, 2048, 0, std::nan(""), 0, 0, {1, 2})}};
  for (const auto& r : refused) EXPECT_FALSE(Own(LoadRodenstockFile(Write("bad.tmp", r.file)))) << r.name;
  SweepHostile(*this, Rodenstock(2, 3, 1024, 1, 2, 0, 0.5, {5, 5, 3, 3, 1, 1}), "h.tmp",
               [](const CString& f) { delete LoadRodenstockFile(f); }, 100, 100);
}
