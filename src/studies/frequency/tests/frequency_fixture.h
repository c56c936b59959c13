// What the frequency study tests share: surfaces and profiles of known waves in the frame tests'
// document, the two frames bound to them as the page view makes them, a main window for the
// commands, pictures at 96 dpi, and archive bytes laid out field by field.
#pragma once

#include <QCoreApplication>
#include <QImage>
#include <cmath>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>

#include "DC.h"
#include "DocWindows.h"
#include "FrequencyStudyClasses.h"
#include "ProfileSpectrumReserve.h"
#include "SpectrumReserve.h"
#include "frames_fixture.h"

namespace frequency_test {

using frames_test::Bytes;

constexpr double kPi = 3.14159265358979323846;

// The frames' commands act only with a main window.
struct TMainWindowPresent : IDocumentWindows {
  TMainWindowPresent() : previous(SetDocumentWindows(this)) {}
  ~TMainWindowPresent() override { SetDocumentWindows(previous); }
  BOOL HasMainFrame() override { return TRUE; }
  IDocumentWindows* previous;
};

// A white picture to draw frames into at 96 dpi, saved beside the test program.
struct Picture {
  QImage img;
  CDC dc;
  Picture(int w, int h) : img(w, h, QImage::Format_RGB32) {
    img.fill(Qt::white);
    EXPECT_TRUE(dc.CreateOnImage(&img));
  }
  ~Picture() { dc.DeleteDC(); }
  COLORREF At(int x, int y) const {
    const QRgb p = img.pixel(x, y);
    return RGB(qRed(p), qGreen(p), qBlue(p));
  }
  void Save(const std::string& name) const {
    img.save(QCoreApplication::applicationDirPath() + "/" + QString::fromStdString(name));
  }
};

class FrequencyTest : public frames_test::FramesTest {
 protected:
  void SetUp() override {
    FramesTest::SetUp();
    RegisterFrequencyStudyClasses();
  }
  // nx x ny samples z(i, j) in counts of 1 nm; X and Y steps dStepMm, in mm; Z in µm.
  CKXMatrix16* AddSurface(int nx, int ny, const std::function<double(int, int)>& z, double dStepMm = 0.001) {
    auto* m = new CKXMatrix16(nx, ny);
    m->SetMatrixAxesAndLengths(u"mm", u"mm", u"\u00B5m", dStepMm * (nx - 1), dStepMm * (ny - 1), FALSE, 0.001);
    for (int j = 0; j < ny; ++j)
      for (int i = 0; i < nx; ++i) m->At(i, j) = static_cast<LONG>(std::lround(z(i, j)));
    m->RecomputeZRange();
    m_doc->AddToBank(nullptr, m, FALSE);
    return m;
  }
  CKXMatrix16* AddProfile(int nx, const std::function<double(int)>& z, double dStepMm = 0.001) {
    return AddSurface(nx, 1, [&](int i, int) { return z(i); }, dStepMm);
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

inline Bytes Ints(std::initializer_list<int32_t> values) {
  Bytes b;
  for (int32_t v : values)
    for (int k = 0; k < 4; ++k) b.push_back(static_cast<BYTE>(static_cast<uint32_t>(v) >> (8 * k)));
  return b;
}
inline Bytes Doubles(std::initializer_list<double> values) {
  Bytes b;
  for (double d : values) {
    BYTE raw[8];
    std::memcpy(raw, &d, 8);
    b.insert(b.end(), raw, raw + 8);
  }
  return b;
}
inline Bytes Zeros(size_t n) { return Bytes(n, 0); }
inline Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}
inline Bytes Slice(const Bytes& b, size_t from, size_t to) { return Bytes(b.begin() + from, b.begin() + to); }
// The object's schema in its new-class record, the first of the archive.
inline Bytes WithSchema(Bytes b, UINT schema) {
  b[2] = static_cast<BYTE>(schema);
  b[3] = static_cast<BYTE>(schema >> 8);
  return b;
}
// A CDefineDrawParam record with its class and no entry.
inline Bytes DrawParam() {
  Bytes b = {0xFF, 0xFF, 1, 0, 16, 0};
  for (const char* s = "CDefineDrawParam"; *s; ++s) b.push_back(static_cast<BYTE>(*s));
  return Join({b, Ints({0, 0, 0})});
}

}  // namespace frequency_test
