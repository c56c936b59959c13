// The fusion question as a user answers it: the caller's method shown on the right radio (codes 4 and 5
// swapped), the neighbourhood editable only for interpolation and never returned, nothing written back
// without Proceed, profile previews without a strip, and the strip's 250 colours for surfaces.
#include <gtest/gtest.h>

#include <QImage>

#include <cstdlib>
#include <memory>
#include <string>

#include "DIB.h"
#include "DialogPictures.h"
#include "DialogTestKit.h"
#include "FusionDlg.h"
#include "ImagingHost.h"
#include "KXMatrix16.h"
#include "KXPalette.h"
#include "StandardColors.h"
#include "resource.h"
#include "settings_looks.h"

namespace {

// The default palettes, as a document holds them.
class CPaletteHost : public IImagingHost {
 public:
  // The palettes are built before the host is installed, so a dialog that asks for the list finds
  // it filled. The host that was there before is kept, to go back in the destructor.
  CPaletteHost() {
    CreateDefaultPalettes(m_list);
    m_pOld = SetImagingHost(this);
  }
  // The old host goes back first, so the palettes can't be reached through this one while they are
  // deleted. The array holds plain pointers, so its elements have to be freed one by one.
  ~CPaletteHost() override {
    SetImagingHost(m_pOld);
    for (INT_PTR k = 0; k < m_list.GetSize(); ++k) delete m_list[k];
  }
  CKXPaletteArray* GetActivePaletteList() override { return &m_list; }
  int GetActiveDocumentFormatVersion() override { return 0; }
  BOOL AskFileName(BOOL, const CString&, const CString&, CString&, int&, CString&, CWnd*) override { return FALSE; }
  CKXPaletteArray m_list;
  IImagingHost* m_pOld;
};

// A ramp of heights; the reflection's Z is a percentage.
std::unique_ptr<CKXMatrix16> Ramp(int nx, int ny, const char16_t* zUnit) {
  auto m = std::make_unique<CKXMatrix16>(nx, ny);
  // Sample i lies in column i % nx and row i / nx and gets their sum. A 60 x 40 ramp thus runs
  // from 0 to 59 + 39 = 98, a 200 x 1 ramp from 0 to 199.
  for (size_t i = 0; i < m->GetSampleCount(); ++i) m->GetSamples()[i] = static_cast<LONG>(i % nx + i / nx);
  m->SetStep(AXIS_X, 0.001);
  m->SetStep(AXIS_Y, 0.001);
  m->SetStep(AXIS_Z, 1.0);
  m->SetUnitRatio(AXIS_Z, 1.0);
  m->SetLengthUnit(AXIS_Z, CString(zUnit));
  m->RecomputeZRange();
  return m;
}

// The index here is the radio's place in this list, not the method code: interpolation is index 5
// but code 4, non-measured points are index 4 but code 5.
const UINT kMethodRadios[6] = {IDC_FUS_LEAVE,   IDC_FUS_LATEST,       IDC_FUS_SMALLEST,
                               IDC_FUS_ZERO,    IDC_FUS_NON_MEASURED, IDC_FUS_INTERPOLATE};

}  // namespace

TEST(FusionDlg, MethodCodesNeighbourhoodAndWhatComesBack) {
  CPaletteHost palettes;
  auto topography = Ramp(60, 40, u"\u00B5m");
  auto reflection = Ramp(60, 40, u"%");
  const struct {
    const char* name;
    int code;       // the caller's
    int checked;    // radio index shown, -1 none
    bool neighbourhoodEnabled;
    UINT click;     // a method chosen, 0 none
    const char16_t* threshold;  // typed, nullptr left
    UINT close;
    int resultCode, resultInsert;
    double resultThreshold;
    INT_PTR result;
  } rows[] = {
      {"interpolation comes as 4 and goes back as 4", 4, 5, true, 0, nullptr, IDOK, 4, 1, 5, IDOK},
      {"non-measured points come as 5", 5, 4, false, 0, u"12.5", IDOK, 5, 1, 12.5, IDOK},
      {"a code above 5 shows no method and stays without a pick", 7, -1, false, 0, nullptr, IDOK, 7, 1, 5, IDOK},
      {"replace by 0 picked", 7, -1, false, IDC_FUS_ZERO, nullptr, IDOK, 3, 1, 5, IDOK},
      {"picking interpolation", 0, 0, false, IDC_FUS_INTERPOLATE, nullptr, IDOK, 4, 1, 5, IDOK},
      {"Cancel writes nothing back", 4, 5, true, IDC_FUS_ZERO, u"40", IDCANCEL, 4, 1, 5, IDCANCEL},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    // -2 means that the script did not reach the dialog, -1 that it did and found no radio
    // checked.
    int checked = -2;
    bool enabledAtStart = false, enabledAfter = false, readOnly = false;
    CString shownNeighbourhood, range;
    std::string looks;
    CDialogScript script;
    // The controls can be read only while the dialog runs, so what the checks need is copied out
    // here. This step comes before any click and sees the dialog as it opened.
    script.Do([&](CDialog* p) {
      checked = -1;
      for (int k = 0; k < 6; ++k)
        if (p->IsDlgButtonChecked(kMethodRadios[k])) checked = k;
      enabledAtStart = p->GetDlgItem(IDC_FUS_NEIGHBOURHOOD)->IsWindowEnabled();
      readOnly = (p->GetDlgItem(IDC_FUS_NEIGHBOURHOOD)->GetStyle() & ES_READONLY) != 0;
      p->GetDlgItemText(IDC_FUS_NEIGHBOURHOOD, shownNeighbourhood);
      p->GetDlgItemText(IDC_FUS_REFLECTION_MAX, range);
      looks = Problems(p);
    });
    if (r.click) script.ClickRadio(r.click);
    script.Do([&](CDialog* p) { enabledAfter = p->GetDlgItem(IDC_FUS_NEIGHBOURHOOD)->IsWindowEnabled(); });
    if (r.threshold) script.Type(IDC_FUS_THRESHOLD, r.threshold);
    script.Click(r.close);
    CDialogScriptRunner runner;
    // RunFusionDialog does not return until the dialog has closed, so the script must be waiting
    // before the call.
    runner.Then(script);
    // These go in and come back through the same variables. The threshold stays 5 unless a row
    // types another one and proceeds; the Cancel row types 40 and must still find 5.
    int insert = 1, code = r.code;
    double threshold = 5;
    const INT_PTR result = RunFusionDialog(insert, code, threshold, 7, *topography, *reflection, nullptr);
    EXPECT_EQ(result, r.result);
    EXPECT_EQ(checked, r.checked);
    EXPECT_EQ(enabledAtStart, r.neighbourhoodEnabled);
    // A click decides the state by itself: the Cancel row opens with the field enabled, and
    // picking "replace by 0" must disable it. Without a click the opening state has to last.
    EXPECT_EQ(enabledAfter, r.click ? r.click == IDC_FUS_INTERPOLATE : r.neighbourhoodEnabled);
    EXPECT_TRUE(readOnly);
    EXPECT_EQ(shownNeighbourhood, CString(u"7"));
    // Heights 0 .. 98 in a reflection measured in %.
    EXPECT_EQ(range, CString(u"98%"));
    EXPECT_EQ(code, r.resultCode);
    EXPECT_EQ(insert, r.resultInsert);
    EXPECT_DOUBLE_EQ(threshold, r.resultThreshold);
    EXPECT_EQ(looks, "");
  }
}

TEST(FusionDlg, SurfacesGetTheColourStripAndProfilesNone) {
  CPaletteHost palettes;
  RGBQUAD table[250];
  ASSERT_TRUE(GetDefaultPseudoColorPalette() && GetDefaultPseudoColorPalette()->BuildColourTable(table, 250));
  const struct {
    const char* name;
    int ny;
    bool profileViews, strip;
    const char* picture;
  } rows[] = {{"surfaces", 40, false, true, "fusion-surfaces"}, {"profiles", 1, true, false, "fusion-profiles"}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    auto topography = Ramp(200, r.ny, u"\u00B5m");
    auto reflection = Ramp(200, r.ny, u"%");
    CFusionDlg dlg(topography.get(), reflection.get());
    dlg.m_nMethod = 3;
    bool profiles = false, surfaces = false, stripIndices = false;
    CRect strip;
    const std::string picture = DialogPicture(r.picture);
    CDialogScript script;
    script.Do([&](CDialog* p) {
      auto* d = static_cast<CFusionDlg*>(p);
      profiles = d->m_TopographyProfile.m_hWnd && d->m_ReflectionProfile.m_hWnd;
      surfaces = d->m_TopographySurface.m_hWnd && d->m_ReflectionSurface.m_hWnd;
      strip = d->m_rcStrip;
      // Profiles leave m_pStrip null, so stripIndices stays false, as their row expects. For
      // surfaces the strip is one pixel wide and row i holds palette index i; the loop stops at
      // the first row that differs.
      if (d->m_pStrip) {
        stripIndices = d->m_pStrip->Width() == 1 && d->m_pStrip->Height() == 250;
        for (int i = 0; i < 250 && stripIndices; ++i) stripIndices = *d->m_pStrip->GetPixelAddress(0, i) == i;
      }
    });
    script.Grab(picture).Click(IDCANCEL);
    EXPECT_EQ(RunScripted(dlg, script), IDCANCEL);
    EXPECT_EQ(profiles, r.profileViews);
    EXPECT_EQ(surfaces, !r.profileViews);
    EXPECT_EQ(stripIndices, r.strip);
    if (!r.strip) continue;
    // Entry 249 at the top of the strip down to entry 0 at its bottom; the window surface keeps a few
    // levels less than 8 bits per channel.
    const QImage img(QString::fromStdString(picture));
    ASSERT_FALSE(img.isNull());
    const auto near = [](QRgb a, const RGBQUAD& q) {
      return std::abs(qRed(a) - q.rgbRed) <= 3 && std::abs(qGreen(a) - q.rgbGreen) <= 3 && std::abs(qBlue(a) - q.rgbBlue) <= 3;
    };
    const int x = strip.CenterPoint().x;
    for (int y = strip.top; y < strip.bottom; ++y) {
      // In a strip 125 rows high the top row gives entry 249, the next one 249 - 250 / 125 = 247
      // and the last 249 - 248 = 1. An entry to either side is accepted too, as scaling may round
      // differently, and the tests on k keep those lookups inside the table.
      const int k = 249 - (y - strip.top) * 250 / strip.Height();
      const bool ok = near(img.pixel(x, y), table[k]) || (k > 0 && near(img.pixel(x, y), table[k - 1])) ||
                      (k < 249 && near(img.pixel(x, y), table[k + 1]));
      EXPECT_TRUE(ok) << "strip row " << y << " entry " << k;
    }
  }
}

// The script is empty because the dialog has to end by itself. The 3 differs from both IDOK (1)
// and IDCANCEL (2), so a caller can tell this end from a user's answer.
TEST(FusionDlg, MissingStudiablesEndTheDialogWithoutAnAnswer) {
  CFusionDlg dlg(nullptr, nullptr);
  EXPECT_EQ(RunScripted(dlg, CDialogScript()), 3);
}
