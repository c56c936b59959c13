/*
 * Renders surfaces, profiles, discs, masks and series into new bitmaps that the caller owns.
 * Surface samples are mapped into entries 0..249 by the display settings, or by temporary settings
 * when none are passed; the shaded and lit images compute an intensity from neighbouring samples
 * instead. Higher entries serve backgrounds, frames and non-measured points, which PaintMaskValue
 * writes over a finished image and so must come after the rendering. MakeStudiableThumbnail
 * chooses the renderer from the studiable's type and applies the palette to surfaces and discs.
 */
#include "StudiableImages.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>

#include "CurveDraw.h"
#include "DIB.h"
#include "DiscGeometry.h"
#include "DiscMatrix.h"
#include "GrainImages.h"
#include "KXMatrix16.h"
#include "KXMatrix16Series.h"
#include "KXPalette.h"
#include "Mask.h"
#include "MessageBoxes.h"
#include "ProfileAccess.h"
#include "SeriesDrawing.h"
#include "SharedKernels.h"
#include "StandardColors.h"
#include "Units.h"
#include "Utilities.h"
#include "ZAxisDisplayPrefs.h"
#include "ComputationContext.h"

namespace {

constexpr double kTwoPi = 6.283185307179586;

// a double index saturated into [lo, hi] before it becomes an integer
int ClampIndex(double v, int lo, int hi) {
  if (!(v > lo)) return lo;  // NaN too
  if (v >= hi) return hi;
  return SaturatedLong(v);
}

// Rounds where ClampIndex truncates: 100.7 gives 101 here and 100 there. The negated comparison
// sends NaN to lo as well.
int ClampRounded(double v, int lo, int hi) {
  if (!(v > lo)) return lo;
  if (v >= hi) return hi;
  return std::clamp<int>(RoundToLong(v), lo, hi);
}

std::unique_ptr<CDIB> NewImage(int w, int h, int bpp = 8) { return std::unique_ptr<CDIB>(NewDIB(w, h, bpp)); }

// the pixel of image column x on image line y counted from the top
BYTE& Px(CDIB& d, int x, int y) { return *d.GetPixelAddress(x, d.Height() - 1 - y); }

void SetEntry(CDIB& d, int entry, COLORREF c) {
  // RGBQUAD stores blue first while COLORREF keeps red in its low byte, hence the reversed order.
  RGBQUAD q{GetBValue(c), GetGValue(c), GetRValue(c), 0};
  d.SetColorTable(entry, 1, &q);
}

int NonMeasuredColour() {
  return static_cast<int>(ShellGetProfileInt(u"Settings\\NonMeasuredPoints", u"nNMPColor", 25));
}

// i0..i1 and j0..j1 are the samples shown, both ends included; X0..Y1 are the exact limits of the
// view in sample units, which usually cut through samples.
struct Window {
  int i0, i1, j0, j1;
  double X0, X1, Y0, Y1;
};

// x0 and y0 are the view's origin as fractions of the surface, and a zoom of z shows 1/z of an
// axis. The 1e-6 keeps a limit that falls on a sample boundary from taking in one sample more:
// with nx = 100, zx = 2 and x0 = 0, X1 is just under 50, so i1 is 49 and 50 columns are shown. The
// clamps leave at least one sample on each axis.
Window VisibleWindow(int nx, int ny, int zx, int zy, double x0, double y0) {
  Window w;
  zx = std::max(zx, 1);
  zy = std::max(zy, 1);
  w.X0 = (nx - 1e-6) * x0;
  w.X1 = (nx - 1e-6) * (x0 + 1.0 / zx);
  w.Y0 = (ny - 1e-6) * y0;
  w.Y1 = (ny - 1e-6) * (y0 + 1.0 / zy);
  w.i0 = std::clamp(SaturatedLong(std::floor(w.X0)), 0, nx - 1);
  w.i1 = std::clamp(SaturatedLong(std::floor(w.X1)), w.i0, nx - 1);
  w.j0 = std::clamp(SaturatedLong(std::floor(w.Y0)), 0, ny - 1);
  w.j1 = std::clamp(SaturatedLong(std::floor(w.Y1)), w.j0, ny - 1);
  return w;
}

// Tells where the image of whole samples lies relative to the exact view, as fractions of that
// view: start and end in X, then in Y. With nx = 100, zx = 3 and x0 = 0 the view ends at 33.33 but
// the image at 34, so z[1] is 1.02. A start that cuts a sample gives a negative z[0]. A view of no
// extent gives 0 and 1.
void ZoomOut(const Window& w, double* z) {
  if (!z) return;
  double dx = w.X1 - w.X0, dy = w.Y1 - w.Y0;
  z[0] = dx ? (w.i0 - w.X0) / dx : 0;
  z[1] = dx ? (std::ceil(w.X1) - w.X0) / dx : 1;
  z[2] = dy ? (w.j0 - w.Y0) / dy : 0;
  z[3] = dy ? (std::ceil(w.Y1) - w.Y0) / dy : 1;
}

// the settings a caller passes, or temporary ones filled from the studiable
const CZAxisDisplayPrefs* PrefsFor(const CZAxisDisplayPrefs* p, const CKXObject* s, CZAxisDisplayPrefs& tmp) {
  if (p) return p;
  InitZAxisDisplayPrefs(s, tmp);
  return &tmp;
}

CDIB* MakeWindowImage(const CZAxisDisplayPrefs* pPrefs, int zx, int zy, double* pZoom, double x0, double y0,
                      const CKXMatrix16* m, const CMask* pMarks, BYTE nMarkValue, bool twoHalves) {
  if (!m || m->GetNy() <= 1) return nullptr;
  Window w = VisibleWindow(m->GetNx(), m->GetNy(), zx, zy, x0, y0);
  ZoomOut(w, pZoom);
  int W = w.i1 - w.i0 + 1, H = w.j1 - w.j0 + 1;
  CZAxisDisplayPrefs tmp;
  const CZAxisDisplayPrefs* p = PrefsFor(pPrefs, m, tmp);
  // With two halves, heights take 0..124 and marked cells are moved up by 125 into 125..249: a
  // marked height of 60 becomes 185.
  const int top = twoHalves ? 124 : 249;
  double scale, offset;
  p->ComputeSampleMapping(m, 0, top, scale, offset);
  // Without a usable range there is nothing to scale, so the image is plain white. The two-halves
  // image goes on regardless, since its marks must still show.
  if (!twoHalves && (m->GetZMin() == m->GetZMax() || p->GetRange() == 0 || m->HasNoUsableHeights()))
    return MakePlainImage(W, H);
  auto d = NewImage(W, H);
  if (!d) return nullptr;
  // A marks mask of another size than the surface is ignored, because its cells are read with
  // surface indices.
  bool marks = twoHalves && pMarks && pMarks->GetNx() == m->GetNx() && pMarks->GetNy() == m->GetNy();
  const LONG* samples = m->GetSamples();
  const double dTop = top;
  for (int j = w.j0; j <= w.j1; ++j) {
    BYTE* row = d->GetPixelAddress(0, H - 1 - (j - w.j0));
    const LONG* src = samples + static_cast<size_t>(j) * m->GetNx() + w.i0;
    for (int i = 0; i < W; ++i) {
      // truncation toward zero after clamping into the interval (saturates far outside it)
      double x = offset + scale * src[i];
      // Written so that NaN fails the comparison and becomes 0 before the conversion to an
      // integer.
      x = !(x >= 0) ? 0 : x > dTop ? dTop : x;
      row[i] = BYTE(static_cast<int>(x));
    }
    if (marks)
      for (int i = 0; i < W; ++i)
        if (pMarks->Cell(w.i0 + i, j) == nMarkValue) row[i] = BYTE(row[i] + 125);
  }
  return d.release();
}

}  // namespace

void ResetZoomWindow(double* z) {
  if (!z) return;
  z[0] = 0;
  z[1] = 1;
  z[2] = 0;
  z[3] = 1;
}

// For a disc, n counts rows and the result is an angle in radians; for other types n counts
// columns and the result is in millimetres.
double GetIndexPosition(const CKXMatrix16* m, int n) {
  if (!m) return 0;
  if (m->GetStudiableType() == STUDIABLE_DISC)
    return (m->m_dYStep * n + m->m_dYOffset) * AngleUnitToRadianFactor(m->m_strYLengthUnit);
  return (m->m_dXStep * n + m->m_dXOffset) * UnitToMillimetreFactor(m->m_strXLengthUnit);
}

CDIB* MakePlainImage(int w, int h) {
  auto d = NewImage(w, h);
  if (!d) return nullptr;
  SetEntry(*d, 0, RGB(255, 255, 255));
  d->Fill(0);
  return d.release();
}

CDIB* MakeSurfaceImage(const CZAxisDisplayPrefs* p, int zx, int zy, double* pZoom, double x0, double y0,
                       const CKXMatrix16* m) {
  return MakeWindowImage(p, zx, zy, pZoom, x0, y0, m, nullptr, 0, false);
}

CDIB* MakeSurfaceImageWithMask(const CZAxisDisplayPrefs* p, int zx, int zy, double* pZoom, double x0, double y0,
                               const CKXMatrix16* m, const CMask* pMask, BYTE v) {
  return MakeWindowImage(p, zx, zy, pZoom, x0, y0, m, pMask, v, true);
}

BOOL PaintMaskValue(int nColor, const CMask* pMask, CDIB* pDIB, BYTE value, int nEntry) {
  if (!pDIB || !pMask || !pDIB->Bits() || pDIB->BitsPerPixel() != 8) return FALSE;
  SetEntry(*pDIB, nEntry, GetStandardColor(nColor));
  int W = pDIB->Width(), H = pDIB->Height(), mx = pMask->GetNx(), my = pMask->GetNy();
  bool same = W == mx && H == my;
  for (int k = 0; k < H; ++k) {
    int r = same ? k : static_cast<int>(static_cast<long long>(k) * my / H);
    for (int c = 0; c < W; ++c) {
      int col = same ? c : static_cast<int>(static_cast<long long>(c) * mx / W);
      if (pMask->Cell(col, r) == value) Px(*pDIB, c, k) = BYTE(nEntry);
    }
  }
  return TRUE;
}

BOOL PaintNonMeasuredPoints(int nColor, CDIB* pDIB, const CMask* pMask) {
  // A negative colour stands for the one in the user's settings.
  return PaintMaskValue(nColor < 0 ? NonMeasuredColour() : nColor, pMask, pDIB, MASK_NOT_MEASURED, 255);
}

// Each pixel comes from a cell of four samples, so the image is one column and one line smaller
// than the surface unless bFull is set. The shade is one third slope and two thirds height: a
// level cell at half height gives 249 * (1 + 1) / 3 = 166.
CDIB* MakeShadedSurfaceImage(const CKXMatrix16* m, BOOL bHalf, const CMask* pMarks, BOOL bFull) {
  if (!m || m->GetZMin() == m->GetZMax() || m->GetNx() < 2 || m->GetNy() < 2) return nullptr;
  const int nx = m->GetNx(), ny = m->GetNy();
  auto d = NewImage(bFull ? nx : nx - 1, bFull ? ny : ny - 1);
  if (!d) return nullptr;
  const double zr = double(m->GetZMax()) - m->GetZMin();
  // Sets how fast slopes darken: when one diagonal differs by 1.25 % of the Z range and the other
  // by nothing, L falls from 1 to 0.71.
  const double h = 0.0125 * zr;
  const double g = bHalf ? 125 : 249;
  const CMask* mask = m->GetMask();
  auto nm = [&](int i, int j) { return mask && mask->Cell(i, j) == MASK_NOT_MEASURED; };
  for (int R = 1; R < ny; ++R) {
    for (int j = 0; j + 1 < nx; ++j) {
      double A = m->At(j, R), B = m->At(j + 1, R), C = m->At(j, R - 1), D = m->At(j + 1, R - 1);
      // Non-measured neighbours take A's height, so that the edge of a hole does not show up as a
      // cliff.
      if (nm(j + 1, R)) B = A;
      if (nm(j, R - 1)) C = A;
      if (nm(j + 1, R - 1)) D = A;
      double d1 = B - C, d2 = D - A;
      double L = h / std::sqrt(d1 * d1 + d2 * d2 + h * h);
      double u = g * (L + 2 * (B - m->GetZMin()) / zr) / 3;
      int v = ClampIndex(std::min(g, u), 0, SaturatedLong(g));
      if (pMarks && pMarks->GetNx() == nx && pMarks->GetNy() == ny && pMarks->Cell(j, R) == MASK_NOT_MEASURED) v += 125;
      // Without bHalf a marked shade can reach 249 + 125 = 374; the cap keeps the byte from
      // wrapping round to 118.
      Px(*d, j, bFull ? R : R - 1) = BYTE(std::min(v, 255));
    }
  }
  if (bFull) {
    for (int j = 0; j < nx; ++j) Px(*d, j, 0) = Px(*d, j, 1);
    for (int R = 0; R < ny; ++R) Px(*d, nx - 1, R) = Px(*d, nx - 2, R);
  }
  return d.release();
}

// Works in two passes, because the ramp can be stretched only once the lowest and highest
// intensities are known. The first stores an intensity for each sample from its surface normal and
// the light at az and el, in degrees; the second maps lo..hi onto the ramp.
CDIB* MakeLitSurfaceImage(const CKXMatrix16* m, BOOL bSecond, BOOL bHalf, const CMask* pMarks, double az, double el,
                          double exaggeration, double contrast) {
  if (!m || m->GetZMin() == m->GetZMax()) return nullptr;
  const int nx = m->GetNx(), ny = m->GetNy();
  std::vector<LONG> I;
  try {
    I.resize(static_cast<size_t>(nx) * ny);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  auto d = NewImage(nx, ny);
  if (!d) return nullptr;
  double Lx = (nx - 1) * m->m_dXStep * UnitToMillimetreFactor(m->m_strXStepUnit);
  double Ly = (ny - 1) * m->m_dYStep * UnitToMillimetreFactor(m->m_strYStepUnit);
  double Zr = m->ZStepsToMm(double(m->GetZMax()) - m->GetZMin());
  // One unit more of exaggeration divides o, and with it p and q, by ten. As sx / sz equals the
  // height difference over 2q, slopes then look ten times steeper.
  double o = Zr * std::pow(10.0, 9 - exaggeration);
  double p = Ly ? o / Ly : 0, q = Lx ? o / Lx : 0;
  const double k = 0.017453292519943295;
  double L[3] = {std::cos(az * k) * std::cos(el * k), std::sin(az * k) * std::cos(el * k), std::sin(el * k)};
  double V[3] = {0, 0, 1};
  if (bSecond) {
    V[0] = std::cos(el * k);
    V[1] = 1;
    V[2] = std::sin(el * k);
  }
  // The mean of the viewing and light directions, used for the highlight term; it is not brought
  // back to length one.
  double Hv[3] = {(V[0] + L[0]) / 2, (V[1] + L[1]) / 2, (V[2] + L[2]) / 2};
  const CMask* mask = m->GetMask();
  LONG lo = 0, hi = 0;
  for (int R = 0; R < ny; ++R)
    for (int j = 0; j < nx; ++j) {
      double c = m->At(j, R);
      // Neighbours outside the surface or not measured return the centre's own height, so that
      // side adds no slope.
      auto at = [&](int jj, int rr) {
        if (jj < 0 || rr < 0 || jj >= nx || rr >= ny) return c;
        if (mask && mask->Cell(jj, rr) == MASK_NOT_MEASURED) return c;
        return double(m->At(jj, rr));
      };
      double sx = (at(j - 1, R) - at(j + 1, R)) * p / 2, sy = (at(j, R + 1) - at(j, R - 1)) * q / 2, sz = p * q;
      double n = std::sqrt(sx * sx + sy * sy + sz * sz);
      double dl = 0, dh = 0;
      if (n > 0) {
        dl = (sx * L[0] + sy * L[1] + sz * L[2]) / n;
        dh = (sx * Hv[0] + sy * Hv[1] + sz * Hv[2]) / n;
      }
      // Parts turned away from the light count as zero. The first term is at most 1 and the second
      // about 1.21, so the product stays below 1.2e9 and fits a 32-bit LONG.
      LONG v = RoundToLong((std::max(0.0, dl) + std::max(0.0, dh)) * 536870911.75);
      I[static_cast<size_t>(R) * nx + j] = v;
      if (R == 0 && j == 0) lo = hi = v;
      lo = std::min(lo, v);
      hi = std::max(hi, v);
    }
  const double g = bHalf ? 125 : 249;
  // uniform intensities (a plane facing the light) give the bottom of the ramp, not a division by zero
  double kk = (hi > lo && contrast != 0) ? g / ((double(hi) - lo) * contrast) : 0;
  bool marks = pMarks && pMarks->GetNx() == nx && pMarks->GetNy() == ny;
  for (int R = 0; R < ny; ++R)
    for (int j = 0; j < nx; ++j) {
      double t = kk * (I[static_cast<size_t>(R) * nx + j] - double(lo));
      int v = marks && pMarks->Cell(j, R) == MASK_NOT_MEASURED ? ClampIndex(std::min(249.0, t + 125), 0, 249)
                                                               : ClampIndex(std::min(g, t), 0, 249);
      Px(*d, j, R) = BYTE(v);
    }
  return d.release();
}

CDIB* MakeProfileImage(const CKXMatrix16* m, CDC* pDC, const CZAxisDisplayPrefs* pPrefs, int w, int h, int nCurve,
                       int nBack) {
  if (!m) return nullptr;
  CZAxisDisplayPrefs tmp;
  const CZAxisDisplayPrefs* p = PrefsFor(pPrefs, m, tmp);
  // A flat profile or an empty range gives null, while a profile without usable heights still gets
  // its bitmap.
  if (!m->HasNoUsableHeights() && (m->GetZMin() == m->GetZMax() || p->GetRange() == 0)) return nullptr;
  std::unique_ptr<CDIB> d(NewCurveBitmap(w, h, nCurve, nBack));
  if (!d) return nullptr;
  CDC mem;
  if (!mem.CreateCompatibleDC(pDC)) return nullptr;
  CBitmap* old = mem.SelectObject(d.get());
  CRect r = CurveBitmapRect(*d);
  DrawCurveWithDefaultStyle(m, nCurve, &mem, p, 0, &r, 1.0, 0.0);
  mem.SelectObject(old);
  return d.release();
}

// Works backwards from the pixels: each one inside the unit circle is turned into fractional
// radial and angular indices, then takes the weighted mean of the up to four samples around them.
// Pixels outside the circle, or with no usable sample, keep their colour, so the caller must fill
// the background first.
BOOL FillDiscImage(const CZAxisDisplayPrefs* pPrefs, const CKXMatrix16* m, CDIB* pDIB, int radius) {
  if (!m || !pDIB || m->GetStudiableType() != STUDIABLE_DISC || radius <= 0) return FALSE;
  CZAxisDisplayPrefs tmp;
  const CZAxisDisplayPrefs* p = PrefsFor(pPrefs, m, tmp);
  double scale, offset;
  p->ComputeSampleMapping(m, 0, 249, scale, offset);
  TDiscGeometry g;
  BuildDiscGeometry(m, g);
  double R = GetMatrixOuterCoordinateMm(*m);
  const int nx = m->GetNx();
  double c = nx > 2 ? double(nx - 1) / (nx - 2) : 1.0;  // two columns: no stretch to divide by zero
  int W = pDIB->Width(), H = pDIB->Height();
  for (int k = 0; k < H; ++k)
    for (int col = 0; col < W; ++col) {
      double x = double(col - W / 2) / radius, y = double(k - H / 2) / radius, rho, th;
      CartesianToPolar(x, y, rho, th);
      if (rho > 1) continue;
      double u, w;
      DiscPolarToIndex(rho * R, th, g, u, w);
      double sum = 0, wsum = 0;
      int a0 = SaturatedLong(u), b0 = SaturatedLong(w);
      for (int da = 0; da < 2; ++da)
        for (int db = 0; db < 2; ++db) {
          int a = a0 + da, b = b0 + db;
          // Folding the angle into one turn closes the seam: with 360 rows one degree apart from
          // angle 0, b = 360 comes back to the angle of row 0.
          double ang = std::fmod(b * g.dAngularStep + g.dAngularStart, kTwoPi);
          if (ang < 0) ang += kTwoPi;
          double u2, w2;
          DiscPolarToIndex(a * g.dRadialStep + g.dRadialStart, ang, g, u2, w2);
          // w2 is row b read back from its angle: a last bit below b must not truncate to the row before.
          long long sc = SaturatedLongLong(u2 * c), sr = SaturatedLongLong(w2 + 1e-9);
          if (sc < 0 || sc >= g.nRadialCount || sr < 0 || sr >= g.nAngularCount || sc >= nx || sr >= m->GetNy()) continue;
          // Bilinear weight: u = 3.25 gives column 3 a factor of 0.75 and column 4 a factor of
          // 0.25.
          double weight = (1 - std::fabs(w - b)) * (1 - std::fabs(u - a));
          sum += weight * m->At(static_cast<int>(sc), static_cast<int>(sr));
          wsum += weight;
        }
      // Dividing by the weights actually used keeps pixels at the rim from darkening where some of
      // the four samples do not exist.
      if (wsum > 0) *pDIB->GetPixelAddress(col, k) = BYTE(ClampRounded(offset + scale * sum / wsum, 0, 249));
    }
  return TRUE;
}

// Unfilled, each sample sets a single pixel, so gaps remain between samples and a later sample
// replaces an earlier one on the same pixel.
BOOL DrawDiscSamples(const CZAxisDisplayPrefs* pPrefs, const CKXMatrix16* m, CDIB* pDIB, BOOL bFilled, int radius) {
  if (bFilled) return FillDiscImage(pPrefs, m, pDIB, radius);
  if (!m || !pDIB || m->GetStudiableType() != STUDIABLE_DISC) return FALSE;
  CZAxisDisplayPrefs tmp;
  const CZAxisDisplayPrefs* p = PrefsFor(pPrefs, m, tmp);
  double scale, offset;
  p->ComputeSampleMapping(m, 0, 249, scale, offset);
  double R = GetMatrixOuterCoordinateMm(*m), r0 = GetDiscRadialOrigin(m), dr = m->GetStepMm(AXIS_X);
  if (R == 0) return FALSE;
  int W = pDIB->Width(), H = pDIB->Height();
  for (int i = 0; i < m->GetNy(); ++i) {
    double th = GetIndexPosition(m, i);
    for (int j = 0; j < m->GetNx(); ++j) {
      double f = (j * dr + r0) / R;
      // The disc's centre is at pixel (radius, radius): with radius 100, a sample halfway out at
      // angle 0 goes to column 150, row 100.
      long long px = radius + SaturatedLongLong(radius * f * std::cos(th));
      long long py = radius + SaturatedLongLong(radius * f * std::sin(th));
      if (px < 0 || py < 0 || px >= W || py >= H) continue;
      *pDIB->GetPixelAddress(static_cast<int>(px), static_cast<int>(py)) = BYTE(ClampRounded(offset + scale * m->At(j, i), 0, 249));
    }
  }
  return TRUE;
}

// The result is square whatever the requested shape, and can exceed it: 100 x 80 gives r = 40 and
// a bitmap of 82 x 82, so read the size from the bitmap. A null matrix gives the empty disc.
CDIB* MakeDiscImage(const CKXMatrix16* m, int w, int h, BOOL bFilled, int nDisc, int nBack, const CZAxisDisplayPrefs* p) {
  int r = std::min(w / 2, h / 2);
  if (r < 0) return nullptr;
  auto d = NewImage(2 * r + 2, 2 * r + 2);
  if (!d) return nullptr;
  SetEntry(*d, 254, GetStandardColor(nDisc));
  SetEntry(*d, 253, GetStandardColor(nBack));
  SetEntry(*d, 250, RGB(0, 0, 0));
  d->Fill(253);
  DrawDIBEllipse(d.get(), 0, 1, 2 * r + 2, 2 * r + 1, 254, 254);
  if (m && m->GetStudiableType() == STUDIABLE_DISC) DrawDiscSamples(p, m, d.get(), bFilled, r);
  else if (m && m->GetStudiableType() == STUDIABLE_DISC_2)
    ShowMaskableMessageBox(u"Désolé mais les parallèles de disques ne sont pas encore gérés ! :)", MB_OK, FALSE);
  return d.release();
}

// Shows the first four members at most, in two rows of two tiles. With w = 200, ax is 10 and tw
// 90, so the second tile covers columns 105..194 and its frame falls on 104 and 195.
CDIB* MakeSurfaceSeriesThumbnail(const CKXMatrix16Series* s, const CZAxisDisplayPrefs* pPrefs, const RECT& rect) {
  if (!s || s->GetMemberArraySize() == 0) return nullptr;
  const CKXMatrix16* ref = s->GetMember(0);
  if (!ref || ref->GetNy() <= 1) return nullptr;
  int w = rect.right - rect.left, h = rect.bottom - rect.top;
  int ax = SaturatedLong(0.05 * w), ay = SaturatedLong(0.05 * h);
  int tw = (w - 2 * ax) / 2, th = (h - 2 * ay) / 2;
  auto d = NewImage(w, h);
  // A rectangle too small for tiles returns the new bitmap as it is, without any drawing.
  if (!d || tw <= 0 || th <= 0) return d.release();
  SetEntry(*d, 253, RGB(255, 255, 255));
  SetEntry(*d, 250, GetStandardColor(NonMeasuredColour()));
  SetEntry(*d, 255, RGB(0, 0, 0));
  d->Fill(253);
  CZAxisDisplayPrefs tmp;
  const CZAxisDisplayPrefs* p = PrefsFor(pPrefs, s, tmp);
  for (int k = 0; k < 4 && k < s->GetMemberArraySize(); ++k) {
    const CKXMatrix16* mm = s->GetMember(k);
    if (!mm) continue;
    std::unique_ptr<CKXMatrix16> t(ResampleNearestMatrix16(mm, tw, th, FALSE, ShowUserMessage, CurrentComputationContext()));
    if (!t) continue;
    double scale, offset;
    p->ComputeSampleMapping(t.get(), 0, 249, scale, offset);
    int qx = (k % 2) * (w / 2) + ax / 2, qy = (k / 2) * (h / 2) + ay / 2;
    const CMask* mask = t->GetMask();
    for (int y = 0; y < th; ++y)
      for (int x = 0; x < tw; ++x) {
        if (qx + x >= w || qy + y >= h) continue;
        // Heights stop at 249, which leaves 250 for non-measured cells, 253 for the background and
        // 255 for the frames.
        BYTE v = (mask && mask->Cell(x, y) != MASK_MEASURED) ? 250 : BYTE(ClampIndex(offset + scale * t->At(x, y), 0, 249));
        Px(*d, qx + x, qy + y) = v;
      }
    // a one-pixel frame around the tile
    for (int x = -1; x <= tw; ++x)
      for (int y : {-1, th})
        if (qx + x >= 0 && qx + x < w && qy + y >= 0 && qy + y < h) Px(*d, qx + x, qy + y) = 255;
    for (int y = -1; y <= th; ++y)
      for (int x : {-1, tw})
        if (qx + x >= 0 && qx + x < w && qy + y >= 0 && qy + y < h) Px(*d, qx + x, qy + y) = 255;
  }
  ApplyPaletteToDIB(250, GetDefaultPseudoColorPalette(), d.get());
  return d.release();
}

CDIB* MakeStudiableThumbnail(const CKXObject* s, const CKXPalette* pPalette, const RECT& rect) {
  if (!s) return nullptr;
  if (!pPalette) pPalette = GetDefaultPseudoColorPalette();
  if (!pPalette) return nullptr;
  int kind = s->GetStudiableType();
  int w = rect.right - rect.left, h = rect.bottom - rect.top;
  if (w <= 0 || h <= 0) return nullptr;
  CZAxisDisplayPrefs prefs;
  if (kind != STUDIABLE_BINARY_IMAGE) InitZAxisDisplayPrefs(s, prefs);
  // These two settings replace whatever the studiable's own initialisation chose, so they must be
  // set after it.
  prefs.m_nDisplayType = 0;
  prefs.m_nRangeMode = 2;
  // Null for binary images and series, whose cases below cast s to their own type.
  const auto* m = dynamic_cast<const CKXMatrix16*>(s);
  switch (kind) {
    case STUDIABLE_DISC:
    case STUDIABLE_DISC_2: {
      CDIB* d = MakeDiscImage(m, w, h, TRUE, 0, 6, nullptr);
      if (d) ApplyPaletteToDIB(250, pPalette, d);
      return d;
    }
    case STUDIABLE_PROFILE: return MakeProfileImage(m, nullptr, &prefs, w, h, 10, 6);
    case STUDIABLE_SURFACE: {
      if (!m) return nullptr;
      // Resampling to the thumbnail size first gives one sample per pixel, and the resampled mask
      // then matches the bitmap.
      std::unique_ptr<CKXMatrix16> t(ResampleNearestMatrix16(m, w, h, FALSE, ShowUserMessage, CurrentComputationContext()));
      if (!t) return nullptr;
      CDIB* d = MakeSurfaceImage(&prefs, 1, 1, nullptr, 0, 0, t.get());
      if (!d) return nullptr;
      if (t->GetMask()) PaintNonMeasuredPoints(-1, d, t->GetMask());
      ApplyPaletteToDIB(250, pPalette, d);
      return d;
    }
    case STUDIABLE_BINARY_IMAGE:
      return BuildScaledGrainImageDIB(11, dynamic_cast<const CBinaryMatrix*>(s), w, h, 0, 0, 0);
    case STUDIABLE_PROFILE_SERIES: {
      // the series builds its summary on demand
      auto* series = const_cast<CKXMatrix16Series*>(dynamic_cast<const CKXMatrix16Series*>(s));
      return DrawSeriesPreview(series, nullptr, &prefs, 4, 6, rect.left, rect.top, rect.right, rect.bottom).release();
    }
    case STUDIABLE_SURFACE_SERIES:
      return MakeSurfaceSeriesThumbnail(dynamic_cast<const CKXMatrix16Series*>(s), &prefs, rect);
    default: return nullptr;
  }
}

// Sets a pixel to 249 when at least one measured cell lies under it, and leaves 0 elsewhere, so
// that small measured areas survive the reduction.
CDIB* MakeMaskOverlayImage(const CMask* pMask, int w, int h, int zx, int zy, double x0, double y0) {
  if (!pMask || w <= 0 || h <= 0) return nullptr;
  auto d = NewImage(w, h);
  if (!d) return nullptr;
  d->Fill(0);
  const int cols = pMask->GetNx(), rows = pMask->GetNy();
  zx = std::max(zx, 1);
  zy = std::max(zy, 1);
  // a bitmap one pixel wide or high covers one mask cell per pixel instead of dividing by zero
  double A = w > 1 ? double(cols - 1) / (double(w - 1) * zx) : 0;
  double B = h > 1 ? double(rows - 1) / (double(h - 1) * zy) : 0;
  for (int k = 0; k < h; ++k) {
    double r0 = (rows - 1) * y0 + k * B;
    int ra = SaturatedLong(r0), rb = std::max(ra + 1, SaturatedLong(std::ceil(r0 + B)));
    for (int c = 0; c < w; ++c) {
      double c0 = (cols - 1) * x0 + c * A;
      // The range excludes cb. With 1000 columns on 100 pixels at zoom 1, A is 10.09 and pixel 1
      // covers cells 10 to 20. When cells are larger than pixels, the max still leaves one cell to
      // test.
      int ca = SaturatedLong(c0), cb = std::max(ca + 1, SaturatedLong(std::ceil(c0 + A)));
      bool hit = false;
      for (int r = ra; r < rb && !hit; ++r)
        for (int cc = ca; cc < cb && !hit; ++cc)
          hit = r >= 0 && r < rows && cc >= 0 && cc < cols && pMask->Cell(cc, r) == MASK_MEASURED;
      if (hit) *d->GetPixelAddress(c, k) = 249;
    }
  }
  return d.release();
}

// Applies the window arithmetic of VisibleWindow to pixels; rows here are bitmap rows, so y0 is
// measured from row 0 of the bitmap.
CDIB* CropDIB(const CDIB* pDIB, int zx, int zy, double x0, double y0) {
  if (!pDIB || !pDIB->Bits()) return nullptr;
  int W = pDIB->Width(), H = pDIB->Height();
  zx = std::max(zx, 1);
  zy = std::max(zy, 1);
  int c0 = std::clamp(SaturatedLong(std::floor((W - 1e-6) * x0)), 0, W - 1);
  int c1 = std::clamp(SaturatedLong(std::floor((W - 1e-6) * (x0 + 1.0 / zx))), c0, W - 1);
  int r0 = std::clamp(SaturatedLong(std::floor((H - 1e-6) * y0)), 0, H - 1);
  int r1 = std::clamp(SaturatedLong(std::floor((H - 1e-6) * (y0 + 1.0 / zy))), r0, H - 1);
  int bpp = pDIB->BitsPerPixel();
  auto d = NewImage(c1 - c0 + 1, r1 - r0 + 1, bpp);
  if (!d) return nullptr;
  for (int r = r0; r <= r1; ++r) {
    if (bpp >= 8) {
      // From 8 bits per pixel up, pixels fill whole bytes and a row segment can be copied at once.
      std::memcpy(d->GetPixelAddress(0, r - r0), pDIB->GetPixelAddress(c0, r), static_cast<size_t>((c1 - c0 + 1) * bpp / 8));
    } else {
      const BYTE* src = pDIB->GetPixelAddress(0, r);
      BYTE* dst = d->GetPixelAddress(0, r - r0);
      int per = 8 / bpp, mask = (1 << bpp) - 1;
      for (int c = c0; c <= c1; ++c) {
        // The leftmost pixel sits in the high bits of its byte: at 4 bits, column 5 is the low
        // half of byte 2.
        int v = (src[c / per] >> ((per - 1 - c % per) * bpp)) & mask;
        int o = c - c0;
        // The target's bits are cleared before the value goes in, which leaves the other pixels of
        // the byte alone. With c0 = 5, column 5 moves to the high half of byte 0.
        dst[o / per] = BYTE((dst[o / per] & ~(mask << ((per - 1 - o % per) * bpp))) | (v << ((per - 1 - o % per) * bpp)));
      }
    }
  }
  return d.release();
}

// Copies a curve bitmap and tints the columns of non-measured points. Only row 0 of the mask is
// read, as for a profile, and its points are spread over the width: with 101 columns and 201
// points, column 50 stands for point 100.
CDIB* CloneDIB(const CMask* pMask, const CDIB* pDIB, int nColor) {
  if (!pDIB || !pDIB->Bits()) return nullptr;
  auto d = std::make_unique<CDIB>(*pDIB);
  if (!d->Bits()) return nullptr;
  if (pMask && d->BitsPerPixel() == 8) {
    int W = d->Width(), cols = pMask->GetNx();
    for (int c = 0; c < W; ++c) {
      int point = W > 1 ? RoundToLong(double(cols - 1) / (W - 1) * c) : 0;  // one column: its first point
      if (point < 0 || point >= cols || pMask->Cell(point, 0) != MASK_NOT_MEASURED) continue;
      for (int y = 0; y < d->Height(); ++y) {
        BYTE* px = d->GetPixelAddress(c, y);
        // Only background pixels change, so a curve crossing the column stays visible.
        if (*px == 253) *px = 249;
      }
    }
  }
  SetEntry(*d, 249, GetStandardColor(nColor));
  return d.release();
}
