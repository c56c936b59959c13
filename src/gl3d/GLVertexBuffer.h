// The arrays of a mesh that shaders bind: vertices and normals (3 floats each), colours (4 bytes) and
// texture coordinates (2 floats).
#pragma once

#include <vector>

#include "WinTypes.h"

template <class T>
struct CGLColor {
  T r = 0, g = 0, b = 0, a = 0;
  bool operator==(const CGLColor&) const = default;
};

template <class T>
struct CGLUVCoords {
  T u = 0, v = 0;
  bool operator==(const CGLUVCoords&) const = default;
};

struct CGLVertex3 {
  float x = 0, y = 0, z = 0;
  bool operator==(const CGLVertex3&) const = default;
};

class CGLVertexBuffer {
 public:
  void Clear() {
    m_Vertices.clear();
    m_Normals.clear();
    m_Colors.clear();
    m_UVs.clear();
  }
  std::vector<CGLVertex3> m_Vertices;
  std::vector<CGLVertex3> m_Normals;
  std::vector<CGLColor<unsigned char>> m_Colors;
  std::vector<CGLUVCoords<float>> m_UVs;
};
