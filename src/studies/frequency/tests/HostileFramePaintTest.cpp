// Frames whose rectangle is as tall as a document allows paint what the device shows: the rows and
// points walked, and the rows of the polygons they fill or clip to, stay within a few times those of
// the same frame filling the device.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

#include "DSPReserve.h"
#include "GdiQt.h"
#include "ProfileReserve.h"
#include "TextReserve.h"
#include "frequency_fixture.h"

using namespace frequency_test;

class HostileFramePaint : public FrequencyTest {};

TEST_F(HostileFramePaint, FramesAsTallAsTheDocumentBoundPaintWhatTheDeviceShows) {
  constexpr int kW = 400, kH = 300;
  const CRect tall(19, -536870911, 383, 536870911), device(0, 0, kW, kH);
  AddProfile(501, [](int i) { return 100 * std::sin(i * 0.1) + 30 * std::sin(i * 0.37); });
  const int profile = LastPosition();
  AddSurface(64, 64, [](int i, int j) { return 50 * std::sin(i * 0.3) * std::cos(j * 0.2); });
  const int surface = LastPosition();
  struct Case {
    const char* what;
    std::function<std::unique_ptr<CReserve>(const CRect&)> make;
  };
  const Case cases[] = {
      {"profile frame", [&](const CRect& r) { return std::unique_ptr<CReserve>(NewFrame<CProfileReserve>(profile, r)); }},
      {"averaged power spectral density, profile", [&](const CRect& r) { return std::unique_ptr<CReserve>(NewFrame<CDSPReserve>(profile, r)); }},
      {"averaged power spectral density, surface", [&](const CRect& r) { return std::unique_ptr<CReserve>(NewFrame<CDSPReserve>(surface, r)); }},
      {"profile spectrum", [&](const CRect& r) { return std::unique_ptr<CReserve>(NewFrame<C2DSpectrumReserve>(profile, r)); }},
      {"surface spectrum", [&](const CRect& r) { return std::unique_ptr<CReserve>(NewFrame<CSpectrumReserve>(surface, r)); }},
      {"text frame", [&](const CRect& r) {
         auto f = std::make_unique<CTextReserve>();
         f->m_pDocument = m_doc.get();
         f->SetRect(r);
         f->SetRtf(CStringA("{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 A first line\\par\\qc centred\\par}"));
         return std::unique_ptr<CReserve>(std::move(f));
       }},
  };
  // the rows and points rasterised, and the rows of the polygons filled or made regions (which know
  // no device: a curve's region is built before it clips)
  auto steps = [&](CReserve& f) {
    Picture pic(kW, kH);
    const long long before = QGdiRasterSteps(), rowsBefore = QGdiPolygonRows();
    f.Draw(&pic.dc, device);
    return std::make_pair(QGdiRasterSteps() - before, QGdiPolygonRows() - rowsBefore);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto filling = c.make(device);
    auto towering = c.make(tall);
    ASSERT_TRUE(filling && towering);
    ASSERT_EQ(towering->GetRect(), tall);
    const auto [reference, referenceRows] = steps(*filling);
    EXPECT_GT(reference, 0);
    const auto [walked, rows] = steps(*towering);
    EXPECT_LE(walked, 4 * reference + 64LL * (kW + kH));
    EXPECT_LE(rows, 4 * referenceRows + 64LL * (kW + kH));
  }
}
