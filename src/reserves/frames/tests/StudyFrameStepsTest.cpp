// The steps a study frame runs through the frame base: the quiet wait over a computation, the frame
// kind, and the base part of its archive (its drawing steps are with the frames' drawing tests).
#include <stdexcept>

#include "CmdTarget.h"
#include "FrameBaseArchive.h"
#include "QuietWaitCursor.h"
#include "StudyFrameKind.h"
#include "frames_fixture.h"

namespace frames_test {
namespace {

// A progress window that only keeps its silence.
class CSilenceBarGraph : public IBarGraph {
 public:
  void PushLevel() override {}
  void PopLevel() override {}
  void Reset() override {}
  void SetStage(double, double) override {}
  int SetProgress(double, double) override { return 1; }
  void SetText(const CString&) override {}
  void SetTextFromResource(UINT) override {}
  BOOL IsSilent() const override { return m_bSilent; }
  void SetSilent(BOOL bSilent) override { m_bSilent = bSilent; }
  int GetDepth() const override { return 0; }
  BOOL m_bSilent = FALSE;
};

int g_nWaitDepth = 0;
void CountWait(int nCode) { g_nWaitDepth += nCode; }

}  // namespace

// Silenced and waiting inside, both as they were after, a computation that throws included.
TEST(QuietWaitCursor, SilencesTheProgressAndShowsTheWaitCursorForItsScope) {
  void (*const previousHook)(int) = g_pfnQWaitCursor;
  g_pfnQWaitCursor = CountWait;
  for (BOOL wasSilent : {FALSE, TRUE}) {
    CSilenceBarGraph bar;
    bar.m_bSilent = wasSilent;
    IBarGraph* previous = SetCurrentBarGraph(&bar);
    g_nWaitDepth = 0;
    try {
      CQuietWaitCursor quiet;
      EXPECT_TRUE(bar.m_bSilent);
      EXPECT_EQ(g_nWaitDepth, 1);
      EXPECT_EQ(quiet.Progress().GetBarGraph(), &bar);
      throw std::runtime_error("the kernel gave up");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(bar.m_bSilent, wasSilent);
    EXPECT_EQ(g_nWaitDepth, 0);
    SetCurrentBarGraph(previous);
  }
  g_pfnQWaitCursor = previousHook;
}

class StudyFrameSteps : public FramesTest {};

// Each way named turns its flag on; a flag already on stays on; toolbar and section are set.
TEST(StudyFrameKind, NamedWaysTurnOnAndTheOthersStayAsTheyWere) {
  for (UINT ways = 0; ways < 64; ++ways) {
    for (BOOL before : {FALSE, TRUE}) {
      SCOPED_TRACE(testing::Message() << "ways " << ways << " before " << before);
      CTestStudyFrame f;
      f.m_bInteractive = f.m_bActivatable = f.m_bNormalisable = f.m_bTakesDblClk = before;
      f.m_nClassFlag = before ? 1 : 0;
      f.m_bVerticalScale = !before;
      SetStudyFrameKind(f, 4321, 1234, ways);
      EXPECT_EQ(f.m_nToolbarId, 4321);
      EXPECT_EQ(f.m_nSettingsSectionId, 1234u);
      EXPECT_EQ(f.m_bInteractive, before || (ways & FRAME_INTERACTIVE) != 0);
      EXPECT_EQ(f.m_bActivatable, before || (ways & FRAME_ACTIVATABLE) != 0);
      EXPECT_EQ(f.m_bNormalisable, before || (ways & FRAME_NORMALISABLE) != 0);
      EXPECT_EQ(f.m_bTakesDblClk, before || (ways & FRAME_DOUBLE_CLICKS) != 0);
      EXPECT_EQ(f.m_nClassFlag, before || (ways & FRAME_PREFERRED_VIEW) != 0 ? 1 : 0);
      EXPECT_EQ(f.CanSetVerticalScale(), !before && (ways & FRAME_OWN_VERTICAL_SCALE) == 0);
    }
  }
  CTestStudyFrame f;
  SetStudyMargins(f, 1, 2, 3, 4);
  EXPECT_EQ(CRect(f.m_nMarginLeft, f.m_nMarginTop, f.m_nMarginRight, f.m_nMarginBottom), CRect(1, 2, 3, 4));
}

// The base part through the step is the base's class record and fields, and reads back as it was.
TEST_F(StudyFrameSteps, BasePartOfTheArchive) {
  auto f = MakeFrame<CTestStudyFrame>();
  f->m_BkColor = 12;
  const Bytes byStep = StoreWith([&](CArchive& ar) { SerializeFrameBase<CMetrologyReserve>(ar, *f); });
  const Bytes byHand = StoreWith([&](CArchive& ar) {
    ar.SerializeClass(RUNTIME_CLASS(CMetrologyReserve));
    f->CMetrologyReserve::Serialize(ar);
  });
  EXPECT_EQ(byStep, byHand);
  Bytes copy = byStep;
  CMemFile file(copy.data(), static_cast<UINT>(copy.size()));
  CArchive ar(&file, CArchive::load);
  ar.m_pDocument = m_doc.get();
  CTestStudyFrame back;
  back.m_pDocument = m_doc.get();
  SerializeFrameBase<CMetrologyReserve>(ar, back);
  EXPECT_EQ(back.m_BkColor, 12);
}

}  // namespace frames_test
