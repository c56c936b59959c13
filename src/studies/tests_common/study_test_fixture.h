// What the study frame tests of every folder share: a main window for the frames' commands, pictures
// to draw frames into (at 96 dpi, or as a page of a printer's resolution), archive bytes laid out field
// by field, and a document test whose studiables the frames are bound to as the page view binds them.
#pragma once

#include <QCoreApplication>
#include <QImage>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>

#include "DC.h"
#include "DocWindows.h"
#include "GdiQt.h"
#include "frames_fixture.h"

namespace study_test {

using frames_test::Bytes;

constexpr double kPi = 3.14159265358979323846;

// The frames' commands act only with a main window.
struct TMainWindowPresent : IDocumentWindows {
  TMainWindowPresent() : previous(SetDocumentWindows(this)) {}
  ~TMainWindowPresent() override { SetDocumentWindows(previous); }
  BOOL HasMainFrame() override { return TRUE; }
  IDocumentWindows* previous;
};

// A picture filled with one colour, drawn into at 96 dpi (nDpi 0) or as a page of that resolution,
// saved beside the test program.
struct Picture {
  QImage img;
  CDC dc;
  Picture(int w, int h, int nDpi = 0, QRgb fill = qRgb(255, 255, 255))
      : img(w * (nDpi ? nDpi : 96) / 96, h * (nDpi ? nDpi : 96) / 96, QImage::Format_RGB32) {
    img.fill(fill);
    if (nDpi) EXPECT_TRUE(dc.Attach(QGdiCreatePreviewDC(&img, nDpi, img.width(), img.height())));
    else EXPECT_TRUE(dc.CreateOnImage(&img));
  }
  ~Picture() { dc.DeleteDC(); }
  // Plain RGB, as a colour reference holds it.
  COLORREF At(int x, int y) const {
    const QRgb p = img.pixel(x, y);
    return RGB(qRed(p), qGreen(p), qBlue(p));
  }
  void Save(const std::string& name) const {
    EXPECT_TRUE(img.save(QCoreApplication::applicationDirPath() + "/" + QString::fromStdString(name)));
  }
};

// ---- archive bytes, little-endian as stored ----

inline void PutInt(Bytes& b, int32_t v) {
  for (int k = 0; k < 4; ++k) b.push_back(static_cast<BYTE>(static_cast<uint32_t>(v) >> (8 * k)));
}
inline void PutDouble(Bytes& b, double d) {
  uint64_t u = 0;
  std::memcpy(&u, &d, 8);
  for (int k = 0; k < 8; ++k) b.push_back(static_cast<BYTE>(u >> (8 * k)));
}
inline Bytes Ints(std::initializer_list<int32_t> values) {
  Bytes b;
  for (int32_t v : values) PutInt(b, v);
  return b;
}
inline Bytes Doubles(std::initializer_list<double> values) {
  Bytes b;
  for (double d : values) PutDouble(b, d);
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
// The first byte where two archives differ, -1 when they are the same.
inline long FirstDifference(const Bytes& a, const Bytes& b) {
  for (size_t k = 0; k < std::min(a.size(), b.size()); ++k)
    if (a[k] != b[k]) return static_cast<long>(k);
  return a.size() == b.size() ? -1 : static_cast<long>(std::min(a.size(), b.size()));
}
// A CDefineDrawParam record with its class, one entry per second integer given.
inline Bytes DrawParam(std::initializer_list<int32_t> seconds = {}) {
  Bytes b = {0xFF, 0xFF, 1, 0, 16, 0};
  for (const char* s = "CDefineDrawParam"; *s; ++s) b.push_back(static_cast<BYTE>(*s));
  b = Join({b, Ints({0, 0, static_cast<int32_t>(seconds.size())})});
  for (int32_t v : seconds) b = Join({b, Ints({0, v, 0})});
  return b;
}

// ---- the document and its frames ----

// The frame tests' document with the folder's frame classes registered (pfnRegister, when given).
template <void (*pfnRegister)() = nullptr>
class StudyFramesTest : public frames_test::FramesTest {
 protected:
  void SetUp() override {
    FramesTest::SetUp();
    if constexpr (pfnRegister != nullptr) pfnRegister();
  }
  // nx x ny samples z(i, j) in counts of 1 nm; X and Y steps dStepMm, in mm; Z in µm.
  static CKXMatrix16* NewSurface(int nx, int ny, const std::function<double(int, int)>& z, double dStepMm = 0.001) {
    auto* m = new CKXMatrix16(nx, ny);
    m->SetMatrixAxesAndLengths(u"mm", u"mm", u"\u00B5m", dStepMm * (nx - 1), dStepMm * (ny - 1), FALSE, 0.001);
    for (int j = 0; j < ny; ++j)
      for (int i = 0; i < nx; ++i) m->At(i, j) = static_cast<LONG>(std::lround(z(i, j)));
    m->RecomputeZRange();
    return m;
  }
  // The studiable into the bank; its position there.
  int Add(CKXObject* p) {
    m_doc->AddToBank(nullptr, p, FALSE);
    return LastPosition();
  }
  CKXMatrix16* AddSurface(int nx, int ny, const std::function<double(int, int)>& z, double dStepMm = 0.001) {
    CKXMatrix16* m = NewSurface(nx, ny, z, dStepMm);
    Add(m);
    return m;
  }
  CKXMatrix16* AddProfile(int nx, const std::function<double(int)>& z, double dStepMm = 0.001) {
    return AddSurface(nx, 1, [&](int i, int) { return z(i); }, dStepMm);
  }
  int LastPosition() const { return static_cast<int>(m_doc->m_Bank.GetCount()) - 1; }
  // A frame of the document bound to the studiable at nBankPosition, on rect, not yet initialised.
  template <class T>
  std::unique_ptr<T> BoundFrame(int nBankPosition, const CRect& rect) {
    auto f = std::make_unique<T>();
    f->m_pDocument = m_doc.get();
    f->m_nReserveId = m_doc->m_nNextReserveId++;
    f->m_nBankPosition = nBankPosition;
    f->SetRect(rect);
    return f;
  }
  // A frame bound to the studiable at nBankPosition, initialised (unless bInit is FALSE) as the page
  // view makes it.
  template <class T>
  std::unique_ptr<T> NewFrame(int nBankPosition, const CRect& rect, BOOL bInit = TRUE) {
    auto f = BoundFrame<T>(nBankPosition, rect);
    if (bInit) EXPECT_TRUE(f->InitReserve());
    return f;
  }
  // A frame on the bank's last studiable, set up by before (when given), then initialised; with
  // bExpectInit the initialisation must succeed.
  template <class T>
  std::unique_ptr<T> NewFrameOnLast(const CRect& rect, const std::function<void(T&)>& before, BOOL bExpectInit) {
    auto f = BoundFrame<T>(LastPosition(), rect);
    if (before) before(*f);
    const BOOL initialised = f->InitReserve();
    if (bExpectInit) EXPECT_TRUE(initialised);
    return f;
  }
  template <class T>
  std::unique_ptr<T> NewFrame(int nBankPosition) {
    return NewFrame<T>(nBankPosition, m_frameRect);
  }

  // Where NewFrame puts a frame unless told.
  CRect m_frameRect{20, 20, 420, 380};
};

}  // namespace study_test
