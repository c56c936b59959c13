// Units, header texts and the conversions between the object structure and the 512-byte header.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "VelkHeader.h"
#include "VelkObjectInfos.h"
#include "VelkTestUtil.h"

namespace {

// Each text goes through a padded 16-byte field, the form a unit has in the header. Rows marked
// false check only the return value, so their code and factor are fillers.
TEST(VelkUnits, ParseFollowsFamilyOrderAndIgnoresCase) {
  struct Case {
    const char* text;
    bool found;
    int32_t code;
    double factor;
  };
  // The byte B0 and the letter C are two literals because a hex escape takes all hex digits that
  // follow it: "\xB0C" would be one character too large for a byte. "\xB5m" needs no split, since
  // m is not a hex digit.
  const Case cases[] = {
      {"NM", true, 2, 1e-6},          // case ignored
      {"mn", true, 5, 0.001},         // the newton family comes before the minute of family 12
      {"                ", true, 0, 1},  // blank: the empty unit of family 0
      {"\xB5m", true, 2, 0.001},      // micro sign, byte B5
      {"\xC5", true, 2, 1e-7},        // angstrom
      {"  mm  ", true, 2, 1},         // trimmed
      {"m", true, 2, 1000},
      {"h", true, 12, 3600},
      {"\xB0" "C", true, 9, 1},
      {"furlong", false, 0, 0},
  };
  for (const Case& c : cases) {
    char field[16];
    velk::PutFixedText(field, 16, c.text, static_cast<int>(std::strlen(c.text)));
    // Neither -1 is an expected value, so a parser that reports success without setting an output
    // fails its row.
    int32_t code = -1;
    double factor = -1;
    EXPECT_EQ(ParseVelkUnit(field, 16, code, factor), c.found) << c.text;
    if (c.found) {
      EXPECT_EQ(code, c.code) << c.text;
      EXPECT_DOUBLE_EQ(factor, c.factor) << c.text;
    }
  }
}

// Two kinds of failure are told apart. A family from 0 to 14 with a factor it lacks gives the text
// "unknown", while a family outside that range gives a null pointer, which a caller must test
// before using the name.
TEST(VelkUnits, NameOfFamilyAndFactor) {
  EXPECT_STREQ(GetVelkUnitName(2, 1.0), "mm");
  EXPECT_STREQ(GetVelkUnitName(2, 0.001), "um");  // first unit with that factor
  EXPECT_STREQ(GetVelkUnitName(0, 1.0), "unknown");
  EXPECT_STREQ(GetVelkUnitName(2, 0.5), "unknown");
  EXPECT_STREQ(GetVelkUnitName(14, 1.0), "digit");
  EXPECT_EQ(GetVelkUnitName(15, 1.0), nullptr);
  EXPECT_EQ(GetVelkUnitName(-1, 1.0), nullptr);
}

TEST(VelkInfos, UnitsRoundTripThroughTheHeader) {
  // Code 0 with a text of the table comes back as the family code, values in the reference unit.
  TVelkObjectInfos s = velktest::MakeInfos(2, 4, 3, 0, 10);
  // Code 0 leaves the text to decide the unit. The micrometre has factor 0.001 in family 2, so the
  // step 0.5 comes back as 0.0005 and the offset 2.0 as 0.002, with code 2 and an empty text.
  s.nXUnitCode = 0;
  std::strcpy(s.strXUnit, "\xB5m");
  s.fXStep = 0.5f;
  s.fXOffset = 2.0f;
  s.nYUnitCode = 2;  // "mm" in both Y unit texts
  s.nZUnitCode = 0;
  std::strcpy(s.strZUnit, "furlong");
  s.fZStep = 3.0f;

  TVelkHeader h;
  ASSERT_EQ(InfosToVelkHeader(s, h), 1);
  // Header texts are padded with spaces and have no terminator, so they are compared by length and
  // not as C strings.
  EXPECT_EQ(std::string(h.strYStepUnit, 16), "mm              ");
  EXPECT_EQ(std::string(h.strYLengthUnit, 16), "mm              ");
  EXPECT_EQ(std::string(h.strZLengthUnit, 16), "furlong         ");

  h.fZUnitRatio = 2.0f;  // a foreign unit keeps its text; the step is divided by the ratio
  TVelkObjectInfos r;
  r.nStructSize = 430;
  ASSERT_EQ(VelkHeaderToInfos(h, r), 1);
  // The unary plus passes a copy of the value. EXPECT_EQ binds references to its arguments, and a
  // field of a packed layout may lie at an address not aligned for its type.
  EXPECT_EQ(+r.nXUnitCode, 2);
  EXPECT_STREQ(r.strXUnit, "");
  EXPECT_FLOAT_EQ(r.fXStep, 0.0005f);
  EXPECT_FLOAT_EQ(r.fXOffset, 0.002f);
  EXPECT_EQ(+r.nZUnitCode, 0);
  EXPECT_STREQ(r.strZUnit, "furlong");
  // The step 3.0 divided by the ratio 2.0 gives 1.5. The text is not in the unit table, so the
  // code stays 0 and no reference unit is applied.
  EXPECT_FLOAT_EQ(r.fZStep, 1.5f);
  EXPECT_EQ(+r.nStructSize, 430);
}

// Each case starts again from a valid structure and spoils it in one respect, so a refusal can
// come from nothing else. Unit codes 15 and -1 lie just outside the families 0 to 14.
TEST(VelkInfos, RefusedStructures) {
  TVelkHeader h;
  TVelkObjectInfos s = velktest::MakeInfos(2, 4, 3, 0, 10);
  s.nZUnitCode = 15;
  EXPECT_EQ(InfosToVelkHeader(s, h), 0);
  s = velktest::MakeInfos(2, 4, 3, 0, 10);
  s.nTUnitCode = -1;
  EXPECT_EQ(InfosToVelkHeader(s, h), 0);
  s = velktest::MakeInfos(2, 0, 3, 0, 10);
  EXPECT_EQ(InfosToVelkHeader(s, h), 0);
  // 65536 x 65536 is 4294967296, which wraps to 0 in 32 bits. The count has to be checked in a
  // wider type or before multiplying.
  s = velktest::MakeInfos(2, 65536, 65536, 0, 10);  // more points than the header can count
  EXPECT_EQ(InfosToVelkHeader(s, h), 0);
  s = velktest::MakeInfos(2, 4, 3, 0, 10);
  s.fYStep = NAN;
  EXPECT_EQ(InfosToVelkHeader(s, h), 0);
}

TEST(VelkInfos, TextsAreBoundedByTheirFields) {
  TVelkObjectInfos s = velktest::MakeInfos(2, 4, 3, 0, 10);
  std::memset(s.strObjectName, 'a', sizeof s.strObjectName);  // no terminator at all
  std::memset(s.ClientInfo, 'c', sizeof s.ClientInfo);
  TVelkHeader h;
  ASSERT_EQ(InfosToVelkHeader(s, h), 1);
  EXPECT_EQ(std::string(h.strObjectName, 30), std::string(30, 'a'));
  // The 8 letters of "operator" and 22 spaces make up the 30 bytes of the field.
  EXPECT_EQ(std::string(h.strOperatorName, 30), "operator" + std::string(22, ' '));

  // Reading: 128 characters of client text fill the 128-byte field whole, with no terminator.
  TVelkObjectInfos r;
  r.nStructSize = 430;
  ASSERT_EQ(VelkHeaderToInfos(h, r), 1);
  // The array is compared by its size because it holds no terminator. One written after the 128
  // characters would land in nCommentSize, which the next check would show.
  EXPECT_EQ(std::string(r.ClientInfo, sizeof r.ClientInfo), std::string(128, 'c'));
  EXPECT_EQ(r.nCommentSize, s.nCommentSize);  // the field after it untouched
  // Here a terminator does follow the 30 characters, so the structure's array is longer than the
  // header field.
  EXPECT_STREQ(r.strObjectName, std::string(30, 'a').c_str());

  // Trailing spaces and zero bytes are cleared, inner ones kept.
  std::memcpy(h.strOperatorName, "two  words \0\0  ", 15);
  // The 15 bytes copied hold zeros, hence memcpy with a count, and these 15 spaces complete the
  // field of 30. Clearing from the end stops at the s of "words", so the two inner spaces stay.
  std::memset(h.strOperatorName + 15, ' ', 15);
  ASSERT_EQ(VelkHeaderToInfos(h, r), 1);
  EXPECT_STREQ(r.strOperatorName, "two  words");
}

// A trip to an older layout and back keeps what that layout has room for, and the rest comes back
// empty or zero. The 339-byte layout loses the unit text and the T spacing; the 390-byte one keeps
// the unit text but loses the T spacing and T axis name.
TEST(VelkInfos, OlderLayoutsKeepTheirFields) {
  TVelkObjectInfos s = velktest::MakeInfos(4, 7, 1, -5, 5);
  std::strcpy(s.strXUnit, "furlong");
  s.fTSpacing = 2.5f;
  std::strcpy(s.strTAxisName, "time");
  std::strcpy(s.ClientInfo, "client");
  s.nCommentSize = 12;
  s.nInverted = 1;
  s.nYear = 1999;

  TVelkObjectInfos339 s339;
  InfosV430ToV339(s, s339);
  EXPECT_EQ(+s339.nStructSize, 339);
  TVelkObjectInfos back;
  InfosV339ToV430(s339, back);
  EXPECT_EQ(+back.nStructSize, 430);
  EXPECT_STREQ(back.strXUnit, "");
  EXPECT_EQ(+back.fTSpacing, 0.0f);
  EXPECT_STREQ(back.ClientInfo, "client");
  EXPECT_EQ(+back.nCommentSize, 12);
  EXPECT_EQ(+back.nInverted, 1);
  EXPECT_EQ(+back.nYear, 1999);
  EXPECT_EQ(+back.nZMin, -5);
  EXPECT_STREQ(back.strOperatorName, "operator");

  TVelkObjectInfos390 s390;
  InfosV430ToV390(s, s390);
  EXPECT_EQ(+s390.nStructSize, 390);
  // The structure is reused from the first trip, which left strXUnit empty, so "furlong" can only
  // come from the 390-byte layout.
  InfosV390ToV430(s390, back);
  EXPECT_STREQ(back.strXUnit, "furlong");
  EXPECT_EQ(+back.fTSpacing, 0.0f);
  EXPECT_STREQ(back.strTAxisName, "");
  EXPECT_EQ(+back.nCommentSize, 12);
}

TEST(VelkInfos, FillObjectInfosMarkerConvention) {
  struct Case {
    std::vector<int32_t> points;
    int32_t flag;
    int32_t result;
    int32_t zmin, zmax;
  };
  // With flag 1 the lowest value is the marker of non-measured points, and the lowest of the
  // others must be exactly two above it: -10 and -8 pass, -10 and 5 do not. In the last row the
  // marker INT32_MAX - 2 puts the minimum at INT32_MAX itself, the highest it can go without
  // overflow.
  const Case cases[] = {
      {{-10, -8, 5}, 1, 1, -8, 5},
      {{-10, -9, -8}, 1, 0, 0, 0},   // a value right above the marker
      {{-10, 5}, 1, 0, 0, 0},        // no value two above the marker
      {{7, 7, 7}, 1, 0, 0, 0},       // nothing marked
      {{3, -4, 9}, 0, 1, -4, 9},     // without the flag: plain range
      {{3, -4, 9}, 2, 1, -4, 9},     // only 1 means non-measured points
      {{INT32_MAX - 2, INT32_MAX}, 1, 1, INT32_MAX, INT32_MAX},
  };
  for (const Case& c : cases) {
    TVelkObjectInfos s;
    const int32_t n = static_cast<int32_t>(c.points.size());
    EXPECT_EQ(FillObjectInfos(&s, 1, n, 2, 1.0f, 0.0f, 1, 2, 1.0f, 0.0f, 2, 1.0f, 0.0f, c.points.data(), c.flag),
              c.result);
    // For refused rows the limits in the table are fillers and the structure is not looked at.
    if (c.result == 1) {
      EXPECT_EQ(+s.nZMin, c.zmin);
      EXPECT_EQ(+s.nZMax, c.zmax);
      EXPECT_EQ(+s.nSpecialPoints, c.flag == 1 ? 1 : 0);
    }
  }
  const int32_t p[4] = {1, 2, 3, 4};
  EXPECT_EQ(FillObjectInfos(nullptr, 1, 4, 2, 1, 0, 1, 2, 1, 0, 2, 1, 0, p, 0), 0);
  TVelkObjectInfos s;
  EXPECT_EQ(FillObjectInfos(&s, 1, 4, 2, 1, 0, 1, 2, 1, 0, 2, 1, 0, nullptr, 0), 0);
  EXPECT_EQ(FillObjectInfos(&s, 1, 0, 2, 1, 0, 1, 2, 1, 0, 2, 1, 0, p, 0), 0);
  // The same four points, 2 by 2, are refused for type 5 and accepted for type 6 on the next line,
  // so the type alone decides.
  EXPECT_EQ(FillObjectInfos(&s, 5, 2, 2, 1, 0, 2, 2, 1, 0, 2, 1, 0, p, 0), 0);
  ASSERT_EQ(FillObjectInfos(&s, 6, 2, 2, 1, 0, 2, 2, 1, 0, 2, 1, 0, p, 0), 1);
  EXPECT_STREQ(s.strXAxisName, "rho");
  EXPECT_STREQ(s.strYAxisName, "theta");
  EXPECT_STREQ(s.strZAxisName, "Z");
  // The structure still holds "theta" from the call before, so this shows that type 1 clears the Y
  // axis name.
  ASSERT_EQ(FillObjectInfos(&s, 1, 4, 2, 1, 0, 1, 2, 1, 0, 2, 1, 0, p, 0), 1);
  EXPECT_STREQ(s.strYAxisName, "");
}

// With non-measured points the marker, two below the minimum, must fit in 16 bits too. A minimum
// of -32766 puts it at -32768, which just fits; -32767 needs 32 bits. For INT32_MIN the marker
// would even leave the 32-bit range, and the answer must still be 32.
TEST(VelkHeaderCodec, BitsPerPointFromTheRange) {
  EXPECT_EQ(velk::ChooseBitsPerPoint(-32767, 100, true), 32);  // marker -32769 does not fit
  EXPECT_EQ(velk::ChooseBitsPerPoint(-32767, 100, false), 16);
  EXPECT_EQ(velk::ChooseBitsPerPoint(-32766, 32767, true), 16);
  EXPECT_EQ(velk::ChooseBitsPerPoint(-32768, 32767, false), 16);
  EXPECT_EQ(velk::ChooseBitsPerPoint(0, 32768, false), 32);
  EXPECT_EQ(velk::ChooseBitsPerPoint(INT32_MIN, 0, true), 32);
}

TEST(VelkHeaderCodec, CharacterSets) {
  using velk::ConvertHeaderByte;
  using velk::EHeaderCharset;
  for (int c = 0; c < 128; ++c) {
    EXPECT_EQ(ConvertHeaderByte(uint8_t(c), EHeaderCharset::readDos), c);
    EXPECT_EQ(ConvertHeaderByte(uint8_t(c), EHeaderCharset::write), c);
    EXPECT_EQ(ConvertHeaderByte(uint8_t(c), EHeaderCharset::readMac), c == 13 ? 10 : c);
  }
  // Letters written by the library read back as themselves.
  for (int c : {0xE9, 0xE8, 0xE0, 0xE7, 0xFC, 0xF6, 0xC4, 0xD6, 0xDC, 0xB5, 0xB1, 0xDF, 0xC9}) {
    // For example B5 is written as E6 and must be read back as B5.
    EXPECT_EQ(ConvertHeaderByte(ConvertHeaderByte(uint8_t(c), EHeaderCharset::write), EHeaderCharset::readDos), c)
        << std::hex << c;
  }
  // Single codes are fixed here because a round trip would also pass if writing and reading were
  // wrong in the same way.
  EXPECT_EQ(ConvertHeaderByte(0xB5, EHeaderCharset::write), 0xE6);
  EXPECT_EQ(ConvertHeaderByte(0xE9, EHeaderCharset::write), 0x82);
  EXPECT_EQ(ConvertHeaderByte(0x8E, EHeaderCharset::readMac), 0xE9);
  EXPECT_EQ(ConvertHeaderByte(0xBE, EHeaderCharset::readMac), 0xE6);
  EXPECT_EQ(ConvertHeaderByte(0xB7, EHeaderCharset::readDos), 0xB7);  // B0-DF unchanged
}

// The encoded bytes are read at fixed offsets, since encoding and decoding alone would not notice
// two fields that had changed places in both.
TEST(VelkHeaderCodec, FieldsAtTheirOffsets) {
  TVelkObjectInfos s = velktest::MakeInfos(2, 300, 200, -7, 70000);
  s.fXOffset = 1.25f;
  s.fTSpacing = 4.0f;
  s.nCommentSize = 9;
  TVelkHeader h;
  ASSERT_EQ(InfosToVelkHeader(s, h), 1);
  std::vector<uint8_t> b(512);
  velk::EncodeVelkHeader(h, b.data());
  EXPECT_EQ(velktest::Text(b, 0, 12), "ARVELO QUINT");
  EXPECT_EQ(velktest::Get16(b, 16), 1);
  EXPECT_EQ(velktest::Get16(b, 18), 2);
  EXPECT_EQ(velktest::Text(b, 20, 6), "sample");
  // The maximum 70000 is above 32767, so the points take 32 bits.
  EXPECT_EQ(velktest::Get16(b, 98), 32);
  EXPECT_EQ(velktest::Get32(b, 100), -7);
  EXPECT_EQ(velktest::Get32(b, 104), 70000);
  EXPECT_EQ(velktest::Get32(b, 108), 300);
  EXPECT_EQ(velktest::Get32(b, 112), 200);
  // The count of points is the product 300 x 200.
  EXPECT_EQ(velktest::Get32(b, 116), 60000);
  EXPECT_FLOAT_EQ(velktest::GetF(b, 120), 0.5f);
  EXPECT_EQ(velktest::Text(b, 180, 2), "mm");
  EXPECT_FLOAT_EQ(velktest::GetF(b, 276), 1.0f);
  EXPECT_EQ(velktest::Get16(b, 316), 2021);
  EXPECT_EQ(velktest::Get16(b, 334), 9);
  EXPECT_FLOAT_EQ(velktest::GetF(b, 466), 1.25f);
  EXPECT_FLOAT_EQ(velktest::GetF(b, 478), 4.0f);
  for (auto [o, n] : {std::pair{80, 2}, {94, 4}, {288, 2}, {294, 12}, {318, 2}, {324, 10}}) {
    // The vector starts as zeros, so this shows that the encoder puts nothing else in these gaps.
    // Bytes 94 to 97, for instance, end right before the bits per point at 98.
    for (int i = 0; i < n; ++i) EXPECT_EQ(b[o + i], 0) << "reserved byte " << o + i;
  }
  TVelkHeader back;
  velk::DecodeVelkHeader(b.data(), false, back);
  EXPECT_EQ(std::memcmp(&back.strCode, &h.strCode, 12), 0);
  EXPECT_EQ(+back.nXYCount, 60000);
  EXPECT_EQ(+back.fTSpacing, 4.0f);
}

}  // namespace
