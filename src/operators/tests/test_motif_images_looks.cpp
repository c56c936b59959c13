// The pictures of a watershed segmentation as the study, the dialogs' previews and the binary-image
// operator show them, saved as PNGs under $QUORLANDS_LOOKS_PICTURES when it is set.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>

#include "BinaryMatrix.h"
#include "DIB.h"
#include "ImagingHost.h"
#include "KXPalette.h"
#include "Lpe.h"
#include "MotifOperators.h"
#include "StandardColors.h"
#include "StudiableImages.h"
#include "ZAxisDisplayPrefs.h"

namespace {

constexpr int kLooksZoom = 4;

// kx by ky Gaussian hills on cells of 12 points, their heights varying.
std::unique_ptr<CKXMatrix16> Hills(int kx, int ky) {
  auto m = std::make_unique<CKXMatrix16>(kx * 12, ky * 12);
  for (int y = 0; y < m->GetNy(); ++y)
    for (int x = 0; x < m->GetNx(); ++x) {
      double z = 0;
      for (int j = 0; j < ky; ++j)
        for (int i = 0; i < kx; ++i) {
          const double dx = x - (i * 12 + 5.5 + (j % 3)), dy = y - (j * 12 + 5.5 + (i % 2));
          z += (600 + 400 * ((i * 7 + j * 3) % 5) / 4.0) * std::exp(-(dx * dx + dy * dy) / 18.0);
        }
      m->At(x, y) = std::lround(z);
    }
  m->RecomputeZRange();
  return m;
}

void Save(const CDIB& dib, const char* name) {
  const char* dir = std::getenv("QUORLANDS_LOOKS_PICTURES");
  if (dir && dir[0] == '/') {
    EXPECT_TRUE(dib.SaveToFile(CString::FromUtf8((std::string(dir) + "/" + name).c_str()), 4));
  }
}

// The matrix as its surface view draws it, with the first default palette.
void SaveRendered(const CKXMatrix16& m, const char* name) {
  CZAxisDisplayPrefs prefs;
  InitZAxisDisplayPrefs(&m, prefs);
  std::unique_ptr<CDIB> dib(MakeSurfaceImage(&prefs, 1, 1, nullptr, 0, 0, &m));
  ASSERT_NE(dib, nullptr) << name;
  if (m.GetMask()) PaintNonMeasuredPoints(-1, dib.get(), m.GetMask());
  Save(*dib, name);
}

// A motif image with a palette, enlarged so that an outline of cell corners can be drawn over it.
std::unique_ptr<CDIB> Coloured(const CDIB& image) {
  CKXPaletteArray palettes;
  CreateDefaultPalettes(palettes);
  std::unique_ptr<CDIB> big(NewDIB(image.Width() * kLooksZoom, image.Height() * kLooksZoom, 8));
  for (int y = 0; y < big->Height(); ++y)
    for (int x = 0; x < big->Width(); ++x)
      big->Bits()[static_cast<size_t>(big->Stride()) * y + x] =
          image.Bits()[static_cast<size_t>(image.Stride()) * (y / kLooksZoom) + x / kLooksZoom];
  ApplyPaletteToDIB(250, palettes[0], big.get());
  big->SetColorTableEntry(253, 7);
  big->SetColorTableEntry(254, 32);
  for (INT_PTR i = 0; i < palettes.GetSize(); ++i) delete palettes[i];
  return big;
}

}  // namespace

TEST(MotifImageLooks, StudyPreviewsAndBinaryImage) {
  for (auto [kx, ky] : {std::pair{9, 7}, std::pair{8, 8}}) {
    auto surface = Hills(kx, ky);
    CLpe lpe(surface.get(), 1, 16, 1.0);
    ASSERT_EQ(1, lpe.BuildDaleTree(CProxyBarGraph(), CComputationContext()));
    ASSERT_EQ(1, lpe.Run(1, 0, 0, 0));
    int n = 0;
    lpe.GetMotifCount(n);
    EXPECT_EQ(kx * ky, n);
    std::unique_ptr<CDIB> image(lpe.MakeMotifImage(nullptr));
    ASSERT_NE(image, nullptr);
    std::unique_ptr<CDIB> big = Coloured(*image);
    const std::string name = "motif-image-" + std::to_string(n) + ".png";
    Save(*big, name.c_str());
    if (n != 63) continue;

    // One motif's outline over the image.
    std::unique_ptr<POINT[]> points;
    int nPoints = 0;
    ASSERT_EQ(1, lpe.GetMotifOutline(31, points, nPoints, FALSE));
    const int h = big->Height();
    for (int k = 0; k < nPoints; ++k) {
      const POINT a = points[k], b = points[(k + 1) % nPoints];
      auto px = [&](LONG v, int nMax) { return std::min<int>(static_cast<int>(v) * kLooksZoom, nMax - 1); };
      DrawDIBLine(big.get(), px(a.x, big->Width()), h - 1 - px(a.y, h), px(b.x, big->Width()), h - 1 - px(b.y, h),
                  254);
    }
    Save(*big, "motif-outline-31.png");

    std::unique_ptr<CKXMatrix16> labels, filled, overlay;
    ASSERT_EQ(1, lpe.MakeLabelMatrix(labels, -1));
    ASSERT_EQ(1, lpe.MakeFilledMatrix(filled, -1));
    ASSERT_EQ(1, lpe.MakeContourOverlay(overlay, -1));
    SaveRendered(*labels, "motif-labels.png");
    SaveRendered(*filled, "motif-filled.png");
    SaveRendered(*overlay, "motif-overlay.png");
    std::unique_ptr<CBinaryMatrix> binary = MakeMotifBinaryImage(lpe);
    ASSERT_NE(binary, nullptr);
    EXPECT_EQ(n, binary->GetZMax());
    SaveRendered(*binary, "motif-binary.png");
  }
}
