// Heights-only text profiles and surfaces on fixtures written by the tests.
#include <gtest/gtest.h>

#include "Array.h"
#include "FormatsTestHelpers.h"
#include "LoadDispatcher.h"
#include "LoadQuestions.h"
#include "LoadingStudiableParams.h"
#include "MessageBoxes.h"
#include "UbmAsciiFile.h"

using namespace ftest;

namespace {

// Small text fixtures are written into a temporary folder, read with LoadUbmAsciiFile, and the
// matrix is compared by point counts, steps and heights relative to its first point. A stub
// standing in for the user supplies profile or surface sizes, accepts or cancels, and is installed
// through SetLoadQuestions, a setting shared by all the tests here. The same files also go through
// LoadStudiablesFromFile to check its return codes. The last tests save matrices as text, read
// them back, and check that a unit that is no length stops the save.
class UbmAsciiTest : public TempFolderTest {
 protected:
  void TearDown() override {
    // The installed answer object is a local of the test body, so the pointer must be cleared here
    // even when an ASSERT leaves the test early.
    SetLoadQuestions(nullptr);
    TempFolderTest::TearDown();
  }
};

// Plays the user for the two size questions; whatever else is asked falls to CRefusingQuestions.
// The sizes are total lengths, which the loader divides by the number of intervals.
class CUaSizeAnswer : public CRefusingQuestions {
 public:
  // False plays Cancel. The length and unit are filled in even then, so the loader has to go by
  // the return value and not by the outputs.
  bool bAnswer = true;
  BOOL AskProfileXSize(double& dLength, CString& strUnit) override {
    dLength = 4;
    strUnit = u"mm";
    return bAnswer ? TRUE : FALSE;
  }
  // 1 accepts the sizes, 0 cancels the load, and -1 says that the size cannot be asked, which
  // leaves the default steps.
  int nSizeAnswer = 1;
  int AskStudiableSize(double& dX, CString& strX, double& dY, CString& strY, BOOL bProfile) override {
    // A profile must be asked about through AskProfileXSize, so reaching this question with the
    // profile flag set is a failure.
    EXPECT_FALSE(bProfile);
    dX = 6;
    strX = u"mm";
    dY = 3;
    strY = u"µm";
    return nSizeAnswer;
  }
};

}  // namespace

TEST_F(UbmAsciiTest, ProfilesAndSurfaces) {
  // The expected Z step follows from the range of the values: a profile's range is spread over
  // 65536 steps, so 1.5 to 4.5 gives 3/65536 µm, while the surface from 0 to 6 gives 6 × 2.5e-5
  // µm. A flat profile has no range to divide and gets a step of 1 µm.
  const struct {
    const char* name;
    const char* file;
    std::string text;
    int nx, ny;
    double zStepUm;
    std::vector<double> heightsUm;  // above point 0, along the first row
  } cases[] = {
      {"values ended by commas after an empty line", "a.ua2", "\r\n1.5,\r\n2.5,\r\n4.5\r\n", 3, 1, 3.0 / 65536, {0, 1, 3}},
      {"a word ends the reading", "b.ua2", "1 2 word 3\r\n4\r\n", 2, 1, 1.0 / 65536, {0, 1}},
      {"semicolons, tabs and <CR> separate", "c.ua2", "1;2\t3<CR>5\n", 4, 1, 4.0 / 65536, {0, 1, 2, 4}},
      {"a surface in a profile's file is one long profile", "d.ua2", "1, 2\r\n3, 4\r\n", 4, 1, 3.0 / 65536, {0, 1, 2, 3}},
      {"a surface", "e.ua3", " 0, 1,  2\r\n4,5 ,6\r\n", 3, 2, 6 * 2.5e-5, {0, 1, 2}},
      {"a surface with line feeds only has no rows: read as a profile", "f.ua3", "0, 1, 2\n4, 5, 6\n", 6, 1, 6.0 / 65536, {0, 1, 2, 4}},
      {"a flat profile", "g.ua2", "7 7 7", 3, 1, 1.0, {0, 0, 0}},
  };
  for (const auto& c : cases) {
    const CString path = WriteText(c.file, c.text);
    EXPECT_TRUE(IsUbmAsciiFile(path)) << c.name;
    auto m = Own(LoadUbmAsciiFile(path, TRUE, nullptr));
    ASSERT_TRUE(m) << c.name;
    EXPECT_EQ(m->GetNx(), c.nx) << c.name;
    EXPECT_EQ(m->GetNy(), c.ny) << c.name;
    EXPECT_NEAR(m->GetStepMm(3) * 1e3, c.zStepUm, 1e-12) << c.name;
    // Heights are stored as whole Z steps, so a difference may be off by rounding; one step is the
    // tolerance. Taking differences from point 0 leaves any common offset out of the comparison.
    for (size_t i = 0; i < c.heightsUm.size(); ++i)
      EXPECT_NEAR((HeightMmAt(*m, int(i), 0) - HeightMmAt(*m, 0, 0)) * 1e3, c.heightsUm[i], c.zStepUm) << c.name << " at " << i;
  }
  // The file is still there from the loop above. Its second row ends in 6 and its first starts
  // with 0, so a difference of 6 shows that rows keep the file's order; flipped rows would give 2
  // - 4 = -2.
  auto s = Own(LoadUbmAsciiFile(PathOf("e.ua3"), TRUE, nullptr));
  EXPECT_NEAR((HeightMmAt(*s, 2, 1) - HeightMmAt(*s, 0, 0)) * 1e3, 6, 6 * 2.5e-5);

  // Separators alone hold no value, so such a file is no more recognised than an empty one.
  for (const char* empty : {"", "\r\n , ;\t\r\n"}) EXPECT_FALSE(IsUbmAsciiFile(WriteText("h.ua2", empty)));
  // The text would do for a profile; it is the extension that rules it out.
  EXPECT_FALSE(IsUbmAsciiFile(WriteText("h.tmp", "1 2 3")));
  // The scaling case has a range of 1, hence a step of 1/65536, and 1000000 × 65536 is about
  // 6.6e10, far beyond the 2147483647 that a signed 32-bit sample can hold.
  const struct {
    const char* name;
    const char* file;
    std::string text;
  } refused[] = {{"one value", "r.ua2", "5\r\n"},
                 {"a word first", "r.ua2", "x 1 2"},
                 {"a height beyond 32 bits after scaling", "r.ua2", "1000000 1000001"},
                 {"a row short of commas, and words", "r.ua3", "a, b, c\r\nd, e\r\n"}};
  for (const auto& r : refused) EXPECT_FALSE(Own(LoadUbmAsciiFile(WriteText(r.file, r.text), TRUE, nullptr))) << r.name;
}

TEST_F(UbmAsciiTest, TheProfileSizeIsAskedUnlessQuiet) {
  const CString path = WriteText("p.ua2", "1 2 3 4 5");
  CUaSizeAnswer answer;
  SetLoadQuestions(&answer);
  auto m = Own(LoadUbmAsciiFile(path, FALSE, nullptr));
  ASSERT_TRUE(m);
  // Five points span four intervals, so the answered 4 mm gives 4 / 4 = 1 mm.
  EXPECT_NEAR(m->GetStep(1), 1.0, 1e-12);
  EXPECT_EQ(m->GetStepUnit(1), CString(u"mm"));
  // The answer is still installed, so a default step here proves that the quiet flag alone
  // suppresses the question.
  auto q = Own(LoadUbmAsciiFile(path, TRUE, nullptr));
  ASSERT_TRUE(q);
  EXPECT_NEAR(q->GetStep(1), Own(new CKXMatrix16(2, 1))->GetStep(1), 1e-12);

  // Cancel: nothing, the flag set, no other reader tried, and the dispatcher stops at once.
  answer.bAnswer = false;
  BOOL bCancelled = FALSE;
  EXPECT_FALSE(Own(LoadUbmAsciiFile(path, FALSE, &bCancelled)));
  EXPECT_TRUE(bCancelled);
  CObArray results;
  CLoadingStudiableParams params;
  // 2 is the code for a cancelled load, as against 1 for a loaded file; the array must stay empty.
  EXPECT_EQ(LoadStudiablesFromFile(path, results, 0, 0, 41, params), 2);
  EXPECT_EQ(results.GetSize(), 0);
  SetLoadQuestions(nullptr);
  for (int id : {41, 43, 0}) {
    EXPECT_EQ(LoadStudiablesFromFile(path, results, 1, 0, id, params), 1) << id;
    // The array holds bare pointers and frees none of them, so the objects are deleted before it
    // is emptied for the next format id.
    for (INT_PTR k = 0; k < results.GetSize(); ++k) delete results[k];
    results.RemoveAll();
  }

  // The same bytes run under both extensions because the extension decides between reading rows
  // and reading one long profile. A refused file gives null, which delete accepts.
  for (const char* file : {"s.ua3", "s.ua2"})
    SweepHostile(*this, Bytes{'1', ',', ' ', '2', '.', '5', '\r', '\n', '-', '3', ',', '4', 'e', '2', '\r', '\n'}, file,
                 [](const CString& p) { delete LoadUbmAsciiFile(p, TRUE, nullptr); });
}

TEST_F(UbmAsciiTest, TheSurfaceSizeIsAskedUnlessQuiet) {
  const CString path = WriteText("s.ua3", "1, 2, 3, 4\r\n5, 6, 7, 8\r\n9, 1, 2, 3\r\n");
  const double dDefaultStep = Own(new CKXMatrix16(2, 2))->GetStep(1);
  CUaSizeAnswer answer;
  // Without questions, quiet, or where the size cannot be asked: the default steps.
  for (bool bInstalled : {false, true}) {
    SetLoadQuestions(bInstalled ? &answer : nullptr);
    answer.nSizeAnswer = -1;
    for (BOOL bQuiet : {TRUE, FALSE}) {
      auto m = Own(LoadUbmAsciiFile(path, bQuiet, nullptr));
      ASSERT_TRUE(m);
      EXPECT_NEAR(m->GetStep(1), dDefaultStep, 1e-12);
      EXPECT_NEAR(m->GetStep(2), dDefaultStep, 1e-12);
    }
  }
  answer.nSizeAnswer = 1;
  auto m = Own(LoadUbmAsciiFile(path, FALSE, nullptr));
  ASSERT_TRUE(m);
  // Four points across 6 mm make three intervals of 2 mm; three rows across 3 µm make two of 1.5
  // µm.
  EXPECT_NEAR(m->GetStep(1), 2.0, 1e-12);
  EXPECT_EQ(m->GetStepUnit(1), CString(u"mm"));
  // Both lateral axes in the longer one's units: 1.5 um as 0.0015 mm.
  EXPECT_NEAR(m->GetStep(2), 0.0015, 1e-12);
  EXPECT_EQ(m->GetLengthUnit(2), CString(u"mm"));
  // The stub would now accept with 6 mm, yet a quiet load must still take the default step.
  auto q = Own(LoadUbmAsciiFile(path, TRUE, nullptr));
  ASSERT_TRUE(q);
  EXPECT_NEAR(q->GetStep(1), dDefaultStep, 1e-12);

  answer.nSizeAnswer = 0;
  BOOL bCancelled = FALSE;
  EXPECT_FALSE(Own(LoadUbmAsciiFile(path, FALSE, &bCancelled)));
  EXPECT_TRUE(bCancelled);
  CObArray results;
  CLoadingStudiableParams params;
  EXPECT_EQ(LoadStudiablesFromFile(path, results, 0, 0, 43, params), 2);
  EXPECT_EQ(results.GetSize(), 0);
}

namespace {

// The hook is a plain function pointer and can carry no state, so the text it receives is passed
// to the test through this global.
CString g_uaBox;
int RecordUaBox(const CString& text, UINT, UINT) {
  g_uaBox = text;
  return IDOK;
}

}  // namespace

TEST_F(UbmAsciiTest, WrittenProfilesAndSurfacesReadBack) {
  auto surface = MakeSurface(7, 4);
  const CString ua3 = PathOf("w.ua3");
  ASSERT_TRUE(SaveUbmAsciiSurface(surface.get(), ua3, nullptr));
  auto s = Own(LoadUbmAsciiFile(ua3, TRUE, nullptr));
  ASSERT_TRUE(s);
  EXPECT_EQ(s->GetNx(), 7);
  EXPECT_EQ(s->GetNy(), 4);
  // Both sides are taken relative to their own first point, and 0.002 µm allows for rounding to
  // whole Z steps.
  for (int j = 0; j < 4; ++j)
    for (int i = 0; i < 7; ++i)
      EXPECT_NEAR((HeightMmAt(*s, i, j) - HeightMmAt(*s, 0, 0)) * 1e3,
                  (HeightMmAt(*surface, i, j) - HeightMmAt(*surface, 0, 0)) * 1e3, 2e-3)
          << i << "," << j;

  auto profile = MakeSurface(9, 1);
  const CString ua2 = PathOf("w.ua2");
  ASSERT_TRUE(SaveUbmAsciiProfile(profile.get(), ua2));
  auto p = Own(LoadUbmAsciiFile(ua2, TRUE, nullptr));
  ASSERT_TRUE(p);
  EXPECT_EQ(p->GetNx(), 9);
  for (int i = 0; i < 9; ++i)
    EXPECT_NEAR((HeightMmAt(*p, i, 0) - HeightMmAt(*p, 0, 0)) * 1e3,
                (HeightMmAt(*profile, i, 0) - HeightMmAt(*profile, 0, 0)) * 1e3, 2e-3)
        << i;
}

TEST_F(UbmAsciiTest, AZUnitThatIsNoLengthIsToldAndNothingIsWritten) {
  // The hook outlives the test unless it is put back at the end; the checks in between are
  // EXPECTs, which do not return early and skip that.
  const PFN_MESSAGE_BOX previous = SetMessageBoxHook(&RecordUaBox);
  for (bool bSurface : {false, true}) {
    // Emptied on each pass, so that the surface save cannot pass on the message left by the
    // profile save.
    g_uaBox.Empty();
    auto m = MakeSurface(5, bSurface ? 3 : 1);
    m->SetStepUnit(3, u"N");
    const CString path = PathOf(bSurface ? "n.ua3" : "n.ua2");
    EXPECT_FALSE(bSurface ? SaveUbmAsciiSurface(m.get(), path, nullptr) : SaveUbmAsciiProfile(m.get(), path));
    EXPECT_EQ(g_uaBox, CString(u"Altitude is not a length unit.\nThe surface can't be saved"));
    EXPECT_FALSE(std::filesystem::exists(path.ToUtf8()));
  }
  SetMessageBoxHook(previous);
}
