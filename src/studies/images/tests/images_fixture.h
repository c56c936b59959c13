// What the image frame tests share: surfaces, series, discs and binary images in the frame tests'
// document, frames bound to them as the page view makes them (without a view), pictures at 96 dpi or
// on a page of a printer's resolution, and archive bytes laid out field by field.
#pragma once

#include <QCoreApplication>
#include <QImage>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>

#include "BinaryMatrix.h"
#include "DC.h"
#include "DIB.h"
#include "DiscMatrix.h"
#include "DocWindows.h"
#include "GdiQt.h"
#include "ImageStudyClasses.h"
#include "KXMatrix16Series.h"
#include "StandardColors.h"
#include "frames_fixture.h"

namespace images_test {

using frames_test::Bytes;

// The frames' commands act only with a main window.
struct TMainWindowPresent : IDocumentWindows {
  TMainWindowPresent() : previous(SetDocumentWindows(this)) {}
  ~TMainWindowPresent() override { SetDocumentWindows(previous); }
  BOOL HasMainFrame() override { return TRUE; }
  IDocumentWindows* previous;
};

// A picture filled with one colour, drawn into at 96 dpi (nDpi 0) or as a page of that resolution.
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
  QRgb At(int x, int y) const { return img.pixel(x, y); }
  void Save(const std::string& name) const {
    EXPECT_TRUE(img.save(QCoreApplication::applicationDirPath() + "/" + QString::fromStdString(name)));
  }
};

// Two bitmaps with the same size and the same indices.
inline bool SameIndices(const CDIB& a, const CDIB& b) {
  if (a.Width() != b.Width() || a.Height() != b.Height()) return false;
  for (int y = 0; y < a.Height(); ++y)
    for (int x = 0; x < a.Width(); ++x)
      if (*a.GetPixelAddress(x, y) != *b.GetPixelAddress(x, y)) return false;
  return true;
}

class ImagesTest : public frames_test::FramesTest {
 protected:
  void SetUp() override {
    FramesTest::SetUp();
    RegisterImageStudyClasses();
  }
  // nx x ny samples z(i, j) in nm; steps of 1 µm.
  static CKXMatrix16* NewSurface(int nx, int ny, const std::function<double(int, int)>& z) {
    auto* m = new CKXMatrix16(nx, ny);
    m->SetMatrixAxesAndLengths(u"mm", u"mm", u"\u00B5m", 0.001 * (nx - 1), 0.001 * (ny - 1), FALSE, 0.001);
    for (int j = 0; j < ny; ++j)
      for (int i = 0; i < nx; ++i) m->At(i, j) = static_cast<LONG>(std::lround(z(i, j)));
    m->RecomputeZRange();
    return m;
  }
  int Add(CKXObject* p) {
    m_doc->AddToBank(nullptr, p, FALSE);
    return static_cast<int>(m_doc->m_Bank.GetCount()) - 1;
  }
  // A cone of height 5000 nm at the centre, falling to 0 at the middle of the sides; flat beyond.
  static CKXMatrix16* Cone(int n) {
    const double c = (n - 1) / 2.0;
    return NewSurface(n, n, [=](int i, int j) { return 5000 * std::max(0.0, 1 - std::hypot(i - c, j - c) / c); });
  }
  // Members k = 0..n-1: waves of amplitude 1000 (k + 1) nm.
  static CKXMatrix16Series* Series(int n, int nx = 40, int ny = 30) {
    auto* s = new CKXMatrix16Series(0);
    for (int k = 0; k < n; ++k)
      s->InsertProfile(k, NewSurface(nx, ny, [k](int i, int j) { return 1000.0 * (k + 1) * std::sin(0.3 * i + 0.2 * j); }));
    return s;
  }
  template <class T>
  std::unique_ptr<T> NewFrame(int nBankPosition, const CRect& rect = CRect(20, 20, 340, 300)) {
    auto f = std::make_unique<T>();
    f->m_pDocument = m_doc.get();
    f->m_nReserveId = m_doc->m_nNextReserveId++;
    f->m_nBankPosition = nBankPosition;
    f->SetRect(rect);
    EXPECT_TRUE(f->InitReserve());
    return f;
  }
  // A palette pick or a popup item of the frame's pending command k.
  template <class T>
  static BOOL Pick(T& f, UINT nPopup, int k) {
    f.m_nPendingFillInCommand = nPopup;
    return f.OnCommand(KX_FIRST_AUTO_COMMAND + k);
  }
  TMainWindowPresent m_main;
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

}  // namespace images_test

namespace images_test {
// Colour-table entry i of an 8-bit bitmap.
// The RGB of a standard colour, as a colour table holds it.
inline COLORREF StandardRgb(int nIndex) { return GetStandardColor(nIndex) & 0xFFFFFF; }
inline COLORREF Entry(const CDIB& d, int i) {
  std::unique_ptr<RGBQUAD[]> table(d.GetColorTable());
  return table ? RGB(table[i].rgbRed, table[i].rgbGreen, table[i].rgbBlue) : 0;
}
}  // namespace images_test
