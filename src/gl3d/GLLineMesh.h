// Grid lines of a meshed surface: polylines along X (one per row) or along Y (one per column), broken
// at non-measured points, and the shader that draws them in front of a filled surface.
#pragma once

#include "GLMesh.h"
#include "GLShader.h"
#include "WinTypes.h"

class CGLAxisInfos;
class CKXMatrix16;
class CMask;
class CZAxisDisplayPrefs;

// The colour of a palette position v (0..249, clamped; a non-finite v takes entry 0): linear
// interpolation between the two nearest of the 250 entries (blue, green, red, unused byte), alpha 255.
CGLColor<unsigned char> PaletteColourAt(double v, const BYTE* pPaletteColours);
// The colour of non-measured points.
constexpr CGLColor<unsigned char> NON_MEASURED_VERTEX_COLOUR = {255, 255, 255, 128};

class CGLLineMesh : public CGLMesh {
 public:
  // Vertices and colours of every grid point (column j, row i at j * ny + i in direction 0, at
  // i * nx + j in direction 1), one line strip per run of measured points of a column (direction 0)
  // or a row (direction 1). Samples outside [zLow, zHigh], and non-measured points of pMask, are drawn
  // at the bound (zLow for non-measured ones). FALSE without a studiable.
  BOOL Build(const CKXMatrix16* pStudiable, const CMask* pMask, int nDirection, const CZAxisDisplayPrefs* pZAxisPrefs,
             const CGLAxisInfos* pZAxisInfo, const BYTE* pPaletteColours, const float* scale, const float* offset,
             LONG zLow, LONG zHigh, IBarGraph* pProgressWindow);
  // Palette colours by the Z display settings; non-measured points of the studiable's own mask take
  // NON_MEASURED_VERTEX_COLOUR. FALSE without palette colours.
  BOOL ComputeColors(const CKXMatrix16* pStudiable, const CZAxisDisplayPrefs* pZAxisPrefs, const BYTE* pPaletteColours);
  // Multiplies every z by the factor.
  BOOL SetZScale(float fFactor);
  // Draws every nStep-th line only (the last one kept, the mesh's edge): lines closer on the screen
  // than a few pixels beat with the pixel grid into moire waves. TRUE when the drawn lines changed.
  BOOL SetLineStep(int nStep);
  // The vertex of line k (column or row) halfway along it.
  const CGLVertex3* MiddleOfLine(int k) const;

  int direction = 0;  // 0 lines along Y (one per column), 1 along X (one per row)
  int lineCount = 0;
  int lineStep = 1;
  std::vector<int> polygonLines;  // the line each polygon belongs to
};

class CGLLineShader : public CGLShader {
  DECLARE_DYNAMIC(CGLLineShader)
 public:
  CGLLineShader() = default;
  CGLLineShader(BOOL bSingleColour, const float* pColour, float fLineWidth);
  int GetPassCount() override { return 1; }
  int BeginRender(int nPass, CGLVertexBuffer* pVertexBuffer) override;
  int EndRender(int, CGLVertexBuffer*) override { return 0; }
  CGLShader* Clone() override;
  BOOL Read(CStdioFile*) override { return FALSE; }
  BOOL Write(CStdioFile*) override { return FALSE; }

  BOOL singleColour = FALSE;
  float colour[4] = {0, 0, 0, 1};
  float lineWidth = 1;
};
