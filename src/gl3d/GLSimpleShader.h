// The user's shader of the custom-shading mode: which vertex arrays and texturing it switches on, the
// texture picture and environment mode, a material, and the plane and projection offsets its files
// carry.
#pragma once

#include "CString.h"
#include "GLMaterial.h"
#include "GLRef.h"
#include "GLShader.h"
#include "GLTexture.h"

class CGLSimpleShader : public CGLShader {
 public:
  CGLSimpleShader() = default;
  // One pass.
  int GetPassCount() override { return 1; }
  // The switches, colour, environment mode, material and texture of the shader, and the pointers of
  // the arrays it enables. 0 or the GL error.
  int BeginRender(int nPass, CGLVertexBuffer* pVertexBuffer) override;
  // Restores nothing: the surface shader's attribute guards undo the state.
  int EndRender(int, CGLVertexBuffer*) override { return 0; }
  // Every member; the texture is shared.
  CGLShader* Clone() override;
  // A shader file's block (any order, case, blanks, comments, unknown keys); TRUE only when the
  // opening tag was seen and the closing one reached. A bad material block refuses the file.
  BOOL Read(CStdioFile* pFile) override;
  // Every stored member, the material block included; FALSE, without the closing tag, when the
  // material cannot be written.
  BOOL Write(CStdioFile* pFile) override;
  // The picture at the path as the texture, kept only when it decodes; the path is taken anyway.
  void LoadTexture(const CString& strPath);

  BOOL vertexArray = TRUE;
  BOOL colorArray = TRUE;
  BOOL normalArray = FALSE;
  BOOL texture2D = FALSE;
  BOOL texCoordArray = FALSE;
  CString texturePath;
  SmartRef<CRGBATexture> texture;
  GLenum textureEnvMode = GL_REPLACE;
  float colour[4] = {0.5f, 0.5f, 0.5f, 1};
  CGLMaterial material;
  BOOL useFirstPassNearPlaneOffset = FALSE;
  double firstPassNearPlaneOffset = 0;
  double firstPassFarPlaneOffset = 0;
  BOOL useProjectionOffset = FALSE;
  double projectionOffset = 0;
};

// The shader to a file the user names (last path in "Settings\\GLShader"): 1 written, 2 failed, else
// the dialog's cancel result.
int SaveShaderFile(CGLSimpleShader* pShader);
// A shader from a file the user picks: 1 with a new shader owned by the caller, 2 failed (or no output
// argument), else the dialog's cancel result.
int LoadShaderFile(CGLSimpleShader** ppShader);
