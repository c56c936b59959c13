// The shader of a surface scene element: per rendering mode, the passes the surface needs and the GL
// state and arrays of each (palette colours, a texture, lighting through normals and a material,
// points, or a plain fill that hides the grid lines); the custom-shading mode hands its passes to the
// user's shader.
#pragma once

#include <memory>

#include "GLClientAttribGuard.h"
#include "GLException.h"
#include "GLMaterial.h"
#include "GLShader.h"

// FALSE for modes 5, 6, 7 and 12, whose colours are not the palette's.
BOOL ModeShowsColourScale(int nMode);

class CGLSurfaceShader : public CGLShader {
  DECLARE_DYNAMIC(CGLSurfaceShader)
 public:
  // Keeps a clone of pCustomShader (not owned) when the clone is of the same class.
  CGLSurfaceShader(CGLShader* pCustomShader, int nMode, BOOL bLighting, const float* pBaseColour,
                   const float* pMeshColour, float fPointSize, BOOL bFillSurface);
  ~CGLSurfaceShader() override;
  CGLSurfaceShader(const CGLSurfaceShader&) = delete;
  CGLSurfaceShader& operator=(const CGLSurfaceShader&) = delete;

  int GetPassCount() override;
  // Pushes all server and client attributes (held until EndRender), then sets the state of the mode.
  // On failure the pushed attributes are popped again and the GL error returned.
  int BeginRender(int nPass, CGLVertexBuffer* pVertexBuffer) override;
  int EndRender(int nPass, CGLVertexBuffer* pVertexBuffer) override;
  CGLShader* Clone() override;
  BOOL Read(CStdioFile*) override { return FALSE; }
  BOOL Write(CStdioFile*) override { return FALSE; }
  // The same settings; the custom shaders are not compared.
  BOOL IsSameAs(const CGLSurfaceShader& other) const;

  int mode;
  BOOL lighting;
  float baseColour[4];
  float meshColour[4];
  float pointSize;
  BOOL fillSurface;
  CGLMaterial material;
  std::unique_ptr<CGLShader> customShader;
  std::unique_ptr<GLAttribGuard> attribGuard;
  std::unique_ptr<GLClientAttribGuard> clientAttribGuard;

 private:
  void SetState(int nPass, CGLVertexBuffer* pVertexBuffer);
  // Pops what BeginRender pushed; the first GL error of the pops, else 0.
  int ReleaseGuards();
};
