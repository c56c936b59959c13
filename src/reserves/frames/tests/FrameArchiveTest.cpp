// Framed reserves and study frames in archives: fixtures of each schema built from their layouts,
// store-load-store identity, old colour numbering, and refused values.
#include <string>
#include <vector>

#include "DisplayedValues.h"
#include "KXPalette.h"
#include "NumbersPrefs.h"
#include "StudiableAccess.h"
#include "ZAxisDisplayPrefs.h"
#include "frames_fixture.h"
#include "objects_fixture.h"

namespace frames_test {

using objects_test::B;

// An archive written field by field. The class records written by hand take their indexes in the
// archive's numbering, so the objects written after them by their classes are numbered as a reader
// numbers them.
struct Arc {
  CArchive& ar;
  CDefineDrawParam marks[8];  // stand-ins: only their addresses count
  int used = 0;
  Arc& i32(LONG v) {
    ar << v;
    return *this;
  }
  Arc& f64(double v) {
    ar << v;
    return *this;
  }
  Arc& zeros(size_t n) {
    const std::vector<BYTE> z(n, 0);
    ar.Write(z.data(), static_cast<UINT>(n));
    return *this;
  }
  // A new-class record (and the object that follows it when bObject).
  Arc& cls(const char* name, unsigned schema, bool bObject) {
    B b;
    b.newClass(name, schema);
    ar.Write(b.v.data(), static_cast<UINT>(b.v.size()));
    ar.MapObject(&marks[used++]);
    if (bObject) ar.MapObject(&marks[used++]);
    return *this;
  }
};

class FrameArchive : public FramesTest {
 protected:
  // A framed reserve of schema s: the root's class record and part, the border fields.
  void RectPart(Arc& a, unsigned s, LONG colour, LONG thickness, const LONG sides[4], LONG title) {
    a.cls("CReserve", RUNTIME_CLASS(CReserve)->m_wSchema & 0xFFFF, false);
    CReserve r;
    r.m_nReserveId = 5;
    r.SetRect(CRect(10, 10, 110, 70));
    r.Serialize(a.ar);
    a.i32(colour).i32(thickness);
    for (int i = 0; i < 4; ++i) a.i32(sides[i]);
    if (s > 2) a.i32(title);
    if (s > 1) a.zeros(64);
  }
  Bytes RectFixture(unsigned s, LONG colour = 9, LONG thickness = -2, LONG left = 1, LONG title = 1) {
    return StoreWith([&](CArchive& ar) {
      Arc a{ar};
      a.cls("CRectReserve", s, true);
      const LONG sides[4] = {left, 0, 1, 1};
      RectPart(a, s, colour, thickness, sides, title);
      ar << static_cast<DWORD>(0xC0FFEE);
    });
  }

  struct Study {
    unsigned q;
    LONG hasNormalisation = 1;
    LONG mode = 0;
    double height = 1.0;
    int descriptors = 5;
  };
  // Where the study's own part starts in its fixture: after the framed part.
  size_t StudyPartOffset() {
    return StoreWith([&](CArchive& ar) {
             Arc a{ar};
             a.cls("CTestStudyFrame", 24, true);
             a.cls("CRectReserve", 3, false);
             const LONG sides[4] = {1, 1, 1, 1};
             RectPart(a, 3, 0, 1, sides, 0);
           }).size();
  }
  Bytes StudyFixture(const Study& st) {
    const unsigned q = st.q;
    return StoreWith([&](CArchive& ar) {
      Arc a{ar};
      a.cls("CTestStudyFrame", q, true);
      a.cls("CRectReserve", 3, false);
      const LONG sides[4] = {1, 1, 1, 1};
      RectPart(a, 3, 0, 1, sides, 0);
      if (q < 21) a.i32(1);  // the bank id of the surface
      a.i32(1).i32(2);       // standard palette 2
      a.i32(4).i32(1);       // four colour levels, colour scale shown
      if (q > 21) a.i32(0);  // parameters hidden
      if (q < 23) a.i32(1).i32(1).f64(st.height);
      a.i32(0).i32(33);  // scale does not affect results; marker colour 33
      if (q > 1) a.i32(3);
      if (q > 2) {
        if (q < 20) a.i32(7).i32(7);
        else if (st.hasNormalisation) a.i32(1).i32(st.mode);
        else a.i32(0).i32(7).i32(7);
      }
      CZAxisDisplayPrefs z;
      z.m_nDisplayType = 2;
      if (q > 22) ar.WriteObject(&z);
      if (q > 23)
        for (LONG c : {6, 1, 2, 10, 11, 25, 0, 7}) a.i32(c);
      if (q > 4) {
        if (q < 10) {
          a.zeros(64);
        } else {
          if (q < 23) a.f64(-2.0).f64(3.0);
          a.zeros(48);
        }
      }
      TDisplayedValueDescriptorArray stored;
      if (q >= 6) {
        a.i32(st.descriptors);
        for (int i = 0; i < st.descriptors; ++i) {
          stored.Add(new CDisplayedValueDescriptor(CStyleDescriptor(), 100 + i, TRUE, FALSE, 0, u"Stored", u"nm"));
          ar.WriteObject(stored[i]);
        }
        a.i32(0).i32(0);  // no results list
      }
      DeleteObArrayElements(stored);
      ar << static_cast<DWORD>(0xC0FFEE);
    });
  }
  // Stored, loaded and stored again: the two stores are the same bytes.
  template <class T>
  void ExpectStableStore(T& frame) {
    const Bytes first = Store(&frame);
    auto back = Load<T>(first);
    ASSERT_TRUE(back);
    EXPECT_EQ(Store(back.get()), first);
  }
};

TEST_F(FrameArchive, EveryBorderThicknessCodeLoads) {
  for (LONG code : {-4, -2, 1, 2, 4}) {
    auto f = Load<CRectReserve>(RectFixture(3, 9, code));
    ASSERT_TRUE(f) << code;
    EXPECT_EQ(f->m_nFrameThickness, code);
  }
}

TEST_F(FrameArchive, FramedReserveSchemasFromTheirLayouts) {
  for (unsigned s : {1u, 2u, 3u}) {
    SCOPED_TRACE(s);
    DWORD after = 0;
    auto f = Load<CRectReserve>(RectFixture(s), 42, &after);
    ASSERT_TRUE(f);
    EXPECT_EQ(after, 0xC0FFEEu);
    EXPECT_EQ(f->m_nFrameColor, 9);
    EXPECT_EQ(f->m_nFrameThickness, -2);
    EXPECT_TRUE(f->m_bFrameLeft);
    EXPECT_FALSE(f->m_bFrameTop);
    EXPECT_EQ(f->m_bShowTitle, s > 2);
    EXPECT_EQ(f->GetRect(), CRect(10, 10, 110, 70));
    ExpectStableStore(*f);
  }
}

TEST_F(FrameArchive, OldColourNumberingIsMappedAndBadValuesRefused) {
  // version 5: colour 12 of the old numbering
  auto f = Load<CRectReserve>(RectFixture(3, 12), 5);
  ASSERT_TRUE(f);
  int expected = 12;
  RemapLegacyColorIndex(expected);
  EXPECT_EQ(f->m_nFrameColor, expected);
  EXPECT_NE(expected, 12);
  const struct {
    const char* what;
    Bytes bytes;
    int cause;
  } bad[] = {{"a side flag of 2", RectFixture(3, 9, 1, 2), CArchiveException::badSchema},
             {"colour 41", RectFixture(3, 41), CArchiveException::badSchema},
             {"colour -1", RectFixture(3, -1), CArchiveException::badSchema},
             {"thickness INT_MAX", RectFixture(3, 9, 2147483647), CArchiveException::badSchema},
             {"thickness INT_MIN", RectFixture(3, 9, -2147483647 - 1), CArchiveException::badSchema},
             {"thickness 5", RectFixture(2, 9, 5), CArchiveException::badSchema},
             {"thickness -5", RectFixture(1, 9, -5), CArchiveException::badSchema}};
  for (const auto& c : bad) EXPECT_EQ(LoadCause(c.bytes), c.cause) << c.what;
  Bytes cut = RectFixture(3);
  cut.resize(cut.size() - 30);
  EXPECT_EQ(LoadCause(cut), CArchiveException::endOfFile);
}

TEST_F(FrameArchive, StudySchemasFromTheirLayouts) {
  struct Case {
    Study st;
    int mode;
    bool descriptorsRead;
  };
  const Case cases[] = {{{3}, -1, false}, {{19}, -1, true}, {{20, 0}, -1, true}, {{20, 1, 1}, 1, true},
                        {{22, 1, 0}, 0, true}, {{24, 1, 1}, 1, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.st.q);
    DWORD after = 0;
    auto f = Load<CTestStudyFrame>(StudyFixture(c.st), 42, &after);
    ASSERT_TRUE(f);
    EXPECT_EQ(after, 0xC0FFEEu);
    EXPECT_EQ(f->GetPalette(), m_doc->m_Palettes[2]);
    EXPECT_EQ(f->m_NbColors, 4);
    EXPECT_TRUE(f->m_WithScale);
    EXPECT_EQ(f->m_bShowParameters, c.st.q <= 21);
    EXPECT_EQ(f->m_nScaleMarkerColor, 33);
    EXPECT_EQ(f->m_nNormalizationMode, c.mode);
    EXPECT_EQ(f->m_nScaleMode, 3);
    if (c.st.q > 23) EXPECT_EQ(f->m_GraphBkColor, 7);
    if (c.st.q > 22) EXPECT_EQ(f->m_pZDisplay->m_nDisplayType, 2);
    if (c.descriptorsRead) {
      // five read, then the class's sixth and seventh
      ASSERT_EQ(f->m_Descriptors.GetSize(), 7);
      for (int i = 0; i < 5; ++i) EXPECT_EQ(f->m_Descriptors[i]->m_strName, CString(u"Stored")) << i;
      EXPECT_EQ(f->m_Descriptors[5]->m_strName, CString(u"Ssk"));
      EXPECT_EQ(f->m_Descriptors[6]->m_strName, CString(u"Sku"));
      EXPECT_TRUE(f->m_bResultsLoaded);
    } else {
      EXPECT_EQ(f->m_Descriptors.GetSize(), 7);
      EXPECT_EQ(f->m_Descriptors[0]->m_strName, CString(u"Sa"));
    }
    ExpectStableStore(*f);
  }
}

TEST_F(FrameArchive, SchemaThreeUserRangeInInchesBecomesMillimetres) {
  CNumbersPrefs& prefs = GetNumbersPrefs();
  const BOOL metric = prefs.m_bMetricSystem;
  for (BOOL m : {FALSE, TRUE}) {
    prefs.m_bMetricSystem = m;
    auto f = Load<CTestStudyFrame>(StudyFixture({3, 1, 0, 1.0}));
    ASSERT_TRUE(f);
    EXPECT_DOUBLE_EQ(f->m_pZDisplay->m_dImposedRange, m ? 1.0 : 25.4);
    EXPECT_EQ(f->m_pZDisplay->m_strImposedRangeUnit, StudiableGetLengthUnit(m_pSurface, AXIS_Z));
    EXPECT_EQ(f->m_pZDisplay->m_nRangeMode, 1);
  }
  prefs.m_bMetricSystem = metric;
}

TEST_F(FrameArchive, StudyBadInputIsAnArchiveError) {
  const Bytes frame = StudyFixture({24});
  const size_t kindAt = StudyPartOffset();
  ASSERT_EQ(frame[kindAt], 1);  // the palette kind
  Bytes kind2 = frame, flag2 = frame, marker = frame, huge = frame;
  kind2[kindAt] = 2;
  flag2[kindAt + 12] = 2;    // the colour-scale flag
  marker[kindAt + 24] = 41;  // the marker colour
  // the descriptor count: after the Z settings object, 8 colours and 48 reserved bytes
  CZAxisDisplayPrefs z;
  const size_t countAt = kindAt + 40 + Store(&z).size() + 32 + 48;
  ASSERT_EQ(frame[countAt], 5);
  huge[countAt + 3] = 0x7F;
  const struct {
    const char* what;
    const Bytes& bytes;
    int cause;
  } bad[] = {{"palette kind 2", kind2, CArchiveException::badSchema},
             {"a flag of 2", flag2, CArchiveException::badSchema},
             {"marker colour 41", marker, CArchiveException::badSchema},
             {"a count beyond the input", huge, CArchiveException::endOfFile}};
  for (const auto& c : bad) EXPECT_EQ(LoadCause(c.bytes), c.cause) << c.what;
}

TEST_F(FrameArchive, CustomPaletteSharedByTwoFramesIsKeptOnce) {
  auto* custom = new CKXPalette;
  custom->AddControlPoint(0, 0, 0, 0);
  custom->AddControlPoint(255, 255, 0, 0);
  m_doc->m_Palettes[4] = custom;
  m_doc->m_nPaletteCount = 5;
  auto a = MakeFrame<CTestStudyFrame>();
  auto b = MakeFrame<CTestStudyFrame>();
  a->SetPalette(custom);
  b->SetPalette(custom);
  EXPECT_EQ(custom->m_nRefCount, 2);
  // two frames in one archive: the second refers to the first one's palette
  Bytes bytes = StoreWith([&](CArchive& ar) {
    ar.WriteObject(a.get());
    ar.WriteObject(b.get());
  });
  m_doc->m_Palettes[4] = nullptr;  // a fresh document that does not hold it yet
  a.reset();
  b.reset();
  delete custom;
  m_doc->m_nPaletteCount = 4;
  CMemFile in(bytes.data(), static_cast<UINT>(bytes.size()));
  CArchive ar(&in, CArchive::load);
  ar.m_pDocument = m_doc.get();
  std::unique_ptr<CObject> ra(ar.ReadObject(nullptr)), rb(ar.ReadObject(nullptr));
  auto* fa = dynamic_cast<CTestStudyFrame*>(ra.get());
  auto* fb = dynamic_cast<CTestStudyFrame*>(rb.get());
  ASSERT_TRUE(fa && fb);
  EXPECT_EQ(fa->GetPalette(), fb->GetPalette());
  EXPECT_EQ(m_doc->m_Palettes[4], fa->GetPalette());  // the document keeps it
  EXPECT_EQ(fa->GetPalette()->m_nRefCount, 2);
  ra.reset();
  rb.reset();
  EXPECT_EQ(m_doc->m_Palettes[4]->m_nRefCount, 0);  // released, freed once by the document
}

}  // namespace frames_test
