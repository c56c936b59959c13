// A surface studiable as a mesh: one vertex per grid point at the level of detail asked for (the
// studiable resampled to it), normals, palette colours, texture coordinates, and index lists that cut
// the grid into triangle strips (loose triangles where the mask breaks them) or points, by rendering
// mode. It owns the two line meshes of the grid lines along X and along Y.
#pragma once

#include <list>
#include <memory>

#include "GLLineMesh.h"

class CProxyBarGraph;

// Rendering modes whose index lists are the same.
BOOL IsLineRenderingMode(int nMode);     // 0, 1, 3, 5, 6, 11
BOOL IsSurfaceRenderingMode(int nMode);  // 2, 7, 10, 12

// A copy of the mask whose points near the rim of a wafer are non-measured: the flat (kind 0) or the
// notch (kind 1) on the right of the grid, turned by the angle (degrees) about the grid centre. Null
// when memory is short.
CMask* MakeWaferMask(const CMask& source, int nKind, double dAngle);

class CGLSurfaceMesh : public CGLMesh {
 public:
  CGLSurfaceMesh();
  ~CGLSurfaceMesh() override;

  // Meshes the studiable on nx x ny points (resampled when its size differs) into a block of the
  // scale's extent. pPaletteColours: 250 entries of 4 bytes (blue, green, red, unused). FALSE for no
  // studiable, a grid under 8 x 8, a failed resampling or a cancel.
  virtual BOOL Build(const CKXMatrix16* pStudiable, int nNx, int nNy, const float* pScale,
                     const CZAxisDisplayPrefs* pZAxisPrefs, const CGLAxisInfos* pZAxisInfo, BOOL bFlatOrNotchOn,
                     int nFlatOrNotchKind, double dFlatOrNotchAngle, const BYTE* pPaletteColours);
  // The index lists of the mode, and the groups of the surface runs of the line modes: drawn in pass 0
  // when the surface is filled (always in modes 3 and 11), else in no pass.
  virtual BOOL SetDrawMode(int nMode, BOOL bFillSurface);
  virtual BOOL ComputeNormals();
  // New palette colours of the mesh and of its line meshes.
  virtual BOOL UpdateColors(const CKXMatrix16* pStudiable, const CZAxisDisplayPrefs* pZAxisPrefs,
                            const CGLAxisInfos* pZAxisInfo, const BYTE* pPaletteColours);
  virtual BOOL ComputeVertices(const CKXMatrix16* pStudiable, const float* pScale, const float* pOffset, LONG zLow,
                               LONG zHigh);
  virtual BOOL ComputeColors(const CKXMatrix16* pStudiable, const CZAxisDisplayPrefs* pZAxisPrefs,
                             const CGLAxisInfos* pZAxisInfo, const BYTE* pPaletteColours);
  virtual BOOL ComputeTexCoords();
  // Without bForce nothing is rebuilt when the mode keeps the same kind of lists.
  virtual BOOL BuildIndices(int nMode, BOOL bForce);
  // A new Z extent of the block: vertices and normals follow (the normals are marked stale).
  BOOL SetZScale(float fNewScaleZ);

  int nx = 0, ny = 0;
  float scale[3] = {1, 1, 1};
  BOOL normalsStale = TRUE;
  std::unique_ptr<CMask> mask;  // of the studiable as meshed; null when it has none
  int drawMode = 7;
  float rulerFillColour[4] = {0.75f, 0.75f, 0.75f, 1};
  float rulerLineColour[4] = {0, 0, 0, 1};
  SmartRef<CGLLineMesh> xLinesMesh;
  SmartRef<CGLLineMesh> yLinesMesh;
  std::list<long> lineModePolygons;  // positions in polygons of the surface runs of a line mode

 private:
  // The studiable itself, or its copy resampled to the grid held in pResampled; null on failure.
  const CKXMatrix16* MatrixOnGrid(const CKXMatrix16* pStudiable, std::unique_ptr<CKXMatrix16>& pResampled,
                                  const CProxyBarGraph& progress) const;
  BOOL Triangulate(const CProxyBarGraph& progress, bool bRecordLinePolygons);
  bool IsMeshed(int j, int i) const;
};
