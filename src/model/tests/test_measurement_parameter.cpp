// Measurement parameters: parsing comment lines, moving them out of a comment, labels and the
// archive form of the list.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Archive.h"
#include "Exceptions.h"
#include "File.h"
#include "MeasurementParameter.h"
#include "Resources.h"
#include "objects_fixture.h"

using namespace objects_test;

namespace {

// The parser hands back a raw pointer that the caller must delete. Wrapping it at once keeps every
// early exit of a test free of leaks, and a line that is not recognised arrives as an empty
// pointer.
std::unique_ptr<CMeasurementParameter> Parse(const WCHAR* line) {
  return std::unique_ptr<CMeasurementParameter>(ParseMeasurementParameter(line));
}

// Label texts of the string table as a translation would install them.
class LabelScope {
 public:
  // The texts hold for the life of the object. Because the destructor removes them, a failed
  // ASSERT, which returns from the test early, still leaves the string table as it was for the
  // next test.
  LabelScope() {
    QInstallStringOverrides({{2752, u"Name of the selected gauge"},
                             {2761, u"Sens de mesure"},
                             {2862, u"bidirectionnel"}});
  }
  ~LabelScope() { QRemoveStringOverrides(); }
};

}  // namespace

TEST(MeasurementParameter, ParsesKeyValueLines) {
  struct Case {
    const WCHAR* line;
    int id;  // -1: not recognised
    const WCHAR* value;
    // A valueLabelId of -1 on a recognised line means that the value has no label and is shown as
    // stored. Rows with id -1 leave the loop before these two fields are read.
    int labelId, valueLabelId;
  };
  // Keys and values are matched by exact case and as a whole: "BIDIRECTIONAL" gets label 2862 and
  // "bidirectional" none, "0" gets 2850 and "10" none. A leading space already spoils the key,
  // while a trailing space stays in the value. In "SENSOR_NAMEMOON" the letters M, O, O and N all
  // occur in the key, so nothing is left as value; in "RANGE_SIZE100" the digit 1 does not, so
  // "100" remains. "NOSE " after an equals sign is kept whole although its letters occur in the
  // key too.
  const Case cases[] = {
      {u"SENSOR_NAME = SG-7", 502, u"SG-7", 2752, -1},
      {u"SENSOR_NAME=SG-7", 502, u"SG-7", 2752, -1},
      {u"MEASUREMENT_DIRECTION = BIDIRECTIONAL", 512, u"BIDIRECTIONAL", 2761, 2862},
      {u"MEASUREMENT_DIRECTION = bidirectional", 512, u"bidirectional", 2761, -1},
      {u"MEASUREMENT_DIRECTION = NORTH_SOUTH", 512, u"NORTH_SOUTH", 2761, 2860},
      // glued text goes as far as its characters occur in the key
      {u"SENSOR_NAMEMOON", 502, u"", 2752, -1},
      {u"RANGE_SIZE100", 504, u"100", 2754, -1},
      {u"RANGE_NAME =  == A", 503, u"A", 2753, -1},
      {u"SENSOR_NAME = NOSE ", 502, u"NOSE ", 2752, -1},
      {u"CLA_MEASUREMENT_MODE = AVERAGE", 511, u"AVERAGE", 2780, 2856},
      {u"SENSOR_ADJUSTMENT = OFF", 509, u"OFF", 2759, 2850},
      {u"STRAIGHTNESS_CORRECTION = OFF", 527, u"OFF", 2775, 2850},
      {u"LINEARISATION_METHOD = HORIZONTAL", 525, u"HORIZONTAL", 2773, 2867},
      {u"NON_MEASURED_POINT_FILLIN = 0", 531, u"0", 2779, 2850},
      {u"NON_MEASURED_POINT_FILLIN = 10", 531, u"10", 2779, -1},
      {u"ORIGIN_SET = YES", 528, u"YES", 2776, 2864},
      {u"sensor_name = x", -1, nullptr, 0, 0},
      {u" SENSOR_NAME = x", -1, nullptr, 0, 0},
      {u"SENSOR", -1, nullptr, 0, 0},
      {u"", -1, nullptr, 0, 0},
  };
  for (const Case& c : cases) {
    auto p = Parse(c.line);
    const std::string line = CString(c.line).ToUtf8();
    if (c.id < 0) {
      EXPECT_EQ(p, nullptr) << line;
      continue;
    }
    // The checks below dereference the result, so a missing one has to end the test here.
    ASSERT_NE(p, nullptr) << line;
    EXPECT_EQ(p->nId, c.id) << line;
    EXPECT_EQ(p->strValue, CString(c.value)) << line;
    EXPECT_EQ(p->nLabelId, c.labelId) << line;
    EXPECT_EQ(p->nValueLabelId, c.valueLabelId) << line;
  }
  EXPECT_EQ(Parse(u"TARVO_VERSION = 3.1")->strKey, CString(u"TARVO_VERSION"));
}

TEST(MeasurementParameter, DisplayTexts) {
  LabelScope labels;
  // Both lines carry the same word, but just the capitals match a known value. The first therefore
  // shows the translated text and the second its stored spelling behind the translated key.
  auto keyword = Parse(u"MEASUREMENT_DIRECTION = BIDIRECTIONAL");
  auto raw = Parse(u"MEASUREMENT_DIRECTION = Bidirectional");
  ASSERT_TRUE(keyword && raw);
  EXPECT_EQ(GetMeasurementParameterText(*keyword), CString(u"Sens de mesure: bidirectionnel"));
  EXPECT_EQ(GetMeasurementParameterText(*raw), CString(u"Sens de mesure: Bidirectional"));
  EXPECT_EQ(GetMeasurementParameterLabel(*keyword), CString(u"Sens de mesure"));

  // Built by hand, without the parser, so no label id is assigned and the key itself serves as
  // display name. The display line joins key and value with a colon, FormatNameValueLine with " =
  // ", the form the parser reads.
  CMeasurementParameter bare;
  bare.strKey = u"CUSTOM_KEY";
  bare.strValue = u"7";
  EXPECT_EQ(bare.GetDisplayName(), CString(u"CUSTOM_KEY"));
  EXPECT_EQ(bare.GetDisplayLine(), CString(u"CUSTOM_KEY: 7"));
  EXPECT_EQ(FormatNameValueLine(bare), CString(u"CUSTOM_KEY = 7"));
  // labels the string table lacks show the stored texts
  bare.nLabelId = 64999;
  bare.nValueLabelId = 64998;
  EXPECT_EQ(bare.GetDisplayLine(), CString(u"CUSTOM_KEY: 7"));
}

TEST(MeasurementParameter, ExtractMovesParameterLinesOutOfTheComment) {
  struct Case {
    const WCHAR* comment;
    const WCHAR* remaining;
    std::vector<int> ids;
  };
  // CR, LF and CR LF all count as line ends. As soon as one parameter is found the comment is
  // rebuilt: empty lines vanish and each remaining line ends in a single LF, even a last one that
  // had no line end, as "Line B" in the first case.
  const Case cases[] = {
      {u"Line A\r\nSENSOR_NAME = G1\r\nLine B", u"Line A\nLine B\n", {502}},
      {u"SENSOR_NAME = a\nRANGE_NAME = b\n\n", u"", {502, 503}},
      {u"x\rRANGE_SIZE = 2\r\r\ry\r\n", u"x\ny\n", {504}},
      // nothing recognised: the comment stays exactly as it was
      {u"plain\r\ncomment\r\n", u"plain\r\ncomment\r\n", {}},
      {u"\r\n\r\n", u"\r\n\r\n", {}},
      {u"", u"", {}},
  };
  for (const Case& c : cases) {
    CString strComment(c.comment);
    CMeasurementParameterList list;
    EXPECT_EQ(ExtractMeasurementParameters(strComment, list), static_cast<int>(c.ids.size()));
    EXPECT_EQ(strComment, CString(c.remaining)) << CString(c.comment).ToUtf8();
    // GetItemAt answers null outside the list, so the counts must agree before the loop
    // dereferences its results.
    ASSERT_EQ(list.GetCount(), static_cast<INT_PTR>(c.ids.size()));
    for (size_t i = 0; i < c.ids.size(); ++i) EXPECT_EQ(list.GetItemAt(static_cast<INT_PTR>(i))->nId, c.ids[i]);
  }
}

TEST(MeasurementParameterList, AccessByIndexAndId) {
  CMeasurementParameterList list;
  list.AddTail(ParseMeasurementParameter(u"SENSOR_NAME = a"));
  list.AddTail(ParseMeasurementParameter(u"ORIGIN_SET = NO"));
  EXPECT_EQ(list.GetItemAt(1)->nId, 528);
  EXPECT_EQ(list.GetItemAt(2), nullptr);
  EXPECT_EQ(list.GetItemAt(-1), nullptr);
  EXPECT_TRUE(list.ContainsId(502));
  EXPECT_FALSE(list.ContainsId(501));
  list.DeleteAll();
  EXPECT_TRUE(list.IsEmpty());
}

// ---- archive form --------------------------------------------------------------------------------

TEST(MeasurementParameterListArchive, StoresCountAndKeyValueLines) {
  CMeasurementParameterList list;
  list.AddTail(ParseMeasurementParameter(u"SENSOR_NAME=SG-7"));
  list.AddTail(ParseMeasurementParameter(u"ORIGIN_SET = YES"));
  const Bytes bytes = Store([&](CArchive& ar) { list.Serialize(ar); });
  // The text is put together from key and value rather than kept from the input:
  // "SENSOR_NAME=SG-7" was parsed without spaces and is written with them. Ids and label ids are
  // not in the bytes.
  EXPECT_EQ(bytes, B().u32(2).wide(u"SENSOR_NAME = SG-7").wide(u"ORIGIN_SET = YES").v);

  CMeasurementParameterList empty;
  EXPECT_EQ(Store([&](CArchive& ar) { empty.Serialize(ar); }), B().u32(0).v);
}

TEST(MeasurementParameterListArchive, LoadsRecognisedLinesAndDropsOthers) {
  // a narrow string is accepted too; the trailing marker shows where reading stopped
  const Bytes bytes =
      B().u32(3).wide(u"SENSOR_NAME = SG-7").wide(u"FOO = bar").narrow("ORIGIN_SET = YES").u32(0xCAFE).v;
  Load(bytes, [](CArchive& ar) {
    CMeasurementParameterList list;
    list.Serialize(ar);
    // Three strings are read and two kept. The unknown one must still be consumed in full, or the
    // third string and the marker would be read from the wrong place.
    ASSERT_EQ(list.GetCount(), 2);
    EXPECT_EQ(list.GetItemAt(0)->nId, 502);
    EXPECT_EQ(list.GetItemAt(0)->strValue, CString(u"SG-7"));
    EXPECT_EQ(list.GetItemAt(1)->nValueLabelId, 2864);
    DWORD marker = 0;
    ar >> marker;
    EXPECT_EQ(marker, 0xCAFEu);
  });

  // a count of zero or below reads nothing more
  for (DWORD count : {0u, 0xFFFFFFFFu, 0x80000000u}) {
    // Read as signed numbers the last two counts are -1 and the lowest 32-bit value. Taken as
    // unsigned they would start a long loop that eats the marker.
    Load(B().u32(count).u32(0xCAFE).v, [](CArchive& ar) {
      CMeasurementParameterList list;
      list.Serialize(ar);
      EXPECT_TRUE(list.IsEmpty());
      DWORD marker = 0;
      ar >> marker;
      EXPECT_EQ(marker, 0xCAFEu);
    });
  }
}

TEST(MeasurementParameterListArchive, TruncatedOrHostileInputIsAnArchiveError) {
  // The third case announces 40 characters and supplies one; the fourth holds two of the four
  // bytes of the count.
  const Bytes cases[] = {
      B().u32(0x7FFFFFFF).wide(u"SENSOR_NAME = a").v,   // count far beyond the bytes
      B().u32(2).wide(u"SENSOR_NAME = a").v,            // second string missing
      B().u32(1).u8(0xFF).u16(0xFFFE).u8(40).u16('S').v,  // string cut short
      B().u16(1).v,                                     // count cut short
  };
  for (const Bytes& bytes : cases) {
    // Stays -1 if the load returns normally, so a missing exception fails the comparison as well
    // as a wrong cause does.
    int nCause = -1;
    try {
      Load(bytes, [](CArchive& ar) {
        CMeasurementParameterList list;
        list.Serialize(ar);
      });
    } catch (CArchiveException& e) {
      nCause = e.m_cause;
    }
    EXPECT_EQ(nCause, CArchiveException::endOfFile);
  }
}

TEST(MeasurementParameterListArchive, RoundTripKeepsEveryField) {
  // The values include an inner space in "2 mm" and a trailing one in "1.0.4 ". Both must survive,
  // since the loader parses the stored line again to regain the ids and label ids.
  CString strComment(
      u"MEASUREMENT_DIRECTION = EAST_WEST\nSTYLUS_LENGTH = 2 mm\nCALIBRATED_DARK = NO\nFPGA_VERSION = 1.0.4 ");
  CMeasurementParameterList list;
  ASSERT_EQ(ExtractMeasurementParameters(strComment, list), 4);
  const Bytes bytes = Store([&](CArchive& ar) { list.Serialize(ar); });
  Load(bytes, [&](CArchive& ar) {
    CMeasurementParameterList back;
    back.Serialize(ar);
    ASSERT_EQ(back.GetCount(), list.GetCount());
    for (INT_PTR i = 0; i < list.GetCount(); ++i) {
      const CMeasurementParameter* a = list.GetItemAt(i);
      const CMeasurementParameter* b = back.GetItemAt(i);
      EXPECT_EQ(a->nId, b->nId);
      EXPECT_EQ(a->strKey, b->strKey);
      EXPECT_EQ(a->strValue, b->strValue);
      EXPECT_EQ(a->nLabelId, b->nLabelId);
      EXPECT_EQ(a->nValueLabelId, b->nValueLabelId);
    }
  });
}
