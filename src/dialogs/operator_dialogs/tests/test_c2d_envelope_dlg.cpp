// The profile envelope dialog run as a user runs it: the size is typed in the profile's length unit,
// an accepted size computes the envelope at once, a refused one puts the last size back, and only a
// profile in millimetres can be defined.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "C2DEnvelopeDlg.h"
#include "DialogItemText.h"
#include "DialogPictures.h"
#include "DialogTestKit.h"
#include "DocumentPalettes.h"
#include "EnvelopeOperator.h"
#include "WinApp.h"
#include "afxres.h"
#include "resource.h"

namespace {

// 1001 points 1 µm apart (1 mm long), heights a saw of 10 points in nm.
std::unique_ptr<CKXMatrix16> MakeMicronProfile() {
  auto m = std::make_unique<CKXMatrix16>(1001, 1);
  for (int i = 0; i < 1001; ++i) m->At(i, 0) = (i % 10) * 100;
  for (SHORT axis : {AXIS_X, AXIS_Z}) {
    m->SetStepUnit(axis, u"µm");
    m->SetLengthUnit(axis, u"µm");
    m->SetUnitRatio(axis, 1.0);
  }
  m->SetStep(AXIS_X, 1.0);
  m->SetStep(AXIS_Z, 0.001);
  m->RecomputeZRange();
  return m;
}

}  // namespace

TEST(ProfileEnvelopeDialog, TypedSizesInTheProfileUnitComputeTheEnvelopeOrPutTheLastSizeBack) {
  CWinApp app{u"profile envelope"};
  view_test::CDocumentPalettes palettes;
  struct Case {
    const char16_t* typed;
    double dSizeMm;    // the size after the entry
    const char16_t* shown;
    bool bEnvelope;    // an envelope exists and OK is enabled
  };
  const Case cases[] = {
      {u"50", 0.05, u"50", true},
      {u"1000", 0.1, u"100", true},        // the length itself
      {u"999", 0.999, u"999", true},       // a little below it
      {u"0.5 ", 0.0005, u"0.5 ", false},   // a trailing blank is taken; half a step makes no element
      {u"2.5abc", 0.0025, u"2.5abc", true},  // the number at the start of the text
      {u"abc", 0.1, u"100", true},
      {u"-3", 0.1, u"100", true},
  };
  auto source = MakeMicronProfile();
  for (const Case& c : cases) {
    SCOPED_TRACE(CString(c.typed).ToUtf8());
    CEnvelopeDialogRecord record;
    record.m_pInput = source.get();
    C2DEnvelopeDlg dlg(0, nullptr, nullptr);
    dlg.SetRecord(record);
    CString opened, unit, points, shown;
    BOOL okEnabled = FALSE, percentEnabled = TRUE;
    std::vector<std::string> problems;
    CDialogScript script;
    script.Do([&](CDialog* p) {
      opened = DialogItemText(p, IDC_ENV_SIZE);
      unit = DialogItemText(p, IDC_ENV_UNIT);
      points = DialogItemText(p, IDC_ENV_POINT_COUNT);
      percentEnabled = p->GetDlgItem(IDC_ENV_PERCENT)->IsWindowEnabled();
      problems = DialogLooksProblems(p);
    });
    script.Type(IDC_ENV_SIZE, c.typed).Leave(IDC_ENV_SIZE);
    script.Do([&](CDialog* p) {
      shown = DialogItemText(p, IDC_ENV_SIZE);
      okEnabled = p->GetDlgItem(IDOK)->IsWindowEnabled();
    });
    if (c.dSizeMm == 0.05) script.Grab(DialogPicture("profile-envelope"));
    script.Click(IDCANCEL);
    EXPECT_EQ(RunScripted(dlg, script), IDCANCEL);
    EXPECT_TRUE(problems.empty()) << (problems.empty() ? "" : problems[0]);
    EXPECT_EQ(opened, CString(u"100"));
    EXPECT_EQ(unit, CString(u"µm"));
    EXPECT_EQ(points, CString(u"1001 points"));
    EXPECT_FALSE(percentEnabled);
    EXPECT_DOUBLE_EQ(dlg.m_dElementSize, c.dSizeMm);
    EXPECT_EQ(shown, CString(c.shown));
    EXPECT_EQ(okEnabled, c.bEnvelope ? TRUE : FALSE);
    EXPECT_EQ(dlg.m_pEnvelope != nullptr, c.bEnvelope);
  }
}

TEST(ProfileEnvelopeDialog, OkHandsTheEnvelopeAndOnlyAMillimetreProfileOpens) {
  CWinApp app{u"profile envelope ends"};
  view_test::CDocumentPalettes palettes;
  auto profile = MakeMicronProfile();
  auto surface = std::make_unique<CKXMatrix16>(20, 20);
  struct Case {
    const char* name;
    CKXMatrix16* source;
    int nUnit;
    INT_PTR nEnd;
  };
  const Case cases[] = {{"profile", profile.get(), ENVELOPE_UNIT_MM, IDOK},
                        {"percent", profile.get(), ENVELOPE_UNIT_PERCENT, IDABORT},
                        {"points", profile.get(), ENVELOPE_UNIT_POINTS, IDABORT},
                        {"surface", surface.get(), ENVELOPE_UNIT_MM, IDABORT},
                        {"none", nullptr, ENVELOPE_UNIT_MM, IDABORT}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CEnvelopeDialogRecord record;
    record.m_pInput = c.source;
    record.m_nSizeUnit = c.nUnit;
    record.m_dElementSize = 5.0;  // longer than the profile: 0.1 mm instead
    C2DEnvelopeDlg dlg(0, nullptr, nullptr);
    dlg.SetRecord(record);
    EXPECT_EQ(RunScripted(dlg, CDialogScript().Click(IDOK)), c.nEnd);
    if (c.nEnd != IDOK) continue;
    dlg.GetRecord(record);
    EXPECT_DOUBLE_EQ(record.m_dElementSize, 0.1);
    const auto* envelope = dynamic_cast<const CKXMatrix16*>(record.m_pResult.get());
    ASSERT_TRUE(envelope);
    // The lower envelope of the saw under a disc of 100 µm: never above the profile.
    for (int i = 0; i < 1001; ++i) ASSERT_LE(envelope->At(i, 0), profile->At(i, 0)) << i;
  }
}
