// The tolerance-limits frame and the table of results: the interval table, following republished
// results, the spreadsheet's rows and sizes, archives of every schema and bad archives, pictures.
#include <QCoreApplication>
#include <QImage>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "DC.h"
#include "GdiQt.h"
#include "ListText.h"
#include "MessageBoxes.h"
#include "ModelArchive.h"
#include "NumbersPrefs.h"
#include "ResultHolder.h"
#include "ResultManager.h"
#include "ResultTrackingReserve.h"
#include "SpreadSheetReserve.h"
#include "StandardColors.h"
#include "frames_fixture.h"
#include "recorded_drawing.h"
#include "resource.h"

namespace {

using frames_test::Bytes;

// Owner ids under which the tests publish results. They are kept apart from the reserve ids given
// to the frames (50, 51, 60 and 62), and the archives written by hand carry kPublisher as their
// saved owner.
constexpr int kPublisher = 7;
constexpr int kOtherPublisher = 8;
const CString kMicro(u"\u00B5m");

std::string Utf8(const CString& s) { return s.ToUtf8(); }
// Expected texts go through the same formatting as the frames' own numbers, so the comparisons
// hold whatever the number preferences are.
CString Num(double v) { return FormatNumberWithPrefs(v); }

class ResultFrames : public frames_test::FramesTest {
 protected:
  CResultManager& Results() { return *m_doc->m_pResultManager; }
  // One publication cycle of a frame: the values given, the others dropped.
  void Publish(int nFrame, const std::vector<std::pair<CString, double>>& values, const CString& unit = kMicro) {
    // The order matters: results added between the mark and the purge survive, and those not added
    // again are what the purge drops. An empty last argument to AddResult leaves the plain name as
    // the one a holder is found by.
    Results().MarkResultsStale(nFrame);
    for (const auto& [name, v] : values) Results().AddResult(nFrame, name, unit, v, CString());
    Results().PurgeStaleResults(nFrame);
  }
  // Gives nullptr when the publisher has no result of that name. The tests fetch the holder again
  // after publishing or removing results instead of relying on an older pointer.
  CResultHolder* Holder(int nFrame, const WCHAR* name) { return Results().FindResultByName(nFrame, name); }
  // The holder of that kind whose list holds the frame id.
  CResultHolder* HolderOfKind(int nKind, int nFrameId) {
    TResultList& holders = Results().GetHolders();
    for (POSITION pos = holders.GetHeadPosition(); pos;) {
      CResultHolder* h = holders.GetNext(pos);
      // The kind is tested as well as the id, because one frame can be listed in holders of
      // several kinds: a kept result, a study's title or a live result.
      if (h->m_nKind == nKind && h->HasItem(nFrameId)) return h;
    }
    return nullptr;
  }
  // A frame of the document (which owns it), so that the results reach it.
  template <class T>
  T* AddFrame(int nId, const CRect& rect = CRect(20, 20, 320, 200)) {
    // The id, the bank position and the rectangle are set and the frame is in the document's list
    // before InitReserve runs. A caller that sets a source or rows afterwards has to rebuild or
    // initialise again.
    auto* f = new T;
    f->m_pDocument = m_doc.get();
    f->m_nBankPosition = 0;
    f->m_nReserveId = nId;
    f->SetRect(rect);
    m_doc->m_Reserves.AddTail(f);
    f->InitReserve();
    return f;
  }
  static std::vector<CString> Lines(const CResultTrackingReserve& f) {
    std::vector<CString> lines;
    for (int i = 0; i < f.m_pListText->GetLineCount(); ++i) lines.push_back(f.m_pListText->GetCellText(i, 0));
    return lines;
  }
  // Returns the index of a standard colour, not an RGB value. The id is needed just to receive
  // GetCellStyle's other output and is dropped.
  static int LineColour(const CResultTrackingReserve& f, int nLine) {
    int id = 0;
    CStyleDescriptor s;
    f.m_pListText->GetCellStyle(nLine, 0, id, s);
    return s.m_nFontColor;
  }
};

// A cell's text by row and column, "<none>" when the row has no cell there.
std::string Cell(const CSpreadSheetReserve& sheet, int nRow, int nColumn) {
  // A missing cell and an empty one must stay distinguishable: a blank row has a cell with empty
  // text, while a row whose result is gone has no cell at all.
  const CSpreadSheetCell* c = sheet.m_Frame.FindCell(nRow, nColumn);
  return c ? Utf8(c->m_strText) : std::string("<none>");
}

// The row's wording comes from the string resource, filled with the number and then the unit. The
// temporary made by Num lives until the end of the full expression, so its pointer stays valid
// during the call.
CString LimitLine(UINT id, double v) { return FormatStringById(id, Num(v).GetString(), kMicro.GetString()); }

// ---- the interval table ----

TEST_F(ResultFrames, IntervalTableRowsStylesAndState) {
  // The rows are built for the numbers used in the cases below: limits 1 and 2, or value 5 with
  // tolerance 0.5.
  const CString low1 = LimitLine(IDS_LOW_LIMIT_LINE, 1), high2 = LimitLine(IDS_HIGH_LIMIT_LINE, 2);
  const CString value5 = CString(u"Value: ") + Num(5) + u" " + kMicro;
  const CString tolerance = CString(u"Tolerance: ") + Num(0.5) + u" " + kMicro;
  struct Case {
    const char* name;
    // Kind 0 reads first and second as the lower and upper limit; kind 1 reads them as the nominal
    // value and the tolerance around it.
    int kind;
    double first, second, value;
    BOOL okMessage, badMessage;
    BOOL correct;
    std::vector<CString> after;  // the rows after the result line
  };
  // Both comparisons are strict. With limits 1 and 2, 1.5 is correct but 1 and 2 themselves are
  // not; with 5 and 0.5, 5.49 is off by 0.49 and correct, while 5.5 is off by exactly 0.5 and is
  // not. The value -8888 stands for no value and counts as incorrect. A message comes before the
  // limits, but if just the OK message is on and the result is incorrect, an empty row closes the
  // table instead.
  const Case cases[] = {
      {"inside", 0, 1, 2, 1.5, FALSE, FALSE, TRUE, {low1, high2}},
      {"on the low limit", 0, 1, 2, 1, FALSE, FALSE, FALSE, {low1, high2}},
      {"on the high limit", 0, 1, 2, 2, FALSE, FALSE, FALSE, {low1, high2}},
      {"only a high limit", 0, RESULT_NO_LOWER_LIMIT, 2, 1.5, FALSE, FALSE, TRUE, {high2}},
      {"tolerance inside", 1, 5, 0.5, 5.49, FALSE, FALSE, TRUE, {value5, tolerance}},
      {"tolerance edge", 1, 5, 0.5, 5.5, FALSE, FALSE, FALSE, {value5, tolerance}},
      {"no value", 0, 1, 2, -8888.0, FALSE, FALSE, FALSE, {low1, high2}},
      {"incorrect with the message", 0, 1, 2, 3, FALSE, TRUE, FALSE, {u"Too high", low1, high2}},
      {"correct with the message", 0, 1, 2, 1.5, TRUE, FALSE, TRUE, {u"Fine", low1, high2}},
      {"incorrect, only the OK message", 0, 1, 2, 3, TRUE, FALSE, FALSE, {low1, high2, CString()}},
  };
  // One frame serves all the cases. The two messages are set once, and the cases switch them on
  // and off through the display flags.
  auto* frame = AddFrame<CResultTrackingReserve>(50);
  frame->m_strMessageOK = u"Fine";
  frame->m_strMessageBAD = u"Too high";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Publish(kPublisher, {{u"Ra", c.value}});
    CResultHolder* h = Holder(kPublisher, u"Ra");
    ASSERT_NE(h, nullptr);
    // The interval belongs to the result's holder, not to the frame, so it is written there and
    // the frame picks it up in UpdateAfterRecompute.
    h->m_nLimitMode = c.kind;
    if (c.kind == 0) {
      h->m_dLowerLimit = c.first;
      h->m_dUpperLimit = c.second;
    } else {
      h->m_dNominal = c.first;
      h->m_dTolerance = c.second;
    }
    frame->m_bDisplayMessageOK = c.okMessage;
    frame->m_bDisplayMessageBAD = c.badMessage;
    frame->BindTo(h);
    frame->m_bTracking = TRUE;
    frame->UpdateAfterRecompute();
    EXPECT_EQ(frame->m_bCorrect, c.correct);
    // The result line keeps its unit even without a value: "Ra = ****" is still followed by the
    // unit.
    std::vector<CString> expected{CString(u"Ra = ") + (c.value == -8888.0 ? CString(u"****") : Num(c.value)) + u" " + kMicro};
    expected.insert(expected.end(), c.after.begin(), c.after.end());
    const std::vector<CString> lines = Lines(*frame);
    // The sizes must agree before the loop, which indexes both lists with the same counter.
    ASSERT_EQ(lines.size(), expected.size());
    for (size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(Utf8(lines[i]), Utf8(expected[i])) << i;
    // 17 and 32 are the default font colours of a correct and an incorrect result. The message
    // row, when it applies, takes the same colour as the result line.
    EXPECT_EQ(LineColour(*frame, 0), c.correct ? 17 : 32);
    if (c.okMessage && c.correct) {
      EXPECT_EQ(LineColour(*frame, 1), 17);
    }
    if (c.badMessage && !c.correct) {
      EXPECT_EQ(LineColour(*frame, 1), 32);
    }
    // the limit rows take the plain style
    EXPECT_EQ(LineColour(*frame, static_cast<int>(lines.size()) - 1), 0);
  }
  // Without limits shown the table is the result line and the message row alone.
  frame->m_bDisplayLimits = FALSE;
  // The last case left the OK message on and the other off, so clearing this flag takes away the
  // remaining message row and leaves the result line.
  frame->m_bDisplayMessageOK = FALSE;
  frame->UpdateAfterRecompute();
  EXPECT_EQ(Lines(*frame).size(), 1u);
}

TEST_F(ResultFrames, DecoratedOrPlainName) {
  auto* frame = AddFrame<CResultTrackingReserve>(50);
  // AddResult is called directly because Publish gives no decorated name. The holder is then found
  // under the decorated name, "Mean height(2)", and the frame's flag decides which of the two
  // names is shown.
  Results().AddResult(kPublisher, u"Mean height", kMicro, 4, u"Mean height(2)");
  frame->BindTo(Holder(kPublisher, u"Mean height(2)"));
  for (BOOL decorated : {TRUE, FALSE}) {
    frame->m_bUseDecoratedName = decorated;
    frame->UpdateAfterRecompute();
    EXPECT_EQ(Utf8(Lines(*frame)[0]), Utf8((decorated ? CString(u"Mean height(2) = ") : CString(u"Mean height = ")) + Num(4) + u" " + kMicro));
  }
}

// ---- following ----

TEST_F(ResultFrames, FollowsRepublicationsFrozenHoldersAndDeletion) {
  auto* frame = AddFrame<CResultTrackingReserve>(50);
  EXPECT_EQ(Utf8(Lines(*frame)[0]), "No result selected!");
  // Rq is published beside Ra so that the publisher still has a result when Ra is dropped further
  // down.
  Publish(kPublisher, {{u"Ra", 1.5}, {u"Rq", 2}});
  frame->BindTo(Holder(kPublisher, u"Ra"));
  frame->m_bTracking = TRUE;
  frame->UpdateAfterRecompute();
  EXPECT_EQ(Utf8(Lines(*frame)[0]), Utf8(CString(u"Ra = ") + Num(1.5) + u" " + kMicro));

  // a recomputation reaches the frame through the document
  Publish(kPublisher, {{u"Ra", 3.25}, {u"Rq", 2}});
  // Nothing calls UpdateAfterRecompute here: Publish by itself must have brought 3.25 to the
  // frame.
  EXPECT_TRUE(frame->m_bTracking);
  EXPECT_EQ(Utf8(Lines(*frame)[0]), Utf8(CString(u"Ra = ") + Num(3.25) + u" " + kMicro));

  // no longer published: the holder is kept frozen with the binding, the frame stops showing it
  Publish(kPublisher, {{u"Rq", 2}});
  CResultHolder* kept = HolderOfKind(RESULT_KIND_KEPT, 50);
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(Utf8(kept->m_strIdentifier), "Ra");
  EXPECT_FALSE(frame->m_bTracking);
  EXPECT_EQ(Utf8(Lines(*frame)[0]), "No result selected!");
  // published again: followed again
  Publish(kPublisher, {{u"Ra", 1.75}, {u"Rq", 2}});
  // Tracking comes back without a new BindTo. The kept holder still lists frame 50, which is what
  // allows a result of the same name to be joined to it again.
  EXPECT_TRUE(frame->m_bTracking);
  EXPECT_EQ(Utf8(Lines(*frame)[0]), Utf8(CString(u"Ra = ") + Num(1.75) + u" " + kMicro));

  // the publisher deleted with all its results: untracked at the next look, no dangling holder
  Results().RemoveResultsOfOwner(kPublisher);
  EXPECT_EQ(Results().FindHolderContaining(50), nullptr);
  // The recording is thrown away. The drawing is run for its side effect, since this is where the
  // frame notices that its holder is gone.
  recorded_drawing::Record([&](CDC* dc) { frame->DoDrawings(dc, 20, 20, 320, 200); });
  EXPECT_FALSE(frame->m_bTracking);
  EXPECT_EQ(Utf8(Lines(*frame)[0]), "No result selected!");
}

// ---- the spreadsheet ----

TEST_F(ResultFrames, SpreadSheetStudyModeFollowsTheStudy) {
  // The title is registered before the table is built, so that the table has a title holder of the
  // study to be listed in.
  Results().RegisterTitle(kPublisher, u"[7] Parameters");
  Publish(kPublisher, {{u"Ra", 1.5}, {u"Rq", -8888.0}});
  // A second publisher's result checks the choice by study: three results exist, but the table
  // must have two rows.
  Publish(kOtherPublisher, {{u"Sa", 9}});
  auto* sheet = AddFrame<CSpreadSheetReserve>(60, CRect(20, 20, 320, 100));
  sheet->m_nSourceStudyId = kPublisher;
  // AddFrame initialised the table before it had a source study, so the rows have to be built now.
  sheet->RebuildTable();
  ASSERT_EQ(sheet->m_Lines.size(), 2u);
  EXPECT_EQ(Cell(*sheet, 0, 0), "Ra");
  EXPECT_EQ(Cell(*sheet, 0, 1), Utf8(Num(1.5) + u" " + kMicro));
  // A result without a value shows five asterisks and no unit here, unlike the tolerance frame,
  // which shows four followed by the unit.
  EXPECT_EQ(Cell(*sheet, 1, 1), "*****");
  // a first build gives its rows the default style, centred
  CStyleDescriptor plain;
  EXPECT_EQ(Utf8(sheet->m_Lines[0]->m_Style.m_strFontName), Utf8(plain.m_strFontName));
  EXPECT_EQ(sheet->m_Lines[0]->m_Style.m_nHorzAlign, 2);
  EXPECT_EQ(sheet->m_Lines[0]->m_Style.m_nVertAlign, 2);
  // the study's title tells the table of every republication
  EXPECT_NE(HolderOfKind(RESULT_KIND_FRAME_TITLE, 60), nullptr);

  // The last row is the one restyled, because a row added by a later publication takes its style:
  // Rz must come out bold and in colour 12 like Rq above it.
  sheet->m_Lines[1]->m_Style.m_nFontColor = 12;
  sheet->m_Lines[1]->m_Style.m_bBold = TRUE;
  // A height of 120 - 20 = 100 over two rows gives 50 for a row, so the third row must bring the
  // table to 150.
  sheet->SetRect(CRect(20, 20, 320, 120));
  Publish(kPublisher, {{u"Ra", 1.5}, {u"Rq", 2}, {u"Rz", 8}});
  ASSERT_EQ(sheet->m_Lines.size(), 3u);
  EXPECT_EQ(Utf8(sheet->m_Lines[2]->m_strResultName), "Rz");
  EXPECT_EQ(sheet->m_Lines[2]->m_Style.m_nFontColor, 12);
  EXPECT_TRUE(sheet->m_Lines[2]->m_Style.m_bBold);
  EXPECT_EQ(sheet->m_Frame.m_nRows, 3);
  EXPECT_EQ(sheet->GetRect().Height(), 150);  // the row height of 50 is kept
}

TEST_F(ResultFrames, SpreadSheetPickedRowsBlankRowsAndSizes) {
  Publish(kPublisher, {{u"Ra", 1.5}, {u"Rq", 2}});
  auto* sheet = AddFrame<CSpreadSheetReserve>(60, CRect(20, 20, 320, 120));
  // Mode 1 lists the rows picked by hand instead of following a study.
  sheet->m_nSelectionMode = 1;
  auto line = [](int owner, const WCHAR* name) {
    auto l = std::make_unique<CSpreadSheetListInfo>();
    l->m_nOwnerId = owner;
    l->m_strResultName = name;
    return l;
  };
  sheet->m_Lines.push_back(line(kPublisher, u"Rq"));
  // The name "<br>" with owner 0 makes a blank row, which takes up height like the others.
  sheet->m_Lines.push_back(line(0, u"<br>"));
  sheet->m_Lines.push_back(line(kPublisher, u"Ra"));
  sheet->m_Lines.push_back(line(kPublisher, u"Gone"));
  // The rows were added after AddFrame had initialised the table, so it is initialised again to
  // attach them to their results. The rectangle is then set again to start the size checks from a
  // known height of 100.
  sheet->InitReserve();
  sheet->SetRect(CRect(20, 20, 320, 120));
  Publish(kPublisher, {{u"Ra", 4}, {u"Rq", 2}});
  ASSERT_EQ(sheet->m_Lines.size(), 4u);
  // The rows keep the order in which they were picked, so Rq comes first although Ra is published
  // first.
  EXPECT_EQ(Cell(*sheet, 0, 0), "Rq");
  EXPECT_EQ(Cell(*sheet, 1, 1), "");
  EXPECT_EQ(Cell(*sheet, 2, 1), Utf8(Num(4) + u" " + kMicro));
  EXPECT_EQ(Cell(*sheet, 3, 0), "<none>");  // a result that is gone shows nothing
  EXPECT_EQ(sheet->GetRect().Height(), 100);

  // 4 rows in 100 pixels grow to 125 with a fifth; 2 x 5 is at least 60 x 50
  sheet->m_Lines.push_back(line(0, u"<br>"));
  sheet->RebuildTable();
  EXPECT_EQ(sheet->GetRect().Height(), 125);
  EXPECT_EQ(sheet->GetMinWidth(), 60);
  EXPECT_EQ(sheet->GetMinHeight(), 50);
  // The minimum is 30 for a column and 10 for a row: 2 x 30 = 60 and 5 x 10 = 50 above. A table
  // without rows falls back to the size of a single cell.
  CSpreadSheetReserve empty;
  EXPECT_EQ(empty.GetMinWidth(), 30);
  EXPECT_EQ(empty.GetMinHeight(), 10);
}

// ---- archives ----

TEST_F(ResultFrames, TrackingSaveAndReloadRestoresBindingIntervalAndUnits) {
  Publish(kPublisher, {{u"Ra", 1500}}, u"nm");
  CResultHolder* h = Holder(kPublisher, u"Ra");
  auto* frame = AddFrame<CResultTrackingReserve>(50);
  frame->BindTo(h);
  frame->m_bTracking = TRUE;
  frame->m_bDisplayTrafficLights = TRUE;
  frame->m_strMessageOK = u"Fine";
  struct Case {
    const char* name;
    int kind;
    double first, second;
    const WCHAR* savedUnit;
    const WCHAR* reloadUnit;
    // Factor from the saved unit to the unit at reload. One micrometre is 1000 nanometres, so
    // limits saved as 1 and 2 must come back as 1000 and 2000.
    double k;
  };
  const Case cases[] = {{"two limits, same unit", 0, 1000, 2000, u"nm", u"nm", 1},
                        {"value and tolerance", 1, 1500, 100, u"nm", u"nm", 1},
                        {"micrometres reloaded as nanometres", 0, 1, 2, u"\u00B5m", u"nm", 1000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Publish(kPublisher, {{u"Ra", 1.5}}, c.savedUnit);
    // The holder is fetched again because the result has just been republished, possibly in
    // another unit; the interval is then written before the frame is stored, as it is saved with
    // the frame.
    h = Holder(kPublisher, u"Ra");
    h->m_nLimitMode = c.kind;
    (c.kind == 0 ? h->m_dLowerLimit : h->m_dNominal) = c.first;
    (c.kind == 0 ? h->m_dUpperLimit : h->m_dTolerance) = c.second;
    const Bytes bytes = Store(frame);
    auto loaded = Load<CResultTrackingReserve>(bytes);
    ASSERT_TRUE(loaded);
    // Loading just fills the saved owner, name and interval. They are turned into a binding by
    // InitReserve, once the result exists.
    EXPECT_EQ(loaded->m_nSavedOwnerId, kPublisher);
    EXPECT_EQ(Utf8(loaded->m_strSavedResultName), "Ra");
    EXPECT_TRUE(loaded->m_bDisplayTrafficLights);
    EXPECT_EQ(Utf8(loaded->m_strMessageOK), "Fine");
    // the result is recomputed in the reloading document, perhaps in another unit
    Results().RemoveResultsOfOwner(kPublisher);
    Publish(kPublisher, {{u"Ra", 1.5}}, c.reloadUnit);
    // An id other than the first frame's 50 shows that the reloaded frame makes its own binding,
    // and that the interval came from the archive, since the old holder was removed.
    loaded->m_nReserveId = 51;
    loaded->m_nBankPosition = 0;
    // This has to follow the publication: InitReserve looks the result up by its saved owner and
    // name, and puts the saved interval, converted to the current unit, into the holder.
    ASSERT_TRUE(loaded->InitReserve());
    CResultHolder* back = Holder(kPublisher, u"Ra");
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(back->HasItem(51));
    EXPECT_EQ(back->m_nLimitMode, c.kind);
    EXPECT_DOUBLE_EQ(c.kind == 0 ? back->m_dLowerLimit : back->m_dNominal, c.first * c.k);
    EXPECT_DOUBLE_EQ(c.kind == 0 ? back->m_dUpperLimit : back->m_dTolerance, c.second * c.k);
    EXPECT_TRUE(loaded->m_bTracking);
    // store, load, store: the same bytes
    const Bytes again = Store(loaded.get());
    auto third = Load<CResultTrackingReserve>(again);
    ASSERT_TRUE(third);
    third->m_nReserveId = 51;
    EXPECT_EQ(Store(third.get()), Bytes(again.begin(), again.end()));
    // The reloaded frame goes away at the end of this pass, so its id leaves the holder. The first
    // frame lost its holder when the results were removed and is bound to the new one for the next
    // pass.
    back->RemoveItem(51);
    frame->BindTo(back);
  }
  // a binding whose result is gone leaves the frame untracked, and the document opens
  const Bytes bytes = Store(frame);
  Results().RemoveResultsOfOwner(kPublisher);
  auto orphan = Load<CResultTrackingReserve>(bytes);
  ASSERT_TRUE(orphan);
  orphan->m_nBankPosition = 0;
  // A missing result is not a failure: InitReserve still returns true and the frame shows its text
  // for no selection.
  EXPECT_TRUE(orphan->InitReserve());
  EXPECT_FALSE(orphan->m_bTracking);
  EXPECT_EQ(Utf8(Lines(*orphan)[0]), "No result selected!");
}

// Writes a tracking frame's block of an older schema field by field.
Bytes TrackingFixture(const std::function<Bytes(const std::function<void(CArchive&)>&)>& store, UINT nSchema, int nKind,
                      double dFirst) {
  CResultTrackingReserve frame;
  CRuntimeClass* rc = RUNTIME_CLASS(CResultTrackingReserve);
  // The schema is held in the class's shared runtime record, and WriteClass writes it from there.
  // It is replaced while the block is stored and put back afterwards, otherwise later stores in
  // the same process would carry the wrong number.
  const UINT saved = rc->m_wSchema;
  rc->m_wSchema = VERSIONABLE_SCHEMA | nSchema;
  const Bytes bytes = store([&](CArchive& ar) {
    // WriteClass and MapObject do by hand what WriteObject does before it serialises an object.
    // Without MapObject the archive's object numbering would be one short, and the second style's
    // reference back to its class would point to the wrong entry.
    ar.WriteClass(rc);
    ar.MapObject(&frame);
    ar.SerializeClass(RUNTIME_CLASS(CMetrologyReserve));
    // The qualified call writes the base class's fields alone; a virtual call would add the
    // current layout of the whole frame.
    frame.CMetrologyReserve::Serialize(ar);
    // Schemas up to 10 start with a background colour, and the interval kind arrives with schema
    // 10. So 10 has both, 11 has the kind without the colour, and 9 has the colour without the
    // kind.
    if (nSchema <= 10) ar << static_cast<LONG>(5);
    ar << static_cast<LONG>(1) << static_cast<LONG>(kPublisher) << CString(u"Ra");
    if (nSchema >= 10) ar << static_cast<LONG>(nKind);
    ar << dFirst;
    // From schema 3 on, a unit follows each of the two limits.
    if (nSchema >= 3) ar << CString(u"\u00B5m");
    ar << 2.0;
    if (nSchema >= 3) ar << CString(u"\u00B5m");
    // Schema 2 adds a fifth flag here and the second message below. The flags are written as 0, 1,
    // 0, 1 and, from schema 2, 0.
    for (int i = 0; i < (nSchema >= 2 ? 5 : 4); ++i) ar << static_cast<LONG>(i % 2);
    ar << CString(u"Bad");
    if (nSchema >= 2) ar << CString(u"Good");
    CStyleDescriptor ok, bad;
    ok.m_nFontColor = 3;
    bad.m_nFontColor = 4;
    // The style for a correct result comes first; the colours 3 and 4 let the test notice if the
    // two are swapped on loading.
    ar.WriteObject(&ok);
    ar.WriteObject(&bad);
    model_archive::WriteZeros(ar, 64);
  });
  rc->m_wSchema = saved;
  return bytes;
}

TEST_F(ResultFrames, TrackingArchiveSchemasAndBadArchives) {
  // TrackingFixture is a free function and cannot reach the test's StoreWith, so it is handed in
  // as a callable.
  auto store = [&](const std::function<void(CArchive&)>& f) { return StoreWith(f); };
  // The schemas sit on both sides of each change of layout: 1 to 2, 2 to 3, 9 to 10 and 10 to 11.
  for (UINT schema : {1u, 2u, 3u, 9u, 10u, 11u}) {
    SCOPED_TRACE(schema);
    auto f = Load<CResultTrackingReserve>(TrackingFixture(store, schema, 1, 1.0));
    ASSERT_TRUE(f);
    EXPECT_EQ(f->m_nSavedOwnerId, kPublisher);
    EXPECT_EQ(Utf8(f->m_strSavedResultName), "Ra");
    // The fixture is asked for kind 1 throughout, but schemas before 10 do not store it, and the
    // loaded frame must then fall back to two limits.
    EXPECT_EQ(f->m_nSavedIntervalKind, schema >= 10 ? 1 : 0);
    EXPECT_EQ(Utf8(f->m_strSavedFirstUnit), schema >= 3 ? Utf8(kMicro) : "");
    EXPECT_DOUBLE_EQ(f->m_dSavedSecond, 2.0);
    EXPECT_EQ(Utf8(f->m_strMessageBAD), "Bad");
    EXPECT_EQ(Utf8(f->m_strMessageOK), schema >= 2 ? "Good" : "");
    EXPECT_EQ(f->m_OkStyle.m_nFontColor, 3);
    EXPECT_EQ(f->m_BadStyle.m_nFontColor, 4);
    if (schema <= 10) {
      EXPECT_EQ(f->m_BkColor, 5);
    }
  }
  struct Bad {
    const char* name;
    Bytes bytes;
  };
  // A well-formed block, used as the source of the truncated one. The other bad blocks differ from
  // it in one thing: the kind, the first limit or the schema number, schema 12 being laid out
  // exactly like 11.
  const Bytes good = TrackingFixture(store, 11, 0, 1.0);
  const Bad bad[] = {
      {"interval kind 2", TrackingFixture(store, 11, 2, 1.0)},
      {"a limit not a number", TrackingFixture(store, 11, 0, std::numeric_limits<double>::quiet_NaN())},
      {"an infinite limit", TrackingFixture(store, 11, 0, std::numeric_limits<double>::infinity())},
      {"schema 12", TrackingFixture(store, 12, 0, 1.0)},
      {"truncated", Bytes(good.begin(), good.end() - 30)},
  };
  // LoadCause gives -1 when the archive loads without an error, so another value means it was
  // refused.
  for (const Bad& b : bad) EXPECT_NE(LoadCause(b.bytes), -1) << b.name;
}

TEST_F(ResultFrames, SpreadSheetArchiveRoundTripAndBadCounts) {
  Publish(kPublisher, {{u"Ra", 1.5}, {u"Rq", 2}});
  auto* sheet = AddFrame<CSpreadSheetReserve>(60, CRect(20, 20, 320, 120));
  sheet->m_nSourceStudyId = kPublisher;
  sheet->m_nBackgroundColor = 9;
  sheet->RebuildTable();
  const Bytes bytes = Store(sheet);
  auto loaded = Load<CSpreadSheetReserve>(bytes);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->m_nSourceStudyId, kPublisher);
  EXPECT_EQ(loaded->m_nBackgroundColor, 9);
  ASSERT_EQ(loaded->m_Lines.size(), 2u);
  EXPECT_EQ(loaded->m_Frame.m_nRows, 2);
  loaded->m_nReserveId = 60;  // as stored
  loaded->m_nBankPosition = 0;
  ASSERT_TRUE(loaded->InitReserve());
  // The table must store back to identical bytes even after InitReserve has attached it to the
  // live results.
  EXPECT_EQ(Store(loaded.get()), bytes);
  EXPECT_EQ(Cell(*loaded, 1, 0), "Rq");
  ASSERT_NE(loaded->m_Frame.FindCell(1, 1), nullptr);
  EXPECT_EQ(loaded->m_Frame.FindCell(1, 1)->m_nBackColor, 9);

  // The stored grid's counts follow its class name.
  auto withCounts = [&](LONG columns, LONG rows) {
    static const char kName[] = "CSpreadSheetFrame";
    // Works on a copy, so the patches do not add up. If the class name is not found the copy is
    // returned unchanged after a recorded failure, because a fatal assertion cannot be used in a
    // lambda that returns a value.
    Bytes b = bytes;
    const auto at = std::search(b.begin(), b.end(), kName, kName + sizeof(kName) - 1);
    EXPECT_NE(at, b.end());
    if (at == b.end()) return b;
    // The terminating zero of kName is left out, as the archive stores the name without it. The
    // columns take the first four bytes after the name and the rows the next four.
    const size_t off = static_cast<size_t>(at - b.begin()) + sizeof(kName) - 1;
    std::memcpy(&b[off], &columns, 4);
    std::memcpy(&b[off + 4], &rows, 4);
    return b;
  };
  // Writing the true counts, 2 by 2, must still load. This shows that the patch hits the right
  // place, so the refusals below come from the counts themselves.
  EXPECT_EQ(LoadCause(withCounts(2, 2)), -1);
  // The counts tried are the largest row number, one row more than was stored, far too many
  // columns and a negative number.
  for (auto [columns, rows] : {std::pair<LONG, LONG>{2, 0x7FFFFFFF}, {2, 3}, {3000000, 2}, {-5, 2}})
    EXPECT_NE(LoadCause(withCounts(columns, rows)), -1) << columns << " x " << rows;
  EXPECT_NE(LoadCause(Bytes(bytes.begin(), bytes.end() - 70)), -1);
}

// A table's block of schema 1 (no selection mode nor source study), with one listed result.
Bytes SheetSchema1(const std::function<Bytes(const std::function<void(CArchive&)>&)>& store) {
  CSpreadSheetReserve frame;
  CRuntimeClass* rc = RUNTIME_CLASS(CSpreadSheetReserve);
  const UINT saved = rc->m_wSchema;
  // The schema is swapped in the shared class record for the length of the store, as in
  // TrackingFixture.
  rc->m_wSchema = VERSIONABLE_SCHEMA | 1;
  const Bytes bytes = store([&](CArchive& ar) {
    ar.WriteClass(rc);
    ar.MapObject(&frame);
    ar.SerializeClass(RUNTIME_CLASS(CMetrologyReserve));
    frame.CMetrologyReserve::Serialize(ar);
    ar << static_cast<LONG>(11);
    CSpreadSheetFrame grid;
    // Two columns and one row, matching the single listed result written after the grid.
    grid.Init(2, 1);
    ar.WriteObject(&grid);
    CSpreadSheetListInfo line;
    line.m_nOwnerId = kPublisher;
    line.m_strResultName = u"Ra";
    ar.WriteCount(1);
    ar.WriteObject(&line);
    model_archive::WriteZeros(ar, 64);
  });
  rc->m_wSchema = saved;
  return bytes;
}

TEST_F(ResultFrames, SpreadSheetSchema1ListsPickedResults) {
  Publish(kPublisher, {{u"Ra", 1.5}});
  auto sheet = Load<CSpreadSheetReserve>(SheetSchema1([&](const std::function<void(CArchive&)>& f) { return StoreWith(f); }));
  ASSERT_TRUE(sheet);
  EXPECT_EQ(sheet->m_nBackgroundColor, 11);
  // Schema 1 stores no selection mode, so the list it holds must be taken as rows picked by hand.
  EXPECT_EQ(sheet->m_nSelectionMode, 1);
  ASSERT_EQ(sheet->m_Lines.size(), 1u);
  EXPECT_EQ(sheet->m_Frame.m_nRows, 1);
  sheet->m_nBankPosition = 0;
  sheet->m_nReserveId = 62;
  ASSERT_TRUE(sheet->InitReserve());
  EXPECT_EQ(Cell(*sheet, 0, 0), "Ra");
  EXPECT_TRUE(Holder(kPublisher, u"Ra")->HasItem(62));
  // its rows stay across recomputations
  m_doc->m_Reserves.AddTail(sheet.get());
  // The table is in the document's list just for this publication. It is taken out again because
  // the document owns its reserves, and the smart pointer here would otherwise be a second owner.
  Publish(kPublisher, {{u"Ra", 2.5}});
  m_doc->m_Reserves.RemoveTail();
  EXPECT_EQ(Cell(*sheet, 0, 1), Utf8(Num(2.5) + u" " + kMicro));
}

// ---- pictures ----

TEST_F(ResultFrames, PicturesOnScreenAndOnPaper) {
  Publish(kPublisher, {{u"Mean height", 1.5}});
  auto* frame = AddFrame<CResultTrackingReserve>(50, CRect(0, 0, 360, 140));
  CResultHolder* h = Holder(kPublisher, u"Mean height");
  frame->BindTo(h);
  frame->m_bTracking = TRUE;
  frame->m_bDisplayTrafficLights = TRUE;
  frame->m_bDisplayMessageOK = frame->m_bDisplayMessageBAD = TRUE;
  frame->m_strMessageOK = u"Within tolerance";
  frame->m_strMessageBAD = u"Out of tolerance";
  struct Shot {
    const char* name;
    int kind;
    double a, b;
  };
  // The value stays 1.5 throughout. It is inside 1 to 2, below 2 to 3, and 0.1 away from 1.4 where
  // 0.2 is allowed, so the verdicts are correct, incorrect and correct.
  for (const Shot& s : {Shot{"correct", 0, 1, 2}, Shot{"incorrect", 0, 2, 3}, Shot{"tolerance", 1, 1.4, 0.2}}) {
    h->m_nLimitMode = s.kind;
    (s.kind == 0 ? h->m_dLowerLimit : h->m_dNominal) = s.a;
    (s.kind == 0 ? h->m_dUpperLimit : h->m_dTolerance) = s.b;
    frame->UpdateAfterRecompute();
    QImage img(360, 140, QImage::Format_RGB32);
    img.fill(Qt::white);
    {
      CDC dc;
      ASSERT_TRUE(dc.CreateOnImage(&img));
      frame->DoDrawings(&dc, 0, 0, 360, 140);
      // The context is released before the image is saved and its pixels are read.
      dc.DeleteDC();
    }
    EXPECT_TRUE(img.save(QCoreApplication::applicationDirPath() + "/tolerance_" + s.name + ".png"));
    // the light: a disc in the state's colour inside the right margin, left clear by the text
    const COLORREF c = GetStandardColor(frame->m_bCorrect ? 17 : 32);
    const CRect light = frame->GetLightRect(CRect(0, 0, 360, 140));
    // The centre is compared because it lies away from the disc's edge, so the colour can be
    // matched exactly.
    EXPECT_EQ(img.pixel(light.CenterPoint().x, light.CenterPoint().y), qRgb(GetRValue(c), GetGValue(c), GetBValue(c)));
    EXPECT_LE(frame->GetTableRect().right, 360 - CResultTrackingReserve::kLightMargin);
    const recorded_drawing::Drawn d = recorded_drawing::Record([&](CDC* dc) { frame->DoDrawings(dc, 0, 0, 360, 140); });
    ASSERT_FALSE(d.texts.empty());
    EXPECT_TRUE(std::any_of(d.texts.begin(), d.texts.end(), [](const CString& t) { return t.Find(u"Mean height = ") == 0; }))
        << Utf8(d.texts[0]);
  }
  // on paper at 600 dpi: the same lines, scaled
  QImage page(360 * 600 / 96, 140 * 600 / 96, QImage::Format_RGB32);
  page.fill(Qt::white);
  CDC paper;
  ASSERT_TRUE(paper.Attach(QGdiCreatePreviewDC(&page, 600, page.width(), page.height())));
  frame->DoDrawings(&paper, 0, 0, 360, 140);
  paper.DeleteDC();
  EXPECT_TRUE(page.save(QCoreApplication::applicationDirPath() + "/tolerance_600dpi.png"));

  // This publication drops "Mean height", so h is not used beyond this point.
  Publish(kPublisher, {{u"Ra", 1.5}, {u"Rq", 2}, {u"Rz", 7}, {u"Rp", 3}});
  auto* sheet = AddFrame<CSpreadSheetReserve>(60, CRect(0, 0, 240, 100));
  sheet->m_nSelectionMode = 1;
  for (const WCHAR* name : {u"Ra", u"Rq", u"<br>", u"Rz", u"Rp"}) {
    auto l = std::make_unique<CSpreadSheetListInfo>();
    // The comparison goes through CString so that the texts are compared and not the pointers.
    l->m_nOwnerId = CString(name) == u"<br>" ? 0 : kPublisher;
    l->m_strResultName = name;
    sheet->m_Lines.push_back(std::move(l));
  }
  for (int grid : {1, 0}) {
    sheet->RebuildTable();
    sheet->m_Frame.m_bShowGrid = grid;
    // Five rows at 25 pixels give the picture its height of 125.
    QImage img(240, 125, QImage::Format_RGB32);
    img.fill(Qt::white);
    CDC dc;
    ASSERT_TRUE(dc.CreateOnImage(&img));
    sheet->DoDrawings(&dc, 0, 0, 240, 125);
    dc.DeleteDC();
    EXPECT_TRUE(img.save(QCoreApplication::applicationDirPath() + (grid ? "/results_table_grid.png" : "/results_table.png")));
  }
}

}  // namespace
