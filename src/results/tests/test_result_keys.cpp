// Keys of earlier versions read as today's.
#include <gtest/gtest.h>

#include "ResultKeys.h"
#include "ResultManager.h"
#include "ResultsTestEnv.h"

TEST(ResultKeys, ParameterKeysOfEarlierVersionsReadAsTodays) {
  const struct {
    const char16_t* stored;
    const char16_t* current;
  } cases[] = {
      // The cut-off was in mm, followed by the studiable's unit and a blank.
      {u"Ra (GS 0.8 µm )", u"Ra (GS 0.8 mm)"},
      {u"Ra (GS 0.8 mm )", u"Ra (GS 0.8 mm)"},
      {u"Rk (DIN 0.8 nm )", u"Rk (DIN 0.8 mm)"},
      {u"Ra (RC-PC 2.5 in )", u"Ra (RC-PC 2.5 mm)"},
      {u"Sa (RGS 0.025 µm )", u"Sa (RGS 0.025 mm)"},
      {u"Rmr (SPL 0.8 µm 20 )", u"Rmr (SPL 0.8 mm 20)"},
      {u"Rz (RC 0.25 mm 1 2 3)", u"Rz (RC 0.25 mm 1 2 3)"},
      // Settings without a cut-off; the first one followed the filter's code.
      {u"Pmr (0.001 2 )", u"Pmr (0.001 2)"},
      {u"Rmr (GS20 )", u"Rmr (GS 20)"},
      {u"HTrc (2.5 5 15)", u"HTrc (2.5 5 15)"},
      // Today's keys, and keys of other results, as they are.
      {u"Ra (GS 0.8 mm)", u"Ra (GS 0.8 mm)"},
      {u"Rmr (GS 20)", u"Rmr (GS 20)"},
      {u"> Pa", u"> Pa"},
      {u"Isotropy (form removed)", u"Isotropy (form removed)"},
      {u"Angle (°)", u"Angle (°)"},
      {u"Area ( mm2)", u"Area ( mm2)"},
      {u"Wavelength", u"Wavelength"},
      {u"()", u"()"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CString(c.current), CurrentResultKey(c.stored)) << CString(c.stored).ToUtf8();
    EXPECT_EQ(CString(c.current), CurrentResultKey(c.current)) << CString(c.current).ToUtf8();
  }
}

TEST(ResultKeys, TheIsotropyStudysIsotropyIsToldByWhatFollows) {
  const struct {
    const char16_t* key;
    const char16_t* next;
    const char16_t* renamed;
  } cases[] = {{u"Isotropy", u"Periodicity", u"Isotropy (form removed)"},
               {u"Isotropy", u"Period", u"Isotropy (form removed)"},
               {u"Isotropy", u"Direction of period", u"Isotropy (form removed)"},
               {u"Isotropy", u"First Direction", u""},
               {u"Isotropy", u"", u""},
               {u"Periodicity", u"Period", u""}};
  for (const auto& c : cases)
    EXPECT_EQ(CString(c.renamed), RenamedResultKey(c.key, c.next)) << CString(c.next).ToUtf8();
}

// A tracking frame saved with an old key finds the value its frame publishes under today's, and
// only that frame's.
TEST(ResultKeys, SavedNamesFindTodaysResultOfTheirFrame) {
  CRecordingOwner owner;
  CResultManager results(&owner);
  results.AddResult(5, u"Ra", u"µm", 1.5, u"Ra (GS 0.8 mm)");
  results.AddResult(6, u"Isotropy (form removed)", u"%", 17, u"Isotropy (form removed)");
  results.AddResult(7, u"Isotropy", u"%", 77, u"");
  const struct {
    int owner;
    const char16_t* saved;
    double value;  // 0: none
  } cases[] = {{5, u"Ra (GS 0.8 µm )", 1.5}, {5, u"Ra (GS 0.8 mm)", 1.5}, {6, u"Ra (GS 0.8 µm )", 0},
               {6, u"Isotropy", 17},          {7, u"Isotropy", 77},       {5, u"Isotropy", 0}};
  for (const auto& c : cases) {
    const CResultHolder* h = results.FindResultByName(c.owner, c.saved);
    EXPECT_EQ(c.value != 0, h != nullptr) << c.owner << " " << CString(c.saved).ToUtf8();
    if (h) {
      EXPECT_EQ(c.value, h->m_dValue);
    }
  }
}
