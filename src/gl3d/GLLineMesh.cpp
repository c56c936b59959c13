/*
 * Turns a height grid into coloured grid lines and sets the OpenGL state that draws them. Build
 * lays out one vertex per grid point, cuts the index list into strips, applies the line step again
 * and colours the vertices last. The thinning step changes the polygons' groups and leaves
 * vertices and indices alone. Whatever alters geometry, colours or groups drops the display lists,
 * since a compiled list would go on drawing the old data. The shader reads the vertex and colour
 * arrays by address, so both must stay unchanged until the drawing is done.
 */
#include "GLLineMesh.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "GLException.h"
#include "KXMatrix16.h"
#include "Mask.h"
#include "ProxyBarGraph.h"
#include "ZAxisDisplayPrefs.h"
#include "Saturated.h"

CGLColor<unsigned char> PaletteColourAt(double v, const BYTE* pal) {
  if (!std::isfinite(v)) v = 0;
  // The upper bound keeps hi inside the table: at 249 both lo and hi are 249. For v = 10.25, lo is
  // 10, hi is 11 and f is 0.25, so a channel is 0.75 of entry 10 plus 0.25 of entry 11.
  v = std::clamp(v, 0.0, 249.0);
  const int lo = SaturatedLong(std::floor(v)), hi = SaturatedLong(std::ceil(v));
  const double f = v - lo;
  auto channel = [&](int k) {
    const double c = (1 - f) * pal[4 * lo + k] + f * pal[4 * hi + k];
    return static_cast<unsigned char>(SaturatedLong(std::min(c, 255.0)));
  };
  // The entries hold blue first, so the channels are taken in the order 2, 1, 0 to give red,
  // green, blue.
  return {channel(2), channel(1), channel(0), 255};
}

BOOL CGLLineMesh::Build(const CKXMatrix16* m, const CMask* pMask, int nDirection, const CZAxisDisplayPrefs* pZAxisPrefs,
                        const CGLAxisInfos*, const BYTE* pPaletteColours, const float* scale, const float* offset,
                        LONG zLow, LONG zHigh, IBarGraph* pProgressWindow) {
  if (!m) return FALSE;
  direction = nDirection;
  CNewProxyBagraphLevel level{CProxyBarGraph(pProgressWindow)};
  buffers.m_Vertices.clear();
  buffers.m_Colors.clear();
  indices.clear();
  polygons.clear();
  polygonLines.clear();
  FreeDisplayLists();
  const int nx = m->m_nx, ny = m->m_ny;
  // A mask of another size cannot be indexed by this grid's columns and rows, so the grid then
  // counts as fully measured.
  if (pMask && (pMask->GetNx() != nx || pMask->GetNy() != ny)) pMask = nullptr;
  // Keeps the points of one line next to each other, which MiddleOfLine relies on. With nx = 4 and
  // ny = 3, column 2 of row 1 is vertex 2 * 3 + 1 = 7 in direction 0 and 1 * 4 + 2 = 6 in
  // direction 1.
  auto at = [&](int j, int i) { return direction == 0 ? size_t(j) * ny + i : size_t(i) * nx + j; };
  auto measured = [&](int j, int i) { return !pMask || pMask->Cell(j, i) == MASK_MEASURED; };
  buffers.m_Vertices.resize(size_t(nx) * ny);
  for (int i = 0; i < ny; ++i)
    for (int j = 0; j < nx; ++j) {
      LONG d = m->At(j, i);
      // Non-measured points get a vertex too, so that the index formula holds for the whole grid;
      // no strip refers to them.
      if (!measured(j, i) || d < zLow) d = zLow;
      else if (d > zHigh) d = zHigh;
      buffers.m_Vertices[at(j, i)] = {(j + offset[0]) * scale[0], (i + offset[1]) * scale[1],
                                      static_cast<float>((d + double(offset[2])) * scale[2])};
    }
  ComputeBoundingBox(buffers.m_Vertices.data(), buffers.m_Vertices.size());
  // one polyline per run of measured points along each column (direction 0) or row (direction 1)
  const int nLines = direction == 0 ? nx : ny, nAlong = direction == 0 ? ny : nx;
  lineCount = nLines;
  for (int line = 0; line < nLines; ++line) {
    int first = -1;
    // Runs one step past the end so that a run reaching the edge is closed by the same branch as
    // one ended by a gap. With five points and only the third non-measured, strips of two are
    // closed at k = 2 and k = 5.
    for (int k = 0; k <= nAlong; ++k) {
      const int j = direction == 0 ? line : k, i = direction == 0 ? k : line;
      const bool in = k < nAlong && measured(j, i);
      if (in) {
        if (first < 0) first = static_cast<int>(indices.size());
        indices.push_back(static_cast<unsigned int>(at(j, i)));
      } else if (first >= 0) {
        polygons.push_back({GL_LINE_STRIP, first, static_cast<int>(indices.size()) - first, -1});
        polygonLines.push_back(line);
        first = -1;
      }
    }
  }
  // SetLineStep returns early on an unchanged step, so the step is set to 1 first, which matches
  // the group -1 the new polygons carry. A kept step of 4 is thus applied to them again.
  const int nStep = lineStep;
  lineStep = 1;
  SetLineStep(nStep);
  return ComputeColors(m, pZAxisPrefs, pPaletteColours);
}

BOOL CGLLineMesh::SetLineStep(int nStep) {
  nStep = std::max(nStep, 1);
  if (nStep == lineStep) return FALSE;
  lineStep = nStep;
  for (size_t i = 0; i < polygons.size() && i < polygonLines.size(); ++i) {
    const int line = polygonLines[i];
    // The last line stays even when it is no multiple of the step: ten lines at step 4 leave 0, 4,
    // 8 and 9. Group -2 hides a polygon without removing it, so a smaller step can bring it back.
    polygons[i].group = line % nStep == 0 || line == lineCount - 1 ? -1 : -2;
  }
  FreeDisplayLists();
  return TRUE;
}

const CGLVertex3* CGLLineMesh::MiddleOfLine(int k) const {
  if (k < 0 || k >= lineCount || lineCount < 1) return nullptr;
  const size_t nAlong = buffers.m_Vertices.size() / static_cast<size_t>(lineCount);
  if (nAlong < 1) return nullptr;
  const size_t at = static_cast<size_t>(k) * nAlong + nAlong / 2;
  return at < buffers.m_Vertices.size() ? &buffers.m_Vertices[at] : nullptr;
}

BOOL CGLLineMesh::ComputeColors(const CKXMatrix16* m, const CZAxisDisplayPrefs* pZAxisPrefs,
                                const BYTE* pPaletteColours) {
  FreeDisplayLists();
  if (!pPaletteColours || !m || !pZAxisPrefs) return FALSE;
  const int nx = m->m_nx, ny = m->m_ny;
  double s = 1, o = 0;
  // Yields the factor and offset that turn a sample into a palette position between 0 and 249.
  pZAxisPrefs->ComputeSampleMapping(m, 0, 249, s, o);
  const CMask* pMask = m->GetMask();
  buffers.m_Colors.resize(size_t(nx) * ny);
  for (int i = 0; i < ny; ++i)
    for (int j = 0; j < nx; ++j) {
      // Must be the same layout as in Build, so that colour k belongs to vertex k.
      const size_t k = direction == 0 ? size_t(j) * ny + i : size_t(i) * nx + j;
      buffers.m_Colors[k] = pMask && pMask->Cell(j, i) != MASK_MEASURED
                                ? NON_MEASURED_VERTEX_COLOUR
                                : PaletteColourAt(m->At(j, i) * s + o, pPaletteColours);
    }
  return TRUE;
}

BOOL CGLLineMesh::SetZScale(float fFactor) {
  FreeDisplayLists();
  // Scales the present heights, so calls add up: 2 and then 3 leave six times the built height.
  for (CGLVertex3& v : buffers.m_Vertices) v.z *= fFactor;
  ComputeBoundingBox(buffers.m_Vertices.data(), buffers.m_Vertices.size());
  return TRUE;
}

IMPLEMENT_DYNAMIC(CGLLineShader, CGLShader)

CGLLineShader::CGLLineShader(BOOL bSingleColour, const float* pColour, float fLineWidth)
    : singleColour(bSingleColour), lineWidth(fLineWidth) {
  if (pColour) std::copy(pColour, pColour + 4, colour);
}

CGLShader* CGLLineShader::Clone() { return new (std::nothrow) CGLLineShader(singleColour, colour, lineWidth); }

int CGLLineShader::BeginRender(int, CGLVertexBuffer* pBuffer) {
  try {
    glDisable(GL_CULL_FACE);
    CheckGLError();
    glEnableClientState(GL_VERTEX_ARRAY);
    CheckGLError();
    glVertexPointer(3, GL_FLOAT, 0, pBuffer ? pBuffer->m_Vertices.data() : nullptr);
    CheckGLError();
    glLineWidth(lineWidth);
    CheckGLError();
    // Ending the depth range at 0.999 draws the lines slightly nearer than their true depth, so
    // they win over a surface at the same place; GL_LEQUAL lets equal depths pass as well.
    glDepthRange(0, 0.999);
    CheckGLError();
    glDepthFunc(GL_LEQUAL);
    CheckGLError();
    glDisable(GL_LIGHTING);
    CheckGLError();
    if (singleColour) {
      glColor4fv(colour);
      CheckGLError();
    } else {
      glEnableClientState(GL_COLOR_ARRAY);
      CheckGLError();
      glColorPointer(4, GL_UNSIGNED_BYTE, 0, pBuffer ? pBuffer->m_Colors.data() : nullptr);
      CheckGLError();
    }
  } catch (CGLException* e) {
    return static_cast<int>(e->m_nCode);
  }
  return 0;
}
