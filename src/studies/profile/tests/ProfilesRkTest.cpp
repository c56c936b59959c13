// The Rk calculation profiles study: the reference lines of a grooved sine in closed form, the four
// profiles as the valley-suppression filter gives them, the cut-off choice, the commands, the
// settings, the archive of every schema and the pictures of what it draws.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <cmath>
#include <cstring>

#include "CmdUI.h"
#include "KXMatrix16.h"
#include "MessageBoxes.h"
#include "MetrologyPrefs.h"
#include "ComputationSettings.h"
#include "ParameterTestProfiles.h"
#include "ProfilesRkReserve.h"
#include "RegistryHelpers.h"
#include "RkKernels.h"
#include "ShellState.h"
#include "Units.h"
#include "archive_bytes.h"
#include "resource.h"
#include "rk_chart_fixture.h"

namespace rk_profiles_test {
namespace {

using Frame = CProfilesRkReserve;
using frames_test::Bytes;
using namespace profile_study_test;
using rk_chart_test::kFrame;
using rk_chart_test::Picture;

// 20 mm at 1 µm, Z in nm: a sine of 8 mm and 2 µm on a plateau, with grooves 8 µm wide and 40 µm
// deep every 2 mm.
constexpr int kPoints = 20001, kWave = 8000, kGrooveEvery = 2000;
constexpr double kAmplitude = 2000.0;
// Height in nm at point i; one period takes 8000 points, so the 20001 points hold two and a half
// waves.
double Sine(int i) { return kAmplitude * std::sin(2 * M_PI * i / kWave); }
// True for i = 1000 to 1007, 3000 to 3007 and so on up to 19007: ten grooves, none touching an end
// of the profile. The remainder test expects i to be zero or more.
bool InGroove(int i) { return i % kGrooveEvery >= 1000 && i % kGrooveEvery < 1008; }
double Grooved(int i) { return Sine(i) - (InGroove(i) ? 40000.0 : 0.0); }

class ProfilesRk : public rk_chart_test::StudyTest {
 protected:
  // The smart pointer is released into the bank, so tests use the returned pointer but do not
  // delete it. Tests that loop add one more profile on each pass and leave the earlier ones in
  // place.
  CKXMatrix16* AddProfile(int nx, const std::function<double(int)>& f, double dxUm = 1.0) {
    CKXMatrix16* p = MakeTestProfile(nx, dxUm, 1.0, f).release();
    m_doc->AddToBank(nullptr, p, FALSE);
    return p;
  }
  // Loading first keeps the preferences not set here at their stored values when the whole set is
  // saved again.
  static void SetRkPrefs(int nChoice, double dCustom) {
    CIso13565Prefs prefs;
    prefs.Load();
    prefs.m_nCutoffChoice = nChoice;
    prefs.m_dCustomCutoff = dCustom;
    prefs.Save();
  }
};

// Largest deviation (nm) of a line from the sine over the input points it covers, away from the
// first and last 2 mm.
double WorstDeviation(const CKXMatrix16* line, const std::function<bool(int)>& where) {
  // A line may start at another column than the input, so column c stands for input point c - fc.
  const int fc = line->m_nWindowFirstColumn;
  double worst = 0;
  for (int c = 0; c < line->m_nx; ++c) {
    const int i = c - fc;
    // The range test comes first, so the predicate is never handed a negative point or one past
    // the profile's end.
    if (i < 2000 || i > kPoints - 2000 || !where(i)) continue;
    // The step converts a raw sample to µm and the factor 1000 brings it to nm, the unit of Sine.
    const double z = line->GetSamples()[c] * line->GetStepInLengthUnits(AXIS_Z) * 1000.0;
    worst = std::max(worst, std::fabs(z - Sine(i)));
  }
  return worst;
}

// The final line may stray from the sine by less than 2 % of the amplitude, 40 nm, even beside
// grooves 40000 nm deep. The first line must stray by more than 400 nm there, which shows that the
// grooves really disturb a line and that the later steps remove their pull.
TEST_F(ProfilesRk, FinalReferenceLineFollowsTheSineOverTheGrooves) {
  AddProfile(kPoints, Grooved);
  auto f = NewStudy<Frame>();
  EXPECT_DOUBLE_EQ(0.8, f->m_dCutoff);
  ASSERT_TRUE(f->m_pRkProfiles[0] && f->m_pRkProfiles[2]);
  // Takes in the points less than 100 away from the middle of a groove, for example 905 to 1103
  // around the first one.
  auto nearGroove = [](int i) { return std::abs(i % kGrooveEvery - 1004) < 100; };
  auto anywhere = [](int) { return true; };
  EXPECT_LT(WorstDeviation(f->m_pRkProfiles[2].get(), anywhere), 0.02 * kAmplitude);
  EXPECT_LT(WorstDeviation(f->m_pRkProfiles[2].get(), nearGroove), 0.02 * kAmplitude);
  EXPECT_GT(WorstDeviation(f->m_pRkProfiles[0].get(), nearGroove), 0.2 * kAmplitude);
}

// Runs the filter directly on the same profile and expects the study to hold the same four
// results, sample for sample, with the ends cut and with the ends managed.
TEST_F(ProfilesRk, TheFourProfilesAreTheFiltersOutputs) {
  const CKXMatrix16* p = AddProfile(kPoints, Grooved);
  for (BOOL manage : {FALSE, TRUE}) {
    auto f = NewStudy<Frame>([&](Frame& s) { s.m_bManageEndEffects = manage; });
    CKXMatrix16* out[6] = {};
    // The filter's flag has the opposite sense of m_bManageEndEffects, hence the negation. The
    // cut-off is read back from the study, so both sides use the value it settled on.
    ASSERT_TRUE(FilterDinValleySuppression(p, nullptr, &out[0], &out[1], &out[2], &out[3], &out[4], &out[5], !manage,
                                           f->m_dCutoff, ParameterComputationContext()));
    for (int k = 0; k < 4; ++k) {
      ASSERT_TRUE(f->m_pRkProfiles[k]) << k;
      const CKXMatrix16& a = *f->m_pRkProfiles[k];
      EXPECT_EQ(out[k]->m_nx, a.m_nx) << k;
      EXPECT_EQ(out[k]->m_nWindowFirstColumn, a.m_nWindowFirstColumn) << k;
      EXPECT_EQ(out[k]->GetStep(AXIS_Z), a.GetStep(AXIS_Z)) << k;
      // Raw samples are compared as integers; together with the equal Z step this makes the
      // heights identical, with no tolerance.
      EXPECT_EQ(0, std::memcmp(out[k]->GetSamples(), a.GetSamples(), sizeof(LONG) * a.GetSampleCount())) << k;
    }
    // All six outputs belong to the caller, including the two that are not compared; deleting one
    // left null does nothing.
    for (CKXMatrix16* m : out) delete m;
  }
}

TEST_F(ProfilesRk, CutoffChoice) {
  // on 12 mm the suggestions run 0.008 .. 0.8 mm, on 2 mm 0.0025 .. 0.25 mm
  const struct {
    const char* name;
    int prefsChoice;
    int nx;
    double cutoff;
    BOOL manage;
    // Whether the cut-off should end up as a free value instead of one of the suggestions.
    bool free;
    double expected;  // mm
  } cases[] = {
      {"custom mode inside the range keeps it", 2, 12001, 0.5, FALSE, true, 0.5},
      {"standard mode snaps to the largest suggestion", 0, 12001, 0.5, FALSE, false, 0.8},
      {"custom mode above the range snaps", 2, 12001, 6.0, FALSE, false, 0.8},
      {"a suggestion stays itself", 1, 12001, 0.25, FALSE, false, 0.25},
      {"too long for the profile: the largest suggestion that fits", 0, 2001, 0.8, TRUE, false, 0.25},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The preference decides how 0.5 mm is treated on the same 12 mm profile: choice 2 keeps it,
    // choice 0 moves it to 0.8 mm. It has to be saved before the study is made.
    SetRkPrefs(c.prefsChoice, c.cutoff);
    AddProfile(c.nx, Sine);
    auto f = NewStudy<Frame>([&](Frame& s) {
      s.m_dCutoff = c.cutoff;
      s.m_bManageEndEffects = c.manage;
    });
    EXPECT_NEAR(c.expected, f->m_dCutoff, 1e-9);
    if (c.free) {
      EXPECT_EQ(Frame::kFreeCutoff, f->m_nCutoffChoice);
    } else {
      // Stops the case here if the choice is the free one, because the next line uses it as an
      // index into the suggestions.
      ASSERT_LT(f->m_nCutoffChoice, Frame::kFreeCutoff);
      const TCutoffSuggestion& chosen = f->m_SuggestedCutoffs[f->m_nCutoffChoice];
      EXPECT_TRUE(chosen.bUsable);
      // Suggestions are held in the study's own display unit, so the value is converted to mm
      // before the comparison.
      EXPECT_NEAR(c.expected, chosen.dValue * UnitToMillimetreFactor(f->m_strCutoffUnit), 1e-9);
    }
    EXPECT_TRUE(f->m_pRkProfiles[3] != nullptr);
  }
  // a cut-off given to the filtering as it stands (the filter dialog's): shortened when the ends are
  // cut, kept when they are managed
  for (BOOL manage : {FALSE, TRUE}) {
    AddProfile(2001, Sine);
    auto f = NewStudy<Frame>();
    // These fields are set after the study has been initialised and ComputeProfiles is called
    // directly, so the cut-off is not first snapped to a suggestion.
    f->m_dCutoff = 0.8;
    f->m_nCutoffChoice = 4;
    f->m_bManageEndEffects = manage;
    f->ComputeProfiles();
    // With the ends cut, 0.8 mm becomes a third of the 2 mm profile less 0.001 mm, about 0.6657
    // mm. That is no longer suggestion 4, so the choice turns free.
    EXPECT_NEAR(manage ? 0.8 : 2.0 / 3 - 0.001, f->m_dCutoff, 1e-9) << manage;
    EXPECT_EQ(manage ? 4 : Frame::kFreeCutoff, f->m_nCutoffChoice) << manage;
    EXPECT_TRUE(f->m_pRkProfiles[3] != nullptr) << manage;
  }
}

TEST_F(ProfilesRk, DefaultCutoffFollowsThePreference) {
  const struct {
    int choice;
    double custom, expected;
  } cases[] = {{0, 1.0, 0.8}, {1, 1.0, 2.5}, {2, 1.25, 1.25}, {7, 1.0, 0.8}};
  for (const auto& c : cases) {
    SetRkPrefs(c.choice, c.custom);
    // A bare frame is enough: the constructor itself reads the preferences, so they must be saved
    // before this line.
    Frame f;
    EXPECT_DOUBLE_EQ(c.expected, f.m_dCutoff) << c.choice;
  }
}

TEST_F(ProfilesRk, CommandsSwitchTheViewedProfile) {
  AddProfile(kPoints, Grooved);
  auto f = NewStudy<Frame>();
  // Returns whether the command is enabled and a mark that is 1 when the item is either checked or
  // shown as a radio choice.
  auto state = [&](UINT id) {
    CTestCmdUI ui;
    ui.m_nID = id;
    f->OnUpdateCommandUI(&ui);
    return std::pair{ui.m_bEnabled, ui.m_nCheck + (ui.m_bRadio ? 1 : 0)};
  };
  // the roughness viewed: no raw profile to draw
  EXPECT_EQ(Frame::ROUGHNESS, f->m_nViewedProfile);
  EXPECT_FALSE(state(ID_FILTERED_WITH_RAW_PROFILE).first);
  EXPECT_EQ(1, state(ID_RK_ROUGHNESS).second);
  EXPECT_EQ(f->m_pRkProfiles[3].get(), f->GetStudiable());
  // The command is accepted and switches the raw profile on, but the roughness stays the drawn
  // object. The flag shows its effect only once a mean line is viewed, further down.
  EXPECT_TRUE(f->OnCommand(ID_FILTERED_WITH_RAW_PROFILE));
  EXPECT_EQ(f->m_pRkProfiles[3].get(), f->GetStudiable());
  EXPECT_FALSE(f->OnCommand(ID_RK_ROUGHNESS));  // unchanged
  EXPECT_TRUE(f->OnCommand(ID_RK_SECOND_MEAN_LINE));
  EXPECT_EQ(3, f->m_nViewedProfile);
  EXPECT_EQ(std::pair(TRUE, 1), state(ID_FILTERED_WITH_RAW_PROFILE));
  EXPECT_EQ(1, state(ID_RK_SECOND_MEAN_LINE).second);
  EXPECT_EQ(0, state(ID_RK_ROUGHNESS).second);
  // With the raw profile on, the study presents its source profile; once it is switched off again,
  // it presents the viewed line alone. Viewed profiles count from 1, so number 3 is
  // m_pRkProfiles[2].
  EXPECT_EQ(f->GetNodeStudiable(), f->GetStudiable());
  EXPECT_TRUE(f->OnCommand(ID_FILTERED_WITH_RAW_PROFILE));
  EXPECT_EQ(f->m_pRkProfiles[2].get(), f->GetStudiable());
  // raw profile colour: white and the current colour change nothing
  f->m_nPendingFillInCommand = ID_RK_RAW_PROFILE_COLOR;
  EXPECT_FALSE(f->OnCommand(KX_FIRST_AUTO_COMMAND + 7));
  EXPECT_FALSE(f->OnCommand(KX_FIRST_AUTO_COMMAND + 4));
  // The offset from the first automatic command is the colour number itself.
  EXPECT_TRUE(f->OnCommand(KX_FIRST_AUTO_COMMAND + 12));
  EXPECT_EQ(12, f->m_nPProfileColor);
  // without a main window nothing runs
  m_app.m_pMainWnd = nullptr;
  EXPECT_FALSE(f->OnCommand(ID_RK_FIRST_MEAN_LINE));
  EXPECT_EQ(3, f->m_nViewedProfile);
}

TEST_F(ProfilesRk, WithoutAProfileNothingIsComputed) {
  // bound to the fixture's surface
  auto f = std::make_unique<Frame>();
  // The frame is bound by hand to bank position 0, since no profile is added in this test.
  // Initialising still succeeds, and the commands and the drawing must then cope with four null
  // profiles.
  f->m_pDocument = m_doc.get();
  f->m_nBankPosition = 0;
  f->SetRect(kFrame);
  EXPECT_TRUE(f->InitReserve());
  for (const auto& p : f->m_pRkProfiles) EXPECT_FALSE(p);
  EXPECT_FALSE(f->OnCommand(ID_RK_FIRST_MEAN_LINE));
  Picture pic;
  f->DoDrawings(&pic.dc, kFrame.left, kFrame.top, kFrame.right, kFrame.bottom);
}

TEST_F(ProfilesRk, SettingsKeptAndAbsentSettingsRefused) {
  AddProfile(4001, Sine);
  auto f = NewStudy<Frame>();
  EXPECT_FALSE(f->LoadSettings(TRUE, u"Memo"));
  f->m_nViewedProfile = 2;
  f->m_bViewPProfile = TRUE;
  f->m_nPProfileColor = 15;
  f->SaveSettings(TRUE, u"Memo");
  // A second study does the loading, so the values checked can only come from the stored settings.
  auto g = NewStudy<Frame>();
  EXPECT_TRUE(g->LoadSettings(TRUE, u"Memo"));
  EXPECT_EQ(2, g->m_nViewedProfile);
  EXPECT_TRUE(g->m_bViewPProfile);
  EXPECT_EQ(15, g->m_nPProfileColor);
}

class ProfilesRkArchive : public ProfilesRk {
 protected:
  std::unique_ptr<Frame> Stored() {
    AddProfile(4001, Sine);
    return NewStudy<Frame>([](Frame& s) {
      s.m_nViewedProfile = 2;
      s.m_bViewPProfile = TRUE;
      s.m_nPProfileColor = 12;
      s.m_bManageEndEffects = TRUE;
    });
  }
  // The stored frame's head (up to this class's fields) and those fields as schema 11 lays them.
  Bytes Head(const Frame& f, const Bytes& all, Bytes& key) {
    // The key grows by the viewed profile, the raw flag and the colour, 2, 1 and 12 for the stored
    // frame. The caller starts with it empty, and the place where it is found in the record marks
    // the end of the head.
    key = Join({key, Ints({f.m_nViewedProfile, f.m_bViewPProfile, f.m_nPProfileColor})});
    return Bytes(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(FieldsAt(all, key)));
  }
};

TEST_F(ProfilesRkArchive, StoredLoadedStoredIsTheSame) {
  auto f = Stored();
  auto g = StoreLoadStore<Frame>(*f);
  ASSERT_TRUE(g);
  EXPECT_EQ(2, g->m_nViewedProfile);
  EXPECT_EQ(12, g->m_nPProfileColor);
  EXPECT_EQ(f->m_dCutoff, g->m_dCutoff);
  EXPECT_TRUE(g->m_bManageEndEffects);
}

TEST_F(ProfilesRkArchive, OlderSchemas) {
  auto f = Stored();
  const Bytes all = Store(f.get());
  Bytes key;
  const Bytes head = Head(*f, all, key);
  // a profile as schema 2 and older stored them
  const Bytes matrix = Store(f->m_pRkProfiles[1].get());
  const struct {
    // Schemas 1 and 2 carry the four profiles, only 11 carries the end effects flag, and schema 1
    // has no reserve. Its viewed profile 9 is out of range and must load as 4, the roughness.
    UINT schema;
    bool profiles, endEffects;
    size_t reserve;
    int viewed;  // stored
    int expectedViewed;
  } cases[] = {
      {11, false, true, 64, 2, 2}, {10, false, false, 64, 2, 2}, {3, false, false, 64, 1, 1},
      {2, true, false, 64, 3, 3},  {1, true, false, 0, 9, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.schema);
    Bytes bytes = head;
    // An MFC record opens with a two-byte new-class tag followed by the schema, whose low byte is
    // therefore at index 2.
    bytes[2] = static_cast<BYTE>(c.schema);
    PutInt(bytes, c.viewed);
    PutInt(bytes, 1);
    PutInt(bytes, 12);
    if (c.profiles) {
      // the first one an object, then null references
      bytes.insert(bytes.end(), matrix.begin(), matrix.end());
      // A null object reference is a single zero word in an MFC archive.
      for (int k = 0; k < 3; ++k) bytes.insert(bytes.end(), {0, 0});
    }
    PutDouble(bytes, 0.25);
    PutInt(bytes, Frame::kFreeCutoff);
    if (c.endEffects) PutInt(bytes, 1);
    bytes.resize(bytes.size() + c.reserve);
    // A marker behind the record: reading it back intact proves that the loader consumed exactly
    // the bytes this schema has, no more and no fewer.
    PutInt(bytes, 0x5A5A5A5A);
    DWORD after = 0;
    auto g = Load<Frame>(bytes, 42, &after);
    ASSERT_TRUE(g);
    EXPECT_EQ(0x5A5A5A5Au, after);
    EXPECT_EQ(c.expectedViewed, g->m_nViewedProfile);
    EXPECT_EQ(0.25, g->m_dCutoff);
    // Schemas without the flag must load with end effects off, although the frame that supplied
    // the head had them on.
    EXPECT_EQ(c.endEffects, g->m_bManageEndEffects != 0);
  }
}

TEST_F(ProfilesRkArchive, DamagedRecordsAreRefused) {
  auto f = Stored();
  const Bytes all = Store(f.get());
  Bytes key;
  const Bytes head = Head(*f, all, key);
  // Builds a schema 11 layout around the stored head, with only the tested fields varying.
  auto with = [&](UINT schema, int colour, double cutoff, int choice) {
    Bytes bytes = head;
    bytes[2] = static_cast<BYTE>(schema);
    PutInt(bytes, 2);
    PutInt(bytes, 0);
    PutInt(bytes, colour);
    PutDouble(bytes, cutoff);
    PutInt(bytes, choice);
    PutInt(bytes, 0);
    bytes.resize(bytes.size() + 64);
    return bytes;
  };
  // -1 means that the record loads. Colour 42 is accepted and 43 below is refused, which fixes the
  // upper limit.
  EXPECT_EQ(-1, LoadCause(with(11, 42, 0.8, 2)));
  EXPECT_EQ(CArchiveException::badSchema, LoadCause(with(12, 4, 0.8, 2)));
  EXPECT_EQ(CArchiveException::badSchema, LoadCause(with(0, 4, 0.8, 2)));
  EXPECT_EQ(CArchiveException::badIndex, LoadCause(with(11, 43, 0.8, 2)));
  EXPECT_EQ(CArchiveException::badIndex, LoadCause(with(11, 4, 0.0, 2)));
  EXPECT_EQ(CArchiveException::badIndex, LoadCause(with(11, 4, std::nan(""), 2)));
  EXPECT_EQ(CArchiveException::badIndex, LoadCause(with(11, 4, 0.8, 6)));
  Bytes cut = with(11, 4, 0.8, 2);
  cut.resize(cut.size() - 10);
  // Ten bytes are missing from the reserve; the load must fail, whatever the cause reported.
  EXPECT_NE(-1, LoadCause(cut));
}

TEST_F(ProfilesRk, Pictures) {
  AddProfile(kPoints, Grooved);
  const char* names[] = {"first_line", "holes_filled", "final_line", "roughness"};
  for (int viewed = 1; viewed <= 4; ++viewed)
    for (BOOL raw : {FALSE, TRUE}) {
      auto f = NewStudy<Frame>([&](Frame& s) {
        s.m_nViewedProfile = viewed;
        s.m_bViewPProfile = raw;
      });
      Picture p;
      f->DoDrawings(&p.dc, kFrame.left, kFrame.top, kFrame.right, kFrame.bottom);
      const QString name = QString("/rk_profiles_%1%2.png").arg(names[viewed - 1]).arg(raw ? "_with_raw" : "");
      // The test checks that each of the eight pictures is drawn and saved, not how it looks;
      // viewed 3 with the raw profile gives rk_profiles_final_line_with_raw.png.
      EXPECT_TRUE(p.img.save(QCoreApplication::applicationDirPath() + name));
    }
}

TEST_F(ProfilesRk, TitlesFitTheNarrowestFrame) {
  AddProfile(4001, Sine);
  auto f = NewStudy<Frame>();
  Picture p;
  CFont font;
  font.CreateFont(11, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, OUT_TT_PRECIS, CLIP_DEFAULT_PRECIS, PROOF_QUALITY,
                  FF_SWISS, LoadStringById(IDS_FONT_FACE_SANS));
  CFont* old = p.dc.SelectObject(&font);
  for (int viewed = 1; viewed <= 4; ++viewed) {
    // The caption is asked for again after each change, so all four titles are measured against
    // the minimum width.
    f->m_nViewedProfile = viewed;
    EXPECT_LT(p.dc.GetTextExtent(f->GetCaption()).cx, f->GetMinWidth()) << viewed;
  }
  // The font is destroyed before the picture, so it must be out of the device context by then.
  p.dc.SelectObject(old);
}

}  // namespace
}  // namespace rk_profiles_test
