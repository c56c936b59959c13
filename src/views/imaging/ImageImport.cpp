/*
 * Turns the pixels of a bitmap into the heights of a surface or profile. NewFromDIB makes a zeroed
 * matrix with its axes, one of the two fill functions writes the samples, and RecomputeZRange must
 * follow before the range is tested or used. RGBToLayerValue reduces a colour to one number for
 * FillMatrixFromDIB, while FillMatrixFromDIBIndices copies raw pixel values.
 * ImportImageAsStudiable runs the same path with settings asked from the installed host.
 */
#include "ImageImport.h"

#include <algorithm>
#include <memory>
#include <new>

#include "DIB.h"
#include "ImagingHost.h"
#include "KXMatrix16.h"
#include "MessageBoxes.h"
#include "Utilities.h"
#include "resource.h"

// A layer is its own component minus the weighted mean of the other two, so greys give 0 and a
// pure colour gives 1. The long factors make those two weights sum to 1: for red, 0.11 + 0.59 =
// 0.7 and 1 / 0.7 = 1.42857. Standards other than 0 and 1 take the component as it is.
double RGBToLayerValue(double r, double g, double b, int nStandard, int nConversion) {
  double v;
  if (nStandard == 0) {
    switch (nConversion) {
      case 1: v = r - (0.11 * b + 0.59 * g) * 1.4285714285714286; break;
      case 2: v = g - (0.11 * b + 0.3 * r) * 2.4390243902439024; break;
      case 3: v = b - (0.59 * g + 0.3 * r) * 1.1235955056179776; break;
      default: v = 0.3 * r + 0.59 * g + 0.11 * b; break;
    }
  } else if (nStandard == 1) {
    switch (nConversion) {
      case 1: v = r - (g + b) / 2; break;
      case 2: v = g - (b + r) / 2; break;
      case 3: v = b - (g + r) / 2; break;
      default: v = (r + g + b) / 3; break;
    }
  } else {
    switch (nConversion) {
      case 1: v = r; break;
      case 2: v = g; break;
      case 3: v = b; break;
      default: v = (r + g + b) / 3; break;
    }
  }
  // A layer weaker than the mean of the others comes out negative and is cut to 0.
  return std::clamp(v, 0.0, 1.0);
}

namespace {

// the pixel of column x on image line y from the top
const BYTE* PixelAt(const CDIB* d, int x, int y) { return d->GetPixelAddress(x, d->Height() - 1 - y); }

// Largest value a mask can hold, found by dropping its low zero bits: 0x07E0 becomes 0x3F, or 63.
int MaskMax(DWORD m) {
  while (m && !(m & 1)) m >>= 1;
  return static_cast<int>(m);
}
int MaskValue(DWORD v, DWORD m) {
  // A zero mask must leave here, as the loop below would never meet a set bit.
  if (!m) return 0;
  int s = 0;
  while (!(m & 1)) m >>= 1, ++s;
  return static_cast<int>((v >> s) & m);
}

}  // namespace

// Fills only the area that matrix and bitmap share; samples outside it keep their values.
void FillMatrixFromDIB(CKXMatrix16* m, const CDIB* d, int conv, int standard) {
  if (!m || !d || !d->Bits()) return;
  const int W = std::min(m->GetNx(), d->Width()), H = std::min(m->GetNy(), d->Height()), bpp = d->BitsPerPixel();
  if (bpp == 8) {
    std::unique_ptr<RGBQUAD[]> t(d->GetColorTable());
    if (!t) return;
    // With 8 bits the colour is converted once per table entry, not per pixel, giving heights from
    // 0 to 255.
    LONG lut[256];
    for (int k = 0; k < 256; ++k)
      lut[k] = RoundToLong(255 * RGBToLayerValue(t[k].rgbRed / 255.0, t[k].rgbGreen / 255.0, t[k].rgbBlue / 255.0, standard, conv));
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) m->At(x, y) = lut[*PixelAt(d, x, y)];
    return;
  }
  DWORD masks[3] = {0, 0, 0};
  if (bpp == 16 || bpp == 32) {
    std::unique_ptr<RGBQUAD[]> t(d->GetColorTable());
    if (t) std::memcpy(masks, t.get(), sizeof masks);
    // Unless the red mask says 5-5-5, 16-bit pixels are read as 5-6-5.
    if (bpp == 16 && masks[0] != 0x7C00) masks[0] = 0xF800, masks[1] = 0x07E0, masks[2] = 0x001F;
    if (bpp == 32 && !masks[0]) masks[0] = 0xFF0000, masks[1] = 0xFF00, masks[2] = 0xFF;
  }
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      const BYTE* p = PixelAt(d, x, y);
      double r, g, b, scale;
      if (bpp == 24) {
        // 24-bit pixels store blue first, then green and red.
        b = p[0] / 255.0;
        g = p[1] / 255.0;
        r = p[2] / 255.0;
        // The scale sets the height of a full layer value, and differs with the pixel depth.
        scale = 100000;
      } else if (bpp == 16 || bpp == 32) {
        DWORD v = bpp == 16 ? DWORD(p[0] | p[1] << 8) : DWORD(p[0] | p[1] << 8 | p[2] << 16 | DWORD(p[3]) << 24);
        // Dividing by the mask's largest value brings the component to 0..1; the floor of 1 avoids
        // dividing by zero when the mask is empty.
        r = double(MaskValue(v, masks[0])) / std::max(1, MaskMax(masks[0]));
        g = double(MaskValue(v, masks[1])) / std::max(1, MaskMax(masks[1]));
        b = double(MaskValue(v, masks[2])) / std::max(1, MaskMax(masks[2]));
        scale = bpp == 16 ? 32767 : 2147483647.5;
      } else {
        continue;
      }
      m->At(x, y) = RoundToLong(scale * RGBToLayerValue(r, g, b, standard, conv));
    }
}

// Takes pixel values as heights without looking at colours. 16-bit pixels are read low byte first
// and signed, so bytes FF FF give -1; depths other than 8 and 16 leave the samples alone.
void FillMatrixFromDIBIndices(const CDIB* d, CKXMatrix16* m) {
  if (!m || !d || !d->Bits()) return;
  const int W = std::min(m->GetNx(), d->Width()), H = std::min(m->GetNy(), d->Height());
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      const BYTE* p = PixelAt(d, x, y);
      if (d->BitsPerPixel() == 8) m->At(x, y) = *p;
      else if (d->BitsPerPixel() == 16) m->At(x, y) = static_cast<SHORT>(p[0] | p[1] << 8);
    }
}

// Gives a matrix of the bitmap's size that the caller owns and must still fill, or null after a
// message box for a low depth or a lack of memory.
static CKXMatrix16* NewFromDIB(const CDIB* d, const CString& xu, const CString& yu, const CString& zu, double xl,
                               double yl, double zStep, bool keepZStep) {
  if (!d || !d->Bits()) return nullptr;
  if (d->BitsPerPixel() < 8) {
    MessageBoxById(IDS_IMPORT_NEEDS_256_COLORS, MB_OK | MB_ICONEXCLAMATION, 0);
    return nullptr;
  }
  try {
    auto m = std::make_unique<CKXMatrix16>(d->Width(), d->Height());
    std::fill(m->GetSamples(), m->GetSamples() + m->GetSampleCount(), 0);
    m->SetMatrixAxesAndLengths(xu, yu, zu, xl, yl, keepZStep, zStep);
    m->SetName(LoadStringById(d->Height() == 1 ? IDS_NAME_THE_PROFILE : IDS_NAME_THE_SURFACE));
    return m.release();
  } catch (const std::bad_alloc&) {
    MessageBoxById(IDS_ERR_NOT_ENOUGH_MEMORY, MB_OK | MB_ICONEXCLAMATION, 0);
    return nullptr;
  }
}

CKXMatrix16* MakeStudiableFromDIB(const CDIB* d, const CString& xu, const CString& yu, const CString& zu, double xl,
                                  double yl, double zStep) {
  std::unique_ptr<CKXMatrix16> m(NewFromDIB(d, xu, yu, zu, xl, yl, zStep, false));
  if (!m) return nullptr;
  FillMatrixFromDIB(m.get(), d, 0, 0);
  m->RecomputeZRange();
  // A constant image has no height range and is refused; the unique_ptr frees the matrix.
  if (m->GetZMin() == m->GetZMax()) return nullptr;
  return m.release();
}

CKXMatrix16* MakeStudiableFromDIBIndices(const CDIB* d, const CString& xu, const CString& yu, const CString& zu,
                                         double xl, double yl, double zStep) {
  std::unique_ptr<CKXMatrix16> m(NewFromDIB(d, xu, yu, zu, xl, yl, zStep, false));
  if (!m) return nullptr;
  FillMatrixFromDIBIndices(d, m.get());
  m->RecomputeZRange();
  if (m->GetZMin() == m->GetZMax()) return nullptr;
  return m.release();
}

int ImportImageAsStudiable(const CDIB* d, CKXObject*& pOut, CWnd* pParent) {
  pOut = nullptr;
  if (!d || !d->Bits()) return 3;
  // Tested before the dialogs, so that nobody enters settings for an image that would be refused.
  if (d->BitsPerPixel() < 8) {
    MessageBoxById(IDS_IMPORT_NEEDS_256_COLORS, MB_OK | MB_ICONEXCLAMATION, 0);
    return 3;
  }
  IImagingHost* host = GetImagingHost();
  if (!host) return IDCANCEL;
  int conv = 0, standard = 0;
  int r = host->AskRgbConversion(conv, standard, pParent);
  if (r != IDOK) return r;
  IImagingHost::TImageImport s;
  r = host->AskImageImport(s, pParent);
  if (r != IDOK) return r;
  double zValue = s.nZMode == 0 ? 1 : s.dZValue;
  std::unique_ptr<CKXMatrix16> m(NewFromDIB(d, s.strXUnit, s.strYUnit, s.strZUnit, s.dXLength, s.dYLength, zValue,
                                            s.nZMode == 1));
  if (!m) return 3;
  FillMatrixFromDIB(m.get(), d, conv, standard);
  m->RecomputeZRange();
  // Besides refusing flat images, this keeps the Z step below from dividing by zero.
  if (m->GetZMin() == m->GetZMax()) return 3;
  // Mode 1 gives the total height, so the step is that height over the sample range: 10 over
  // samples 0 to 200 gives 0.05.
  if (s.nZMode == 1 && s.strZUnit != LoadStringById(IDS_UNIT_GREY_LEVELS))
    m->m_dZStep = s.dZValue / (double(m->GetZMax()) - m->GetZMin());
  static const WCHAR* const names[] = {u"Luminance", u"Red Layer", u"Green Layer", u"Blue Layer"};
  CString comment = m->GetComment();
  comment += u"\n";
  comment += u"Loaded from image : ";
  comment += names[std::clamp(conv, 0, 3)];
  comment += standard == 1 ? u" (PAL Standard)" : u" (NTSC Standard)";
  m->SetComment(comment);
  pOut = m.release();
  return 1;
}
