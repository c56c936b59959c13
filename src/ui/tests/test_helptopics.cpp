// The help topics: ids to pages, pages chosen by the current studiable's kind, and the separate help
// files of operator, study and statistics pages.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "HelpTopics.h"

namespace {

int g_kind = 0;
int CurrentKind() { return g_kind; }

}  // namespace

TEST(HelpTopics, IdsFindTheirPagesAndKindsChooseTheVariant) {
  PFN_CURRENT_STUDIABLE_KIND old = SetHelpStudiableKindSource(&CurrentKind);
  struct Case {
    UINT id;
    int kind;  // 1 profile, 2 surface, 4 series, 8 binary image, 0 no document
    const char16_t* topic;
  };
  const Case cases[] = {
      {100001, 0, u"/HTML/Operators/Operator.htm"},
      {523, 0, u"/HTML/Document/DocumentTemplate.htm#ApplyToDirectory"},
      {32916, 2, u"/HTML/Studies/Study3DAbbottCurveInteractive.htm"},
      {32916, 1, u"/HTML/Studies/Study2DAbbottCurveInteractive.htm"},
      // No series row after its marker: the next series row further down (that of 32907).
      {32916, 4, u"/HTML/Parameters/Para.htm"},
      {32916, 8, u"/HTML/Introduction.htm"},
      {32916, 0, u"/HTML/Introduction.htm"},
      {328, 4, u"/HTML/Operators/OperatorSeries2DLevelling.htm"},
      {328, 1, u"/HTML/Operators/Operator2DLevelling.htm"},
      {32943, 2, u"/HTML/Studies/Study3DMeasurementStepHeight.htm"},
      {33011, 0, u"/HTML/Illustrations/IllustrationToleranceLimits.htm"},
      {4242, 2, u"/HTML/Introduction.htm"},
  };
  for (const Case& c : cases) {
    g_kind = c.kind;
    EXPECT_EQ(FindHelpTopic(c.id), CString(c.topic)) << c.id << " kind " << c.kind;
  }
  SetHelpStudiableKindSource(old);
  EXPECT_EQ(IsHelpTopicId(4242), 0);
  EXPECT_EQ(IsHelpTopicId(100001), 1);
  EXPECT_EQ(IsHelpTopicId(150017), 1);
}

TEST(HelpTopics, PagesWithAFileOfTheirOwnOpenThere) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("help-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const CString folder = CString::FromUtf8((dir.string() + "/").c_str());
  const CString main = folder + u"Help.chm";
  EXPECT_EQ(HelpTopicAddress(main, u"/HTML/Operators/Operator2DLevelling.htm#Methods"),
            main + u"::/HTML/Operators/Operator2DLevelling.htm#Methods");
  std::ofstream(dir / "Operator2DLevelling.chm") << "x";
  std::ofstream(dir / "Statistics.chm") << "x";
  std::ofstream(dir / "Operator.chm") << "x";
  struct Case {
    const char16_t* topic;
    const char16_t* file;
  };
  for (const Case& c : {Case{u"/HTML/Operators/Operator2DLevelling.htm#Methods", u"Operator2DLevelling.chm"},
                        Case{u"/HTML/Statistics/StatisticsSummary.htm", u"Statistics.chm"},
                        Case{u"/HTML/Operators/Operator.htm", u"Help.chm"},
                        Case{u"/HTML/Document/DocumentLocking.htm", u"Help.chm"}})
    EXPECT_EQ(HelpTopicAddress(main, c.topic), folder + c.file + u"::" + c.topic) << CString(c.topic).ToUtf8();
  std::filesystem::remove_all(dir);
}
