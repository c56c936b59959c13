// Archive forms of the matrix header and the samples: byte layouts, every header schema, the sample
// variants by document version and compression level, and hostile input.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "KXMatrix16.h"
#include "KXMatrixDouble.h"
#include "objects_fixture.h"

using namespace objects_test;

namespace {

// Written straight after an object and read back from the same archive. If a reader takes one
// field too many or too few, the value that comes out differs, so a wrong length shows even when
// all the fields checked look right.
constexpr DWORD kMatrixSentinel = 0xA11CE5ED;

// The CKXObject part as a matrix writes it by default (flag word 1), schema 14.
B& ObjectPart14(B& b, const char16_t* name = u"") {
  b.wide(name).wide(u"").wide(u"").wide(u"").i32(0).zeros(12).f64(0).wide(u"").i32(1).i32(0).f64(0).zeros(56);
  return b;
}

struct HeaderSpec {
  // Two separate numbers shape the bytes: nSchema is stored in the class record of CKXBaseMatrix,
  // while nVersion is the document version given to the archive and appears nowhere in these
  // bytes. A reader must therefore be given the same nVersion that HeaderPart used.
  unsigned nSchema = 20;
  int nVersion = 42;
  LONG nx = 2, ny = 1;
  double dXRatio = 1000, dYRatio = 1000;
  bool bMaskReference = true;  // a null mask reference when the schema has one
};

// A CKXBaseMatrix part (without its own class record) as a document of that version holds it.
B& HeaderPart(B& b, const HeaderSpec& h) {
  if (h.nVersion >= 2) {
    // Header schemas up to 9 are paired with object schema 2, which is a name and 64 bytes here;
    // later ones are paired with schema 14.
    const unsigned nObjectSchema = h.nSchema <= 9 ? 2 : 14;
    b.newClass("CKXObject", nObjectSchema);
    if (nObjectSchema == 2)
      b.wide(u"Old").zeros(64);
    else
      ObjectPart14(b, u"New");
  } else {
    // Before version 2 the object part is a bare name, with no class record in front of it.
    b.wide(u"Old");
  }
  // Up to schema 10 the header itself carries these texts. The last of them is what GetComment
  // returns in ReadsEveryHeaderSchema; with schema 20 the comment comes out empty.
  if (h.nSchema <= 10) {
    b.wide(u"Operator").wide(u"Path").i32(4).u16(1999).u16(12).u16(31).u16(23).u16(59).u16(58);
    b.f64(60).wide(u"Comment");
  }
  b.i32(h.nx).i32(h.ny).f64(2).f64(3).f64(0.5);
  b.wide(u"X").wide(u"Y").wide(u"Z");
  b.wide(u"\u00B5m").wide(u"\u00B5m").wide(u"nm");
  b.wide(u"mm").wide(u"mm").wide(u"\u00B5m");
  b.f64(h.dXRatio).f64(h.dYRatio).f64(1000);
  // The values 111 and 222 cannot pass for window bounds of these small matrices, so a reader that
  // fails to skip them goes wrong visibly.
  if (h.nVersion < 19) b.i32(111).i32(222);
  // The window bounds are inclusive: a 2 x 1 matrix gives 0, 1, 0, 0.
  b.i32(0).i32(h.nx - 1).i32(0).i32(h.ny - 1);
  // This flag word replaces the one of the object part. Schema 10 shows it: ObjectPart14 writes 1,
  // yet the matrix loaded must hold 7.
  if (h.nSchema <= 10) b.i32(7);
  // A null object reference in an archive is a 16-bit zero tag. Schema 1 has no mask slot at all,
  // so even these two bytes would shift everything after them.
  if (h.nSchema >= 2 && h.bMaskReference) b.u16(0);
  // The absolute flags arrived in two steps: the pair exists from schema 20, the single one on the
  // next line from schema 3. Schema 10 thus loads with m_bZAbsolute 1 and m_bXAbsolute 0.
  if (h.nSchema >= 20) b.i32(1).i32(1);
  if (h.nSchema >= 3) b.i32(1);
  if (h.nSchema >= 10) b.f64(0.25).f64(0.5).f64(0.75);
  if (h.nSchema >= 4) b.zeros(64);
  return b;
}

Bytes Ints(const std::vector<LONG>& v) {
  B b;
  for (LONG x : v) b.i32(x);
  return b.v;
}

// Every value here mirrors a default of HeaderSpec or a constant in HeaderPart and ObjectPart14.
// Change one side without the other and the byte comparison in WritesTheLayoutByteForByte fails.
std::unique_ptr<CKXMatrix16> SmallMatrix() {
  auto m = std::make_unique<CKXMatrix16>(2, 1);
  m->SetStep(AXIS_X, 2);
  m->SetStep(AXIS_Y, 3);
  m->SetStep(AXIS_Z, 0.5);
  m->SetStepUnit(AXIS_X, u"\u00B5m");
  m->SetStepUnit(AXIS_Y, u"\u00B5m");
  m->SetStepUnit(AXIS_Z, u"nm");
  m->SetLengthUnit(AXIS_X, u"mm");
  m->SetLengthUnit(AXIS_Y, u"mm");
  m->SetLengthUnit(AXIS_Z, u"\u00B5m");
  m->SetUnitRatio(AXIS_X, 1000);
  m->SetUnitRatio(AXIS_Y, 1000);
  m->SetUnitRatio(AXIS_Z, 1000);
  m->m_bXAbsolute = m->m_bYAbsolute = m->m_bZAbsolute = 1;
  m->SetAxisOffset(AXIS_X, 0.25);
  m->SetAxisOffset(AXIS_Y, 0.5);
  m->SetAxisOffset(AXIS_Z, 0.75);
  m->SetName(u"New");
  m->GetSamples()[0] = -3;
  m->GetSamples()[1] = 40;
  // The samples were set through the raw pointer, so the Z range must be brought up to date before
  // the matrix is stored: the range is part of the bytes written.
  m->RecomputeZRange();
  return m;
}

}  // namespace

TEST(MatrixArchive, WritesTheLayoutByteForByte) {
  auto m = SmallMatrix();
  B head;
  head.newClass("CKXMatrix16", 1).newClass("CKXBaseMatrix", 20);
  HeaderSpec spec;
  HeaderPart(head, spec);
  // This pair is the Z range, not the samples, although the two samples happen to have the same
  // values. At level 0 the stream therefore ends in -3, 40, -3, 40.
  head.i32(-3).i32(40);

  EXPECT_EQ(B(head).bytes(Ints({-3, 40})).v, StoreObject(m.get(), 42, 0));
  // At a level above 0 the samples become a 32-bit count of compressed bytes followed by the zlib
  // block. The copy B(head) keeps the shared prefix unchanged for both expectations.
  EXPECT_EQ(B(head).i32(static_cast<LONG>(Deflate(Ints({-3, 40})).size())).bytes(Deflate(Ints({-3, 40}))).v,
            StoreObject(m.get(), 42, 6));
}

TEST(MatrixArchive, RoundTripsWithMaskAndParametersAtEveryLevel) {
  CKXMatrix16 m(64, 48);
  // The remainder is cast to LONG before 50000 is taken off, because the subtraction in size_t
  // would wrap below zero. For k = 13, 102947 % 100003 is 2944, giving -47056.
  for (size_t k = 0; k < m.GetSampleCount(); ++k) m.GetSamples()[k] = static_cast<LONG>(k * 7919 % 100003) - 50000;
  m.RecomputeZRange();
  m.SetName(u"Surface 1 > Levelled");
  ASSERT_EQ(1, m.NewMask());
  m.GetMask()->Fill(MASK_MEASURED);
  m.GetMask()->Cell(5, 7) = MASK_NOT_MEASURED;
  auto* pList = new CMeasurementParameterList;
  pList->AddTail(ParseMeasurementParameter(u"SENSOR_NAME = S1"));
  m.SetMeasurementParameters(pList);
  // The level goes to both the writer and the reader, since it decides whether a byte count and a
  // zlib block are expected or plain samples.
  for (int nLevel : {0, 1, 9}) {
    std::unique_ptr<CKXMatrix16> p(LoadObject<CKXMatrix16>(StoreObject(&m, 42, nLevel), 42, nLevel));
    ASSERT_TRUE(p) << nLevel;
    EXPECT_TRUE(p->IsEqual(&m)) << nLevel;
    EXPECT_EQ(m.GetName(), p->GetName());
    ASSERT_NE(nullptr, p->GetMeasurementParameters());
    EXPECT_EQ(1, p->GetMeasurementParameters()->GetCount());
  }

  CKXMatrixDouble d(3, 2);
  for (size_t k = 0; k < 6; ++k) d.GetSamples()[k] = 0.1 * static_cast<double>(k) - 0.25;
  d.RecomputeZRange();
  std::unique_ptr<CKXMatrixDouble> pd(LoadObject<CKXMatrixDouble>(StoreObject(&d, 42, 6), 42, 6));
  ASSERT_TRUE(pd);
  EXPECT_TRUE(pd->IsEqual(&d));
}

TEST(MatrixArchive, ReadsEveryHeaderSchema) {
  struct Case {
    unsigned nSchema;
    int nVersion;
    BOOL bZAbsolute, bXAbsolute;
    double dZOffset;
    const char16_t* comment;
    LONG nFlag;
  } cases[] = {
      {20, 42, 1, 1, 0.75, u"", 1},
      {20, 18, 1, 1, 0.75, u"", 1},  // two ignored ints before the window
      {10, 42, 1, 0, 0.75, u"Comment", 7},
      {9, 42, 1, 0, 0.0, u"Comment", 7},
      {3, 42, 1, 0, 0.0, u"Comment", 7},
      {2, 42, 0, 0, 0.0, u"Comment", 7},
      {1, 1, 0, 0, 0.0, u"Comment", 7},
  };
  for (const Case& c : cases) {
    HeaderSpec spec;
    spec.nSchema = c.nVersion == 1 ? 1 : c.nSchema;
    spec.nVersion = c.nVersion;
    B b;
    b.newClass("CKXBaseMatrix", c.nSchema);
    HeaderPart(b, spec).u32(kMatrixSentinel);
    std::unique_ptr<CKXBaseMatrix> p;
    // The object and the sentinel have to be read within one archive, which is why this test calls
    // Load with its own function instead of LoadObject.
    DWORD after = 0;
    Load(b.v,
         [&](CArchive& ar) {
           p.reset(static_cast<CKXBaseMatrix*>(ar.ReadObject(RUNTIME_CLASS(CKXBaseMatrix))));
           ar >> after;
         },
         c.nVersion);
    ASSERT_TRUE(p) << c.nSchema;
    EXPECT_EQ(kMatrixSentinel, after) << "schema " << c.nSchema << " version " << c.nVersion;
    EXPECT_EQ(2, p->GetNx());
    EXPECT_EQ(c.bZAbsolute, p->m_bZAbsolute) << c.nSchema;
    EXPECT_EQ(c.bXAbsolute, p->m_bXAbsolute) << c.nSchema;
    EXPECT_EQ(c.dZOffset, p->GetAxisOffset(AXIS_Z)) << c.nSchema;
    EXPECT_EQ(CString(c.comment), p->GetComment()) << c.nSchema;
    EXPECT_EQ(c.nFlag, p->m_nFlagWord) << c.nSchema;
    EXPECT_EQ(0.5, p->GetStep(AXIS_Z));
    EXPECT_EQ(nullptr, p->GetMask());
  }
}

TEST(MatrixArchive, RatiosFollowTheUnitsUnlessNearlyEqual) {
  // The units, µm steps and mm lengths, imply a ratio of 1000. A stored 999.9999999 is close
  // enough to be kept as it is, while a stored 1 is replaced by 1000. Y follows the same rule only
  // when there is more than one row: 1 stays 1 for ny = 1 but becomes 1000 for ny = 3.
  struct Case {
    LONG ny;
    double dStoredX, dStoredY, dExpectedX, dExpectedY;
  } cases[] = {
      {1, 999.9999999, 5, 999.9999999, 5},  // a profile's Y ratio is not recomputed
      {1, 1, 1, 1000, 1},
      {3, 1000, 1, 1000, 1000},
  };
  for (const Case& c : cases) {
    HeaderSpec spec;
    spec.ny = c.ny;
    spec.dXRatio = c.dStoredX;
    spec.dYRatio = c.dStoredY;
    B b;
    b.newClass("CKXBaseMatrix", 20);
    std::unique_ptr<CKXBaseMatrix> p(LoadObject<CKXBaseMatrix>(HeaderPart(b, spec).v));
    ASSERT_TRUE(p);
    EXPECT_EQ(c.dExpectedX, p->GetUnitRatio(AXIS_X));
    EXPECT_EQ(c.dExpectedY, p->GetUnitRatio(AXIS_Y));
  }
}

TEST(MatrixArchive, SampleFormsByVersionAndLevel) {
  // 70000 does not fit in 16 bits, so a reader that takes the wrong sample width cannot produce
  // it. The 16-bit case has a payload of its own, where 0xFFFF must be sign-extended to -1 and not
  // read as 65535.
  const std::vector<LONG> samples = {-1, 70000};
  struct Case {
    const char* what;
    int nVersion, nLevel;
    // From version 19 the Z range is stored between header and samples. The 100 to 200 written
    // below does not match the samples, whose true range is -1 to 70000, so a range recomputed on
    // loading would be noticed.
    bool bZRange;
    Bytes payload;
    LONG zMin, zMax;
  } cases[] = {
      {"16-bit samples", 7, 0, false, B().u16(0xFFFF).u16(5).v, -1, 5},
      {"raw, range recomputed", 12, 0, false, Ints(samples), -1, 70000},
      {"raw whatever the level", 15, 6, false, Ints(samples), -1, 70000},
      {"compressed, range recomputed", 18, 6, false,
       B().i32(static_cast<LONG>(Deflate(Ints(samples)).size())).bytes(Deflate(Ints(samples))).v, -1, 70000},
      {"stored range used as read", 19, 0, true, Ints(samples), 100, 200},
      {"compressed with stored range", 42, 9, true,
       B().i32(static_cast<LONG>(Deflate(Ints(samples)).size())).bytes(Deflate(Ints(samples))).v, 100, 200},
  };
  for (const Case& c : cases) {
    HeaderSpec spec;
    spec.nVersion = c.nVersion;
    B b;
    b.newClass("CKXMatrix16", 1).newClass("CKXBaseMatrix", 20);
    HeaderPart(b, spec);
    if (c.bZRange) b.i32(100).i32(200);
    b.bytes(c.payload).u32(kMatrixSentinel);
    std::unique_ptr<CKXMatrix16> p;
    DWORD after = 0;
    Load(b.v,
         [&](CArchive& ar) {
           p.reset(static_cast<CKXMatrix16*>(ar.ReadObject(nullptr)));
           ar >> after;
         },
         c.nVersion, c.nLevel);
    ASSERT_TRUE(p) << c.what;
    EXPECT_EQ(kMatrixSentinel, after) << c.what;
    EXPECT_EQ(-1, p->GetSamples()[0]) << c.what;
    EXPECT_EQ(c.zMin, p->GetZMin()) << c.what;
    EXPECT_EQ(c.zMax, p->GetZMax()) << c.what;
  }

  // Double samples of an old document are widened from 16 bits as well.
  HeaderSpec spec;
  spec.nVersion = 7;
  B b;
  b.newClass("CKXMatrixDouble", 1).newClass("CKXBaseMatrix", 20);
  // 0xFFFE is -2 as a signed 16-bit value.
  HeaderPart(b, spec).u16(0xFFFE).u16(3);
  std::unique_ptr<CKXMatrixDouble> pd(LoadObject<CKXMatrixDouble>(b.v, 7));
  ASSERT_TRUE(pd);
  EXPECT_EQ(-2.0, pd->GetSamples()[0]);
  EXPECT_EQ(3.0, pd->GetZMax());
}

TEST(MatrixArchive, HostileInputIsAnArchiveError) {
  auto matrix = [](LONG nx, LONG ny, const Bytes& after) {
    HeaderSpec spec;
    spec.nx = nx;
    spec.ny = ny;
    B b;
    b.newClass("CKXMatrix16", 1).newClass("CKXBaseMatrix", 20);
    // The lambda returns Bytes by value, so the result is copied out before the local builder is
    // destroyed.
    return HeaderPart(b, spec).bytes(after).v;
  };
  const Bytes range = B().i32(0).i32(0).v;
  const Bytes shortStream = Deflate(Ints({1, 2, 3}));  // 12 bytes for a 2 x 2 matrix
  // The sizes sit on either side of the limits. 65536 x 65536 is 2^32, which would wrap to 0 in 32
  // bits, whereas 50000 x 40000 is 2,000,000,000, below 2^31, and passes as a count but needs
  // 8,000,000,000 bytes. Such a size must end in an archive error with the cause listed, not in
  // another kind of failure.
  struct Case {
    const char* what;
    Bytes bytes;
    int nLevel;
    int cause;
  } cases[] = {
      {"negative size", matrix(-2, 1, range), 0, CArchiveException::badIndex},
      {"more samples than 32-bit indexes", matrix(65536, 65536, range), 0, CArchiveException::badIndex},
      {"8 GB of samples announced", matrix(50000, 40000, B(B{range}).zeros(16).v), 0,
       CArchiveException::endOfFile},
      {"truncated samples", matrix(2, 2, B(B{range}).i32(1).v), 0, CArchiveException::endOfFile},
      {"negative compressed size", matrix(2, 2, B(B{range}).i32(-1).zeros(20).v), 6, CArchiveException::badIndex},
      {"compressed size beyond the input", matrix(2, 2, B(B{range}).i32(500).zeros(20).v), 6,
       CArchiveException::endOfFile},
      {"block inflating short", matrix(2, 2, B(B{range}).i32(static_cast<LONG>(shortStream.size())).bytes(shortStream).v),
       6, CArchiveException::genericException},
      {"not a zlib block", matrix(2, 2, B(B{range}).i32(16).zeros(16).v), 6, CArchiveException::genericException},
      {"8 GB from a 10-byte block", matrix(50000, 40000, B(B{range}).i32(10).zeros(10).v), 6,
       CArchiveException::genericException},
  };
  for (const Case& c : cases) EXPECT_EQ(c.cause, LoadCause(c.bytes, 42, c.nLevel)) << c.what;
}

TEST(MatrixArchive, TheMaskMustBeANewMaskOfTheMatrixSize) {
  CKXMatrix16 m(3, 2);
  for (size_t k = 0; k < 6; ++k) m.GetSamples()[k] = static_cast<LONG>(k);
  ASSERT_EQ(1, m.NewMask());
  m.GetMask()->Fill(MASK_MEASURED);
  const Bytes bytes = StoreObject(&m);
  const Bytes maskRecord = B().newClass("CMask", 10).i32(3).i32(2).v;
  const auto at = std::search(bytes.begin(), bytes.end(), maskRecord.begin(), maskRecord.end());
  ASSERT_NE(bytes.end(), at);
  {
    // The unchanged bytes must load first, so that the failures below can be put down to the edits
    // alone.
    std::unique_ptr<CKXMatrix16> p(LoadObject<CKXMatrix16>(bytes));
    ASSERT_TRUE(p);
    EXPECT_TRUE(p->IsEqual(&m));
  }

  // A 2 x 3 mask has the same cell count, but not the matrix's shape.
  Bytes swapped = bytes;
  // The class record takes 11 bytes: a 16-bit new-class tag, the 16-bit schema, the 16-bit name
  // length and the 5 letters of CMask. The two 32-bit sizes follow, low byte first, so width and
  // height start at offsets 11 and 15.
  const size_t nDims = static_cast<size_t>(at - bytes.begin()) + 11;
  swapped[nDims] = 2;
  swapped[nDims + 4] = 3;
  EXPECT_EQ(CArchiveException::genericException, LoadCause(swapped));

  // Another class in the mask's place.
  CKXObject other;
  // The stream is cut just before the mask record and a complete CKXObject, class record included,
  // is put there.
  Bytes wrongClass(bytes.begin(), at);
  const Bytes otherBytes = StoreObject(&other);
  wrongClass.insert(wrongClass.end(), otherBytes.begin(), otherBytes.end());
  EXPECT_EQ(CArchiveException::badClass, LoadCause(wrongClass));

  // Two matrices: in the second, the mask slot refers back to the first matrix's mask. Numbering of
  // the archive: 1 class CKXMatrix16, 2 the first matrix, 3 and 4 the classes CKXBaseMatrix and
  // CKXObject, 5 class CMask, 6 the first mask; the second mask is written as class 5 (tag 0x8005).
  CKXMatrix16 second(m);
  // Both matrices go through one archive, so the numbering runs on from the first to the second
  // and the classes are not described again.
  const Bytes two = Store([&](CArchive& ar) {
    ar.WriteObject(&m);
    ar.WriteObject(&second);
  });
  const Bytes secondMaskRecord = B().u16(0x8005).i32(3).i32(2).v;
  const auto secondMask = std::search(two.begin(), two.end(), secondMaskRecord.begin(), secondMaskRecord.end());
  ASSERT_NE(two.end(), secondMask);
  Bytes shared(two.begin(), secondMask);
  // The 16-bit tag 6, low byte first, refers back to object 6, the first matrix's mask. It takes
  // the place of the whole second mask record of 94 bytes; the rest of the second matrix is kept,
  // so the reference is the only thing wrong.
  shared.push_back(6);
  shared.push_back(0);
  const std::ptrdiff_t nMaskBytes = 2 + 8 + 20 + 64;  // tag, sizes, cells, reserve
  shared.insert(shared.end(), secondMask + nMaskBytes, two.end());
  // Stays -1 if the assertion in the lambda fails, since that leaves only the lambda; the check
  // after Load then fails too.
  int nCause = -1;
  Load(shared, [&](CArchive& ar) {
    // The first matrix is kept alive during the second read, because the tag there leads to its
    // mask.
    std::unique_ptr<CObject> first(ar.ReadObject(nullptr));
    ASSERT_TRUE(first);
    nCause = ArchiveCause([&] { std::unique_ptr<CObject> p(ar.ReadObject(nullptr)); });
  });
  EXPECT_EQ(CArchiveException::badIndex, nCause);
}

TEST(MatrixArchive, ArchivableModelClassesAreCreatedByName) {
  // A document names the class of each object it holds: every archivable class of the model must be
  // found by that name and made as itself.
  RegisterModelClasses();
  const char* names[] = {"CKXObject",     "CKXObjectList",     "CMask",  "CKXBaseMatrix", "CKXMatrix16",
                         "CKXMatrix32",   "CKXMatrixDouble",   "CSnake", "CBinaryMatrix", "CDiscMatrix",
                         "CKXBaseSeries", "CKXMatrix16Series", "CUnit"};
  for (const char* pszName : names) {
    SCOPED_TRACE(pszName);
    CRuntimeClass* pClass = CRuntimeClass::FromName(pszName);
    ASSERT_NE(pClass, nullptr);
    EXPECT_TRUE(pClass->IsSerializable());
    std::unique_ptr<CObject> p(pClass->CreateObject());
    ASSERT_NE(p, nullptr);
    // A class without runtime information of its own would report its base class here.
    EXPECT_EQ(p->GetRuntimeClass(), pClass);
  }
}
