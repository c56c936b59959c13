// The series of profiles study: stepping and wrapping, colour picks and the cached picture, its
// drawing (picture, envelopes with offsets, printout), settings and documents of every schema.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <utility>

#include "CmdUI.h"
#include "CurveDraw.h"
#include "DC.h"
#include "DIB.h"
#include "GdiQt.h"
#include "KXMatrix16Series.h"
#include "ParameterTestProfiles.h"
#include "ProfileSeriesReserve.h"
#include "SeriesDrawing.h"
#include "ZAxisDisplayPrefs.h"
#include "archive_bytes.h"
#include "frames_fixture.h"
#include "study_test_fixture.h"
#include "resource.h"

namespace profile_series_test {
namespace {

using frames_test::Bytes;
using Frame = CProfileSeriesReserve;
using namespace profile_study_test;

// The rectangle is 640 by 440 and leaves a 10-pixel margin inside the 660 by 460 image of Picture,
// so a frame drawn at kFrame lies wholly within the image. Change the two sizes together.
const CRect kFrame(10, 10, 650, 450);

// Fixes the image size for this study and puts a prefix on saved names, so Save("all") writes
// profile_series_all.png. A non-zero nDpi is what the printout case passes.
struct Picture : study_test::Picture {
  explicit Picture(int nDpi = 0) : study_test::Picture(660, 460, nDpi) {}
  void Save(const char* name) const { study_test::Picture::Save(std::string("profile_series_") + name + ".png"); }
};

// Overwrites the whole pixel buffer, row padding included, with one byte value. Together with
// Stamped it tells a kept picture from a rebuilt one without comparing pointers.
void Stamp(CDIB& dib) { std::memset(dib.Bits(), 0x5A, static_cast<size_t>(dib.Stride()) * dib.Height()); }

// True only while each byte still holds the stamp, so a single byte written since Stamp is enough
// to make it false. The cast to size_t comes before the multiplication, so the byte count is not
// computed in int.
bool Stamped(const CDIB& dib) {
  const BYTE* bits = dib.Bits();
  return std::all_of(bits, bits + static_cast<size_t>(dib.Stride()) * dib.Height(), [](BYTE b) { return b == 0x5A; });
}

class ProfileSeriesTest : public study_test::StudyFramesTest<> {
 protected:
  // n profiles of 400 points, member k the base sine raised by k µm with a Z offset of 0.5 k µm.
  CKXMatrix16Series* AddSeries(int n) {
    // Besides being raised, each member is shifted in phase by k radians, so no two are the same
    // curve. The generator swings by 400 around 1000 k: member 0 stays within -400 to 400, member
    // 1 within 600 to 1400, and their ranges do not meet.
    auto* s = new CKXMatrix16Series();
    for (int k = 0; k < n; ++k) {
      auto m = MakeTestProfile(400, 1.0, 1.0, [k](int i) { return 400.0 * std::sin(i / 25.0 + k) + 1000.0 * k; });
      // The offset has to be set before release(), which hands the profile to the series and
      // leaves m null.
      m->m_dZOffset = 0.5 * k;
      s->InsertProfile(k, m.release());
    }
    m_doc->AddToBank(nullptr, s, FALSE);
    m_pSeries = s;
    return s;
  }
  // The callback sets fields before the frame is initialised. The index test depends on this: it
  // stores -1 there and reads 0 back. Values that initialisation would correct must instead be set
  // on the returned frame.
  std::unique_ptr<Frame> NewFrame(const std::function<void(Frame&)>& before = {}) {
    return NewFrameOnLast<Frame>(kFrame, before, TRUE);
  }
  void Draw(Frame& f, Picture& p) { f.DoDrawings(&p.dc, kFrame.left, kFrame.top, kFrame.right, kFrame.bottom); }
  // Asks the frame for its graph area with the same rectangle that Draw uses, so the result can be
  // compared with what was drawn.
  CRect Graph(Frame& f) {
    CRect graph;
    f.GetLayoutRect(&graph, kFrame.left, kFrame.top, kFrame.right, kFrame.bottom, Frame::LAYOUT_FRAME,
                    Frame::LAYOUT_GRAPH, TRUE);
    return graph;
  }
  CKXMatrix16Series* m_pSeries = nullptr;
};

TEST_F(ProfileSeriesTest, DefaultsAndWhatItIsBoundTo) {
  AddSeries(3);
  auto f = NewFrame();
  EXPECT_EQ(8, f->m_CurveColor);
  EXPECT_EQ(32, f->m_MinMaxColor);
  EXPECT_TRUE(f->m_bDisplaySumProfiles && f->m_bDisplayCurrentProfile);
  EXPECT_FALSE(f->m_bDisplayMinProfile || f->m_bDisplayMaxProfile || f->m_bDisplayMeanProfile);
  EXPECT_EQ(UINT(IDR_PROFILE_SERIES_TOOLBAR), UINT(f->m_nToolbarId));
  // This compares addresses: the frame must refer to the series' own summary matrix, not to an
  // equal copy.
  EXPECT_EQ(m_pSeries->GetSummaryMatrix(), f->m_pSummaryMatrix);
  for (const auto& e : f->m_pEnvelopes) EXPECT_NE(nullptr, e.get());
  // Find returning 0 means that the text starts with this title, not that it is missing. The title
  // counts from 1, so index 0 reads as # 1.
  EXPECT_EQ(0, f->GetDimensionsText().Find(u"Profile # 1 / 3 Pt = ")) << f->GetDimensionsText().ToUtf8();
  // a surface is no series: nothing is bound
  auto g = std::make_unique<Frame>();
  // Built by hand because NewFrame would bind to the series just added, while this frame must
  // point at the surface in bank position 0.
  g->m_pDocument = m_doc.get();
  g->m_nBankPosition = 0;
  g->SetRect(kFrame);
  EXPECT_FALSE(g->InitReserve());
  EXPECT_FALSE(g->OnCommand(ID_SERIES_NEXT));
  Picture p;
  Draw(*g, p);  // draws nothing of a series, and does not fail
}

TEST_F(ProfileSeriesTest, SteppingWrapsAtBothEnds) {
  AddSeries(4);
  const struct {
    const char* name;
    int start;
    UINT command;
    int expected;
  } cases[] = {
      {"previous on the first", 0, ID_SERIES_PREVIOUS, 3},
      {"previous", 2, ID_SERIES_PREVIOUS, 1},
      {"next", 1, ID_SERIES_NEXT, 2},
      {"next on the last", 3, ID_SERIES_NEXT, 0},
      {"timer on the last", 3, ID_VIEW_ANIMATION_TIMER, 0},
      {"timer", 0, ID_VIEW_ANIMATION_TIMER, 1},
      // a series that shrank under the index: stepping starts from its last profile
      {"next past the end", 9, ID_SERIES_NEXT, 0},
      {"previous past the end", 9, ID_SERIES_PREVIOUS, 2},
  };
  auto f = NewFrame();
  for (const auto& c : cases) {
    // The index is written after the frame is initialised, since initialisation would bring 9 back
    // into range. With four profiles, 9 counts as 3: next wraps to 0 and previous gives 2. Setting
    // it for each case also lets one frame serve the whole table.
    f->m_nCurrentProfile = c.start;
    f->OnCommand(c.command);
    EXPECT_EQ(c.expected, f->m_nCurrentProfile) << c.name;
  }
}

TEST_F(ProfileSeriesTest, IndexIsBroughtIntoTheSeries) {
  AddSeries(3);
  // With three profiles the valid indexes are 0 to 2. Negative values become 0 and values from 3
  // up become 2, so 3 is the first one corrected at the upper end. The title must follow the
  // corrected index, not the stored one.
  for (auto [stored, expected] : {std::pair{-1, 0}, std::pair{-70000, 0}, std::pair{2, 2}, std::pair{3, 2},
                                  std::pair{1000, 2}}) {
    auto f = NewFrame([&](Frame& s) { s.m_nCurrentProfile = stored; });
    EXPECT_EQ(expected, f->m_nCurrentProfile) << stored;
    CString title;
    title.Format(u"Profile # %d / 3 ", expected + 1);
    EXPECT_EQ(0, f->GetDimensionsText().Find(title)) << f->GetDimensionsText().ToUtf8();
  }
}

TEST_F(ProfileSeriesTest, ColourPicks) {
  AddSeries(3);
  // A series value of -1 means that the frame's initial series colour must be unchanged; an
  // envelope value of 32 is the default. Only a new series colour rebuilds the cached picture,
  // because that picture is drawn with the series colour and does not depend on the envelope
  // colour.
  const struct {
    const char* name;
    UINT popup;
    int pick;
    BOOL taken;
    int series, envelope;
    bool rebuilt;
  } cases[] = {
      {"series colour", ID_SERIES_PROFILES_COLOR, 18, TRUE, 18, 32, true},
      {"envelope colour", ID_SERIES_ENVELOPE_COLOR, 18, TRUE, -1, 18, false},
      {"white refused for the series", ID_SERIES_PROFILES_COLOR, 7, FALSE, -1, 32, false},
      {"white refused for the envelopes", ID_SERIES_ENVELOPE_COLOR, 7, FALSE, -1, 32, false},
      {"the same envelope colour", ID_SERIES_ENVELOPE_COLOR, 32, FALSE, -1, 32, false},
      {"beyond the table", ID_SERIES_ENVELOPE_COLOR, 43, FALSE, -1, 32, false},
  };
  for (const auto& c : cases) {
    // A new frame for each case keeps an accepted colour from becoming the starting point of the
    // next one.
    auto f = NewFrame();
    const int series = f->m_nSeriesColor;
    Picture before;
    Draw(*f, before);
    ASSERT_TRUE(f->m_pSeriesBitmap) << c.name;
    // The popup command returns FALSE, yet it must come first: it decides which of the two colours
    // the following pick changes. The pick itself is sent as an offset from KX_FIRST_AUTO_COMMAND.
    EXPECT_FALSE(f->OnCommand(c.popup)) << c.name;
    EXPECT_EQ(c.taken, f->OnCommand(KX_FIRST_AUTO_COMMAND + c.pick)) << c.name;
    EXPECT_EQ(c.series < 0 ? series : c.series, f->m_nSeriesColor) << c.name;
    EXPECT_EQ(c.envelope, f->m_MinMaxColor) << c.name;
    // a new picture may take the old one's address: stamp the old one, a rebuild loses the stamp
    Stamp(*f->m_pSeriesBitmap);
    Picture after;
    Draw(*f, after);
    ASSERT_TRUE(f->m_pSeriesBitmap) << c.name;
    EXPECT_EQ(c.rebuilt, !Stamped(*f->m_pSeriesBitmap)) << c.name;
  }
}

TEST_F(ProfileSeriesTest, DisplaySwitchesAndCommandStates) {
  AddSeries(3);
  auto f = NewFrame();
  const struct {
    UINT command;
    BOOL Frame::*flag;
  } toggles[] = {
      {ID_SERIES_LOWER_ENVELOPE, &Frame::m_bDisplayMinProfile}, {ID_SERIES_UPPER_ENVELOPE, &Frame::m_bDisplayMaxProfile},
      {ID_SERIES_MEAN_PROFILE, &Frame::m_bDisplayMeanProfile},  {ID_SERIES_ALL_PROFILES, &Frame::m_bDisplaySumProfiles},
      {ID_SERIES_CURRENT_PROFILE, &Frame::m_bDisplayCurrentProfile},
  };
  for (const auto& t : toggles) {
    const BOOL was = (*f).*t.flag;
    EXPECT_TRUE(f->OnCommand(t.command));
    EXPECT_NE(was, (*f).*t.flag) << t.command;
    // The second command puts the flag back, so the checks below start from the defaults. The
    // lower envelope, for example, is later expected to be unchecked.
    f->OnCommand(t.command);
  }
  // Returns the enabled state first and the check mark second. A new CTestCmdUI for each call
  // keeps one command's answer from leaking into the next.
  auto state = [](Frame& frame, UINT id) {
    CTestCmdUI ui;
    ui.m_nID = id;
    frame.OnUpdateCommandUI(&ui);
    return std::pair<int, int>(ui.m_bEnabled, ui.m_nCheck);
  };
  // stepping needs the current profile shown
  f->m_bDisplayCurrentProfile = FALSE;
  for (UINT id : {ID_SERIES_PREVIOUS, ID_SERIES_NEXT, ID_SERIES_CINEMA}) EXPECT_EQ(0, state(*f, id).first) << id;
  f->m_bDisplayCurrentProfile = TRUE;
  f->m_bAnimation = TRUE;
  EXPECT_EQ(std::make_pair(1, 1), state(*f, ID_SERIES_CINEMA));
  f->StopAnimation();
  EXPECT_EQ(std::make_pair(1, 0), state(*f, ID_SERIES_CINEMA));
  EXPECT_EQ(std::make_pair(1, 0), state(*f, ID_SERIES_LOWER_ENVELOPE));
  // a series without envelopes: the envelope commands are disabled and nothing is computed
  m_pSeries->m_bZRangeFromMembers = 0;
  auto g = NewFrame();
  EXPECT_EQ(nullptr, g->m_pEnvelopes[Frame::ENV_LOWER].get());
  for (UINT id : {ID_SERIES_LOWER_ENVELOPE, ID_SERIES_UPPER_ENVELOPE, ID_SERIES_MEAN_PROFILE, ID_SERIES_ALL_PROFILES})
    EXPECT_EQ(0, state(*g, id).first) << id;
  EXPECT_EQ(1, state(*g, ID_SERIES_CURRENT_PROFILE).first);
}

// The screen cases write images to be looked at and compare nothing. The one check on the result
// is for the 600 dpi case, where no cached bitmap may exist after drawing.
TEST_F(ProfileSeriesTest, Pictures) {
  AddSeries(12);
  const struct {
    const char* name;
    std::function<void(Frame&)> set;
    int dpi;
  } cases[] = {
      {"all", [](Frame& f) { f.m_bDisplayMinProfile = f.m_bDisplayMaxProfile = f.m_bDisplayMeanProfile = TRUE; }, 0},
      {"transparent", [](Frame& f) {
         f.m_GraphBkColor = 7;
         f.m_bDisplayMinProfile = f.m_bDisplayMaxProfile = f.m_bDisplayMeanProfile = TRUE;
       }, 0},
      {"coloured", [](Frame& f) {
         f.m_GraphBkColor = 3;
         f.m_nSeriesColor = 18;
         f.m_nCurrentProfile = 5;
         f.m_bDisplayMeanProfile = TRUE;
       }, 0},
      {"printer", [](Frame& f) { f.m_bDisplayMinProfile = f.m_bDisplayMaxProfile = f.m_bDisplayMeanProfile = TRUE; }, 600},
  };
  for (const auto& c : cases) {
    auto f = NewFrame(c.set);
    Picture p(c.dpi);
    Draw(*f, p);
    p.Save(c.name);
    if (c.dpi) EXPECT_EQ(nullptr, f->m_pSeriesBitmap.get()) << "a printout draws curves";
  }
}

TEST_F(ProfileSeriesTest, CachedPictureIsTheSeriesPreview) {
  AddSeries(5);
  for (int background : {6, 7, 3}) {
    auto f = NewFrame([&](Frame& s) { s.m_GraphBkColor = background; });
    Picture p;
    Draw(*f, p);
    ASSERT_TRUE(f->m_pSeriesBitmap);
    const CRect graph = Graph(*f);
    // The reference is drawn with the frame's own height display, series colour, background and
    // graph size, so any difference comes from how the frame fills its cache. Height and stride
    // are compared before the bytes, since memcmp over unequal buffers could read past the shorter
    // one.
    std::unique_ptr<CDIB> expected =
        DrawSeriesPreview(m_pSeries, &p.dc, f->m_pZDisplay.get(), f->m_nSeriesColor, background, 0, 0, graph.Width(), graph.Height());
    ASSERT_TRUE(expected);
    ASSERT_EQ(expected->Height(), f->m_pSeriesBitmap->Height());
    ASSERT_EQ(expected->Stride(), f->m_pSeriesBitmap->Stride());
    EXPECT_EQ(0, std::memcmp(expected->Bits(), f->m_pSeriesBitmap->Bits(),
                             static_cast<size_t>(expected->Stride()) * expected->Height()))
        << background;
    // a second drawing keeps the picture
    Stamp(*f->m_pSeriesBitmap);
    Draw(*f, p);
    ASSERT_TRUE(f->m_pSeriesBitmap);
    EXPECT_TRUE(Stamped(*f->m_pSeriesBitmap));
  }
}

// Draws the frame without curves, adds the three envelopes by hand, and requires the same pixels
// as the frame drawing them itself. The series, the current profile and the dimensions are
// switched off so that the envelopes are the only difference.
TEST_F(ProfileSeriesTest, EnvelopesWithOffsetsUnderAbsoluteDisplay) {
  AddSeries(3);
  for (int type : {0, 3}) {
    auto f = NewFrame([&](Frame& s) {
      s.m_bDisplaySumProfiles = s.m_bDisplayCurrentProfile = FALSE;
      s.m_bWithDimensions = FALSE;
    });
    f->m_pZDisplay->m_nDisplayType = type;
    Picture bare;
    Draw(*f, bare);
    f->m_bDisplayMinProfile = f->m_bDisplayMaxProfile = f->m_bDisplayMeanProfile = TRUE;
    Picture drawn;
    Draw(*f, drawn);
    const CRect graph = Graph(*f);
    // The envelope array holds two sets of three curves. Display type 3 must use the set starting
    // at ENV_WITH_OFFSETS, and type 0 the one starting at index 0.
    const int set = type == 3 ? Frame::ENV_WITH_OFFSETS : 0;
    for (int k = 0; k < 3; ++k) {
      // Saving and restoring around each curve keeps the drawing state left by one from affecting
      // the next.
      const int saved = bare.dc.SaveDC();
      DrawCurveWithDefaultStyle(f->m_pEnvelopes[set + k].get(), f->m_MinMaxColor, &bare.dc, f->m_pZDisplay.get(), 0,
                                &graph, 1.0, 0.0);
      bare.dc.RestoreDC(saved);
    }
    EXPECT_TRUE(drawn.img == bare.img) << type;
  }
}

// ---- documents ----

class ProfileSeriesArchive : public ProfileSeriesTest {
 protected:
  void SetUp() override {
    ProfileSeriesTest::SetUp();
    AddSeries(4);
  }
  // Several values differ from the defaults, such as envelope colour 16 instead of 32 and the
  // current profile hidden, so a field lost in storing shows up as a default. Index 2 is valid in
  // the series of four made by SetUp.
  std::unique_ptr<Frame> Sample() {
    return NewFrame([](Frame& f) {
      f.m_nCurrentProfile = 2;
      f.m_bDisplayMinProfile = TRUE;
      f.m_bDisplayMeanProfile = TRUE;
      f.m_bDisplayCurrentProfile = FALSE;
      f.m_MinMaxColor = 16;
      f.m_nSeriesColor = 12;
    });
  }
  // Nine 4-byte integers and a 64-byte reserve make 100 bytes. These fields must stay last in the
  // stored frame, because the tests cut this many bytes off the end to get the part that precedes
  // them.
  static constexpr size_t kOwnBytes = 9 * 4 + 64;
  // The stored frame up to this class's fields, and the fields written by hand.
  static Bytes Fields(const std::vector<int>& values, bool bReserve) {
    Bytes b;
    for (int v : values) PutInt(b, v);
    if (bReserve) b.insert(b.end(), 64, 0);
    return b;
  }
};

TEST_F(ProfileSeriesArchive, StoredLoadedStoredIsTheSame) {
  auto f = Sample();
  const Bytes once = Store(f.get());
  auto g = Load<Frame>(once);
  ASSERT_TRUE(g);
  EXPECT_EQ(2, g->m_nCurrentProfile);
  EXPECT_EQ(16, g->m_MinMaxColor);
  EXPECT_EQ(12, g->m_nSeriesColor);
  EXPECT_FALSE(g->m_bDisplayCurrentProfile);
  EXPECT_EQ(once, Store(g.get()));
}

TEST_F(ProfileSeriesArchive, OlderSchemas) {
  auto f = Sample();
  const Bytes all = Store(f.get());
  const Bytes head(all.begin(), all.end() - kOwnBytes);
  // Schemas 3 to 5 store no series colour, so a frame loaded from them must show the one a new
  // frame has.
  const int shade = NewFrame()->m_nSeriesColor;
  // The bodies grow with the schema. Schema 3 has seven integers (28 bytes) and no current-profile
  // flag, which then loads as TRUE. Schema 4 inserts that flag before the envelope colour (32
  // bytes), schema 5 appends the reserve (96 bytes), and schema 6 adds the series colour ahead of
  // the reserve (100 bytes).
  const struct {
    UINT schema;
    Bytes body;
    BOOL current;
    int series;
  } cases[] = {
      {3, Fields({2, 0, 1, 0, 1, 1, 16}, false), TRUE, shade},
      {4, Fields({2, 0, 1, 0, 1, 1, 0, 16}, false), FALSE, shade},
      {5, Fields({2, 0, 1, 0, 1, 1, 0, 16}, true), FALSE, shade},
      {6, Fields({2, 0, 1, 0, 1, 1, 0, 16, 12}, true), FALSE, 12},
  };
  for (const auto& c : cases) {
    DWORD after = 0;
    const Bytes bytes = WithSchema(head, c.schema, c.body);
    Bytes withMark = bytes;
    // The mark follows the frame's last byte. A loader that reads too little or too much for its
    // schema leaves the archive at the wrong place, and the next value read is not 0x5EED.
    PutInt(withMark, 0x5EED);
    auto g = Load<Frame>(withMark, 42, &after);
    ASSERT_TRUE(g) << c.schema;
    EXPECT_EQ(0x5EEDu, after) << "read exactly its own bytes, schema " << c.schema;
    EXPECT_EQ(2, g->m_nCurrentProfile);
    EXPECT_TRUE(g->m_bDisplayMinProfile && g->m_bDisplayMeanProfile && !g->m_bDisplayMaxProfile);
    EXPECT_EQ(c.current, g->m_bDisplayCurrentProfile) << c.schema;
    EXPECT_EQ(16, g->m_MinMaxColor);
    EXPECT_EQ(c.series, g->m_nSeriesColor) << c.schema;
    // Storing writes the schema 6 layout, so only that case can give back the bytes it was loaded
    // from.
    if (c.schema == 6) EXPECT_EQ(bytes, Store(g.get()));
  }
}

TEST_F(ProfileSeriesArchive, DamagedFieldsAreArchiveErrors) {
  const Bytes all = Store(Sample().get());
  const Bytes head(all.begin(), all.end() - kOwnBytes);
  // Each row departs in one place from the valid body {2, 0, 1, 0, 1, 1, 0, 16, 12}, so the error
  // can be traced to that field. The last row keeps the values but leaves out the 64 reserve
  // bytes, and the read runs past the end of the data.
  const struct {
    const char* name;
    Bytes body;
  } cases[] = {
      {"flag 2", Fields({2, 0, 2, 0, 1, 1, 0, 16, 12}, true)},
      {"flag -1", Fields({2, -1, 1, 0, 1, 1, 0, 16, 12}, true)},
      {"envelope colour 43", Fields({2, 0, 1, 0, 1, 1, 0, 43, 12}, true)},
      {"series colour -1", Fields({2, 0, 1, 0, 1, 1, 0, 16, -1}, true)},
      {"reserve cut short", Fields({2, 0, 1, 0, 1, 1, 0, 16, 12}, false)},
  };
  for (const auto& c : cases) {
    bool thrown = false;
    try {
      Load<Frame>(WithSchema(head, 6, c.body));
    } catch (const CArchiveException&) {
      thrown = true;
    }
    EXPECT_TRUE(thrown) << c.name;
  }
  // an index below the series is no error: it is brought back to the first profile
  auto g = Load<Frame>(WithSchema(head, 6, Fields({-1, 0, 1, 0, 1, 1, 0, 16, 12}, true)));
  ASSERT_TRUE(g);
  // Loading accepts the negative index, and it is checked only after InitReserve, so code that
  // uses a loaded frame must initialise it first.
  EXPECT_TRUE(g->InitReserve());
  EXPECT_EQ(0, g->m_nCurrentProfile);
}

TEST_F(ProfileSeriesArchive, SettingsRoundTrip) {
  auto f = Sample();
  f->SaveSettings(FALSE, CString(u"Memo"));
  // The second frame starts with the defaults, so the 16 found below can only have come from the
  // settings saved under the same name.
  auto g = NewFrame();
  EXPECT_TRUE(g->LoadSettings(FALSE, CString(u"Memo")));
  EXPECT_TRUE(g->m_bDisplayMinProfile && g->m_bDisplayMeanProfile);
  EXPECT_EQ(16, g->m_MinMaxColor);
  EXPECT_EQ(12, g->m_nSeriesColor);
  // no values of this class: not loaded
  auto h = NewFrame();
  EXPECT_FALSE(h->LoadSettings(FALSE, CString(u"Absent")));
}

}  // namespace
}  // namespace profile_series_test
