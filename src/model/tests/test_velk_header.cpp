// Matrix headers to and from the own surface-file format: the object information structure, the
// generation-1 object header it becomes in a file, the generation-2 axis records, and the wide
// object header of the foreign-format readers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "DiscMatrix.h"
#include "Exceptions.h"
#include "KXMatrix16Series.h"
#include "KXMatrixDouble.h"
#include "KXMatrixVelkHeader.h"
#include "NumbersPrefs.h"
#include "UnitFamilies.h"
#include "UnitNormalisation.h"
#include "Units.h"
#include "VelkObjectInfos.h"
#include "WideVelkHeader.h"

namespace {

// The size goes in after the memset, which would otherwise wipe it. Since the rest starts at zero,
// a test can tell a field that was left alone, as the failing conversion below does with
// nObjectType.
TVelkObjectInfos ZeroedInfos() {
  TVelkObjectInfos infos;
  std::memset(&infos, 0, sizeof(infos));
  infos.nStructSize = VELK_INFOS_430;
  return infos;
}

void Fill(CKXMatrix16& m) {
  // Modulo and cast come before the subtraction, so the unsigned index never has to go negative: k
  // = 0, 1, 2 give -50, -13, 24. As 37 and 101 share no factor, 101 samples in a row take each
  // value from -50 to 50 once.
  for (size_t k = 0; k < m.GetSampleCount(); ++k) m.GetSamples()[k] = static_cast<LONG>((k * 37) % 101) - 50;
  // The samples were written directly, so the Z range has to be recomputed before a header carries
  // it; ExpectSameHeader compares both bounds exactly.
  m.RecomputeZRange();
  m.m_strName = u"Sample 7 > Levelled > Filtered";
  m.m_strOperatorName = u"J\u00E9r\u00F4me";
  m.m_nAcquisitionType = 3;
  m.SetDate(2021, 6, 15, 13, 45, 30);
  m.m_dMeasureDuration = 12.5;
  m.m_dGaugeResolution = 0.25;
  m.m_bZAbsolute = 1;
  m.m_strXName = u"Long";
  m.m_strZName = u"Height";
}

// Sets numbers but no units: the values are meant in the units a new matrix starts with, noted on
// each line. The X step of 0.5 µm, for example, is 0.0005 mm in a header that counts in
// millimetres.
std::unique_ptr<CKXMatrix16> MetricMatrix(int nx, int ny) {
  auto m = std::make_unique<CKXMatrix16>(nx, ny);
  Fill(*m);
  m->m_dXStep = 0.5;        // µm
  m->m_dYStep = 2.0;        // µm
  m->m_dZStep = 0.75;       // nm
  m->m_dXOffset = 1.25;     // mm
  m->m_dYOffset = -0.0007;  // mm
  m->m_dZOffset = 0.5;      // µm
  return m;
}

std::unique_ptr<CKXMatrix16> ImperialMatrix(int nx, int ny) {
  auto m = MetricMatrix(nx, ny);
  // Steps and offsets keep the numbers of the metric matrix and are merely read in other units, so
  // the X step becomes 0.5 µin. The ratio must match the unit pair: 1e6 µin make one inch.
  for (SHORT a : {AXIS_X, AXIS_Y, AXIS_Z}) {
    m->SetStepUnit(a, u"\u00B5in");
    m->SetLengthUnit(a, u"in");
    m->SetUnitRatio(a, 1e6);
  }
  m->m_dXOffset = 0.05;  // in
  return m;
}

// A polar matrix: 36 angular points of 10° make the full 360° turn. Y has the degree as both step
// and length unit, hence its ratio of 1, while X stays a length in µm.
std::unique_ptr<CKXMatrix16> Disc() {
  auto d = std::make_unique<CDiscMatrix>(10, 36);
  Fill(*d);
  d->m_dXStep = 100;  // µm
  d->m_strYStepUnit = d->m_strYLengthUnit = u"\u00B0";
  d->m_dYRatio = 1;
  d->m_dYStep = 10;
  EXPECT_EQ(d->GetStudiableType(), STUDIABLE_DISC);
  return d;
}

// The same physical header: steps and offsets in millimetres, names, identity and Z range. The
// wide header has no Z absolute flag to carry.
void ExpectSameHeader(const CKXMatrix16& a, const CKXMatrix16& b, bool bWithAbsolute = true) {
  for (SHORT axis : {AXIS_X, AXIS_Y, AXIS_Z}) {
    SCOPED_TRACE(axis);
    // Steps pass through floats in the file structures, so the tolerance is relative, one
    // millionth of the value, which stays meaningful for steps far below a micrometre.
    EXPECT_NEAR(b.GetStepMm(axis), a.GetStepMm(axis), std::fabs(a.GetStepMm(axis)) * 1e-6);
    // The fixed 1e-9 keeps the tolerance above zero when the expected offset is 0.
    EXPECT_NEAR(b.GetAxisOffsetMm(axis), a.GetAxisOffsetMm(axis), 1e-9 + std::fabs(a.GetAxisOffsetMm(axis)) * 1e-6);
    EXPECT_EQ(b.GetAxisName(axis), a.GetAxisName(axis));
    // Compares the family and not the unit itself, because a round trip may bring µm back as mm.
    EXPECT_EQ(IsSameUnitFamily(b.GetLengthUnit(axis), a.GetLengthUnit(axis)), TRUE);
  }
  EXPECT_EQ(b.m_zMin, a.m_zMin);
  EXPECT_EQ(b.m_zMax, a.m_zMax);
  if (bWithAbsolute) {
    EXPECT_EQ(b.m_bZAbsolute, a.m_bZAbsolute);
  }
  EXPECT_EQ(b.m_nAcquisitionType, a.m_nAcquisitionType);
  EXPECT_EQ(b.m_strOperatorName, a.m_strOperatorName);
  EXPECT_EQ(b.GetDate(), a.GetDate());
  EXPECT_FLOAT_EQ(static_cast<float>(b.m_dGaugeResolution), static_cast<float>(a.m_dGaugeResolution));
  EXPECT_FLOAT_EQ(static_cast<float>(b.m_dMeasureDuration), static_cast<float>(a.m_dMeasureDuration));
  EXPECT_EQ(b.GetStudiableType(), a.GetStudiableType());
}

// A studiable rebuilt from a header the way a loader does: a matrix of the same class and size.
std::unique_ptr<CKXMatrix16> Rebuilt(const CKXMatrix16& like) {
  // The disc has to be asked for first: it is a CKXMatrix16 too, and falling through to the plain
  // class would lose the studiable type that ExpectSameHeader checks.
  if (dynamic_cast<const CDiscMatrix*>(&like)) return std::make_unique<CDiscMatrix>(like.m_nx, like.m_ny);
  return std::make_unique<CKXMatrix16>(like.m_nx, like.m_ny);
}

// Generation 2 keeps each axis as a record: identifier, name, unit code, step, offset, absolute flag.
std::vector<BYTE> AxisRecord(int nId, const char* pszName, int32_t nCode, float fStep, float fOffset, int32_t nAbs) {
  std::vector<BYTE> r(CKXBaseMatrix::AXIS_RECORD_SIZE, 0);
  // Writes the low byte first whatever the byte order of the machine, and byte by byte because
  // fields such as the one at 29 are not aligned.
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) r[at + i] = static_cast<BYTE>(v >> (8 * i));
  };
  put32(0, static_cast<uint32_t>(nId));
  put32(4, static_cast<uint32_t>(r.size()));
  // At most 16 characters land in bytes 12 to 27. Byte 28 keeps the zero of the vector's
  // initialisation, so even a name of 16 characters or more stays terminated before the unit code
  // at 29.
  std::strncpy(reinterpret_cast<char*>(r.data() + 12), pszName, 16);
  put32(29, static_cast<uint32_t>(nCode));
  uint32_t bits;
  std::memcpy(&bits, &fStep, 4);
  put32(33, bits);
  std::memcpy(&bits, &fOffset, 4);
  put32(37, bits);
  put32(41, static_cast<uint32_t>(nAbs));
  return r;
}

// Holds a factory instead of a matrix, so construction waits until a test runs and each test may
// change its own copy.
struct Sample {
  const char* name;
  std::function<std::unique_ptr<CKXMatrix16>()> make;
};

const Sample kSamples[] = {
    {"metric profile", [] { return MetricMatrix(64, 1); }},
    {"metric surface", [] { return MetricMatrix(9, 7); }},
    {"imperial profile", [] { return ImperialMatrix(64, 1); }},
    {"imperial surface", [] { return ImperialMatrix(9, 7); }},
    {"disc", [] { return Disc(); }},
};

}  // namespace

TEST(VelkHeader, StudiablesRoundTripThroughTheInformationStructure) {
  for (const Sample& s : kSamples) {
    SCOPED_TRACE(s.name);
    const auto a = s.make();
    TVelkObjectInfos infos = ZeroedInfos();
    MatrixToVelkInfos(*a, infos);
    // The unary plus hands the macro a copy of the value, so that its reference parameter does not
    // bind to the field itself.
    EXPECT_EQ(+infos.nStructSize, VELK_INFOS_430);
    EXPECT_EQ(+infos.nObjectType, a->GetStudiableType());
    EXPECT_STREQ(infos.strObjectName, "* Sample 7 *");
    auto b = Rebuilt(*a);
    MatrixFromVelkInfos(*b, infos);
    ExpectSameHeader(*a, *b);
    EXPECT_EQ(b->m_strName, CString(u"* Sample 7 *"));
    // The structure has one unit code per axis, so step and length come back in the same unit and
    // the ratio is 1, whatever it was in the source.
    EXPECT_EQ(b->m_dXRatio, 1.0);
  }
}

TEST(VelkHeader, StudiablesRoundTripThroughAGenerationOneFileHeader) {
  for (const Sample& s : kSamples) {
    SCOPED_TRACE(s.name);
    const auto a = s.make();
    TVelkObjectInfos infos = ZeroedInfos();
    MatrixToVelkInfos(*a, infos);
    TVelkHeader h;
    // An ASSERT, since the steps after it would encode a header that was not filled.
    ASSERT_EQ(InfosToVelkHeader(infos, h), 1);
    uint8_t raw[velk::kHeaderSize];
    velk::EncodeVelkHeader(h, raw);
    TVelkHeader back;
    velk::DecodeVelkHeader(raw, false, back);
    TVelkObjectInfos read = ZeroedInfos();
    ASSERT_EQ(VelkHeaderToInfos(back, read), 1);
    auto b = Rebuilt(*a);
    MatrixFromVelkInfos(*b, read);
    ExpectSameHeader(*a, *b);
  }
}

TEST(VelkHeader, StudiablesRoundTripThroughGenerationTwoAxisRecords) {
  for (const Sample& s : kSamples) {
    SCOPED_TRACE(s.name);
    const auto a = s.make();
    TVelkObjectInfos infos = ZeroedInfos();
    MatrixToVelkInfos(*a, infos);
    auto b = Rebuilt(*a);
    // Identifiers 5, 6 and 7 address X, Y and Z. The absolute flag travels in the Z record alone;
    // X and Y pass 0, and the flag must still be 1 at the end.
    b->SetAxisFromRecord(AxisRecord(5, infos.strXAxisName, infos.nXUnitCode, infos.fXStep, infos.fXOffset, 0).data());
    b->SetAxisFromRecord(AxisRecord(6, infos.strYAxisName, infos.nYUnitCode, infos.fYStep, infos.fYOffset, 0).data());
    b->SetAxisFromRecord(
        AxisRecord(7, infos.strZAxisName, infos.nZUnitCode, infos.fZStep, infos.fZOffset, infos.nAbsolute).data());
    for (SHORT axis : {AXIS_X, AXIS_Y, AXIS_Z}) {
      EXPECT_NEAR(b->GetStepMm(axis), a->GetStepMm(axis), std::fabs(a->GetStepMm(axis)) * 1e-6) << axis;
      EXPECT_NEAR(b->GetAxisOffsetMm(axis), a->GetAxisOffsetMm(axis), 1e-7) << axis;
      EXPECT_EQ(b->GetAxisName(axis), a->GetAxisName(axis));
    }
    EXPECT_EQ(b->m_bZAbsolute, 1);
  }
}

TEST(VelkHeader, SeriesMembersRoundTripAndRejoin) {
  CKXMatrix16Series series;
  for (int i = 0; i < 3; ++i) {
    auto m = MetricMatrix(32, 1);
    // Puts the members 1000 apart in Z, so a header that reached the wrong member would show in
    // the Z range comparison.
    m->AddToAll(i * 1000);
    m->RecomputeZRange();
    ASSERT_TRUE(series.InsertProfile(i, m.release()));
  }
  CKXMatrix16Series rebuilt;
  for (int i = 0; i < 3; ++i) {
    TVelkObjectInfos infos = ZeroedInfos();
    MatrixToVelkInfos(*series.GetMember(i), infos);
    auto b = std::make_unique<CKXMatrix16>(32, 1);
    MatrixFromVelkInfos(*b, infos);
    ExpectSameHeader(*series.GetMember(i), *b);
    ASSERT_TRUE(rebuilt.InsertProfile(i, b.release()));
  }
  EXPECT_EQ(rebuilt.m_nMemberCount, 3);
  EXPECT_EQ(rebuilt.GetStudiableType(), STUDIABLE_PROFILE_SERIES);
  // Near 0.0005 mm neighbouring floats lie about 6e-11 apart, so 1e-10 leaves room for the
  // rounding and little else.
  EXPECT_NEAR(rebuilt.GetStepMm(AXIS_X), series.GetStepMm(AXIS_X), 1e-10);  // a float in the file
}

TEST(VelkHeader, StudiablesRoundTripThroughTheWideHeader) {
  for (const Sample& s : kSamples) {
    SCOPED_TRACE(s.name);
    auto a = s.make();
    a->m_strComment = u"gone";
    VelkObjectHeader h;
    // Prefills the field so that the checks below show how far the conversion writes: a terminator
    // at 63, and the x at 64 untouched.
    std::fill_n(h.ClientInfo, 128, u'x');
    MatrixToWideHeader(*a, h);
    EXPECT_EQ(+h.nXYCount, a->m_nx * a->m_ny);
    // Counts the four characters of "gone" without a terminator, unlike the information structure,
    // where 40 characters give 41.
    EXPECT_EQ(+h.nCommentSize, 4);
    EXPECT_EQ(h.ClientInfo[63], u'\0');
    EXPECT_EQ(h.ClientInfo[64], u'x');
    // "* Sample 7 *" fills positions 0 to 11, so position 12 is the first one of padding: a space,
    // not a zero.
    EXPECT_EQ(h.strObjectName[12], u' ');
    auto b = Rebuilt(*a);
    MatrixFromWideHeader(*b, h);
    ExpectSameHeader(*a, *b, false);
    for (SHORT axis : {AXIS_X, AXIS_Y, AXIS_Z}) {  // the wide header keeps the units themselves
      EXPECT_EQ(b->GetStepUnit(axis), a->GetStepUnit(axis));
      EXPECT_EQ(b->GetLengthUnit(axis), a->GetLengthUnit(axis));
      EXPECT_EQ(b->GetUnitRatio(axis), a->GetUnitRatio(axis));
    }
    EXPECT_EQ(b->m_strName, CString(u"* Sample 7 *"));
    // The header carries the size of the comment but not its text, so the rebuilt matrix has none.
    EXPECT_TRUE(b->m_strComment.IsEmpty());
  }
}

TEST(VelkHeader, NamesUnitsAndCommentsAsWritten) {
  CKXMatrix16 m(11, 1);
  m.m_strName = u"Surface 1 > Levelled";
  EXPECT_EQ(VelkHeaderName(m), CString(u"* Surface 1 *"));
  m.m_strName = u"A name that is far longer than thirty characters";
  EXPECT_EQ(VelkHeaderName(m).GetLength(), 30);

  m.m_dXStep = 0.5;  // µm, lengths in mm
  m.m_strComment = CString(u'c', 40);
  TVelkObjectInfos infos = ZeroedInfos();
  MatrixToVelkInfos(m, infos);
  // 0.5 µm is written as 0.0005 with the code for mm, the length unit. The unit text stays empty
  // because the code already identifies the unit.
  EXPECT_FLOAT_EQ(+infos.fXStep, 0.0005f);
  EXPECT_EQ(+infos.nXUnitCode, 2);
  EXPECT_EQ(infos.strXUnit[0], '\0');
  EXPECT_EQ(+infos.nCommentSize, 41);
  EXPECT_EQ(+infos.nSpecialPoints, 0);
  CKXMatrix16 back(11, 1);
  MatrixFromVelkInfos(back, infos);
  EXPECT_FLOAT_EQ(static_cast<float>(back.m_dXStep), 0.0005f);
  EXPECT_EQ(back.m_strXStepUnit, CString(u"mm"));
  EXPECT_EQ(back.m_strXLengthUnit, CString(u"mm"));
  EXPECT_EQ(back.m_dXRatio, 1.0);

  m.m_strComment.Empty();
  // A unit without a code of its own: the header then holds code 0 and the text, and reading takes
  // the unit from that text.
  m.m_strXStepUnit = m.m_strXLengthUnit = u"furlong";
  m.m_dXRatio = 1;
  m.NewMask();
  // Every point is marked as measured, yet nSpecialPoints becomes 1, so here the presence of a
  // mask sets it and not a missing point.
  m.GetMask()->Fill(MASK_MEASURED);
  // Cleared again so that the 41 of the first pass cannot pass for a result of this one.
  infos = ZeroedInfos();
  MatrixToVelkInfos(m, infos);
  EXPECT_EQ(+infos.nCommentSize, 0);
  EXPECT_EQ(+infos.nXUnitCode, 0);
  EXPECT_STREQ(infos.strXUnit, "furlong");
  EXPECT_EQ(+infos.nSpecialPoints, 1);
  MatrixFromVelkInfos(back, infos);
  EXPECT_EQ(back.m_strXLengthUnit, CString(u"furlong"));
  EXPECT_EQ(back.m_strXStepUnit, CString(u"furlong"));
}

TEST(VelkHeader, OffsetsKeepFiveDecimals) {
  // Digits are cut, not rounded: rounding would give 12.34568.
  EXPECT_DOUBLE_EQ(ReduceOffsetToFiveDecimals(12.3456789f), 12.34567);
  // The float nearest to 0.0007 lies just below it, so cutting its exact value would give 0.00069;
  // the expected result is still 0.0007.
  EXPECT_DOUBLE_EQ(ReduceOffsetToFiveDecimals(0.0007f), 0.0007);
  EXPECT_DOUBLE_EQ(ReduceOffsetToFiveDecimals(-2.5f), -2.5);
  // Negative values are cut toward zero too; rounding down would give -0.00124.
  EXPECT_DOUBLE_EQ(ReduceOffsetToFiveDecimals(-0.00123456f), -0.00123);
  EXPECT_EQ(ReduceOffsetToFiveDecimals(std::nanf("")), 0.0);
}

TEST(VelkHeader, WideHeaderRatiosAreWholeNumbers) {
  VelkObjectHeader h;
  InitDefaultVelkHeader(h);
  // Rounds to the nearest whole number, 1000, where truncation would give 999.
  h.fXUnitRatio = 999.6f;
  h.fYUnitRatio = 0.001f;  // a step unit a thousand times the length unit: rounding would give 0
  CKXMatrix16 m(3, 3);
  MatrixFromWideHeader(m, h);
  EXPECT_EQ(m.m_dXRatio, 1000.0);
  EXPECT_FLOAT_EQ(static_cast<float>(m.m_dYRatio), 0.001f);
  EXPECT_EQ(m.m_dZRatio, 1000.0);
  EXPECT_EQ(m.m_strXStepUnit, CString(u"\u00B5m"));
  EXPECT_EQ(m.m_strZStepUnit, CString(u"nm"));
  EXPECT_TRUE(m.m_strName.IsEmpty());
}

TEST(VelkHeader, UnitsOutsideTheFamiliesFailTheObject) {
  CKXMatrix16 m(8, 1);
  m.m_strXStepUnit = u"s";  // a time step on a length axis
  TVelkObjectInfos infos = ZeroedInfos();
  EXPECT_THROW(MatrixToVelkInfos(m, infos), CUserException);
  // The exception must come before the first write, so a failed conversion leaves the structure as
  // it was.
  EXPECT_EQ(+infos.nObjectType, 0);  // nothing written

  infos = ZeroedInfos();
  infos.nZUnitCode = 15;
  EXPECT_THROW(MatrixFromVelkInfos(m, infos), CUserException);
  infos.nZUnitCode = -1;
  EXPECT_THROW(MatrixFromVelkInfos(m, infos), CUserException);
}

TEST(VelkHeader, DoubleMatricesTruncateTheirZRange) {
  // The double variant writes its Z range truncated toward zero and reads it back as whole values.
  CKXMatrixDouble m(4, 1);
  m.SetZRange(-2.7, 5.9);
  TVelkObjectInfos infos = ZeroedInfos();
  MatrixToVelkInfos(m, infos);
  // Toward zero means -2.7 becomes -2, where rounding down would give -3.
  EXPECT_EQ(+infos.nZMin, -2);
  EXPECT_EQ(+infos.nZMax, 5);
  VelkObjectHeader h;
  MatrixToWideHeader(m, h);
  EXPECT_EQ(+h.nZMin, -2);
  MatrixFromVelkInfos(m, infos);
  EXPECT_EQ(m.m_zMin, -2.0);
  EXPECT_EQ(m.m_zMax, 5.0);
}

TEST(VelkHeader, MatrixMembersCarryTheHeaderBothWays) {
  // Through the sample-matrix classes the loaders and the import bridge hold.
  for (const Sample& s : kSamples) {
    SCOPED_TRACE(s.name);
    const auto a = s.make();
    // Works through a const reference to the base class, so writing a header must neither need the
    // concrete type nor change the matrix.
    const CKXMatrix<LONG>& source = *a;
    TVelkObjectInfos infos = ZeroedInfos();
    source.ToVelkInfos(infos);
    auto b = Rebuilt(*a);
    static_cast<CKXMatrix<LONG>&>(*b).FromVelkInfos(infos);
    ExpectSameHeader(*a, *b);

    VelkObjectHeader h;
    source.ToWideHeader(h);
    auto c = Rebuilt(*a);
    static_cast<CKXMatrix<LONG>&>(*c).FromWideHeader(h);
    ExpectSameHeader(*a, *c, false);
  }
  CKXMatrixDouble d(4, 1);
  d.SetZRange(-2.7, 5.9);
  CKXMatrix<double>& base = d;
  TVelkObjectInfos infos = ZeroedInfos();
  base.ToVelkInfos(infos);
  EXPECT_EQ(+infos.nZMax, 5);
  VelkObjectHeader h;
  base.ToWideHeader(h);
  EXPECT_EQ(+h.nZMin, -2);
  // Overwrites the range of d with the truncated one. The infos were filled earlier from the
  // original range, so the last check reads their 5 and not a value truncated twice.
  base.FromWideHeader(h);
  EXPECT_EQ(d.m_zMin, -2.0);
  base.FromVelkInfos(infos);
  EXPECT_EQ(d.m_zMax, 5.0);
}
