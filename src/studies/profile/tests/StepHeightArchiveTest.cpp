// The step-height frame in documents: the current form stored and read back byte for byte, the
// forms of older schemas (fixtures laid out field by field), copies, and damaged records.
#include "step_height_fixture.h"

#include <algorithm>
#include <cstring>

#include "archive_bytes.h"
#include "resource.h"

namespace step_height_test {
namespace {

using frames_test::Bytes;
using Frame = CStepHeightMeasurementReserve;

using namespace profile_study_test;

// Each test builds its frames on the same profile, 2001 points with one groove. The damaged and
// older records are made by cutting a current frame with Cut() and joining its head to a body the
// test writes itself.
class StepHeightArchive : public StepHeightTest {
 protected:
  void SetUp() override {
    StepHeightTest::SetUp();
    AddGrooves(2001, {{900, 1100, 1000}});
  }
  // A frame stored, cut into the object header with the base part, this class's fields up to the
  // reference bars, the bars, and what follows them (step limit, discrimination, reserve).
  struct TParts {
    // What follows the bars is not kept: the tests write that tail themselves, because its length
    // depends on the schema.
    Bytes head, fields, bars;
  };
  // The start of this class's fields is found by their first 16 bytes (margin 8, colour 4, method
  // 4), since the header and base part before them have no fixed length here. Everything after is
  // then cut by size, so a field added to or removed from the record has to be followed in the two
  // sizes below.
  TParts Cut(const Frame& f) {
    const Bytes all = Store(&f);
    // this class's fields open with the margin, the colour and the method
    const Bytes key = Join({Doubles({f.m_dMarginSize}), Ints({f.m_MarginColor, f.m_nStepMethod})});
    // The tail is 76 bytes: an int for the step limit, a double for the discrimination and 64
    // bytes of reserve. The fields are 52 bytes: the margin as a double, then eleven ints, the
    // last of them the count of reference bars.
    const size_t tail = 4 + 8 + 64, fields = 8 + 11 * 4;
    const size_t start = FieldsAt(all, key);
    const auto at = all.begin() + static_cast<std::ptrdiff_t>(start);
    TParts p;
    p.head.assign(all.begin(), at);
    p.fields.assign(at, at + static_cast<std::ptrdiff_t>(fields));
    p.bars.assign(at + static_cast<std::ptrdiff_t>(fields), all.end() - static_cast<std::ptrdiff_t>(tail));
    // The frames cut here have two reference couples, so four bars. A remainder means that the
    // sizes above no longer match the stored layout, and a quarter of this block would not be one
    // bar.
    EXPECT_EQ(0u, p.bars.size() % 4) << start;
    return p;
  }
  // Cursor sets are a mode of the manual method, so both fields are set. Each couple takes two
  // bars: 4 couples use m_Bars[0] to m_Bars[7].
  std::unique_ptr<Frame> NewCursorSetFrame(int nCouples) {
    return NewFrame([=](Frame& s) {
      s.m_nStepMethod = STEP_METHOD_MANUAL;
      s.m_bCursorSetMode = TRUE;
      s.nCoupleOfBarsNb = nCouples;
      s.nRefLineCalculationMethod = 0;
    });
  }
  // Only the measuring bars are moved. The reference bars stay where the frame puts them, which is
  // why the first test expects the third of them at 0.7.
  std::unique_ptr<Frame> NewManualFrame() {
    auto f = NewFrame([](Frame& s) {
      s.m_nStepMethod = STEP_METHOD_MANUAL;
      s.nCoupleOfBarsNb = 2;
      s.nCoupleOfBarsForRefLineNb = 2;
    });
    const double bars[4] = {0.1, 0.2, 0.6, 0.7};
    for (int i = 0; i < 4; ++i) f->m_Bars[i].SetPosition(bars[i]);
    return f;
  }
};

// The step limit and discrimination differ from the 10 and 1.0 that a record without these fields
// is given, so a value lost on the way cannot pass for a stored one.
TEST_F(StepHeightArchive, StoredLoadedStoredIsTheSame) {
  auto f = NewManualFrame();
  f->m_dMarginSize = 0.25;
  f->m_dHorizontalDiscrimination = 2.5;
  f->m_bPositiveSteps = TRUE;
  f->m_nNbStepMaxi = 6;
  auto g = StoreLoadStore<Frame>(*f);
  ASSERT_TRUE(g);
  EXPECT_EQ(0.25, g->m_dMarginSize);
  EXPECT_EQ(2.5, g->m_dHorizontalDiscrimination);
  EXPECT_EQ(6, g->m_nNbStepMaxi);
  EXPECT_EQ(2, g->nCoupleOfBarsForRefLineNb);
  EXPECT_EQ(0.7, g->m_aRefLineBars[2].m_dPosition);
}

TEST_F(StepHeightArchive, CopiesKeepTheModeAndBars) {
  auto f = NewCursorSetFrame(4);
  EXPECT_EQ(IDR_STEP_HEIGHT_TOOLBAR, f->m_nToolbarId);  // set by the archive, not by the fields
  f->m_Bars[2].SetPosition(0.55);
  // The source still has the ordinary toolbar id because its mode was set directly. The copy must
  // have the cursor set one, so the id has to follow from the mode and not be carried over as it
  // stands.
  std::unique_ptr<Frame> copy(static_cast<Frame*>(f->Clone()));
  EXPECT_TRUE(copy->m_bCursorSetMode);
  EXPECT_EQ(IDR_STEP_CURSOR_SET_TOOLBAR, copy->m_nToolbarId);
  EXPECT_EQ(4, copy->nCoupleOfBarsNb);
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(f->m_Bars[i].m_dPosition, copy->m_Bars[i].m_dPosition) << i;
    EXPECT_EQ(f->m_Bars[i].m_bActive, copy->m_Bars[i].m_bActive) << i;
  }
  // and through a document
  auto loaded = Load<Frame>(Store(f.get()));
  EXPECT_EQ(IDR_STEP_CURSOR_SET_TOOLBAR, loaded->m_nToolbarId);
}

// Every record takes its head, with the base part and its bars at 0.1, 0.2, 0.6 and 0.7, from one
// current frame. Only the schema number and the body after the head change from case to case.
TEST_F(StepHeightArchive, OlderSchemas) {
  auto f = NewManualFrame();
  const TParts p = Cut(*f);
  // the fields of schemas before 20: margin (int before 6), colour, method, then by schema
  auto old = [](UINT schema, int marginInt, int method) {
    Bytes b;
    // An integer margin of 4 is expected back as 0.25 and an integer 0 as no margin. From schema 6
    // on marginInt is not written, so those cases pass 0 and expect 0.15.
    if (schema >= 6)
      PutDouble(b, 0.15);
    else
      PutInt(b, marginInt);
    PutInt(b, 12);
    PutInt(b, method);
    if (schema >= 2) PutInt(b, 1);  // positive steps
    if (schema >= 4) PutInt(b, 0);  // no levelling
    if (schema >= 5) PutInt(b, 3);  // steps
    if (schema >= 10) PutInt(b, 1);  // cursor sets
    if (schema >= 11) PutInt(b, 1);  // automatic margins
    // The reserve came with schema 3 but stays last in the record, after fields added by later
    // schemas. The lines above therefore follow the stored order, not the order in which the
    // schemas grew.
    if (schema >= 3) b.resize(b.size() + 64);
    return b;
  };
  // From schema 20 on the fields and bars are laid out as they are now and only the tail grows: 64
  // bytes in schema 20, 68 in 21 and 76 in 22, the size Cut() takes off.
  auto recent = [&](UINT schema) {
    Bytes b = p.fields;
    b.insert(b.end(), p.bars.begin(), p.bars.end());
    if (schema >= 21) PutInt(b, 8);
    if (schema >= 22) PutDouble(b, 3.0);
    b.resize(b.size() + 64);
    return b;
  };
  const struct {
    const char* name;
    UINT schema;
    Bytes body;
    std::function<void(const Frame&)> check;
  } cases[] = {
      {"schema 1", 1, old(1, 4, STEP_METHOD_AUTOMATIC), [](const Frame& g) {
         EXPECT_EQ(0.25, g.m_dMarginSize);
         EXPECT_EQ(12, g.m_MarginColor);
         // Schema 1 ends after the method, so these two are defaults: positive steps off and
         // levelling on. The schema 5 case stores the opposite of both.
         EXPECT_FALSE(g.m_bPositiveSteps);
         EXPECT_TRUE(g.bLevelProfile);
       }},
      {"schema 5, integer margin 4", 5, old(5, 4, STEP_METHOD_AUTOMATIC), [](const Frame& g) {
         EXPECT_EQ(0.25, g.m_dMarginSize);
         EXPECT_TRUE(g.m_bPositiveSteps);
         EXPECT_FALSE(g.bLevelProfile);
         EXPECT_EQ(3, g.m_nbSteps);
       }},
      {"schema 5, integer margin 0", 5, old(5, 0, STEP_METHOD_AUTOMATIC),
       [](const Frame& g) { EXPECT_EQ(0.0, g.m_dMarginSize); }},
      {"schema 10, cursor sets", 10, old(10, 0, STEP_METHOD_AUTOMATIC), [](const Frame& g) {
         EXPECT_EQ(0.15, g.m_dMarginSize);
         EXPECT_TRUE(g.m_bCursorSetMode);
         EXPECT_EQ(IDR_STEP_CURSOR_SET_TOOLBAR, g.m_nToolbarId);
         // The automatic margin starts with schema 11, so a schema 10 record leaves it off.
         EXPECT_FALSE(g.m_bAutomaticMargin);
       }},
      {"schema 11", 11, old(11, 0, STEP_METHOD_AUTOMATIC), [](const Frame& g) { EXPECT_TRUE(g.m_bAutomaticMargin); }},
      {"schema 19, four bars of the first manual layout", 19, old(19, 0, STEP_METHOD_MANUAL), [](const Frame& g) {
         // The frame was stored with two couples, but this layout had one reference couple and one
         // measuring couple in the same four bars. The first two, 0.1 and 0.2, become reference
         // bars, and 0.6 and 0.7 move down to m_Bars[0] and m_Bars[1].
         EXPECT_EQ(1, g.nCoupleOfBarsNb);
         EXPECT_EQ(1, g.nCoupleOfBarsForRefLineNb);
         EXPECT_EQ(1, g.nRefLineCalculationMethod);
         EXPECT_EQ(0.1, g.m_aRefLineBars[0].m_dPosition);
         EXPECT_EQ(0.2, g.m_aRefLineBars[1].m_dPosition);
         EXPECT_EQ(0.6, g.m_Bars[0].m_dPosition);
         EXPECT_EQ(0.7, g.m_Bars[1].m_dPosition);
         EXPECT_TRUE(g.m_Bars[0].m_bActive && g.m_Bars[1].m_bActive && !g.m_Bars[2].m_bActive);
       }},
      {"schema 20", 20, recent(20), [](const Frame& g) {
         EXPECT_EQ(2, g.nCoupleOfBarsNb);
         EXPECT_EQ(10, g.m_nNbStepMaxi);
         EXPECT_EQ(1.0, g.m_dHorizontalDiscrimination);
       }},
      {"schema 21", 21, recent(21), [](const Frame& g) {
         EXPECT_EQ(8, g.m_nNbStepMaxi);
         EXPECT_EQ(1.0, g.m_dHorizontalDiscrimination);
       }},
      {"schema 22", 22, recent(22), [](const Frame& g) { EXPECT_EQ(3.0, g.m_dHorizontalDiscrimination); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto g = Load<Frame>(WithSchema(p.head, c.schema, c.body));
    ASSERT_TRUE(g);
    c.check(*g);
  }
}

TEST_F(StepHeightArchive, DamagedRecordsAreArchiveErrors) {
  auto f = NewManualFrame();
  const TParts p = Cut(*f);
  // Bars are taken from the block as multiples of this size, which needs all four to be stored in
  // the same number of bytes.
  const size_t barSize = p.bars.size() / 4;
  // the current fields with one int changed (1 colour ... 9 couples, 10 reference couples, 11 bars),
  // then nBars of the stored reference bars
  auto fields = [&](int index, int32_t value, size_t nBars = 4) {
    Bytes b = p.fields;
    // The eight bytes of the margin come first, then the ints counted from 1: index 9 is at byte
    // 40 and index 11 at byte 48, the last of the 52.
    const size_t at = 8 + 4 * static_cast<size_t>(index - 1);
    // The low byte goes first: 100000 is written as A0 86 01 00. The cast to unsigned makes -1
    // four bytes of FF.
    for (int k = 0; k < 4; ++k) b[at + k] = static_cast<BYTE>(static_cast<uint32_t>(value) >> (8 * k));
    b.insert(b.end(), p.bars.begin(), p.bars.begin() + static_cast<std::ptrdiff_t>(nBars * barSize));
    PutInt(b, 10);
    PutDouble(b, 1.0);
    b.resize(b.size() + 64);
    return b;
  };
  // Colour 12 is a valid value, so fields(1, 12) gives a sound record and each case below carries
  // one damage only.
  Bytes marginHalf = fields(1, 12);
  for (int k = 0; k < 8; ++k) marginHalf[k] = 0;
  marginHalf[6] = 0xE0;
  marginHalf[7] = 0x3F;  // 0.5
  Bytes noMaxi = fields(1, 12);
  // Counted from the end: 64 bytes of reserve, 8 of discrimination, 4 of step limit. The limit is
  // 10, which fits in its low byte, so clearing that byte makes it 0.
  noMaxi[noMaxi.size() - 64 - 8 - 4] = 0;
  // the first reference bar refers back to an object read before: it would have two owners
  Bytes backReference = fields(1, 12, 0);
  // The record was built without bars, so byte 52 is where the first one belongs. In the CArchive
  // format a 16-bit tag without the class bit names an object already read. Three stored bars
  // follow, which keeps the count of four true.
  backReference.insert(backReference.begin() + 52, {0x02, 0x00});
  backReference.insert(backReference.begin() + 54, p.bars.begin(), p.bars.begin() + static_cast<std::ptrdiff_t>(3 * barSize));
  const struct {
    const char* name;
    UINT schema;
    Bytes body;
    int cause;
  } cases[] = {
      {"a later schema", 23, fields(1, 12), CArchiveException::badSchema},
      {"colour past the standard ones", 22, fields(1, 43), CArchiveException::badIndex},
      {"seven couples", 22, fields(9, 7), CArchiveException::badIndex},
      {"no couple", 22, fields(9, 0), CArchiveException::badIndex},
      {"three reference couples", 22, fields(10, 3), CArchiveException::badIndex},
      {"more reference bars than the record holds", 22, fields(11, 100000), CArchiveException::endOfFile},
      {"a negative count of reference bars", 22, fields(11, -1), CArchiveException::badIndex},
      {"a reference bar read before", 22, backReference, CArchiveException::badIndex},
      {"a margin of half the zone", 22, marginHalf, CArchiveException::badIndex},
      {"no step limit", 22, noMaxi, CArchiveException::badIndex},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The cause is compared, not just the failure, so a record refused for another reason than its
    // own damage does not pass.
    EXPECT_EQ(c.cause, LoadCause(WithSchema(p.head, c.schema, c.body)));
  }
  // two reference bars stored: the frame still has four
  auto g = Load<Frame>(WithSchema(p.head, 22, fields(11, 2, 2)));
  ASSERT_TRUE(g);
  // Bars and movers keep their full number, two couples with one mover each, whatever count the
  // record gives. The second bar is the last one stored, so its position shows that both were
  // read.
  ASSERT_EQ(4u, g->m_aRefLineBars.size());
  EXPECT_EQ(f->m_aRefLineBars[1].m_dPosition, g->m_aRefLineBars[1].m_dPosition);
  EXPECT_EQ(2u, g->m_aRefLineBarMovers.size());
}

TEST_F(StepHeightArchive, OlderCursorSetLabelOrderIsRewritten) {
  auto f = NewCursorSetFrame(2);
  // the older order: the 23 per-step values first, "Wh" the 23rd; "Avg" and "R1" shown
  Frame labels;
  for (int i = 0; i < Frame::DISPLAYED_VALUE_COUNT; ++i) {
    // Rotates the present order: i = 0 takes the label at SUMMARY_VALUE_COUNT, the first per-step
    // value, and after the last per-step value the modulo wraps round to label 0.
    const int from = (i + Frame::SUMMARY_VALUE_COUNT) % Frame::DISPLAYED_VALUE_COUNT;
    f->m_Descriptors[i]->m_nNameStringId = labels.m_Descriptors[from]->m_nNameStringId;
    f->m_Descriptors[i]->m_bVisible = from == 12 || from == 23;
  }
  // Checks that the rotation really gave the older order before the load is tested. The record is
  // stored with the current schema, so the order can be told only from the labels themselves.
  ASSERT_EQ(IDS_STEP_WH, f->m_Descriptors[22]->m_nNameStringId);
  auto g = Load<Frame>(Store(f.get()));
  ASSERT_TRUE(g);
  for (int i = 0; i < Frame::DISPLAYED_VALUE_COUNT; ++i) {
    EXPECT_EQ(labels.m_Descriptors[i]->m_nNameStringId, g->m_Descriptors[i]->m_nNameStringId) << i;
    // Visibility has to move with its label: the two values shown are again at 12 and 23, not at
    // the places they had in the older order.
    EXPECT_EQ(i == 12 || i == 23, g->m_Descriptors[i]->m_bVisible != 0) << i;
  }
}

}  // namespace
}  // namespace step_height_test
