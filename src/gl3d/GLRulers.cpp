/*
 * Draws the walls, base, rulers, corner lines and titles around a meshed surface in immediate
 * mode. The exported routines save the GL attributes they touch in a GLAttribGuard, and those that
 * follow the surface first pass UsableGrid and then hand a Grid view of the mesh to the helpers.
 * The helpers make no such check themselves and leave GL state changed, relying on the caller's
 * guard. A CGLException thrown below is caught in the exported routine and becomes its returned
 * code.
 */
#include "GLRulers.h"

#include <cmath>

#include "GLContext.h"
#include "GLException.h"
#include "GLFont.h"
#include "GLSurfaceMesh.h"
#include "Mask.h"
#include "StandardColors.h"
#include "Saturated.h"

namespace {

// A borrowed view: it holds a reference and pointers into the mesh and copies no vertices, so it
// must not outlive the mesh.
struct Grid {
  const CGLSurfaceMesh& mesh;
  int nx, ny;
  const float* o;  // box origin
  const float* s;  // box size
  // Vertices lie row by row, nx to a row: with nx = 5, row 2 and column 3 give index 13. The cast
  // comes before the product, so a large grid is not multiplied in int.
  const CGLVertex3& Vertex(int row, int column) const { return mesh.buffers.m_Vertices[size_t(row) * nx + column]; }
  // Cell takes the column first, the reverse of the order used here. Without a mask every point
  // counts as measured.
  bool Measured(int row, int column) const { return !mesh.mask || mesh.mask->Cell(column, row) == MASK_MEASURED; }
};

// The helpers divide by nx - 1 and ny - 1 and index vertices unchecked, so both counts must reach
// 2 and the vertex array must match them exactly.
bool UsableGrid(const CGLSurfaceMesh* m) {
  return m && m->nx >= 2 && m->ny >= 2 && m->buffers.m_Vertices.size() == size_t(m->nx) * m->ny;
}

Grid GridOf(const CGLSurfaceMesh& m) { return Grid{m, m.nx, m.ny, m.boxOrigin, m.boxSize}; }

void StandardColour(int nIndex) {
  const COLORREF c = GetStandardColor(nIndex);
  glColor3ub(GetRValue(c), GetGValue(c), GetBValue(c));
}

void Culling(int nCullMode) {
  // Any mode other than 1 switches culling off; the caller's setting is not kept.
  nCullMode == 1 ? glEnable(GL_CULL_FACE) : glDisable(GL_CULL_FACE);
  CheckGLError();
}

// The wall under a row (0 or the last) or a column, strips broken at non-measured points.
void DrawWall(const Grid& g, bool bRow, int nIndex) {
  const int n = bRow ? g.nx : g.ny;
  bool open = false;
  for (int k = 0; k < n; ++k) {
    const int row = bRow ? nIndex : k, column = bRow ? k : nIndex;
    if (!g.Measured(row, column)) {
      // A quad strip joins each vertex pair to the one before, so a gap has to end it or a quad
      // would bridge the hole. With points 0, 1, 3 and 4 measured and 2 not, two strips result,
      // 0-1 and 3-4.
      if (open) glEnd();
      open = false;
      continue;
    }
    if (!open) glBegin(GL_QUAD_STRIP);
    open = true;
    // The varying coordinate is spread evenly over the box: origin 0, size 8 and nx = 5 put k = 1
    // at x = 2. The fixed one is the near or far side of the box; only the height comes from the
    // vertex.
    const float x = bRow ? g.o[0] + k * g.s[0] / (g.nx - 1) : (nIndex == 0 ? g.o[0] : g.o[0] + g.s[0]);
    const float y = bRow ? (nIndex == 0 ? g.o[1] : g.o[1] + g.s[1]) : g.o[1] + k * g.s[1] / (g.ny - 1);
    glVertex3f(x, y, g.o[2]);
    glVertex3f(x, y, g.Vertex(row, column).z);
  }
  if (open) glEnd();
  // GL allows no error query between glBegin and glEnd, so the check waits until the last strip is
  // closed.
  CheckGLError();
}

float TickFraction(int i) { return i % 10 == 0 ? 0.75f : i % 5 == 0 ? 0.5f : 0.25f; }

int TickCount(const CGLAxisInfos& axis) {
  // A zero step or a quotient that is not finite means no ticks, and so does a negative quotient
  // below. Length 10 with step 0.5 gives 20.
  if (axis.m_fStep == 0 || !std::isfinite(axis.m_fLength / axis.m_fStep)) return 0;
  const double n = std::floor(double(axis.m_fLength) / axis.m_fStep);
  // a step far below the length would draw a solid band of ticks; no more than one per ten thousandth
  return n > 0 ? SaturatedLong(std::min(n, 10000.0)) : 0;
}

// The band of a ruler: filled, then outlined with the ruler's line colour (left current).
void DrawRulerBox(const Grid& g, const float (&corners)[4][3]) {
  // The same corners feed the quad and the outline, so they must run around the band in order. The
  // line colour is set last because the callers draw their ticks with it.
  glColor4fv(g.mesh.rulerFillColour);
  glBegin(GL_QUADS);
  for (const auto& c : corners) glVertex3fv(c);
  glEnd();
  glColor4fv(g.mesh.rulerLineColour);
  glBegin(GL_LINE_LOOP);
  for (const auto& c : corners) glVertex3fv(c);
  glEnd();
  CheckGLError();
}

// A ruler band from the edge P .. P + e (e along X or Y), hanging down by the tick length.
void DrawEdgeRuler(const Grid& g, const float* P, const float* e, bool bGraduations, float fTick,
                   const CGLAxisInfos& axis) {
  // Without graduations the ruler shrinks to a line along the edge; the tick length and the axis
  // are not used.
  if (!bGraduations) {
    glColor4fv(g.mesh.rulerLineColour);
    glBegin(GL_LINES);
    glVertex3f(P[0], P[1], P[2]);
    glVertex3f(P[0] + e[0], P[1] + e[1], P[2]);
    glEnd();
    CheckGLError();
    return;
  }
  const float corners[4][3] = {{P[0], P[1], P[2]},
                               {P[0] + e[0], P[1] + e[1], P[2]},
                               {P[0] + e[0], P[1] + e[1], P[2] - fTick},
                               {P[0], P[1], P[2] - fTick}};
  DrawRulerBox(g, corners);
  const int n = TickCount(axis);
  // Leaving here also protects the divisions by n below.
  if (n <= 0) return;
  glBegin(GL_LINES);
  // Both ends get a tick, n + 1 in all. With n = 20, tick 10 stands at the middle of the edge with
  // 0.75 of the length, tick 5 at a quarter with 0.5.
  for (int i = 0; i <= n; ++i) {
    const float x = P[0] + i * e[0] / n, y = P[1] + i * e[1] / n;
    glVertex3f(x, y, P[2]);
    glVertex3f(x, y, P[2] - fTick * TickFraction(i));
  }
  glEnd();
  CheckGLError();
}

// The band stands upright at a grid corner, from the base to the top of the box, and reaches fTick
// outwards along (dx, dy). Its heights come from the box, not from the vertex.
void DrawZRuler(const Grid& g, int row, int column, float dx, float dy, float fTick, const CGLAxisInfos& axis) {
  const CGLVertex3& v = g.Vertex(row, column);
  const float z0 = g.o[2], z1 = g.o[2] + g.s[2];
  const float corners[4][3] = {
      {v.x, v.y, z0}, {v.x + dx * fTick, v.y + dy * fTick, z0}, {v.x + dx * fTick, v.y + dy * fTick, z1}, {v.x, v.y, z1}};
  DrawRulerBox(g, corners);
  const int n = TickCount(axis);
  if (n <= 0) return;
  glBegin(GL_LINES);
  for (int i = 0; i <= n; ++i) {
    const float z = z0 + i * g.s[2] / n, f = fTick * TickFraction(i);
    glVertex3f(v.x, v.y, z);
    glVertex3f(v.x + dx * f, v.y + dy * f, z);
  }
  glEnd();
  CheckGLError();
}

// The corners an edge flag selects, as (row is last, column is last).
void CornerLines(const Grid& g, int nEdgeFlags, const float* pColour) {
  // Edges that meet set the same entry, so a shared corner is drawn once: flags 12 (row 0 and
  // column 0) give three lines, not four.
  bool corner[2][2] = {};
  if (nEdgeFlags & 8) corner[0][0] = corner[0][1] = true;
  if (nEdgeFlags & 1) corner[1][0] = corner[1][1] = true;
  if (nEdgeFlags & 4) corner[0][0] = corner[1][0] = true;
  if (nEdgeFlags & 2) corner[0][1] = corner[1][1] = true;
  glColor4fv(pColour);
  glBegin(GL_LINES);
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < 2; ++c) {
      const int row = r ? g.ny - 1 : 0, column = c ? g.nx - 1 : 0;
      if (!corner[r][c] || !g.Measured(row, column)) continue;
      const CGLVertex3& v = g.Vertex(row, column);
      glVertex3f(v.x, v.y, g.o[2]);
      glVertex3f(v.x, v.y, v.z);
    }
  glEnd();
  CheckGLError();
}

// Horizontal alignment of a title away from its ruler: left when the anchor projects right of the
// ruler point, right when left of it, centred in between.
int TitleAlignment(const double* anchor, const double* ruler) {
  double a[3], r[3];
  // The comparison is made on projected points; when either cannot be projected the title is
  // centred.
  if (!ProjectPoint(a, anchor) || !ProjectPoint(r, ruler)) return 4;
  const double dx = a[0] - r[0], dy = a[1] - r[1], len = std::sqrt(dx * dx + dy * dy);
  if (len <= 0) return 4;
  // With dx = 3 and dy = 4 the ratio is 0.6, so the title is left-aligned; dx = 1 and dy = 10 give
  // about 0.1 and it stays centred.
  if (dx / len > 0.15) return 0;
  if (dx / len < -0.15) return 2;
  return 4;
}

void DrawTitles(const Grid& g, int nEdgeFlags, BOOL bShowsX, BOOL bShowsY, bool bZ, int zRow, int zColumn,
                const CGLAxisInfos& xAxis, const CGLAxisInfos& yAxis, const CGLAxisInfos& zAxis, CGLFont* pFont,
                const float* pColour, float fTick) {
  if (!pFont) return;
  // titles stay readable from every side; their cells overlap, and depth would cut one by the next
  glDisable(GL_DEPTH_TEST);
  // Titles stand off by 0.6 of this reference: a 10 by 5 box gives 2, so the anchor lies 1.2
  // beyond the edge.
  const double reference = std::max(g.s[0], g.s[1]) * 0.2;
  const double zBelow = g.o[2] - fTick;
  if (bShowsX) {
    // When both rows are flagged row 0 wins, the same choice DrawRulers makes, so the title stays
    // with its ruler. Columns follow the same rule.
    const bool first = (nEdgeFlags & 8) != 0;
    const double y = first ? g.o[1] : g.o[1] + g.s[1];
    const double ruler[3] = {g.o[0] + g.s[0] / 2, y, zBelow};
    const double anchor[3] = {ruler[0], y + (first ? -0.6 : 0.6) * reference, zBelow};
    pFont->DrawText3D(xAxis.m_strLabel, anchor, pColour, 1, TitleAlignment(anchor, ruler));
  }
  if (bShowsY) {
    const bool first = (nEdgeFlags & 4) != 0;
    const double x = first ? g.o[0] : g.o[0] + g.s[0];
    const double ruler[3] = {x, g.o[1] + g.s[1] / 2, zBelow};
    const double anchor[3] = {x + (first ? -0.6 : 0.6) * reference, ruler[1], zBelow};
    pFont->DrawText3D(yAxis.m_strLabel, anchor, pColour, 1, TitleAlignment(anchor, ruler));
  }
  if (bZ) {
    const CGLVertex3& v = g.Vertex(zRow, zColumn);
    // Slightly above the top of the box: base 0 and height 2 give 2.15.
    const double anchor[3] = {v.x, v.y, g.o[2] + 1.05 * g.s[2] + 0.05};
    pFont->DrawText3D(zAxis.m_strLabel, anchor, pColour, 0, 4);
  }
}

}  // namespace

int DrawBulkSides(const CGLSurfaceMesh* pMesh, int nEdgeFlags, int nColourIndex, int nCullMode) {
  // An unusable mesh is not an error: nothing is drawn and 0 is returned.
  if (!UsableGrid(pMesh)) return 0;
  try {
    GLAttribGuard guard(GL_ENABLE_BIT | GL_CURRENT_BIT);
    const Grid g = GridOf(*pMesh);
    glEnable(GL_DEPTH_TEST);
    Culling(nCullMode);
    StandardColour(nColourIndex);
    if (nEdgeFlags & 8) DrawWall(g, true, 0);
    if (nEdgeFlags & 1) DrawWall(g, true, g.ny - 1);
    if (nEdgeFlags & 4) DrawWall(g, false, 0);
    if (nEdgeFlags & 2) DrawWall(g, false, g.nx - 1);
    guard.Pop();
  } catch (CGLException* e) {
    return static_cast<int>(e->m_nCode);
  }
  return 0;
}

int DrawBulkBottom(const CGLSurfaceMesh* pMesh, int nColourIndex) {
  // Only the box is needed here, so a mesh without a usable grid still gets its bottom.
  if (!pMesh) return 0;
  try {
    GLAttribGuard guard(GL_ALL_ATTRIB_BITS);
    glDisable(GL_ALPHA_TEST);
    glDisable(GL_AUTO_NORMAL);
    glEnable(GL_DITHER);
    glDisable(GL_NORMALIZE);
    glDisable(GL_TEXTURE_2D);
    glFrontFace(GL_CCW);
    glDepthRange(0.001, 1.0);
    glDisable(GL_CULL_FACE);
    // With the depth test off the face covers whatever its pixels already hold and writes no
    // depth, so anything meant to hide it must be drawn afterwards.
    glDisable(GL_DEPTH_TEST);
    CheckGLError();
    StandardColour(nColourIndex);
    const float* o = pMesh->boxOrigin;
    const float* s = pMesh->boxSize;
    glBegin(GL_QUADS);
    glNormal3f(0, 0, -1);
    glVertex3f(o[0], o[1], o[2]);
    glVertex3f(o[0] + s[0], o[1], o[2]);
    glVertex3f(o[0] + s[0], o[1] + s[1], o[2]);
    glVertex3f(o[0], o[1] + s[1], o[2]);
    glEnd();
    CheckGLError();
    guard.Pop();
  } catch (CGLException* e) {
    return static_cast<int>(e->m_nCode);
  }
  return 0;
}

int DrawCornerLines(const CGLSurfaceMesh* pMesh, int nEdgeFlags, const float* pColour) {
  if (!UsableGrid(pMesh) || !pColour) return 0;
  try {
    GLAttribGuard guard(GL_CURRENT_BIT);
    CornerLines(GridOf(*pMesh), nEdgeFlags, pColour);
    guard.Pop();
  } catch (CGLException* e) {
    return static_cast<int>(e->m_nCode);
  }
  return 0;
}

int DrawRulers(const CGLSurfaceMesh* pMesh, int nEdgeFlags, int nCullMode, int nColourIndex, BOOL& bShowsX,
               BOOL& bShowsY, BOOL bShowGraduations, float fTickLength, const CGLAxisInfos& xAxis,
               const CGLAxisInfos& yAxis, const CGLAxisInfos& zAxis, CGLFont* pFont, const float* pFontColour) {
  // Both outputs follow from the flags alone and are set before the mesh is checked, so they hold
  // values on every return.
  bShowsX = (nEdgeFlags & (8 | 1)) != 0;
  bShowsY = (nEdgeFlags & (4 | 2)) != 0;
  if (!UsableGrid(pMesh)) return 0;
  try {
    // the culled face changes too: the polygon group goes back with the others
    GLAttribGuard guard(GL_ENABLE_BIT | GL_CURRENT_BIT | GL_POLYGON_BIT);
    const Grid g = GridOf(*pMesh);
    glEnable(GL_DEPTH_TEST);
    Culling(nCullMode);
    bool bZ = true;
    int zRow = 0, zColumn = 0;
    float dx = 0, dy = 0;
    // The Z ruler stands at the end of a flagged edge and continues it outwards; for two adjacent
    // edges it takes an end away from their shared corner. Flags 12 share row 0, column 0, so it
    // goes to the last column of row 0 and points along +X. Other combinations, such as opposite
    // edges, get no Z ruler or title.
    switch (nEdgeFlags) {
      case 1: case 3: zRow = g.ny - 1, zColumn = 0, dx = -1, dy = 0; break;
      case 2: case 10: zRow = g.ny - 1, zColumn = g.nx - 1, dx = 0, dy = 1; break;
      case 4: case 5: zRow = 0, zColumn = 0, dx = 0, dy = -1; break;
      case 8: case 12: zRow = 0, zColumn = g.nx - 1, dx = 1, dy = 0; break;
      default: bZ = false;
    }
    if (bShowsX) {
      const int row = (nEdgeFlags & 8) ? 0 : g.ny - 1;
      StandardColour(nColourIndex);
      DrawWall(g, true, row);
      glCullFace(row == 0 ? GL_FRONT : GL_BACK);
      CheckGLError();
      const float P[3] = {g.o[0], g.o[1] + row * g.s[1] / (g.ny - 1), g.o[2]}, e[3] = {g.s[0], 0, 0};
      DrawEdgeRuler(g, P, e, bShowGraduations, fTickLength, xAxis);
    }
    if (bShowsY) {
      const int column = (nEdgeFlags & 4) ? 0 : g.nx - 1;
      // The X ruler leaves its line colour current, so the wall colour has to be set again.
      StandardColour(nColourIndex);
      DrawWall(g, false, column);
      const float P[3] = {g.o[0] + column * g.s[0] / (g.nx - 1), g.o[1], g.o[2]}, e[3] = {0, g.s[1], 0};
      DrawEdgeRuler(g, P, e, bShowGraduations, fTickLength, yAxis);
    }
    if (bZ && bShowGraduations) DrawZRuler(g, zRow, zColumn, dx, dy, fTickLength, zAxis);
    const float black[4] = {0, 0, 0, 1};
    CornerLines(g, nEdgeFlags, black);
    // Titles come last because drawing them turns the depth test off until the guard pops. A null
    // font colour falls back to black.
    if (bShowGraduations)
      DrawTitles(g, nEdgeFlags, bShowsX, bShowsY, bZ, zRow, zColumn, xAxis, yAxis, zAxis, pFont,
                 pFontColour ? pFontColour : black, fTickLength);
    guard.Pop();
  } catch (CGLException* e) {
    return static_cast<int>(e->m_nCode);
  }
  return 0;
}
