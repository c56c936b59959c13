/*
 * Prepares fixed-function OpenGL for each pass that draws a surface and puts the caller's state
 * back afterwards. The caller asks GetPassCount first, then brackets each pass with BeginRender
 * and EndRender. BeginRender stores the two attribute guards in members, then lets the custom
 * shader set up the pass or runs SetState, which lays down a common baseline and adds what the
 * mode needs. A CGLException raised during setup ends in BeginRender, which logs it and returns
 * its code.
 */
#include "GLSurfaceShader.h"

#include <algorithm>
#include <new>

#include "GLVectors.h"
#include "GLVertexBuffer.h"
#include "SpyLog.h"

BOOL ModeShowsColourScale(int nMode) { return !(nMode == 5 || nMode == 6 || nMode == 7 || nMode == 12); }

IMPLEMENT_DYNAMIC(CGLSurfaceShader, CGLShader)

CGLSurfaceShader::CGLSurfaceShader(CGLShader* pCustomShader, int nMode, BOOL bLighting, const float* pBaseColour,
                                   const float* pMeshColour, float fPointSize, BOOL bFillSurface)
    : mode(nMode), lighting(bLighting), pointSize(fPointSize), fillSurface(bFillSurface) {
  std::copy(pBaseColour, pBaseColour + 4, baseColour);
  std::copy(pMeshColour, pMeshColour + 4, meshColour);
  if (pCustomShader) {
    customShader.reset(pCustomShader->Clone());
    // A clone of another runtime class, as when a derived shader inherits its parent's Clone,
    // would draw differently, so it is dropped; mode 9 then reports no passes.
    if (customShader && customShader->GetRuntimeClass() != pCustomShader->GetRuntimeClass()) customShader.reset();
  }
}

CGLSurfaceShader::~CGLSurfaceShader() {
  // Destructors are noexcept by default, so an exception leaving this one would end the program.
  try {
    ReleaseGuards();
  } catch (...) {
  }
}

// Pops in the reverse of the push order, client before server. Each pop has its own try, so a
// failure of the first does not leave the second pushed. The guards are reset afterwards, which
// makes a second call do nothing and return 0.
int CGLSurfaceShader::ReleaseGuards() {
  int nError = 0;
  try {
    if (clientAttribGuard) clientAttribGuard->Pop();
  } catch (CGLException* e) {
    nError = static_cast<int>(e->m_nCode);
  }
  clientAttribGuard.reset();
  try {
    if (attribGuard) attribGuard->Pop();
  } catch (CGLException* e) {
    if (!nError) nError = static_cast<int>(e->m_nCode);
  }
  attribGuard.reset();
  return nError;
}

int CGLSurfaceShader::GetPassCount() {
  switch (mode) {
    // These modes use the pass just to fill the surface; without the fill the count is 0 and
    // BeginRender is not needed.
    case 0: case 1: case 5: case 6: return fillSurface ? 1 : 0;
    case 9: return customShader ? customShader->GetPassCount() : 0;
    default: return 1;
  }
}

CGLShader* CGLSurfaceShader::Clone() {
  // The constructor clones the custom shader again, so the two objects share nothing. The material
  // and the guards are not carried over. Null when the memory for the object is lacking.
  return new (std::nothrow)
      CGLSurfaceShader(customShader.get(), mode, lighting, baseColour, meshColour, pointSize, fillSurface);
}

BOOL CGLSurfaceShader::IsSameAs(const CGLSurfaceShader& o) const {
  // Floats are compared exactly; a NaN in a colour makes a shader differ even from itself.
  return mode == o.mode && lighting == o.lighting && Vec4Equal(baseColour, o.baseColour) &&
         Vec4Equal(meshColour, o.meshColour) && pointSize == o.pointSize && fillSurface == o.fillSurface;
}

namespace {

void EnableCapability(GLenum cap, bool on) {
  on ? glEnable(cap) : glDisable(cap);
  CheckGLError();
}

}  // namespace

void CGLSurfaceShader::SetState(int nPass, CGLVertexBuffer* b) {
  // Pushing attributes saves them but does not reset them, so the baseline is set explicitly; the
  // mode branches below state just their differences from it.
  EnableCapability(GL_ALPHA_TEST, false);
  EnableCapability(GL_AUTO_NORMAL, false);
  EnableCapability(GL_DITHER, true);
  EnableCapability(GL_POLYGON_SMOOTH, true);
  EnableCapability(GL_NORMALIZE, false);
  EnableCapability(GL_DEPTH_TEST, true);
  EnableCapability(GL_TEXTURE_2D, false);
  EnableCapability(GL_CULL_FACE, true);
  glFrontFace(GL_CCW);
  CheckGLError();
  glCullFace(GL_BACK);
  CheckGLError();
  glColor4fv(baseColour);
  CheckGLError();
  // Modulate multiplies the texel by the lit colour; without lighting, replace shows the texel as
  // it is, whatever the current colour.
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, lighting ? GL_MODULATE : GL_REPLACE);
  CheckGLError();
  const GLfloat white[4] = {1, 1, 1, 1};
  glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, white);
  CheckGLError();
  // Sets the surface slightly back: a depth of 0.5 in the default range becomes 0.001 + 0.999 *
  // 0.5 = 0.5005 here, so lines drawn at the same place with the default range win the depth test.
  glDepthRange(0.001, 1.0);
  CheckGLError();
  const bool bLineMode = mode == 0 || mode == 1 || mode == 5 || mode == 6;
  if (mode != 4 && mode != 8 && mode != 9) {
    EnableCapability(GL_CULL_FACE, false);
    if (mode == 7 || mode == 10 || mode == 12 || (mode == 11 && nPass == 0)) {
      EnableCapability(GL_TEXTURE_2D, true);
      // Drops fragments whose alpha is 0.1 or less, so texels with alpha 0 leave holes in the
      // surface instead of writing colour and depth.
      EnableCapability(GL_ALPHA_TEST, true);
      glAlphaFunc(GL_GREATER, 0.1f);
      CheckGLError();
    }
    if (lighting) {
      material.m_bColorMaterial = bLineMode;
      if (bLineMode) std::copy(meshColour, meshColour + 4, material.m_Color);
      material.Apply();
    }
  }
  glEnableClientState(GL_VERTEX_ARRAY);
  CheckGLError();
  // GL keeps the address and reads the array at drawing time, so the buffer must neither be freed
  // nor resized before the pass ends. The same holds for the normals, colours and texture
  // coordinates.
  glVertexPointer(3, GL_FLOAT, 0, b ? b->m_Vertices.data() : nullptr);
  CheckGLError();
  if (lighting) {
    glEnableClientState(GL_NORMAL_ARRAY);
    CheckGLError();
    glNormalPointer(GL_FLOAT, 0, b ? b->m_Normals.data() : nullptr);
    CheckGLError();
  }
  glDepthFunc(GL_LEQUAL);
  CheckGLError();
  switch (mode) {
    case 0: case 1: case 5: case 6:
      glColor4fv(meshColour);
      CheckGLError();
      break;
    // Points show their own colours unlit, then share the colour array of modes 2 and 3.
    case 4:
      EnableCapability(GL_LIGHTING, false);
      glPointSize(pointSize);
      CheckGLError();
      [[fallthrough]];
    case 2: case 3:
      glEnableClientState(GL_COLOR_ARRAY);
      CheckGLError();
      glColorPointer(4, GL_UNSIGNED_BYTE, 0, b ? b->m_Colors.data() : nullptr);
      CheckGLError();
      break;
    // continuous and photo drape the height-coloured texture too: without coordinates every fragment
    // took the one texel at (0, 0) and the surface showed as a flat sheet of a single colour
    case 7: case 10: case 11: case 12:
      glEnableClientState(GL_TEXTURE_COORD_ARRAY);
      CheckGLError();
      glTexCoordPointer(2, GL_FLOAT, 0, b ? b->m_UVs.data() : nullptr);
      CheckGLError();
      break;
    default: break;
  }
}

int CGLSurfaceShader::BeginRender(int nPass, CGLVertexBuffer* pVertexBuffer) {
  int nResult = 0;
  try {
    ReleaseGuards();  // guards still held are popped before the new push
    attribGuard = std::make_unique<GLAttribGuard>(0xFFFFF);
    clientAttribGuard = std::make_unique<GLClientAttribGuard>(0xFFFFFFFF);
    if (mode == 9 && customShader) {
      // A nonzero code from the custom shader counts as a failure too, so the guards are popped
      // below.
      nResult = customShader->BeginRender(nPass, pVertexBuffer);
    } else {
      SetState(nPass, pVertexBuffer);
    }
  } catch (CGLException* e) {
    CString text;
    text.Format(u"DEBUG ERROR: CGLSurfaceShader::BeginRender() failed, %s", e->m_strText.GetString());
    SpyLogWrite(text);
    nResult = static_cast<int>(e->m_nCode);
  } catch (const std::bad_alloc&) {
    nResult = GL_OUT_OF_MEMORY;
  }
  // the drawing loop ends the pass without EndRender: nothing may stay pushed
  if (nResult) ReleaseGuards();
  return nResult;
}

int CGLSurfaceShader::EndRender(int nPass, CGLVertexBuffer* pVertexBuffer) {
  int nResult = 0;
  // The custom shader ends its pass while the guards are still held; they are popped even if it
  // reports an error, and its error takes precedence over one from the pops.
  if (mode == 9 && customShader) nResult = customShader->EndRender(nPass, pVertexBuffer);
  const int nPop = ReleaseGuards();
  return nResult ? nResult : nPop;
}
