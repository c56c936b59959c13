// The identity card: its lines for every kind of studiable as one table, the identity lines' texts
// and missing values, labelling of a binary image, a full-turn disc, the user's choices across
// rebuilds and in the profile, measurement parameters matched by key code, archives of every schema,
// and the card's look.
#include <QImage>

#include <algorithm>
#include <functional>
#include <memory>

#include "BinaryMatrix.h"
#include "DiscMatrix.h"
#include "DisplayedValues.h"
#include "IdentityCardReserve.h"
#include "KXMatrix16Series.h"
#include "KXMenu.h"
#include "MeasurementParameter.h"
#include "NumbersPrefs.h"
#include "ProfileAccess.h"
#include "illustrations_fixture.h"
#include "resource.h"

namespace illustrations_test {
namespace {

// Checks the identity card, a text frame that describes one studiable of the document's bank line
// by line. Helpers make studiables of each kind; Card puts one at the end of the bank, binds a
// frame to that position and calls InitReserve, which builds m_Descriptors and the text from them.
// A descriptor carries the line's label in m_strName and its full text in m_strUnit, and the tests
// mostly compare these. Later calls to InitReserve reuse the lines and the user's choices, while
// BuildDescriptors(TRUE) starts afresh.
constexpr DWORD kCardEnd = 0xC0FFEE;
constexpr char kCardRtf[] = "{\\rtf1{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 Card\\par}";

// Gives the matrix samples from 0 to 499 and a different step on each axis, so a spacing found in
// a card tells which axis it belongs to. It returns its argument so that it can wrap a new
// expression. The Z range is computed last, once the samples and steps are in place.
CKXMatrix16* CardFilled(CKXMatrix16* m) {
  for (size_t i = 0; i < m->GetSampleCount(); ++i) m->GetSamples()[i] = static_cast<LONG>((i * 7) % 500);
  m->SetStep(AXIS_X, 2.5);
  m->SetStep(AXIS_Y, 5);
  m->SetStep(AXIS_Z, 10);
  m->RecomputeZRange();
  return m;
}

// The same surface with its Z values taken as absolute, which adds two lines to the card: 21
// instead of 19.
CKXMatrix16* AbsoluteSurface() {
  CKXMatrix16* m = CardFilled(new CKXMatrix16(40, 30));
  m->m_bZAbsolute = TRUE;
  m->m_dZOffset = 2.0;
  return m;
}

// Two particles, never labelled.
CBinaryMatrix* Binary(int ny) {
  // Samples 2 and 3 touch and form one particle, sample 10 is the other. All lie in the first row,
  // so the image also works with ny = 1.
  auto* b = new CBinaryMatrix(20, ny);
  b->GetSamples()[2] = BINARY_SET;
  b->GetSamples()[3] = BINARY_SET;
  b->GetSamples()[10] = BINARY_SET;
  b->RecomputeZRange();
  return b;
}

CKXMatrix16Series* SurfaceSeries(int n) {
  auto* s = new CKXMatrix16Series(n);
  for (int i = 0; i < n; ++i) s->SetMember(i, CardFilled(new CKXMatrix16(10, 8)));
  // Called once the members are in place. With n = 0 the series stays empty, and its card has no
  // axis to describe.
  s->UpdateSeries();
  s->m_dSeriesStep = 0.5;
  s->m_strSeriesStepUnit = u"s";
  s->m_strSeriesLengthUnit = u"s";
  return s;
}

// A disc measured all the way round: four quarter turns.
CDiscMatrix* FullTurnDisc() {
  auto* d = new CDiscMatrix(10, 5);
  CardFilled(d);
  d->SetStepUnit(AXIS_Y, u"rad");
  d->SetLengthUnit(AXIS_Y, u"rad");
  // Has to come after CardFilled, which set this step to 5. Five lines make four intervals of pi /
  // 2, a whole turn.
  d->SetStep(AXIS_Y, 1.5707963267948966);
  return d;
}

// Builds a list from "KEY = value" lines. A line that does not parse gives null and is left out,
// so the list can be shorter than the input.
CMeasurementParameterList* Parameters(std::initializer_list<const char16_t*> lines) {
  auto* list = new CMeasurementParameterList;
  for (const char16_t* l : lines)
    if (CMeasurementParameter* p = ParseMeasurementParameter(l)) list->AddTail(p);
  return list;
}

CString CardResource(UINT id) {
  CString s;
  s.LoadString(id);
  return s;
}

class IdentityCard : public IllustrationsTest {
 protected:
  // The studiable at the bank's end, and a new card on it as the page view makes it.
  std::unique_ptr<CIdentityCardReserve> Card(CKXObject* pStudiable, BOOL bLoadMemo = FALSE,
                                             const CRect& rect = CRect(20, 20, 420, 520)) {
    // Without a studiable nothing is added, and the card is bound to whatever is last in the bank.
    if (pStudiable) m_doc->AddToBank(nullptr, pStudiable, FALSE);
    auto f = std::make_unique<CIdentityCardReserve>(nullptr, rect,
                                                    static_cast<int>(m_doc->m_Bank.GetCount()) - 1);
    f->m_pDocument = m_doc.get();
    f->m_nCreatingCommand = ID_ILLUSTRATION_IDENTITY_CARD;
    if (bLoadMemo) {
      // Read before InitReserve, so that the lines take the remembered choices as they are built.
      f->LoadSettings(u"Memo");
      f->LoadSettings(u"Default");
    }
    f->InitReserve();
    return f;
  }
  // An index past the end gives a marker text, so a card with too few lines fails a comparison
  // instead of reading outside the array.
  static CString Line(const CIdentityCardReserve& f, INT_PTR i) {
    return i < f.m_Descriptors.GetSize() ? f.m_Descriptors[i]->m_strUnit : CString(u"<none>");
  }
  // Returns -1 when no line has this label; check the result before using it as an index.
  static INT_PTR FindLine(const CIdentityCardReserve& f, const CString& label) {
    for (INT_PTR i = 0; i < f.m_Descriptors.GetSize(); ++i)
      if (f.m_Descriptors[i]->m_strName == label) return i;
    return -1;
  }
  // A card's record with n lines, after the class tags the caller wrote.
  static void WriteCardTextRecord(CArchive& ar, int nLines) {
    // A real text frame writes the base class part, so the record follows the current text format
    // and only the card's own fields are made by hand.
    CTextReserve text;
    text.SetRect(CRect(10, 10, 310, 210));
    text.SetRtf(CStringA(kCardRtf));
    for (int i = 0; i < nLines; ++i)
      text.m_Descriptors.Add(new CDisplayedValueDescriptor(CStyleDescriptor(), 0, TRUE, FALSE, 0, u"Label", u"Line\n"));
    ar.SerializeClass(RUNTIME_CLASS(CTextReserve));
    // The qualified call writes the fields of CTextReserve alone, right after its class
    // information.
    text.CTextReserve::Serialize(ar);
  }
  int SurfaceBankId() const { return m_doc->m_Bank.GetItemAt(0)->m_nId; }
};

}  // namespace

TEST_F(IdentityCard, LinesOfEveryKindOfStudiable) {
  // Seven identity lines come first, then four for each axis. A profile has X and Z: 7 + 4 + 4 =
  // 15. A surface has 19 and a series, with its T axis, 23. A binary image has two lines of its
  // own in place of Z: 7 + 4 + 4 + 2 = 17, or 13 with a single row. Measurement parameters add one
  // line each.
  const struct {
    const char* what;
    std::function<CKXObject*()> make;
    INT_PTR lines;
    // The label of the line that follows the X axis block, and of the last fixed line.
    const char16_t* afterX;
    const char16_t* last;
  } rows[] = {
      {"profile", [] { return CardFilled(new CKXMatrix16(50, 1)); }, 15, u"Axis name - Z", u"Axis Spacing - Z"},
      {"surface", [] { return CardFilled(new CKXMatrix16(40, 30)); }, 19, u"Axis name - Y", u"Axis Spacing - Z"},
      {"surface with absolute Z", [] { return AbsoluteSurface(); }, 21, u"Axis name - Y", u"Axis Spacing - Z"},
      {"binary image", [] { return Binary(10); }, 17, u"Axis name - Y", u" objects in this image."},
      {"binary image of one row", [] { return Binary(1); }, 13, u"Binary Image information", u" objects in this image."},
      {"series of 12 surfaces", [] { return SurfaceSeries(12); }, 23, u"Axis name - Y", u"Axis Spacing - T"},
      {"series without members", [] { return new CKXMatrix16Series(0); }, 7, u"", u"Gauge resolution"},
      {"surface with two measurement parameters",
       [] {
         CKXMatrix16* m = CardFilled(new CKXMatrix16(40, 30));
         m->SetMeasurementParameters(Parameters({u"INSTRUMENT_NAME = Murelith", u"SENSOR_NAME = CL2"}));
         return m;
       },
       21, u"Axis name - Y", u"Axis Spacing - Z"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    auto f = Card(r.make());
    const CIdentityCardReserve& card = *f;
    const CKXObject* s = f->GetCardStudiable();
    ASSERT_TRUE(s);
    const INT_PTR parameters = s->GetMeasurementParameters() ? s->GetMeasurementParameters()->GetCount() : 0;
    ASSERT_EQ(card.m_Descriptors.GetSize(), r.lines);
    const INT_PTR fixed = r.lines - parameters;
    EXPECT_EQ(card.m_Descriptors[fixed - 1]->m_strName, CString(r.last));
    // Index 11 is 7 + 4, the first line after the X block. The series without members stops at
    // seven lines and has none.
    if (fixed > 11) EXPECT_EQ(card.m_Descriptors[11]->m_strName, CString(r.afterX));
    // Only the fixed lines have keys here. Parameter lines are told apart by their owner index,
    // which starts at 501.
    std::vector<CString> keys;
    f->GetFixedLineKeys(keys);
    EXPECT_EQ(static_cast<INT_PTR>(keys.size()), fixed);
    for (INT_PTR i = 0; i < card.m_Descriptors.GetSize(); ++i) {
      EXPECT_EQ(card.m_Descriptors[i]->m_nNameStringId, 0);
      EXPECT_EQ(card.m_Descriptors[i]->m_nOwnerIndex, i < fixed ? -1 : 501 + (i - fixed)) << i;
    }
    // Every visible line is in the text, in order.
    CString expected;
    for (INT_PTR i = 0; i < card.m_Descriptors.GetSize(); ++i)
      if (card.m_Descriptors[i]->m_bVisible) expected += card.m_Descriptors[i]->m_strUnit;
    CString text = f->GetText();
    // Both sides lose their line breaks, since the edit control need not give back the same ones
    // the descriptors hold.
    for (CString* t : {&expected, &text}) {
      t->Remove(u'\n');
      t->Remove(u'\r');
    }
    EXPECT_EQ(text, expected);
  }
}

TEST_F(IdentityCard, IdentityLinesAndMissingValues) {
  CKXMatrix16* known = CardFilled(new CKXMatrix16(40, 30));
  known->SetName(u"Plate 7");
  known->SetOperatorName(u"Ada");
  known->SetFilePath(u"/data/plate7.vlk");
  known->SetDate(2004, 2, 4, 5, 9, 5);
  known->SetGaugeResolution(0.00001);
  const struct {
    // 3725.5 s is 3600 + 2 x 60 + 5.5. Parts that are zero at the front are dropped, so 59 s shows
    // neither hours nor minutes.
    double duration;
    const char16_t* text;
  } durations[] = {{3725.5, u"Measure duration: \t1 h 2 m 5.5 s\n"}, {59, u"Measure duration: \t59 s\n"}};
  for (const auto& d : durations) {
    SCOPED_TRACE(d.duration);
    known->m_dMeasureDuration = d.duration;
    auto f = Card(nullptr);
    // Unbinds the card while the bank changes, then binds it to the copy just added. The bank
    // receives a clone in each pass, so the test keeps the original and deletes it itself.
    f->m_nBankPosition = -1;
    m_doc->AddToBank(nullptr, known->Clone(), FALSE);
    f->m_nBankPosition = static_cast<int>(m_doc->m_Bank.GetCount()) - 1;
    // TRUE is needed here. The card was first built on another studiable, and lines hidden then
    // would keep that state if they were reused.
    f->BuildDescriptors(TRUE);
    EXPECT_EQ(Line(*f, 0), CString(u"Identity card\n\n"));
    EXPECT_EQ(Line(*f, 1), CString(u"Name:\tPlate 7\n"));
    EXPECT_EQ(Line(*f, 2), CString(u"Measured by:\tAda\n"));
    EXPECT_EQ(Line(*f, 3), CString(u"Filename:\t/data/plate7.vlk\n"));
    EXPECT_EQ(Line(*f, 4), CString(u"Created on:\t") + known->GetDateText() + u"\n");
    EXPECT_EQ(Line(*f, 5), CString(d.text));
    // Only the 18 characters of the label are compared; how the number is written depends on the
    // preferences.
    EXPECT_EQ(Line(*f, 6).Left(18), CString(u"Gauge Resolution:\t"));
    for (INT_PTR i = 0; i < 7; ++i) EXPECT_TRUE(f->m_Descriptors[i]->m_bVisible) << i;
  }
  delete known;

  // Nothing known but the (empty) name: the lines say "?" and a new card hides them.
  auto bare = Card(CardFilled(new CKXMatrix16(40, 30)));
  const struct {
    INT_PTR line;
    const char16_t* text;
    BOOL visible;
  } rows[] = {{1, u"Name:\t\n", TRUE},           {2, u"Measured by:\t?\n", FALSE},       {3, u"Filename:\t?\n", FALSE},
              {4, u"Created on:\t?\n", FALSE}, {5, u"Measure duration: \t?\n", FALSE}, {6, u"Gauge Resolution:\t?\n", FALSE}};
  for (const auto& r : rows) {
    EXPECT_EQ(Line(*bare, r.line), CString(r.text)) << r.line;
    EXPECT_EQ(bare->m_Descriptors[r.line]->m_bVisible, r.visible) << r.line;
  }
  // A reused line keeps the visibility the user gave it.
  bare->m_Descriptors[3]->m_bVisible = TRUE;
  // The file is still unknown, so a line made afresh would be hidden again.
  bare->InitReserve();
  EXPECT_TRUE(bare->m_Descriptors[3]->m_bVisible);
}

TEST_F(IdentityCard, AxesOfABinaryImageASeriesAndAFullTurnDisc) {
  CBinaryMatrix* image = Binary(10);
  ASSERT_LT(image->GetZMax(), 1);
  auto b = Card(image);
  // Labelled by the card: two objects.
  EXPECT_EQ(image->GetZMax(), 2);
  EXPECT_EQ(Line(*b, 16), CString(u"\tSize:\t") + FormatNumberWithPrefs(2) + u"\n");
  EXPECT_EQ(Line(*b, 15), CString(u"\nBinary Image\n"));

  auto s = Card(SurfaceSeries(12));
  EXPECT_EQ(Line(*s, 19), CString(u"\nAxis: T\n"));
  EXPECT_EQ(Line(*s, 21), CString(u"\tSize:\t") + FormatToDigits(GetNumbersPrefs().m_nSignificantDigits,
                                                                  GetNumbersPrefs().m_bDeleteLeadingZerosOnResults, 12) +
                              u" surfaces\n");
  // The axis blocks are those of the first member.
  EXPECT_EQ(Line(*s, 9), CString(u"\tSize:\t10 points\n"));
  EXPECT_EQ(Line(*s, 13), CString(u"\tSize:\t8 lines\n"));

  CDiscMatrix* disc = FullTurnDisc();
  ASSERT_EQ(disc->GetStudiableType(), STUDIABLE_DISC);
  EXPECT_TRUE(IsFullTurnDisc(disc));
  auto d = Card(disc);
  // The axis is stored in radians, 4 x pi / 2, and the card gives it in degrees.
  EXPECT_EQ(Line(*d, 12).Left(12), CString(u"\tLength:\t360"));
}

TEST_F(IdentityCard, ChoicesSurviveRebuildsUntilTheRebuildFlag) {
  auto f = Card(CardFilled(new CKXMatrix16(40, 30)));
  const INT_PTR spacing = FindLine(*f, u"Axis Spacing - Z");
  // The last of the 7 + 3 x 4 lines of a surface.
  ASSERT_EQ(spacing, 18);
  f->m_Descriptors[spacing]->m_bVisible = FALSE;
  f->m_Descriptors[spacing]->m_Style.m_bItalic = TRUE;
  f->InitReserve();
  EXPECT_FALSE(f->m_Descriptors[spacing]->m_bVisible);
  EXPECT_TRUE(f->m_Descriptors[spacing]->m_Style.m_bItalic);
  // The steps are 2.5, 5 and 10, so this text could only come from the hidden Z line.
  EXPECT_EQ(f->GetText().Find(u"Spacing:\t10"), -1);
  f->BuildDescriptors(TRUE);
  EXPECT_TRUE(f->m_Descriptors[spacing]->m_bVisible);
  EXPECT_FALSE(f->m_Descriptors[spacing]->m_Style.m_bItalic);
}

TEST_F(IdentityCard, ParameterLinesFollowTheirKeyCode) {
  CKXMatrix16* m = CardFilled(new CKXMatrix16(40, 30));
  m->SetMeasurementParameters(Parameters({u"INSTRUMENT_NAME = Murelith", u"SENSOR_NAME = CL2"}));
  auto f = Card(m);
  ASSERT_EQ(f->m_Descriptors.GetSize(), 21);
  EXPECT_EQ(Line(*f, 19).Left(1), CString(u"\n"));
  f->m_Descriptors[20]->m_bVisible = FALSE;  // the sensor
  // The instrument now reports its parameters the other way round, and one more.
  m->SetMeasurementParameters(
      Parameters({u"SENSOR_NAME = CL2", u"RANGE_NAME = 300um", u"INSTRUMENT_NAME = Murelith"}));
  // A parameter new to the card takes the look the profile keeps under its name.
  ShellWriteProfileInt(u"Memo\\IdentityCardRes", u"RANGE_NAME_Bold", 1);
  f->InitReserve();
  ASSERT_EQ(f->m_Descriptors.GetSize(), 22);
  EXPECT_EQ(f->m_Descriptors[19]->m_nOwnerIndex, 502);
  EXPECT_FALSE(f->m_Descriptors[19]->m_bVisible);
  EXPECT_EQ(f->m_Descriptors[20]->m_nOwnerIndex, 503);
  EXPECT_TRUE(f->m_Descriptors[20]->m_Style.m_bBold);
  EXPECT_TRUE(f->m_Descriptors[21]->m_bVisible);
  // Only the first parameter line opens with a blank line.
  EXPECT_EQ(Line(*f, 19).Left(1), CString(u"\n"));
  EXPECT_NE(Line(*f, 20).Left(1), CString(u"\n"));
}

TEST_F(IdentityCard, SettingsKeepTheLinesTheUserHid) {
  auto first = Card(CardFilled(new CKXMatrix16(40, 30)));
  const INT_PTR length = FindLine(*first, u"Axis Length - Z");
  first->m_Descriptors[length]->m_bVisible = FALSE;
  // The file line shown by the user on a card that knew the file.
  first->m_Descriptors[3]->m_bVisible = TRUE;
  first->SaveSettings(FALSE, u"Memo");
  // Stored under fixed keys such as ZAxisLength and not under the labels shown, one value for each
  // property of a line.
  EXPECT_EQ(static_cast<int>(ShellGetProfileInt(u"Memo\\IdentityCardRes", u"ZAxisLength_Visible", -1)), 0);
  EXPECT_EQ(static_cast<int>(ShellGetProfileInt(u"Memo\\IdentityCardRes", u"FileName_Visible", -1)), 1);
  auto next = Card(CardFilled(new CKXMatrix16(40, 30)), TRUE);
  // Both cards describe the same kind of surface, so the line has the same index in each.
  EXPECT_FALSE(next->m_Descriptors[length]->m_bVisible);
  // No file for this one: its line stays hidden whatever the profile says.
  EXPECT_FALSE(next->m_Descriptors[3]->m_bVisible);
  EXPECT_TRUE(next->m_Descriptors[1]->m_bVisible);
}

TEST_F(IdentityCard, MenuCopyAndParameterList) {
  auto f = Card(CardFilled(new CKXMatrix16(40, 30)));
  ASSERT_TRUE(f->BuildContextMenu());
  const int n = f->m_pMenu->GetItemCount();
  EXPECT_EQ(f->m_pMenu->GetMenuItemID(n - 1), static_cast<UINT>(ID_STUDY_PARAMETER_LIST));
  EXPECT_EQ(f->m_nToolbarId, IDR_TEXT_TOOLBAR);
  f->m_Descriptors[2]->m_Style.m_bBold = TRUE;
  std::unique_ptr<CReserve> copy(f->Clone());
  auto* c = dynamic_cast<CIdentityCardReserve*>(copy.get());
  ASSERT_TRUE(c);
  ASSERT_EQ(c->m_Descriptors.GetSize(), f->m_Descriptors.GetSize());
  EXPECT_TRUE(c->m_Descriptors[2]->m_Style.m_bBold);
  EXPECT_EQ(c->GetText(), f->GetText());
}

TEST_F(IdentityCard, ArchivesOfEverySchema) {
  const int id = SurfaceBankId();
  // Schema 10 with 18 lines is the special case: one line is inserted and the card ends with 19.
  // With 19 lines, or from schema 11 on, the count is left alone. Bank id 77 belongs to nothing in
  // the bank, so that card loads without a studiable.
  const struct {
    unsigned schema;
    int lines;
    int bankId;
    INT_PTR linesAfter;
    BOOL bound;
  } rows[] = {
      {1, 19, id, 19, TRUE},  {2, 19, id, 19, TRUE},  {9, 19, id, 19, TRUE},
      {10, 18, id, 19, TRUE}, {10, 19, id, 19, TRUE}, {11, 18, id, 18, TRUE},
      {19, 19, 77, 19, FALSE}, {20, 19, 0, 19, TRUE},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(testing::Message() << "schema " << r.schema << " lines " << r.lines);
    const Bytes b = StoreWith([&](CArchive& ar) {
      TClassTag tag{ar, {}};
      tag.Object("CIdentityCardReserve", r.schema);
      WriteCardTextRecord(ar, r.lines);
      // Schema 20 has no bank id at this place, which is why its binding is not checked below.
      if (r.schema < 20) ar << static_cast<LONG>(r.bankId);
      // The metric units flag, in every schema; 0 loads as FALSE.
      ar << static_cast<DWORD>(0);
      if (r.schema >= 2 && r.schema <= 9) {
        // The drawing parameters of old cards, read and dropped.
        tag.Object("CDefineDrawParam", 2);
        ar << static_cast<DWORD>(1) << static_cast<DWORD>(2) << static_cast<LONG>(1) << static_cast<DWORD>(3)
           << static_cast<DWORD>(4) << static_cast<DWORD>(5);
        Zeros(ar, 64);
      }
      // The 64 bytes start with schema 3, so schema 2 ends after the drawing parameters and schema
      // 1 after the flag.
      if (r.schema >= 3) Zeros(ar, 64);
      ar << kCardEnd;
    });
    auto f = RoundTrip<CIdentityCardReserve>(b, kCardEnd);
    ASSERT_TRUE(f);
    EXPECT_FALSE(f->m_bMetricUnits);
    EXPECT_EQ(f->m_Descriptors.GetSize(), r.linesAfter);
    if (r.schema < 20) EXPECT_EQ(f->GetCardStudiable() != nullptr, r.bound);
    if (r.linesAfter > r.lines) {
      // The inserted line is the gauge resolution, at index 6. It arrives hidden, so an old
      // document looks as it did.
      EXPECT_FALSE(f->m_Descriptors[6]->m_bVisible);
      EXPECT_EQ(f->m_Descriptors[6]->m_Style.m_strFontName, CString(u"Courier New"));
    }
  }
  // A document of format version 1: no schema, no base class records.
  const Bytes old = StoreWith(
      [&](CArchive& ar) {
        TClassTag tag{ar, {}};
        tag.Object("CIdentityCardReserve", 7);
        WriteVersion1TextRecord(ar, kCardRtf);
        // Only the bank id and the flag follow the text. The 7 in the tag does not bring the
        // drawing parameters that schemas 2 to 9 have elsewhere.
        ar << static_cast<LONG>(id) << static_cast<DWORD>(1);
        ar << kCardEnd;
      },
      1);
  DWORD after = 0;
  auto v1 = Load<CIdentityCardReserve>(old, 1, &after);
  ASSERT_TRUE(v1);
  EXPECT_EQ(after, kCardEnd);
  EXPECT_TRUE(v1->m_bMetricUnits);
  EXPECT_TRUE(v1->GetCardStudiable());
  // The stored text is kept as it was; loading does not build the lines anew.
  EXPECT_EQ(v1->GetText(), CString(u"Card"));
  // Schemas beyond 20 are refused.
  const Bytes bad = StoreWith([&](CArchive& ar) {
    TClassTag tag{ar, {}};
    tag.Object("CIdentityCardReserve", 21);
    WriteCardTextRecord(ar, 1);
    ar << static_cast<DWORD>(1);
    Zeros(ar, 64);
  });
  EXPECT_EQ(LoadCause(bad), CArchiveException::badSchema);
}

TEST_F(IdentityCard, PicturesOfCardsDrawAllTheirCharacters) {
  // Made outside the table, and its row hands out this same pointer. make may be called only once
  // for it, since the bank takes the object.
  CKXMatrix16* withParameters = CardFilled(new CKXMatrix16(40, 30));
  withParameters->SetName(u"Plate 7");
  withParameters->SetMeasurementParameters(
      Parameters({u"INSTRUMENT_NAME = Murelith", u"SENSOR_NAME = CL2", u"MEASUREMENT_DIRECTION = EAST_WEST"}));
  const struct {
    const char* name;
    std::function<CKXObject*()> make;
  } rows[] = {
      {"identity_card_profile", [] { return CardFilled(new CKXMatrix16(50, 1)); }},
      {"identity_card_absolute_z", [] { return AbsoluteSurface(); }},
      {"identity_card_binary_image", [] { return Binary(10); }},
      {"identity_card_series", [] { return SurfaceSeries(12); }},
      {"identity_card_disc", [] { return FullTurnDisc(); }},
      {"identity_card_parameters", [&] { return withParameters; }},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    // Made at the size the page view gives a new card on a portrait page: the default width and
    // height. It grows to hold its lines, and keeps its width.
    const CRect creation(20, 20, 20 + 361, 20 + 289);
    auto f = Card(r.make(), FALSE, creation);
    EXPECT_TRUE(DrawsAllCharacters(*f));
    EXPECT_EQ(f->GetRect().Width(), creation.Width());
    EXPECT_GE(f->GetRect().Height(), creation.Height());
    // A second build leaves the size alone.
    const CRect grown = f->GetRect();
    f->InitReserve();
    // The height was already fitted to the lines, so building again must not let the card grow a
    // little each time.
    EXPECT_EQ(f->GetRect(), grown);
    // The card's height depends on its lines, so the image goes 20 pixels below its lower edge,
    // with 500 as the least height.
    QImage img(420, std::max(500, grown.bottom + 20), QImage::Format_RGB32);
    img.fill(Qt::white);
    CDC dc;
    ASSERT_TRUE(dc.CreateOnImage(&img));
    f->Draw(&dc, f->GetRect());
    dc.DeleteDC();
    EXPECT_TRUE(img.save(QString::fromStdString(Picture(r.name))));
  }
}

}  // namespace illustrations_test
