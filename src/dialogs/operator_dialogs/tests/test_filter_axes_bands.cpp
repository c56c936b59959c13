// The operator band of the morphological filtering, spatial filtering and axes edition dialogs: the
// label "Apply the Operator?" drawn exactly in the band's colour, in bold, and nothing else dark in it.
#include <gtest/gtest.h>

#include <QImage>

#include <functional>
#include <memory>
#include <string>

#include "AxisEditionDlg.h"
#include "DialogPictures.h"
#include "DialogTestKit.h"
#include "DocumentPalettes.h"
#include "KXDocument.h"
#include "MorphologicalFilteringDlg.h"
#include "MorphologicalFilteringOperator.h"
#include "SpatialFilteringDlg.h"
#include "SpatialFilteringOperator.h"
#include "WinApp.h"
#include "afxres.h"
#include "resource.h"

namespace {

// Heights run from 0 to 199 and wrap: at (6, 0) 222 becomes 22. The result is a bare new object
// that the caller must place: one goes to the document's bank, the other into a unique_ptr.
CKXMatrix16* MakeWavy(int nx, int ny) {
  auto* m = new CKXMatrix16(nx, ny);
  for (int j = 0; j < ny; ++j)
    for (int i = 0; i < nx; ++i) m->At(i, j) = (i * 37 + j * 11) % 200;
  m->SetStep(AXIS_X, 1.0);
  m->SetStep(AXIS_Y, 1.0);
  m->SetStep(AXIS_Z, 0.001);
  m->RecomputeZRange();
  return m;
}

}  // namespace

TEST(FilterAxesBands, TheApplyLabelIsExactlyTheBandColour) {
  CWinApp app{u"operator bands"};
  view_test::CDocumentPalettes palettes;
  CKXDocument doc;
  CKXMatrix16* surface = MakeWavy(40, 30);
  // The surface has to be in the bank before the operator below is built, since its id is asked of
  // the bank.
  doc.AddToBank(nullptr, surface, FALSE);
  // A single row of 300 points serves as the profile.
  std::unique_ptr<CKXMatrix16> profile(MakeWavy(300, 1));
  CSpatialFilteringOperator op(doc.m_Bank.GetIdOfStudiable(surface));
  op.m_pDocument = &doc;
  op.m_pBank = &doc.m_Bank;
  CMorphologicalFilteringDialogRecord morpho(u"");
  morpho.m_pInput = morpho.m_pDisplayInput = profile.get();
  CMorphologicalFilteringDialogRecord morpho3D(u"");
  morpho3D.m_pInput = surface;
  CSpatialFilteringDialogRecord spatial(u"");
  spatial.m_pInput = surface;
  CAxisEditionDialogRecord axes;
  axes.m_pInput = surface;
  struct Case {
    const char* name;
    // Dialogs are made one at a time inside the loop; the lambdas refer to the records above,
    // which outlive them.
    std::function<std::unique_ptr<CDialog>()> make;
  };
  const Case cases[] = {
      {"morphological-profile",
       [&] {
         auto d = std::make_unique<CMorphologicalFilteringDlg>(0, nullptr, nullptr);
         d->SetRecord(morpho);
         return std::unique_ptr<CDialog>(std::move(d));
       }},
      {"morphological-surface",
       [&] {
         auto d = std::make_unique<C3DMorphologicalFilteringDlg>(0, nullptr, nullptr);
         d->SetRecord(morpho3D);
         return std::unique_ptr<CDialog>(std::move(d));
       }},
      {"spatial",
       [&] {
         auto d = std::make_unique<CSpatialFilteringDlg>(0, &op, nullptr);
         d->SetRecord(spatial);
         return std::unique_ptr<CDialog>(std::move(d));
       }},
      {"axes",
       [&] {
         auto d = std::make_unique<CAxisEditionDlg>(0, nullptr, nullptr);
         d->SetRecord(axes);
         return std::unique_ptr<CDialog>(std::move(d));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<CDialog> dlg = c.make();
    const std::string picture = DialogPicture(std::string("band-") + c.name);
    CRect label;
    CDialogScript script;
    script.Do([&](CDialog* p) {
      // The label's rectangle is read while the window exists and turned into client coordinates,
      // in which the saved picture is then scanned.
      p->GetDlgItem(IDC_APPLY_OPERATOR)->GetWindowRect(&label);
      p->ScreenToClient(&label);
    });
    script.Grab(picture).Click(IDCANCEL);
    EXPECT_EQ(RunScripted(*dlg, script), IDCANCEL);
    const QImage img(QString::fromStdString(picture));
    // A picture that could not be read back ends the test here, before its pixels are used.
    ASSERT_FALSE(img.isNull());
    int coloured = 0, other = 0;
    for (int y = label.top; y < label.bottom; ++y)
      for (int x = label.left; x < label.right; ++x) {
        const QRgb px = img.pixel(x, y);
        // This test must come first: the band's colour has a grey value of (150 * 16 + 180 * 5) /
        // 32 = 103, below the 120 limit, and would otherwise be counted as a dark stray.
        if (px == qRgb(0, 150, 180))
          ++coloured;
        else if (qGray(px) < 120)
          ++other;
      }
    // A minimum number of exact pixels, so that a missing label cannot pass on the second check
    // alone.
    EXPECT_GT(coloured, 80);
    EXPECT_EQ(other, 0);
  }
}
