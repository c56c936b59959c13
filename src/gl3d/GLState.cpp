/*
 * Puts OpenGL state back to fixed values and maps GL constant names to their numbers. The reset
 * functions need a current context and are independent of each other: pixel storage, pixel
 * transfer, client arrays and general state are each reset by their own call. The names live in
 * one shared table, which must be filled before a lookup can find anything.
 */
#include "GLState.h"

#include "GLException.h"

// Pixel rows are then read and written without skips or byte swaps. Alignment 4 pads each row to a
// multiple of four bytes: five RGB pixels of one byte a channel take 15 bytes, and the next row
// starts at 16.
void ResetPixelStore() {
  const std::pair<GLenum, GLint> values[] = {
      {GL_PACK_SWAP_BYTES, 0},   {GL_PACK_ROW_LENGTH, 0},    {GL_PACK_SKIP_ROWS, 0},      {GL_PACK_SKIP_PIXELS, 0},
      {GL_PACK_ALIGNMENT, 4},    {GL_UNPACK_SWAP_BYTES, 0},  {GL_UNPACK_LSB_FIRST, 0},    {GL_UNPACK_ROW_LENGTH, 0},
      {GL_UNPACK_SKIP_ROWS, 0},  {GL_UNPACK_SKIP_PIXELS, 0}, {GL_UNPACK_ALIGNMENT, 4}};
  for (const auto& [name, value] : values) {
    glPixelStorei(name, value);
    CheckGLError();
  }
}

// Scale 1 and bias 0 make the transfer an identity, so pixel values pass through unchanged.
void ResetPixelTransfer() {
  for (GLenum name : {GL_MAP_COLOR, GL_MAP_STENCIL, GL_INDEX_SHIFT, GL_INDEX_OFFSET}) {
    glPixelTransferi(name, 0);
    CheckGLError();
  }
  for (GLenum name : {GL_RED_SCALE, GL_GREEN_SCALE, GL_BLUE_SCALE, GL_ALPHA_SCALE, GL_DEPTH_SCALE}) {
    glPixelTransferf(name, 1.f);
    CheckGLError();
  }
  for (GLenum name : {GL_RED_BIAS, GL_GREEN_BIAS, GL_BLUE_BIAS, GL_ALPHA_BIAS, GL_DEPTH_BIAS}) {
    glPixelTransferf(name, 0.f);
    CheckGLError();
  }
}

// An array left enabled would be read by the next array draw through its last pointer, which may
// no longer be valid.
void DisableClientArrays() {
  for (GLenum a : {GL_COLOR_ARRAY, GL_EDGE_FLAG_ARRAY, GL_INDEX_ARRAY, GL_NORMAL_ARRAY, GL_TEXTURE_COORD_ARRAY,
                   GL_VERTEX_ARRAY}) {
    glDisableClientState(a);
    CheckGLError();
  }
}

void ResetGLState() {
  static const std::pair<GLenum, bool> capabilities[] = {
      {GL_ALPHA_TEST, false},       {GL_AUTO_NORMAL, false},
      {GL_BLEND, false},            {GL_COLOR_LOGIC_OP, false},
      {GL_CULL_FACE, true},         {GL_DEPTH_TEST, true},
      {GL_DITHER, true},            {GL_FOG, false},
      {GL_LOGIC_OP, false},         {GL_LIGHTING, false},
      {GL_LINE_SMOOTH, false},      {GL_LINE_STIPPLE, false},
      {GL_LOGIC_OP, false},         {GL_MAP1_COLOR_4, false},
      {GL_MAP1_INDEX, false},       {GL_MAP1_NORMAL, false},
      {GL_MAP1_TEXTURE_COORD_1, false}, {GL_MAP1_TEXTURE_COORD_2, false},
      {GL_MAP1_TEXTURE_COORD_3, false}, {GL_MAP1_TEXTURE_COORD_4, false},
      {GL_MAP1_VERTEX_3, false},    {GL_MAP1_VERTEX_4, false},
      {GL_MAP2_COLOR_4, false},     {GL_MAP2_INDEX, false},
      {GL_MAP2_NORMAL, false},      {GL_MAP2_TEXTURE_COORD_1, false},
      {GL_MAP2_TEXTURE_COORD_2, false}, {GL_MAP2_TEXTURE_COORD_3, false},
      {GL_MAP2_TEXTURE_COORD_4, false}, {GL_MAP2_VERTEX_3, false},
      {GL_MAP2_VERTEX_4, false},    {GL_NORMALIZE, false},
      {GL_POINT_SMOOTH, false},     {GL_POLYGON_OFFSET_LINE, false},
      {GL_POLYGON_OFFSET_POINT, false}, {GL_POLYGON_SMOOTH, false},
      {GL_POLYGON_STIPPLE, false},  {GL_SCISSOR_TEST, false},
      {GL_STENCIL_TEST, false},     {GL_TEXTURE_1D, false},
      {GL_TEXTURE_2D, false},       {GL_TEXTURE_GEN_Q, false},
      {GL_TEXTURE_GEN_R, false},    {GL_TEXTURE_GEN_S, false},
      {GL_TEXTURE_GEN_T, false}};
  // A changed table stops the build until this number is changed too.
  static_assert(std::size(capabilities) == 45);
  for (const auto& [cap, on] : capabilities) {
    on ? glEnable(cap) : glDisable(cap);
    CheckGLError();
  }
  // Culling is on in the table above, so with these two calls triangles that appear clockwise on
  // screen are dropped.
  glCullFace(GL_BACK);
  CheckGLError();
  glFrontFace(GL_CCW);
  CheckGLError();
  glDepthFunc(GL_LESS);
  CheckGLError();
  glDepthRange(0, 1);
  CheckGLError();
  glLineWidth(1);
  CheckGLError();
  // The masks limit glClear as well as drawing; with all channels and stencil bits open, a later
  // clear reaches every one of them.
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  CheckGLError();
  glStencilMask(~GLuint(0));
  CheckGLError();
  // The numbers of planes and lights depend on the GL implementation, so they are asked for; their
  // constants are consecutive, which lets the loops add i.
  GLint nPlanes = 0, nLights = 0;
  glGetIntegerv(GL_MAX_CLIP_PLANES, &nPlanes);
  CheckGLError();
  const GLdouble zero[4] = {0, 0, 0, 0};
  for (GLint i = 0; i < nPlanes; ++i) {
    glDisable(GL_CLIP_PLANE0 + i);
    CheckGLError();
    glClipPlane(GL_CLIP_PLANE0 + i, zero);
    CheckGLError();
  }
  glGetIntegerv(GL_MAX_LIGHTS, &nLights);
  CheckGLError();
  for (GLint i = 0; i < nLights; ++i) {
    glDisable(GL_LIGHT0 + i);
    CheckGLError();
  }
  glRenderMode(GL_RENDER);
  CheckGLError();
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  CheckGLError();
  const GLfloat black[4] = {0, 0, 0, 0};
  glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, black);
  CheckGLError();
}

// Built on the first call and shared by all callers; they get a reference, so changes are seen
// everywhere.
CGLConstantNames& GetGLConstantNames() {
  static CGLConstantNames names(10);
  return names;
}

void FillGLConstantNames() {
  CGLConstantNames& names = GetGLConstantNames();
  // A second call leaves the filled table alone. The bucket count must be set while the map is
  // still empty; 17 is a prime above the twelve entries.
  if (!names.IsEmpty()) return;
  names.InitHashTable(17);
  const std::pair<UINT, const WCHAR*> table[] = {
      {0, u"GL_NO_ERROR"},   {0x2100, u"GL_MODULATE"}, {0x2101, u"GL_DECAL"},        {0x0BE2, u"GL_BLEND"},
      {0x1E01, u"GL_REPLACE"}, {0x0404, u"GL_FRONT"},  {0x0405, u"GL_BACK"},         {0x0408, u"GL_FRONT_AND_BACK"},
      {0x1200, u"GL_AMBIENT"}, {0x1201, u"GL_DIFFUSE"}, {0x1202, u"GL_SPECULAR"},    {0x1602, u"GL_AMBIENT_AND_DIFFUSE"}};
  for (const auto& [value, name] : table) names.SetAt(value, name);
}

BOOL GLConstantFromName(const WCHAR* pszName, GLenum& nValue) {
  if (!pszName) return FALSE;
  const CGLConstantNames& names = GetGLConstantNames();
  // The map is keyed by number, so a name is found by walking all pairs. nValue is written only on
  // a match; test the return value, since GL_NO_ERROR gives a valid 0.
  for (const auto* p = names.PGetFirstAssoc(); p; p = names.PGetNextAssoc(p))
    if (p->value.CompareNoCase(pszName) == 0) {
      nValue = p->key;
      return TRUE;
    }
  return FALSE;
}
