/*
 * Puts one fixed-function pass into OpenGL from the shader's stored members. BeginRender first
 * forces a known set of capabilities, then applies the shader's own switches, colour, material and
 * texture, and last points GL at the arrays of the vertex buffer. The two helpers throw on a GL
 * error, and BeginRender turns that throw into its return code, so its caller tests a number.
 */
#include "GLSimpleShader.h"

#include <algorithm>
#include <new>

#include "GLException.h"
#include "GLVertexBuffer.h"

namespace {

void SimpleShaderSwitch(GLenum cap, bool on) {
  on ? glEnable(cap) : glDisable(cap);
  CheckGLError();
}

// An array is enabled for the value 1 alone, the same test BeginRender makes before it sets a
// pointer; so an enabled array is one that also gets its pointer.
void SimpleShaderArray(GLenum array, BOOL on) {
  on == 1 ? glEnableClientState(array) : glDisableClientState(array);
  CheckGLError();
}

}  // namespace

// Null when memory is short. The copy is made member by member, so a member added to the class
// must be added here too, or clones keep its default.
CGLShader* CGLSimpleShader::Clone() {
  auto* p = new (std::nothrow) CGLSimpleShader;
  if (!p) return nullptr;
  p->vertexArray = vertexArray;
  p->colorArray = colorArray;
  p->normalArray = normalArray;
  p->texture2D = texture2D;
  p->texCoordArray = texCoordArray;
  p->texturePath = texturePath;
  p->texture = texture;
  p->textureEnvMode = textureEnvMode;
  std::copy(colour, colour + 4, p->colour);
  p->material = material;
  p->useFirstPassNearPlaneOffset = useFirstPassNearPlaneOffset;
  p->firstPassNearPlaneOffset = firstPassNearPlaneOffset;
  p->firstPassFarPlaneOffset = firstPassFarPlaneOffset;
  p->useProjectionOffset = useProjectionOffset;
  p->projectionOffset = projectionOffset;
  return p;
}

int CGLSimpleShader::BeginRender(int, CGLVertexBuffer* b) {
  try {
    SimpleShaderSwitch(GL_ALPHA_TEST, false);
    SimpleShaderSwitch(GL_AUTO_NORMAL, false);
    SimpleShaderSwitch(GL_DITHER, true);
    SimpleShaderSwitch(GL_POLYGON_SMOOTH, true);
    SimpleShaderSwitch(GL_NORMALIZE, false);
    SimpleShaderSwitch(GL_DEPTH_TEST, true);
    SimpleShaderSwitch(GL_CULL_FACE, false);
    glFrontFace(GL_CCW);
    CheckGLError();
    glCullFace(GL_BACK);
    CheckGLError();
    SimpleShaderSwitch(GL_TEXTURE_2D, texture2D == 1);
    SimpleShaderArray(GL_TEXTURE_COORD_ARRAY, texCoordArray);
    SimpleShaderArray(GL_COLOR_ARRAY, colorArray);
    SimpleShaderArray(GL_NORMAL_ARRAY, normalArray);
    SimpleShaderArray(GL_VERTEX_ARRAY, vertexArray);
    glColor4fv(colour);
    CheckGLError();
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, static_cast<GLint>(textureEnvMode));
    CheckGLError();
    material.Apply();
    // A non-zero result of Bind ends the pass here, before the array pointers are set, and with
    // the state above already changed.
    if (texture)
      if (const GLenum e = texture->Bind(0, GL_RGBA, 0)) return static_cast<int>(e);
    if (vertexArray == 1) {
      // Stride 0 means tightly packed: 12 bytes from one position to the next. GL keeps the
      // address and reads it when drawing, so the vector must not be resized before then.
      glVertexPointer(3, GL_FLOAT, 0, b ? b->m_Vertices.data() : nullptr);
      CheckGLError();
    }
    if (normalArray == 1) {
      glNormalPointer(GL_FLOAT, 0, b ? b->m_Normals.data() : nullptr);
      CheckGLError();
    }
    if (colorArray == 1) {
      glColorPointer(4, GL_UNSIGNED_BYTE, 0, b ? b->m_Colors.data() : nullptr);
      CheckGLError();
    }
    if (texCoordArray == 1) {
      glTexCoordPointer(2, GL_FLOAT, 0, b ? b->m_UVs.data() : nullptr);
      CheckGLError();
    }
  } catch (CGLException* e) {
    return static_cast<int>(e->m_nCode);
  }
  return 0;
}
