/*
 * Turns the samples in a profile's display window into device points in a rectangle: a fixed pixel
 * step per sample across, the mapping of the Z display preferences upwards.
 */
#include "CurveOutline.h"

#include <algorithm>
#include <cmath>

#include "KXMatrix16.h"
#include "ProfilePlots.h"
#include "Utilities.h"
#include "ZAxisDisplayPrefs.h"

std::vector<POINT> CurveOutlinePoints(const CKXMatrix16* m, const CZAxisDisplayPrefs& prefs, const RECT& rc) {
  std::vector<POINT> points;
  if (!m || m->GetZMax() == m->GetZMin()) return points;
  int w0 = 0, w1 = 0;
  GetProfileDisplayWindow(m, w0, w1);
  if (w1 <= w0) return points;
  // The mapping of the default curve drawing, unzoomed.
  const double W = rc.right - rc.left + 1;
  const double p = W / (w1 - w0);
  const double x0 = rc.left - w0 * p;
  double scale = 0, offset = 0;
  prefs.ComputeSampleMapping(m, rc.bottom, rc.top, scale, offset);
  const int last = std::min(m->GetNx(), w1 + 1);
  points.reserve(static_cast<size_t>(std::max(0, last - std::max(0, w0))));
  for (int i = std::max(0, w0); i < last; ++i) {
    // With rc from 10 to 109 and a window of 0 to 50, W is 100 and p is 2, so sample 3 lands at 6
    // + 10 = 16.
    const LONG x = static_cast<LONG>(RoundToLong(i * p)) + SaturatedLong(std::floor(x0 + 0.5));
    const LONG y = std::clamp<LONG>(RoundToLong(m->At(i, 0) * scale + offset), rc.top, rc.bottom);
    points.push_back(POINT{x, y});
  }
  return points;
}
