// Drawable geometry of the 3-D view: vertex arrays, an index list cut into primitive runs, one display
// list per pass and the bounding box.
#pragma once

#include <vector>

#include "GLDisplayList.h"
#include "GLRef.h"
#include "GLVertexBuffer.h"
#include "Object.h"
#include "WinGL.h"

class CProxyBarGraph;
class IBarGraph;

// One primitive run of the index list.
struct CGLPolygon {
  UINT mode = GL_TRIANGLE_STRIP;  // GL_POINTS, GL_LINE_STRIP, GL_TRIANGLES or GL_TRIANGLE_STRIP
  int first = 0;                  // first position in the index list
  int count = 0;
  int group = -1;  // -1 drawn in every pass; n >= 0 only in pass n; -2 in none
  bool operator==(const CGLPolygon&) const = default;
};

class CGLMesh : public Ref<CObject> {
 public:
  CGLMesh() = default;
  ~CGLMesh() override;
  CGLMesh(const CGLMesh&) = delete;
  CGLMesh& operator=(const CGLMesh&) = delete;

  // The polygons of the pass, directly or through the pass's display list (a list that fails switches
  // the mesh to direct drawing for good). 0 or the GL error.
  int Draw(int nPass, IBarGraph* pProgressWindow);
  // glDrawElements of every polygon of the pass whose range is valid; the first GL error.
  int DrawPolygons(int nPass, const CProxyBarGraph& progress);
  // Calls the pass's compiled list, else compiles it while drawing. 0 or the GL error.
  int DrawThroughDisplayList(int nPass, const CProxyBarGraph& progress);
  // The minimum corner and the extent of the vertices; FALSE for none.
  BOOL ComputeBoundingBox(const CGLVertex3* pVertices, size_t n);
  // Every compiled list goes back to the pool; the table empties.
  void FreeDisplayLists();

  BOOL useDisplayLists = FALSE;
  CGLVertexBuffer buffers;
  std::vector<unsigned int> indices;
  std::vector<CGLPolygon> polygons;
  float boxOrigin[3] = {0, 0, 0};
  float boxSize[3] = {0, 0, 0};
  std::vector<CGLDisplayList> displayLists;
};
