/*
 * Turns a height matrix into vertices, normals, colours, texture coordinates and index lists on a
 * chosen grid. Build runs the steps in order: matrix on the grid, mask, vertices, normals,
 * colours, texture coordinates, indices, then the two line meshes. The steps share nx, ny and the
 * mask, so those must be set first, and the point at row i, column j has index i * nx + j in every
 * buffer. Later changes of colour, mode or Z extent redo only their own part and free the display
 * lists, which would otherwise show old data.
 */
#include "GLSurfaceMesh.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <numbers>

#include "KXMatrix16.h"
#include "Mask.h"
#include "MessageBoxes.h"
#include "ProxyBarGraph.h"
#include "Resample.h"
#include "SpyLog.h"
#include "Units.h"
#include "ZAxisDisplayPrefs.h"
#include "ComputationContext.h"
#include "Saturated.h"

BOOL IsLineRenderingMode(int m) { return m == 0 || m == 1 || m == 3 || m == 5 || m == 6 || m == 11; }
BOOL IsSurfaceRenderingMode(int m) { return m == 2 || m == 7 || m == 10 || m == 12; }

namespace {

// The clamp comes before the conversion because a double beyond the LONG range cannot be
// converted: 1e12 gives 2147483647. NaN and infinities give 0.
LONG RoundToSample(double d) {
  if (!std::isfinite(d)) return 0;
  return SaturatedLong(std::clamp(std::round(d), -2147483648.0, 2147483647.0));
}

}  // namespace

// Marks out the shape at the right edge of the grid, then turns each of its points about the
// centre and blanks the place it lands on. The source is read and the copy written, so points
// already blanked do not affect the test. The caller owns the result.
CMask* MakeWaferMask(const CMask& source, int nKind, double dAngle) {
  CMask* pOut = new (std::nothrow) CMask(source);
  if (!pOut) return nullptr;
  const int nx = source.GetNx(), ny = source.GetNy();
  // Depth d and height h are fractions of the grid. On 100 x 100 a flat covers about columns 96 to
  // 99 and rows 30 to 69; a notch lies within columns 95 to 99 and rows 45 to 54.
  const double d = nKind == 1 ? 0.05 : 0.04, h = nKind == 1 ? 0.1 : 0.4;
  const int c0 = SaturatedLong(nx * (1 - d));
  const int r0 = SaturatedLong(ny * (0.5 - h / 2)), r1 = SaturatedLong(ny * (0.5 + h / 2));
  const int half = (r1 - r0) / 2;
  // Rows grow downwards while the angle is measured with y upwards, so angle 0 brings the shape to
  // the last rows and 90 leaves it on the right.
  const double turn = dAngle * std::numbers::pi / 180 - std::numbers::pi / 2;
  for (int row = r0; row < r1; ++row)
    for (int column = c0; column < nx; ++column) {
      if (row < 0 || row >= ny || column < 0) continue;
      if (nKind == 1) {
        const int k = row - r0;
        // Two halves form a triangle pointing inwards. On 100 x 100, k = 2 takes column 99, k = 4
        // columns 97 to 99, k = 5 columns 96 to 99, and k = 8 column 99 again.
        const bool inNotch = (k < half && nx - column < k) || (k >= half && k - half < column - c0);
        if (!inNotch) continue;
      }
      if (source.Cell(column, row) != MASK_MEASURED) continue;
      const double A = column - nx / 2, B = row - ny / 2;
      const double r = std::sqrt(A * A + B * B), t = std::atan2(B, A) + turn;
      const int xr = SaturatedLong(std::round(r * std::cos(t))), yr = SaturatedLong(std::round(r * std::sin(t)));
      // Blanking a 3 x 3 block closes the holes that rounding leaves between turned points; the
      // bounds test drops the parts outside the grid.
      for (int y = ny / 2 - yr - 1; y <= ny / 2 - yr + 1; ++y)
        for (int x = nx / 2 + xr - 1; x <= nx / 2 + xr + 1; ++x)
          if (x >= 0 && x < nx && y >= 0 && y < ny) pOut->Cell(x, y) = MASK_NOT_MEASURED;
    }
  return pOut;
}

CGLSurfaceMesh::CGLSurfaceMesh() {
  xLinesMesh = new CGLLineMesh;
  yLinesMesh = new CGLLineMesh;
}

// Defined here, where Mask.h is included, because the unique_ptr needs the complete CMask to
// delete it.
CGLSurfaceMesh::~CGLSurfaceMesh() = default;

bool CGLSurfaceMesh::IsMeshed(int j, int i) const { return !mask || mask->Cell(j, i) == MASK_MEASURED; }

// The result is either the caller's matrix or one owned by pResampled, so it must not be used
// after either has gone.
const CKXMatrix16* CGLSurfaceMesh::MatrixOnGrid(const CKXMatrix16* pStudiable, std::unique_ptr<CKXMatrix16>& pResampled,
                                                const CProxyBarGraph& progress) const {
  if (pStudiable->m_nx == nx && pStudiable->m_ny == ny) return pStudiable;
  // The copy keeps the source's measured points (its mask resampled, or none): a flat surface shows
  // as a plane at every level of detail.
  const int nLevels = SaturatedLong(std::clamp<double>(double(pStudiable->m_zMax) - pStudiable->m_zMin, 0, 2147483647));
  if (!ResampleMatrix16(pStudiable, pResampled, nx, ny, nLevels, FALSE, TRUE, TRUE, ShowUserMessage,
                        CurrentComputationContext(), progress) || !pResampled)
    return nullptr;
  if (pResampled->m_nx != nx || pResampled->m_ny != ny) return nullptr;
  return pResampled.get();
}

BOOL CGLSurfaceMesh::Build(const CKXMatrix16* pStudiable, int nNx, int nNy, const float* pScale,
                           const CZAxisDisplayPrefs* pZAxisPrefs, const CGLAxisInfos* pZAxisInfo, BOOL bFlatOrNotchOn,
                           int nFlatOrNotchKind, double dFlatOrNotchAngle, const BYTE* pPaletteColours) {
  if (!pStudiable || nNx < 8 || nNy < 8 || !pScale || !pZAxisPrefs) return FALSE;
  nx = nNx;
  ny = nNy;
  std::copy(pScale, pScale + 3, scale);
  CNewProxyBagraphLevel level;
  level.SetStage(10, 100);
  std::unique_ptr<CKXMatrix16> resampled;
  const CKXMatrix16* m = MatrixOnGrid(pStudiable, resampled, level);
  if (!m) return FALSE;
  // Brings the sample range to 1; a flat matrix gets 1 to avoid dividing by zero.
  const double zNorm = m->m_zMax != m->m_zMin ? 1.0 / (double(m->m_zMax) - m->m_zMin) : 1.0;
  mask.reset();
  if (const CMask* pSource = m->GetMask()) {
    mask.reset(bFlatOrNotchOn ? MakeWaferMask(*pSource, nFlatOrNotchKind, dFlatOrNotchAngle)
                              : new (std::nothrow) CMask(*pSource));
    if (!mask) return FALSE;
    if (mask->GetNx() != nx || mask->GetNy() != ny) {
      mask.reset();
      return FALSE;
    }
  }
  // The share of the displayed Z range that the data fills, both in millimetres: data of 0.5 mm on
  // a displayed range of 1 mm gives 0.5, so the relief takes half of scale[2].
  double ratio = MatrixGetZRangeMm(*m) / (pZAxisPrefs->GetRange() * UnitToMillimetreFactor(pZAxisPrefs->m_strUnit));
  if (!std::isfinite(ratio)) {
    SpyLogWrite(u"WARNING: CGLSurfaceMesh::Build(), no displayed Z range, Z scale 1");
    ratio = 1;
  }
  // There are nx - 1 steps between nx points, so the last column lands exactly on scale[0]. The
  // check for at least 8 points keeps the divisors above zero.
  const float vertexScale[3] = {scale[0] / (nx - 1), scale[1] / (ny - 1), static_cast<float>(scale[2] * zNorm * ratio)};
  const float offset[3] = {0, 0, 0};
  double s = 1, o = 0;
  // The mapping is sample * s + o. Solving it backwards for the two ends gives the samples at the
  // limits of the display: with s = 2, o = -100 and samples 0 to 1000, zLow is 50 and zHigh 550.
  // An unusable mapping keeps the matrix's own range.
  pZAxisPrefs->ComputeSampleMapping(m, m->m_zMin, m->m_zMax, s, o);
  LONG zLow = m->m_zMin, zHigh = m->m_zMax;
  if (s != 0 && std::isfinite(s) && std::isfinite(o)) {
    zLow = RoundToSample((m->m_zMin - o) / s);
    zHigh = RoundToSample((m->m_zMax - o) / s);
  }
  level.SetStage(10, 100);
  if (!ComputeVertices(m, vertexScale, offset, zLow, zHigh)) return FALSE;
  level.SetStage(50, 100);
  if (!ComputeNormals()) return FALSE;
  level.SetStage(55, 100);
  if (!ComputeColors(m, pZAxisPrefs, pZAxisInfo, pPaletteColours)) return FALSE;
  level.SetStage(60, 100);
  if (!ComputeTexCoords()) return FALSE;
  level.SetStage(100, 100);
  // Forced, because the grid or mask may have changed while the mode stayed the same.
  if (!BuildIndices(drawMode, TRUE)) return FALSE;
  IBarGraph* pWindow = level.GetBarGraph();
  // The line meshes get the same mask, scale and Z limits as the surface, so the grid lines lie on
  // it. X is built only when Y succeeded.
  const BOOL bY = yLinesMesh->Build(m, mask.get(), 0, pZAxisPrefs, pZAxisInfo, pPaletteColours, vertexScale, offset,
                                    zLow, zHigh, pWindow);
  const BOOL bX = bY && xLinesMesh->Build(m, mask.get(), 1, pZAxisPrefs, pZAxisInfo, pPaletteColours, vertexScale,
                                          offset, zLow, zHigh, pWindow);
  return bY && bX;
}

BOOL CGLSurfaceMesh::ComputeVertices(const CKXMatrix16* m, const float* pScale, const float* pOffset, LONG zLow,
                                     LONG zHigh) {
  if (!m || m->m_nx != nx || m->m_ny != ny) return FALSE;
  FreeDisplayLists();
  // Samples need clamping only when some lie outside the displayed range. A negative mapping
  // factor can make zLow the larger limit, hence the min and max below.
  const bool bClamp = m->m_zMin < zLow || m->m_zMax > zHigh;
  const LONG nonMeasured = bClamp ? std::min(zLow, zHigh) : zLow;
  const LONG lo = std::min(zLow, zHigh), hi = std::max(zLow, zHigh);
  auto& v = buffers.m_Vertices;
  v.resize(size_t(nx) * ny);
  const LONG* samples = m->GetSamples();
  for (int i = 0; i < ny; ++i) {
    CGLVertex3* row = v.data() + size_t(i) * nx;
    const LONG* in = samples + size_t(i) * nx;
    const float y = (i + pOffset[1]) * pScale[1];
    for (int j = 0; j < nx; ++j) {
      LONG d = in[j];
      // A non-measured point still gets a vertex, at the low limit, so that indices stay regular;
      // the index lists leave it out.
      if (!IsMeshed(j, i)) d = nonMeasured;
      else if (bClamp) d = std::clamp(d, lo, hi);
      // The height is worked out in double and narrowed last, since a float cannot hold every
      // large sample exactly.
      row[j] = {(j + pOffset[0]) * pScale[0], y, static_cast<float>((d + double(pOffset[2])) * pScale[2])};
    }
  }
  return ComputeBoundingBox(v.data(), v.size());
}

// Each normal is the cross product of the step to the next column and the step to the next row, so
// it needs current vertices. A flat patch with steps (a, 0, 0) and (0, b, 0) gives (0, 0, ab),
// normalised to (0, 0, 1).
BOOL CGLSurfaceMesh::ComputeNormals() {
  CNewProxyBagraphLevel level;
  const auto& v = buffers.m_Vertices;
  if (v.size() != size_t(nx) * ny) return FALSE;
  auto& n = buffers.m_Normals;
  n.resize(v.size());
  const float stepX = 1.f / nx, stepY = 1.f / ny;
  for (int i = 0; i < ny; ++i)
    for (int j = 0; j < nx; ++j) {
      const size_t k = size_t(i) * nx + j;
      const CGLVertex3& P = v[k];
      float r[3], d[3];
      // The last column and last row have no next neighbour, so a level step stands in and the
      // surface counts as flat in that direction.
      if (j + 1 < nx) r[0] = v[k + 1].x - P.x, r[1] = v[k + 1].y - P.y, r[2] = v[k + 1].z - P.z;
      else r[0] = stepX, r[1] = 0, r[2] = 0;
      if (i + 1 < ny) d[0] = v[k + nx].x - P.x, d[1] = v[k + nx].y - P.y, d[2] = v[k + nx].z - P.z;
      else d[0] = 0, d[1] = stepY, d[2] = 0;
      float c[3] = {r[1] * d[2] - r[2] * d[1], r[2] * d[0] - r[0] * d[2], r[0] * d[1] - r[1] * d[0]};
      const float len = std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
      n[k] = len > 0 ? CGLVertex3{c[0] / len, c[1] / len, c[2] / len} : CGLVertex3{0, 0, 1};
    }
  FreeDisplayLists();
  normalsStale = FALSE;
  return TRUE;
}

BOOL CGLSurfaceMesh::ComputeColors(const CKXMatrix16* m, const CZAxisDisplayPrefs* pZAxisPrefs, const CGLAxisInfos*,
                                   const BYTE* pPaletteColours) {
  if (!pPaletteColours || !m || !pZAxisPrefs || m->m_nx != nx || m->m_ny != ny) return FALSE;
  FreeDisplayLists();
  double s = 1, o = 0;
  // Maps samples to positions in the 250-entry palette, 0 to 249. The index stays a double here
  // and is turned into a colour by PaletteColourAt.
  pZAxisPrefs->ComputeSampleMapping(m, 0, 249, s, o);
  auto& c = buffers.m_Colors;
  c.resize(size_t(nx) * ny);
  const LONG* samples = m->GetSamples();
  for (int i = 0; i < ny; ++i)
    for (int j = 0; j < nx; ++j) {
      const size_t k = size_t(i) * nx + j;
      c[k] = IsMeshed(j, i) ? PaletteColourAt(samples[k] * s + o, pPaletteColours) : NON_MEASURED_VERTEX_COLOUR;
    }
  return TRUE;
}

BOOL CGLSurfaceMesh::ComputeTexCoords() {
  if (nx < 2 || ny < 2) return FALSE;
  FreeDisplayLists();
  auto& uv = buffers.m_UVs;
  uv.resize(size_t(nx) * ny);
  // Row 0 gets v = 1 and the last row v = 0, so the picture is flipped vertically against the row
  // order. A side of one point is refused above, as it would divide by zero.
  for (int i = 0; i < ny; ++i)
    for (int j = 0; j < nx; ++j)
      uv[size_t(i) * nx + j] = {static_cast<float>(j) / (nx - 1), static_cast<float>(ny - 1 - i) / (ny - 1)};
  return TRUE;
}

// Recolours without touching geometry. The mask is the one kept from Build, so a flat or notch
// stays blank. Both line meshes are recoloured even if the first fails.
BOOL CGLSurfaceMesh::UpdateColors(const CKXMatrix16* pStudiable, const CZAxisDisplayPrefs* pZAxisPrefs,
                                  const CGLAxisInfos* pZAxisInfo, const BYTE* pPaletteColours) {
  FreeDisplayLists();
  if (!pStudiable) return FALSE;
  CNewProxyBagraphLevel level;
  std::unique_ptr<CKXMatrix16> resampled;
  const CKXMatrix16* m = MatrixOnGrid(pStudiable, resampled, level);
  if (!m) return FALSE;
  if (!ComputeColors(m, pZAxisPrefs, pZAxisInfo, pPaletteColours)) return FALSE;
  const BOOL bY = yLinesMesh->ComputeColors(m, pZAxisPrefs, pPaletteColours);
  const BOOL bX = xLinesMesh->ComputeColors(m, pZAxisPrefs, pPaletteColours);
  return bY && bX;
}

BOOL CGLSurfaceMesh::BuildIndices(int nMode, BOOL bForce) {
  const int nOld = drawMode;
  drawMode = nMode;
  // Going from mode 2 to 7 keeps the lists, while 7 to 0 rebuilds them, because a line mode must
  // also record its surface runs in lineModePolygons. The new mode is stored in either case.
  if (!bForce && (nOld == nMode || (IsSurfaceRenderingMode(nOld) && IsSurfaceRenderingMode(nMode)) ||
                  (IsLineRenderingMode(nOld) && IsLineRenderingMode(nMode))))
    return TRUE;
  FreeDisplayLists();
  indices.clear();
  polygons.clear();
  lineModePolygons.clear();
  // Points need no neighbours, so every measured vertex is listed, even one that belongs to no
  // triangle.
  if (nMode == 4) {
    indices.reserve(size_t(nx) * ny);
    for (int i = 0; i < ny; ++i)
      for (int j = 0; j < nx; ++j)
        if (IsMeshed(j, i)) indices.push_back(static_cast<unsigned int>(size_t(i) * nx + j));
    polygons.push_back({GL_POINTS, 0, static_cast<int>(indices.size()), -1});
    return TRUE;
  }
  return Triangulate(CProxyBarGraph(), IsLineRenderingMode(nMode));
}

// Without a mask each pair of rows becomes one strip. With a mask, runs of complete cells become
// strips and cells with three measured corners give a loose triangle. FALSE when the progress call
// refuses to go on.
BOOL CGLSurfaceMesh::Triangulate(const CProxyBarGraph& progress, bool bRecordLinePolygons) {
  CNewProxyBagraphLevel level(progress);
  const size_t nFirstPolygon = polygons.size();
  auto P = [this](int r, int c) { return static_cast<unsigned int>(size_t(r) * nx + c); };
  if (!mask) {
    indices.resize(size_t(2) * nx * std::max(ny - 1, 0));
    unsigned int* out = indices.data();
    // The strip zigzags between two rows: with nx = 4 the first is 0, 4, 1, 5, 2, 6, 3, 7, that is
    // 2 * nx indices for six triangles.
    for (int r = 0; r + 1 < ny; ++r) {
      if (r % 10 == 0 && !level.SetProgress(r, ny)) return FALSE;
      const unsigned int first = static_cast<unsigned int>(out - indices.data());
      for (int c = 0; c < nx; ++c) {
        *out++ = P(r, c);
        *out++ = P(r + 1, c);
      }
      polygons.push_back({GL_TRIANGLE_STRIP, static_cast<int>(first), 2 * nx, -1});
    }
  } else {
    // Loose triangles are gathered apart and added after the strips, since a strip's indices must
    // be contiguous and all the triangles can then form a single run.
    std::vector<unsigned int> triangles;
    indices.reserve(size_t(2) * nx * std::max(ny - 1, 0));
    for (int r = 0; r + 1 < ny; ++r) {
      if (r % 10 == 0 && !level.SetProgress(r, ny)) return FALSE;
      long open = -1;
      auto close = [&] {
        if (open >= 0) polygons.push_back({GL_TRIANGLE_STRIP, static_cast<int>(open), static_cast<int>(indices.size() - open), -1});
        open = -1;
      };
      for (int c = 0; c + 1 < nx; ++c) {
        // One bit per measured corner: 1 for (r, c), 2 for the next column, 4 for the opposite
        // corner, 8 for the next row. 15 is a complete cell; 7 lacks only the corner in the next
        // row, same column.
        const int code = (IsMeshed(c, r) ? 1 : 0) | (IsMeshed(c + 1, r) ? 2 : 0) | (IsMeshed(c + 1, r + 1) ? 4 : 0) |
                         (IsMeshed(c, r + 1) ? 8 : 0);
        if (code == 15) {
          // The first cell of a run adds four indices and each following one two, as it shares an
          // edge with the cell before.
          if (open < 0) {
            open = static_cast<long>(indices.size());
            indices.insert(indices.end(), {P(r, c), P(r + 1, c), P(r, c + 1), P(r + 1, c + 1)});
          } else {
            indices.insert(indices.end(), {P(r, c + 1), P(r + 1, c + 1)});
          }
          continue;
        }
        // Any incomplete cell ends the strip; going on would stretch triangles across the gap.
        close();
        // The corner orders give all four triangles the same winding as the strips, so culling
        // treats them alike. Two measured corners or fewer make no triangle.
        switch (code) {
          case 7: triangles.insert(triangles.end(), {P(r, c), P(r + 1, c + 1), P(r, c + 1)}); break;
          case 11: triangles.insert(triangles.end(), {P(r, c), P(r + 1, c), P(r, c + 1)}); break;
          case 13: triangles.insert(triangles.end(), {P(r, c), P(r + 1, c), P(r + 1, c + 1)}); break;
          case 14: triangles.insert(triangles.end(), {P(r, c + 1), P(r + 1, c), P(r + 1, c + 1)}); break;
          default: break;
        }
      }
      close();
    }
    if (!triangles.empty()) {
      // The start is taken before the insertion, while indices.size() is still the position of the
      // first loose triangle.
      polygons.push_back({GL_TRIANGLES, static_cast<int>(indices.size()), static_cast<int>(triangles.size()), -1});
      indices.insert(indices.end(), triangles.begin(), triangles.end());
    }
  }
  // Positions are stored so that SetDrawMode can later show or hide these runs without rebuilding
  // indices.
  if (bRecordLinePolygons)
    for (size_t k = nFirstPolygon; k < polygons.size(); ++k) lineModePolygons.push_back(static_cast<long>(k));
  return TRUE;
}

BOOL CGLSurfaceMesh::SetDrawMode(int nMode, BOOL bFillSurface) {
  if (!BuildIndices(nMode, FALSE)) return FALSE;
  // Group 0 draws the surface and -2 hides it: mode 0 without fill gives -2, and mode 3 gives 0
  // either way. In surface and point modes the list is empty and nothing changes.
  const int group = nMode == 3 || nMode == 11 || bFillSurface ? 0 : -2;
  for (long k : lineModePolygons)
    if (k >= 0 && static_cast<size_t>(k) < polygons.size() && polygons[k].group != group) {
      polygons[k].group = group;
      FreeDisplayLists();  // the lists hold the groups they were compiled with
    }
  return TRUE;
}

// Rescales the existing heights in place, so no matrix is needed. A present extent of 0 returns
// early, since the factor would divide by it.
BOOL CGLSurfaceMesh::SetZScale(float fNewScaleZ) {
  FreeDisplayLists();
  normalsStale = TRUE;
  if (scale[2] == 0) return TRUE;
  const float q = fNewScaleZ / scale[2];
  if (fNewScaleZ == 0) {
    for (CGLVertex3& v : buffers.m_Vertices) v.z = 0;
    for (CGLVertex3& n : buffers.m_Normals) n = {0, 0, 1};
  } else {
    for (CGLVertex3& v : buffers.m_Vertices) v.z *= q;
    // heights scaled by q tilt the normals by q in x and y
    for (CGLVertex3& n : buffers.m_Normals) {
      // With q = 2 the normal (0.6, 0, 0.8) becomes (1.2, 0, 0.8), then about (0.83, 0, 0.55): the
      // slope x / z doubles from 0.75 to 1.5, as the heights do.
      const float a = n.x * q, b = n.y * q, len = std::sqrt(a * a + b * b + n.z * n.z);
      if (len > 0) n = {a / len, b / len, n.z / len};
    }
  }
  scale[2] = fNewScaleZ;
  if (!ComputeBoundingBox(buffers.m_Vertices.data(), buffers.m_Vertices.size())) return FALSE;
  // The line meshes take the factor q, not the new extent; q was worked out before scale[2] was
  // overwritten.
  xLinesMesh->SetZScale(q);
  yLinesMesh->SetZScale(q);
  return TRUE;
}
