// What the surface study tests share: studiables put in the frame tests' document and the two
// frames bound to them, initialised as the page view makes them.
#pragma once

#include <QCoreApplication>
#include <QImage>
#include <functional>
#include <memory>
#include <string>

#include "AbbottReserve.h"
#include "DC.h"
#include "MeasurementReserve.h"
#include "SurfaceStudyClasses.h"
#include "frames_fixture.h"

namespace surface_test {

// A white picture to draw frames into at 96 dpi, saved beside the test program.
struct Picture {
  QImage img{460, 420, QImage::Format_RGB32};
  CDC dc;
  Picture() {
    img.fill(Qt::white);
    EXPECT_TRUE(dc.CreateOnImage(&img));
  }
  ~Picture() { dc.DeleteDC(); }
  // Plain RGB, as the picture holds it.
  COLORREF At(int x, int y) const {
    const QRgb p = img.pixel(x, y);
    return RGB(qRed(p), qGreen(p), qBlue(p));
  }
  void Save(const std::string& name) const {
    img.save(QCoreApplication::applicationDirPath() + "/" + QString::fromStdString(name));
  }
};

class SurfaceStudyTest : public frames_test::FramesTest {
 protected:
  void SetUp() override {
    FramesTest::SetUp();
    RegisterSurfaceStudyClasses();
  }
  // nx x ny samples z(i, j) in nm, steps in µm: X, Y in mm, Z in µm.
  CKXMatrix16* AddSurface(int nx, int ny, const std::function<double(int, int)>& z, double dStepMm = 0.001) {
    auto* m = new CKXMatrix16(nx, ny);
    m->SetMatrixAxesAndLengths(u"mm", u"mm", u"µm", dStepMm * (nx - 1), dStepMm * (ny - 1), FALSE, 0.001);
    for (int j = 0; j < ny; ++j)
      for (int i = 0; i < nx; ++i) m->At(i, j) = static_cast<LONG>(std::lround(z(i, j)));
    m->RecomputeZRange();
    m_doc->AddToBank(nullptr, m, FALSE);
    return m;
  }
  int LastPosition() const { return static_cast<int>(m_doc->m_Bank.GetCount()) - 1; }
  template <class T>
  std::unique_ptr<T> NewFrame(int nBankPosition, const CRect& rect = CRect(20, 20, 420, 380)) {
    auto f = std::make_unique<T>();
    f->m_pDocument = m_doc.get();
    f->m_nReserveId = m_doc->m_nNextReserveId++;
    f->m_nBankPosition = nBankPosition;
    f->SetRect(rect);
    EXPECT_TRUE(f->InitReserve());
    return f;
  }
};

}  // namespace surface_test
