// "Enter the threshold" run as a user runs it: the same threshold shown in each reference, kept when
// the reference changes, typed values given back above the lowest point, the percent mode.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "DialogPictures.h"
#include "DialogTestKit.h"
#include "EnterThresholdDlg.h"
#include "KXMatrix16.h"
#include "resource.h"
#include "settings_looks.h"

namespace {

// Heights from -3 to 5 in µm.
std::unique_ptr<CKXMatrix16> MakeSurface() {
  // Z step and unit ratio are both 1, so a raw point value is already its height in µm: the range
  // -3 to 5 spans 8 µm. The expected numbers below rest on it: the lowest point lies 3 µm under
  // height 0, which the dialog takes as the mean plane.
  auto m = std::make_unique<CKXMatrix16>(8, 8);
  m->SetStep(AXIS_Z, 1.0);
  m->SetUnitRatio(AXIS_Z, 1.0);
  m->SetLengthUnit(AXIS_Z, CString(u"\u00B5m"));
  m->SetZRange(-3, 5);
  return m;
}

// std::stod throws when the field holds no number, so an empty or unreadable value fails the test
// instead of passing as 0.
double Shown(CDialog* p) {
  CString text;
  p->GetDlgItemText(IDC_ENTER_THRESHOLD_VALUE, text);
  return std::stod(text.ToUtf8());
}

}  // namespace

TEST(EnterThresholdDlg, ShowsOneThresholdInEachReferenceAndGivesItBack) {
  auto surface = MakeSurface();
  // A threshold of 2 above the lowest point reads 2 - 3 = -1 from the mean plane and 8 - 2 = 6 in
  // depth. Typed values go back the other way: 0 on the mean plane gives 0 + 3 = 3, and 1.5 in
  // depth gives 8 - 1.5 = 6.5. In percent the depth is the complement to 100, so 30 opens as 70.
  const struct {
    const char* name;
    BOOL percent;
    double threshold;
    int reference;
    double opened;
    UINT click;  // a reference chosen, 0 none
    double clicked;
    const char16_t* typed;  // nullptr: left as shown
    double result;
    int resultReference;
    const char* unit;
    bool meanEnabled;
    const char* picture;
  } rows[] = {
      {"from the lowest point", FALSE, 2, 0, 2, IDC_ENTER_THRESHOLD_MEAN, -1, nullptr, 2, 1, "\u00B5m", true, "enter-threshold"},
      {"from the mean plane", FALSE, 2, 1, -1, IDC_ENTER_THRESHOLD_DEPTH, 6, nullptr, 2, 2, "\u00B5m", true, nullptr},
      {"in depth", FALSE, 2, 2, 6, IDC_ENTER_THRESHOLD_LOWEST, 2, nullptr, 2, 0, "\u00B5m", true, nullptr},
      {"typed on the mean plane", FALSE, 2, 1, -1, 0, -1, u"0", 3, 1, "\u00B5m", true, nullptr},
      {"typed in depth", FALSE, 2, 2, 6, 0, 6, u"1.5", 6.5, 2, "\u00B5m", true, nullptr},
      {"in percent", TRUE, 30, 2, 70, IDC_ENTER_THRESHOLD_LOWEST, 30, u"40", 40, 0, "%", false, "enter-threshold-percent"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    CEnterThresholdDlg dlg;
    dlg.SetThreshold(r.percent, r.threshold, r.reference, surface.get());
    double opened = 0, clicked = 0;
    std::string unit, looks;
    bool meanEnabled = false;
    CDialogScript script;
    script.Do([&](CDialog* p) {
      opened = Shown(p);
      CString u;
      p->GetDlgItemText(IDC_ENTER_THRESHOLD_UNIT, u);
      unit = u.ToUtf8();
      meanEnabled = p->GetDlgItem(IDC_ENTER_THRESHOLD_MEAN)->IsWindowEnabled();
      looks = Problems(p);
    });
    // Grabbed before any click or typing, so the picture shows the dialog as it opened.
    if (r.picture) script.Grab(DialogPicture(r.picture));
    if (r.click) script.ClickRadio(r.click);
    // Read even when no radio was clicked; such rows repeat the opened value in "clicked".
    script.Do([&](CDialog* p) { clicked = Shown(p); });
    // No step leaves the edit before OK, so OK itself has to take in the text still being typed.
    if (r.typed) script.Type(IDC_ENTER_THRESHOLD_VALUE, r.typed);
    script.Click(IDOK);
    ASSERT_EQ(RunScripted(dlg, script), IDOK);
    double threshold = 0;
    int reference = -1;
    dlg.GetThreshold(threshold, reference);
    EXPECT_DOUBLE_EQ(opened, r.opened);
    EXPECT_DOUBLE_EQ(clicked, r.clicked);
    EXPECT_DOUBLE_EQ(threshold, r.result);
    EXPECT_EQ(reference, r.resultReference);
    EXPECT_EQ(unit, r.unit);
    EXPECT_EQ(meanEnabled, r.meanEnabled);
    EXPECT_EQ(looks, "");
  }
}

TEST(EnterThresholdDlg, AStudiableThatIsNoSurfaceLeavesRangeAndOffsetZero) {
  CKXObject other;
  CEnterThresholdDlg dlg;
  dlg.SetThreshold(FALSE, 4, 2, &other);
  EXPECT_EQ(dlg.m_dRange, 0);
  EXPECT_EQ(dlg.m_dOffset, 0);
  EXPECT_TRUE(dlg.m_strUnit.IsEmpty());
  // With a range of 0 the depth reference still applies its formula: 0 - 4 = -4.
  EXPECT_EQ(dlg.m_Value.value, -4);
}
