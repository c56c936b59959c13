// What the stress study tests share: polar discs in the frame tests' document (caps, tilts and flat
// ones), frames bound to them as the page view makes them (without a view), pictures at 96 dpi and
// archive bytes.
#pragma once

#include <QCoreApplication>
#include <QImage>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "DC.h"
#include "DiscMatrix.h"
#include "DocWindows.h"
#include "KXMatrix16Series.h"
#include "StressStudyClasses.h"
#include "frames_fixture.h"

namespace stress_test {

using frames_test::Bytes;

// The frames' commands act only with a main window.
struct TMainWindowPresent : IDocumentWindows {
  TMainWindowPresent() : previous(SetDocumentWindows(this)) {}
  ~TMainWindowPresent() override { SetDocumentWindows(previous); }
  BOOL HasMainFrame() override { return TRUE; }
  IDocumentWindows* previous;
};

struct Picture {
  QImage img;
  CDC dc;
  Picture(int w, int h) : img(w, h, QImage::Format_RGB32) {
    img.fill(qRgb(255, 255, 255));
    EXPECT_TRUE(dc.CreateOnImage(&img));
  }
  ~Picture() { dc.DeleteDC(); }
  void Save(const std::string& name) const {
    EXPECT_TRUE(img.save(QCoreApplication::applicationDirPath() + "/" + QString::fromStdString(name)));
  }
};

constexpr double kPi = 3.14159265358979323846;

class StressTest : public frames_test::FramesTest {
 protected:
  void SetUp() override {
    FramesTest::SetUp();
    RegisterStressStudyClasses();
  }
  // A meridian disc of nx radii (0 to 100 mm) by ny lines over a turn ("rad"), heights z(r mm, angle) in µm
  // on a Z step of 1e-5 µm.
  static CDiscMatrix* NewDisc(int nx, int ny, const std::function<double(double, double)>& z,
                              const CString& angleUnit = u"rad") {
    CKXMatrix16 m(nx, ny);
    const double turn = angleUnit == u"rad" ? 2 * kPi : 360.0;
    m.SetMatrixAxesAndLengths(u"mm", angleUnit, u"\u00B5m", 100.0, turn / ny * (ny - 1), FALSE, 1e-5);
    for (int j = 0; j < ny; ++j)
      for (int i = 0; i < nx; ++i)
        m.At(i, j) = static_cast<LONG>(std::lround(z(100.0 * i / (nx - 1), 2 * kPi * j / ny) / 1e-5));
    m.RecomputeZRange();
    return new CDiscMatrix(m);
  }
  // A cap of radius R (µm): the height r² / (2R) along every radial line.
  static CDiscMatrix* Cap(double dRadiusUm, int nx = 101, int ny = 36) {
    return NewDisc(nx, ny, [=](double r, double) { return (r * 1000) * (r * 1000) / (2 * dRadiusUm); });
  }
  int Add(CKXObject* p) {
    m_doc->AddToBank(nullptr, p, FALSE);
    return static_cast<int>(m_doc->m_Bank.GetCount()) - 1;
  }
  template <class T>
  std::unique_ptr<T> NewFrame(int nBankPosition, const CRect& rect = CRect(20, 20, 420, 520), BOOL bInit = TRUE) {
    auto f = std::make_unique<T>();
    f->m_pDocument = m_doc.get();
    f->m_nReserveId = m_doc->m_nNextReserveId++;
    f->m_nBankPosition = nBankPosition;
    f->SetRect(rect);
    if (bInit) EXPECT_TRUE(f->InitReserve());
    return f;
  }
  TMainWindowPresent m_main;
};

inline Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}
// The first byte where two archives differ, -1 when they are the same.
inline long FirstDifference(const Bytes& a, const Bytes& b) {
  for (size_t k = 0; k < std::min(a.size(), b.size()); ++k)
    if (a[k] != b[k]) return static_cast<long>(k);
  return a.size() == b.size() ? -1 : static_cast<long>(std::min(a.size(), b.size()));
}
inline Bytes Slice(const Bytes& b, size_t from, size_t to) { return Bytes(b.begin() + from, b.begin() + to); }
// The object's schema in its new-class record, the first of the archive.
inline Bytes WithSchema(Bytes b, UINT schema) {
  b[2] = static_cast<BYTE>(schema);
  b[3] = static_cast<BYTE>(schema >> 8);
  return b;
}

}  // namespace stress_test
