/*
 * Draws a mesh's index runs for one pass, either directly or through a display list compiled on
 * first use, and measures the mesh's box. Draw picks the way; when the list way fails it turns
 * lists off and draws the pass again directly. Lists belong to an OpenGL context, so drawing and
 * freeing need a current one.
 */
#include "GLMesh.h"

#include <algorithm>

#include "ProxyBarGraph.h"
#include "WinGL.h"

CGLMesh::~CGLMesh() {
  // the lists live in the context's share group: without a current context they cannot be deleted
  if (wglGetCurrentContext()) FreeDisplayLists();
}

void CGLMesh::FreeDisplayLists() {
  for (CGLDisplayList& list : displayLists) list.ReleaseList();
  displayLists.clear();
}

BOOL CGLMesh::ComputeBoundingBox(const CGLVertex3* v, size_t n) {
  if (!v || n < 1) return FALSE;
  // Starts from the first vertex and not from zero, which would pull the origin into the box of a
  // mesh lying away from it.
  float lo[3] = {v[0].x, v[0].y, v[0].z}, hi[3] = {v[0].x, v[0].y, v[0].z};
  for (size_t i = 1; i < n; ++i) {
    const float p[3] = {v[i].x, v[i].y, v[i].z};
    for (int k = 0; k < 3; ++k) {
      lo[k] = std::min(lo[k], p[k]);
      hi[k] = std::max(hi[k], p[k]);
    }
  }
  for (int k = 0; k < 3; ++k) {
    boxOrigin[k] = lo[k];
    boxSize[k] = hi[k] - lo[k];
  }
  return TRUE;
}

int CGLMesh::Draw(int nPass, IBarGraph* pProgressWindow) {
  const CProxyBarGraph progress(pProgressWindow);
  if (!useDisplayLists) return DrawPolygons(nPass, progress);
  if (DrawThroughDisplayList(nPass, progress) == 0) return 0;
  useDisplayLists = FALSE;
  FreeDisplayLists();
  return DrawPolygons(nPass, progress);
}

int CGLMesh::DrawPolygons(int nPass, const CProxyBarGraph& progress) {
  CNewProxyBagraphLevel level(progress);
  const int n = static_cast<int>(polygons.size());
  const long long nIndices = static_cast<long long>(indices.size());
  for (int i = 0; i < n; ++i) {
    if (i % 10 == 0) level.SetProgress(i, n);
    const CGLPolygon& p = polygons[i];
    if (p.group != -1 && p.group != nPass) continue;
    // The sum is taken in 64 bits: a first position near the int limit plus a count would overflow
    // an int and could pass the test.
    if (p.first < 0 || p.count <= 0 || static_cast<long long>(p.first) + p.count > nIndices) continue;
    glDrawElements(p.mode, p.count, GL_UNSIGNED_INT, indices.data() + p.first);
    // An error still pending from earlier OpenGL calls shows up here too and ends the pass.
    if (const GLenum e = glGetError()) return static_cast<int>(e);
  }
  return 0;
}

int CGLMesh::DrawThroughDisplayList(int nPass, const CProxyBarGraph& progress) {
  if (nPass < 0) return 0;
  if (displayLists.size() < static_cast<size_t>(nPass) + 1) displayLists.resize(static_cast<size_t>(nPass) + 1);
  // Taken after the resize, which may move the entries.
  CGLDisplayList& list = displayLists[nPass];
  if (list.m_bValid) {
    // The flag is our own record; OpenGL is asked as well, since the list may be unknown in the
    // context now current.
    if (glIsList(static_cast<GLuint>(list.m_nId))) {
      glCallList(static_cast<GLuint>(list.m_nId));
      return static_cast<int>(glGetError());
    }
    list.ReleaseList();
  }
  if (const GLenum e = list.BeginList(GL_COMPILE_AND_EXECUTE)) return static_cast<int>(e);
  const int nDrawn = DrawPolygons(nPass, progress);
  // The list is closed even after a failed drawing, as OpenGL would otherwise stay in list
  // compilation. The drawing's error is reported ahead of this one.
  const GLenum e = list.EndList();
  if (nDrawn) return nDrawn;
  return static_cast<int>(e);
}
