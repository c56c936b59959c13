/*
 * Holds the settings of a 3-D surface view and renders it into the current OpenGL context.
 * SetStudiable takes a height grid and derives the axes, the scale, the colour table and two
 * meshes, a full one and a coarse preview shown while the view moves. DrawScene refreshes
 * projection, texture, font and both scene elements, then sets up camera and lights and draws
 * walls, surface, light markers and rulers in that order. The matrices saved during set-up later
 * decide which walls face the viewer, so set-up must come first. The drawing flag, the aspect
 * ratio and the last animation tick are shared by all contexts.
 */
#include "GLRenderContext.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "DC.h"
#include "DateTime.h"
#include "GLException.h"
#include "GLRulers.h"
#include "GLSceneElem.h"
#include "GLSimpleShader.h"
#include "GLState.h"
#include "KXMatrix16.h"
#include "NumbersPrefs.h"
#include "ProxyBarGraph.h"
#include "SpyLog.h"
#include "StandardColors.h"
#include "Wnd.h"
#include "resource.h"
#include "Saturated.h"

namespace {

// May be null, in which case the dialog functions open nothing. It is never deleted here.
IGLDialogHost* g_pDialogHost = nullptr;
// When set and returning true, it makes DrawScene raise a real OpenGL error, so that the failure
// path can be exercised.
QGLDrawFaultHook g_pDrawFault = nullptr;
bool g_bDrawing = false;  // one drawing at a time in the whole program
// A separate flag, because 0 is a valid tick value and cannot mean "none yet".
bool g_bHasLastTick = false;
DWORD g_dwLastTick = 0;
double g_dAspect = 1.0;
constexpr DWORD kNonMeasuredTexel = 0x00FFFFFF;
constexpr double kPi = 3.14159265358979323846;

void Identity(double* m) {
  // The multiples of 5 below 16 are 0, 5, 10 and 15, the diagonal of a 4 by 4 matrix in either
  // storage order.
  for (int k = 0; k < 16; ++k) m[k] = (k % 5 == 0) ? 1.0 : 0.0;
}

// Halves move away from zero on both sides: 2.5 gives 3 and -2.5 gives -3.
int RoundHalfAway(double v) { return SaturatedLong(v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5)); }

void StandardColourFloats(int nIndex, float* pOut) {
  const COLORREF c = GetStandardColor(nIndex);
  pOut[0] = GetRValue(c) / 255.0f;
  pOut[1] = GetGValue(c) / 255.0f;
  pOut[2] = GetBValue(c) / 255.0f;
  pOut[3] = 1.0f;
}

// Clears the program-wide drawing flag on every way out of a drawing.
struct TDrawingFlag {
  // Does not nest, as the destructor clears the flag whatever it was before. Create it only after
  // testing that the flag is clear.
  TDrawingFlag() { g_bDrawing = true; }
  ~TDrawingFlag() { g_bDrawing = false; }
};

// The model-view stack as it was before the scene set-up pushed its level: brought back on every
// way out, so a failed drawing leaves no level behind.
class TModelViewDepth {
 public:
  TModelViewDepth() { glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &m_nDepth); }
  void Restore() {
    if (m_bDone) return;
    // Set before the OpenGL calls, so that the destructor does not run the restore again when the
    // check below throws.
    m_bDone = true;
    glMatrixMode(GL_MODELVIEW);
    // Starts at the saved depth, so a query that writes nothing leads to no pop at all.
    GLint depth = m_nDepth;
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth);
    for (; depth > m_nDepth; --depth) glPopMatrix();
    // An exception leaving the destructor while another one unwinds the stack would end the
    // program, so errors are checked only when none is under way.
    if (!std::uncaught_exceptions()) CheckGLError();
  }
  // Destructors are noexcept by default; without this mark an error thrown by Restore would
  // terminate the program.
  ~TModelViewDepth() noexcept(false) { Restore(); }

 private:
  GLint m_nDepth = 1;
  bool m_bDone = false;
};

void ThrowIfError(int nCode) {
  if (nCode) ThrowGLException(static_cast<GLenum>(nCode));
}

// A line along each vertex normal, coloured by the normal; whether GL reported no error.
BOOL DrawMeshNormals(const CGLMesh* pMesh, const float* pScale) {
  const auto& v = pMesh->buffers.m_Vertices;
  const auto& n = pMesh->buffers.m_Normals;
  // Without one normal per vertex no lines are drawn, and the result then depends on the error
  // state alone.
  if (v.size() == n.size()) {
    // The line length is a twentieth of the scale vector's length: about 0.087 for a scale of 1,
    // 1, 1.
    const float k = 0.05f * std::sqrt(pScale[0] * pScale[0] + pScale[1] * pScale[1] + pScale[2] * pScale[2]);
    glBegin(GL_LINES);
    for (size_t i = 0; i < v.size(); ++i) {
      glColor3f(n[i].x, n[i].y, n[i].z);
      glVertex3f(v[i].x, v[i].y, v[i].z);
      glVertex3f(v[i].x + n[i].x * k, v[i].y + n[i].y * k, v[i].z + n[i].z * k);
    }
    glEnd();
  }
  // Asked after glEnd, because glGetError is not allowed between glBegin and glEnd. It also
  // reports an error left by earlier calls.
  return glGetError() == GL_NO_ERROR;
}

// The six faces of the box, red.
void DrawBoundingBox(const float* o, const float* s) {
  const float x0 = o[0], y0 = o[1], z0 = o[2], x1 = o[0] + s[0], y1 = o[1] + s[1], z1 = o[2] + s[2];
  const float faces[6][4][3] = {{{x0, y0, z0}, {x1, y0, z0}, {x1, y1, z0}, {x0, y1, z0}},
                                {{x0, y0, z1}, {x1, y0, z1}, {x1, y1, z1}, {x0, y1, z1}},
                                {{x0, y0, z0}, {x1, y0, z0}, {x1, y0, z1}, {x0, y0, z1}},
                                {{x0, y1, z0}, {x1, y1, z0}, {x1, y1, z1}, {x0, y1, z1}},
                                {{x0, y0, z0}, {x0, y1, z0}, {x0, y1, z1}, {x0, y0, z1}},
                                {{x1, y0, z0}, {x1, y1, z0}, {x1, y1, z1}, {x1, y0, z1}}};
  glColor3f(1, 0, 0);
  glBegin(GL_QUADS);
  for (const auto& f : faces)
    for (const auto& p : f) glVertex3fv(p);
  glEnd();
  CheckGLError();
}

// A failed step that ends the drawing without a GL error of its own.
struct TSilentFailure {};

void CopyMatrix(double* pDest, const double* pSource) { std::copy_n(pSource, 16, pDest); }

}  // namespace

IGLDialogHost* GetGLDialogHost() { return g_pDialogHost; }
IGLDialogHost* SetGLDialogHost(IGLDialogHost* pHost) {
  // The old host is handed back so that a caller can put it in again later.
  IGLDialogHost* previous = g_pDialogHost;
  g_pDialogHost = pHost;
  return previous;
}

void QSetGLDrawFaultHook(QGLDrawFaultHook hook) { g_pDrawFault = hook; }

// ---- the rotation animator

double CGLRotationAnimator::AngleAt(int nAxis, DWORD dwTick) const {
  // The unsigned subtraction stays right when the tick counter wraps: from 0xFFFFFF00 to
  // 0x00000100 it gives 512 milliseconds. At a speed of pi / 3 per second, 1500 milliseconds make
  // an angle of pi / 2.
  const double a = m_dSpeed[nAxis] * static_cast<double>(static_cast<DWORD>(dwTick - m_dwStart)) * 0.001;
  double r = std::fmod(a, 2 * kPi);
  // fmod keeps the sign of its first argument, so a negative speed needs a full turn added to land
  // between 0 and 2 pi.
  if (r < 0) r += 2 * kPi;
  return r;
}

void CGLRotationAnimator::Animate(DWORD dwTick, double* m) {
  const double ax = AngleAt(0, dwTick), ay = AngleAt(1, dwTick), az = AngleAt(2, dwTick);
  // each rotation in its transposed form: OpenGL applies it by the negated angle
  const double cx = std::cos(ax), sx = std::sin(ax), cy = std::cos(ay), sy = std::sin(ay);
  const double cz = std::cos(az), sz = std::sin(az);
  // row-major products written straight into column order: element (r, c) at m[c * 4 + r]
  const double rx[9] = {1, 0, 0, 0, cx, sx, 0, -sx, cx};
  const double ry[9] = {cy, 0, -sy, 0, 1, 0, sy, 0, cy};
  const double rz[9] = {cz, sz, 0, -sz, cz, 0, 0, 0, 1};
  double t[9], p[9];
  auto mul = [](const double* a, const double* b, double* out) {
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) out[r * 3 + c] = a[r * 3] * b[c] + a[r * 3 + 1] * b[3 + c] + a[r * 3 + 2] * b[6 + c];
  };
  // The product is rx * ry * rz. With a quarter turn about Z alone it equals rz, whose element (0,
  // 1) is 1 and goes to m[4], so the point (0, 1, 0) moves to (1, 0, 0).
  mul(rx, ry, t);
  mul(t, rz, p);
  // Fills the fourth row and column, which the 3 by 3 copy below does not touch.
  Identity(m);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) m[c * 4 + r] = p[r * 3 + c];
}

// ---- construction

CGLRenderContext::CGLRenderContext() {
  Identity(m_ProjectionMatrix);
  Identity(m_ModelViewMatrix);
  Identity(m_AnimationMatrix);
  m_LogFont.lfHeight = 16;
  // Six characters: the five letters and the terminating zero.
  std::copy_n(u"Arial", 6, m_LogFont.lfFaceName);
  m_pCustomShader = new CGLSimpleShader;
  m_Light0.m_bEnabled = TRUE;
  m_Light1.m_bEnabled = FALSE;
  m_Light1.m_vPosition[0] = 0.7f;
  m_Light1.m_vPosition[1] = 0;
  m_Light1.m_vPosition[2] = 0.25f;
  m_Light1.m_bDirectional = FALSE;
  m_Light1.m_bShowMarker = TRUE;
  m_Light1.m_fSpotExponent = 5;
  m_Light1.m_fSpotCutoff = 90;
  m_Light1.m_fConstantAttenuation = 1;
  m_Light1.m_fLinearAttenuation = 0;
  m_Light1.m_fQuadraticAttenuation = 0.5f;
  m_pFullElement = new CGLSurfaceSceneElem;
  // The element pointers are plain ones, so the reference is counted by hand here and given back
  // in the destructor, which deletes the element if no one else holds it.
  m_pFullElement->AddRef();
  m_pPreviewElement = new CGLSurfaceSceneElem;
  m_pPreviewElement->AddRef();
}

CGLRenderContext::~CGLRenderContext() {
  if (m_pMaterialDialog) {
    // The window goes before its object is deleted, while the object can still handle the messages
    // of its own destruction.
    if (m_pMaterialDialog->GetSafeHwnd()) m_pMaterialDialog->DestroyWindow();
    delete m_pMaterialDialog;
  }
  if (m_pFullElement) m_pFullElement->Release();
  if (m_pPreviewElement) m_pPreviewElement->Release();
  m_BitmapFont.Destroy();
  m_MeshFont.Destroy();
  delete m_pCustomShader;
}

CGLRenderContext& CGLRenderContext::CopySettings(const CGLRenderContext& o) {
  // Copies view and display settings but builds nothing. The palette, colour table, lights, custom
  // shader, meshes and animation state stay this object's own, so a new surface taken over here is
  // not yet in the meshes.
  CopyMatrix(m_ProjectionMatrix, o.m_ProjectionMatrix);
  CopyMatrix(m_ModelViewMatrix, o.m_ModelViewMatrix);
  m_nRenderingMode = o.m_nRenderingMode;
  m_BkColor = o.m_BkColor;
  m_BkMeshColor = o.m_BkMeshColor;
  m_BkBWMeshColor = o.m_BkBWMeshColor;
  m_BkClMeshColor = o.m_BkClMeshColor;
  m_MeshColor = o.m_MeshColor;
  m_LayoutColor = o.m_LayoutColor;
  m_bAdditiveBlending = o.m_bAdditiveBlending;
  m_bSmoothShading = o.m_bSmoothShading;
  m_bShowBulk = o.m_bShowBulk;
  m_bShowRulers = o.m_bShowRulers;
  m_bLighting = o.m_bLighting;
  m_dComplexity = o.m_dComplexity;
  m_bLowResWhileMoving = o.m_bLowResWhileMoving;
  m_bMoving = o.m_bMoving;
  m_AxisX = o.m_AxisX;
  m_AxisY = o.m_AxisY;
  m_AxisZ = o.m_AxisZ;
  m_LogFont = o.m_LogFont;
  std::copy_n(o.m_FontColor, 4, m_FontColor);
  std::copy_n(o.m_vBoxMargin, 3, m_vBoxMargin);
  m_fPointSize = o.m_fPointSize;
  std::copy_n(o.vCamera, 3, vCamera);
  std::copy_n(o.vScale, 3, vScale);
  m_fZoom = o.m_fZoom;
  m_fAngleX = o.m_fAngleX;
  m_fAngleY = o.m_fAngleY;
  m_fAngleZ = o.m_fAngleZ;
  m_pStudiable = o.m_pStudiable;
  m_pTextureOwner = o.m_pTextureOwner;
  m_fDepth = o.m_fDepth;
  m_bRulersOnYWalls = o.m_bRulersOnYWalls;
  m_bRulersOnXWalls = o.m_bRulersOnXWalls;
  m_bShowNormals = o.m_bShowNormals;
  m_TextureParams.CopyFrom(o.m_TextureParams);
  return *this;
}

// ---- resolutions and axes

void CGLRenderContext::FullResolution(int nx, int ny, double d, int& fx, int& fy) {
  // The two directions are limited separately, so the mesh's proportions may differ from the
  // grid's. 1000 samples at 0.5 give 500 points, 5000 at 1.0 give 2048, and 40 at 0.5 are raised
  // from 20 to 32.
  fx = std::clamp(RoundHalfAway(nx * d), 32, 2048);
  fy = std::clamp(RoundHalfAway(ny * d), 32, 2048);
}

// The preview turns under the mouse: on a software renderer the mesh's vertices are most of a frame's
// cost, so the preview keeps an eighth of the full mesh's cells (0.35 of its samples each way), which
// turns it at over four times the full rate.
void CGLRenderContext::PreviewResolution(int nx, int ny, double d, int& px, int& py) {
  // 1000 samples at full complexity give 350 points, while 2000 would give 700 and are held at
  // 512.
  px = std::clamp(RoundHalfAway(nx * d * kPreviewFraction), 20, 512);
  py = std::clamp(RoundHalfAway(ny * d * kPreviewFraction), 20, 512);
}

int CGLRenderContext::MeshLineStep(double dSpacing) {
  // Written as a negated comparison so that NaN takes this way out as well.
  if (!(dSpacing > 0) || !std::isfinite(dSpacing)) return 1;
  // The small subtraction absorbs rounding: a quotient of 3.0000000001 that should be 3 gives step
  // 3 and not 4. The clamp comes before the conversion to an integer.
  return SaturatedLong(std::clamp(std::ceil(kMinMeshLineSpacing / dSpacing - 1e-9), 1.0, 1e6));
}

void CGLRenderContext::SpaceMeshLines(CGLSurfaceSceneElem* pElement) {
  if (!pElement) return;
  // Works with the matrices current in OpenGL, so it has to run after the scene's camera is set
  // and before the lines are drawn.
  GLdouble modelView[16], projection[16];
  GLint viewport[4];
  glGetDoublev(GL_MODELVIEW_MATRIX, modelView);
  glGetDoublev(GL_PROJECTION_MATRIX, projection);
  glGetIntegerv(GL_VIEWPORT, viewport);
  for (CGLLineMesh* lines : {pElement->xLinesMesh.Get(), pElement->yLinesMesh.Get()}) {
    // The spacing is divided by the number of gaps, so at least two lines are needed.
    if (!lines || lines->lineCount < 2) continue;
    const CGLVertex3* a = lines->MiddleOfLine(0);
    const CGLVertex3* b = lines->MiddleOfLine(lines->lineCount - 1);
    GLdouble pa[3], pb[3];
    // When a point cannot be projected, the mesh keeps the step it had.
    if (!a || !b || gluProject(a->x, a->y, a->z, modelView, projection, viewport, &pa[0], &pa[1], &pa[2]) != GL_TRUE ||
        gluProject(b->x, b->y, b->z, modelView, projection, viewport, &pb[0], &pb[1], &pb[2]) != GL_TRUE)
      continue;
    // The average spacing in pixels between the middles of the first and last lines: 101 lines
    // whose ends are 300 pixels apart lie 3 pixels from each other.
    lines->SetLineStep(MeshLineStep(std::hypot(pb[0] - pa[0], pb[1] - pa[1]) / (lines->lineCount - 1)));
  }
}

float CGLRenderContext::GraduationStep(float fLength) {
  if (!(fLength > 0) || !std::isfinite(fLength)) return 0;
  // One power of ten below the length's own, which divides the axis into 10 to 100 steps: a length
  // of 250 gives 10, so 25 steps, and 0.5 gives 0.01, so 50 steps.
  return static_cast<float>(std::pow(10.0, std::floor(std::log10(static_cast<double>(fLength))) - 1));
}

float CGLRenderContext::WholeAngleZ(float fAngle) {
  if (!std::isfinite(fAngle)) return 360;
  // Drops the fraction and brings the angle into 1 to 360: 45.7 gives 45, -90 gives 270 and 0
  // gives 360.
  long long n = SaturatedLongLong(std::trunc(static_cast<double>(fAngle))) % 360;
  if (n <= 0) n += 360;
  return static_cast<float>(n);
}

double CGLRenderContext::GetAspect() { return g_dAspect; }

BOOL CGLRenderContext::BuildMesh(CGLSurfaceSceneElem* pElement, int nx, int ny) {
  // The counts are the mesh's own grid, not the surface's. Scale, Z settings and colour table are
  // read from the members, so these must be up to date before the call.
  return pElement->surfaceMesh->Build(m_pStudiable, nx, ny, vScale, m_pZAxisPrefs, &m_AxisZ, m_bFlatOrNotch,
                                      m_nFlatOrNotchKind, m_dFlatOrNotchValue,
                                      reinterpret_cast<const BYTE*>(m_ColorTable));
}

BOOL CGLRenderContext::SetStudiable(const CKXMatrix16* pSurface, const CKXPalette* pPalette, CObject* pTextureOwner,
                                    int nNormalisation) {
  if (!pSurface) return FALSE;
  // too small to be meshed
  if (pSurface->GetNx() < 8 || pSurface->GetNy() < 8) return FALSE;
  if (pPalette) m_Palette.CopyFrom(*pPalette);
  // Stored before the steps below, since normalisation, palette and mesh building read it from the
  // member. A later FALSE therefore leaves the new surface in place with its set-up incomplete.
  m_pStudiable = pSurface;
  m_pTextureOwner = pTextureOwner;

  CGLAxisInfos* axes[3] = {&m_AxisX, &m_AxisY, &m_AxisZ};
  if (pSurface->GetZMax() == pSurface->GetZMin()) {
    // A surface without height range gets zero lengths on all three axes, not just on Z.
    for (CGLAxisInfos* a : axes) a->m_fLength = a->m_fStep = 0;
  } else {
    // Converted to double before subtracting, since the difference of two extreme samples may not
    // fit their integer type.
    const double zRange = static_cast<double>(pSurface->GetZMax()) - static_cast<double>(pSurface->GetZMin()) - 1;
    // X and Y count the gaps between points: 1001 points with step 0.5 and unit ratio 1 make a
    // length of 500, and so a graduation step of 10.
    const double lengths[3] = {(pSurface->GetNx() - 1) * pSurface->GetStep(1) / pSurface->GetUnitRatio(1),
                               (pSurface->GetNy() - 1) * pSurface->GetStep(2) / pSurface->GetUnitRatio(2),
                               zRange * pSurface->GetStep(3) / pSurface->GetUnitRatio(3)};
    for (int a = 0; a < 3; ++a) {
      axes[a]->m_fLength = static_cast<float>(lengths[a]);
      axes[a]->m_fStep = GraduationStep(axes[a]->m_fLength);
    }
  }
  // Done after both branches, so that a flat surface gets labels too. The grid numbers its axes
  // from 1.
  for (int a = 0; a < 3; ++a)
    axes[a]->m_strLabel = FormatNumberWithPrefs(axes[a]->m_fLength) + u" " + pSurface->GetLengthUnit(SHORT(a + 1));

  CNewProxyBagraphLevel level{CProxyBarGraph()};
  level.SetStage(10, 100);
  if (!SetNormalisation(nNormalisation)) return FALSE;
  level.SetStage(30, 100);
  // Passing the own palette skips the copy but still fills the colour table, which the mesh
  // building below reads.
  if (!SetPalette(&m_Palette)) return FALSE;
  int fx, fy, px, py;
  FullResolution(pSurface->GetNx(), pSurface->GetNy(), m_dComplexity, fx, fy);
  level.SetStage(70, 100);
  level.SetTextFromResource(IDS_GL_BUILDING_SURFACE_MESH);
  if (!BuildMesh(m_pFullElement, fx, fy)) return FALSE;
  PreviewResolution(pSurface->GetNx(), pSurface->GetNy(), m_dComplexity, px, py);
  level.SetStage(100, 100);
  level.SetTextFromResource(IDS_GL_BUILDING_PREVIEW_MESH);
  return BuildMesh(m_pPreviewElement, px, py);
}

BOOL CGLRenderContext::SetNormalisation(int nMode) {
  double a = 0, b = 0;
  switch (nMode) {
    case -1:
      vScale[0] = vScale[1] = 1;
      std::fill_n(m_vBoxMargin, 3, 0.025f);
      return TRUE;
    case 0:
      if (!m_pStudiable) return FALSE;
      a = m_pStudiable->GetNx();
      b = m_pStudiable->GetNy();
      break;
    case 1:
      if (!m_pStudiable) return FALSE;
      a = m_pStudiable->GetXLengthMm();
      b = m_pStudiable->GetYLengthMm();
      break;
    default:
      return FALSE;
  }
  // The longer side becomes 1 and the other its share: 1000 by 500 gives 1 and 0.5. The Z scale is
  // not touched, and existing meshes follow at the next drawing, when their scale is found to
  // differ.
  const double m = std::max(a, b);
  if (m == 0 || !std::isfinite(m)) {
    vScale[0] = vScale[1] = 1;
  } else {
    vScale[0] = static_cast<float>(a / m);
    vScale[1] = static_cast<float>(b / m);
  }
  std::fill_n(m_vBoxMargin, 3, 0.025f);
  return TRUE;
}

BOOL CGLRenderContext::SetPalette(const CKXPalette* pPalette) {
  CNewProxyBagraphLevel level{CProxyBarGraph()};
  level.SetTextFromResource(IDS_GL_UPDATING_PALETTE);
  // Null keeps the palette in use, and the address test avoids copying it onto itself.
  if (pPalette && pPalette != &m_Palette) m_Palette.CopyFrom(*pPalette);
  if (!m_Palette.BuildColourTable(m_ColorTable, 250, 0)) return FALSE;
  BOOL ok = TRUE;
  CGLSurfaceSceneElem* elements[2] = {m_pFullElement, m_pPreviewElement};
  for (int k = 0; k < 2; ++k) {
    level.SetStage(k == 0 ? 50 : 100, 100);
    CGLSurfaceMesh* mesh = elements[k]->surfaceMesh.Get();
    // A mesh with fewer than 8 points in a direction is passed over. The update stands before "&&
    // ok", so the preview is recoloured even after the full mesh has failed.
    if (m_pStudiable && mesh->nx > 7 && mesh->ny > 7)
      ok = mesh->UpdateColors(m_pStudiable, m_pZAxisPrefs, &m_AxisZ, reinterpret_cast<const BYTE*>(m_ColorTable)) &&
           ok;
  }
  return ok;
}

BOOL CGLRenderContext::UpdateMeshResolution() {
  // Ends the preview state first, even when there is no surface. After that a mesh is rebuilt only
  // if its point counts no longer match the complexity.
  m_bMoving = FALSE;
  if (!m_pStudiable) return TRUE;
  int fx, fy, px, py;
  FullResolution(m_pStudiable->GetNx(), m_pStudiable->GetNy(), m_dComplexity, fx, fy);
  PreviewResolution(m_pStudiable->GetNx(), m_pStudiable->GetNy(), m_dComplexity, px, py);
  const CGLSurfaceMesh* full = m_pFullElement->surfaceMesh.Get();
  if ((full->nx != fx || full->ny != fy) && !BuildMesh(m_pFullElement, fx, fy)) return FALSE;
  const CGLSurfaceMesh* preview = m_pPreviewElement->surfaceMesh.Get();
  if ((preview->nx != px || preview->ny != py) && !BuildMesh(m_pPreviewElement, px, py)) return FALSE;
  return TRUE;
}

BOOL CGLRenderContext::RebuildMeshes() {
  // Keeps the present point counts, so this serves changed settings that BuildMesh reads, while a
  // changed complexity needs UpdateMeshResolution.
  const CGLSurfaceMesh* full = m_pFullElement->surfaceMesh.Get();
  if (!BuildMesh(m_pFullElement, full->nx, full->ny)) return FALSE;
  const CGLSurfaceMesh* preview = m_pPreviewElement->surfaceMesh.Get();
  return BuildMesh(m_pPreviewElement, preview->nx, preview->ny);
}

void CGLRenderContext::ChangeComplexity(double dDelta) { m_dComplexity = std::clamp(m_dComplexity + dDelta, 0.1, 1.0); }

COLORREF CGLRenderContext::GetFontColor() const {
  // Rounds to the nearest byte, so a channel set by SetFontColor comes back unchanged: 128 / 255
  // gives 128 again.
  auto channel = [](float v) { return static_cast<BYTE>(SaturatedLong(std::clamp(std::ceil(v * 255.0 - 0.5), 0.0, 255.0))); };
  return RGB(channel(m_FontColor[0]), channel(m_FontColor[1]), channel(m_FontColor[2]));
}

void CGLRenderContext::SetFontColor(COLORREF c) {
  // The fourth component, alpha, keeps its value.
  m_FontColor[0] = GetRValue(c) / 255.0f;
  m_FontColor[1] = GetGValue(c) / 255.0f;
  m_FontColor[2] = GetBValue(c) / 255.0f;
}

// ---- projection

void CGLRenderContext::SetupProjection(int cx, int cy) {
  // A window of height zero takes the ratio 1, which avoids a division by zero.
  g_dAspect = cy == 0 ? 1.0 : static_cast<double>(cx) / cy;
  glMatrixMode(GL_TEXTURE);
  glLoadIdentity();
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  // The zoom multiplies the field of view, so a smaller value enlarges the picture: 0.5 gives 22.5
  // degrees. ApplyCamera moves the scene to half of m_fDepth, between the near plane at 1 and the
  // far plane at m_fDepth + 1.
  gluPerspective(m_fZoom * 45.0, g_dAspect, 1.0, m_fDepth + 1.0);
  glGetDoublev(GL_PROJECTION_MATRIX, m_ProjectionMatrix);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  CheckGLError();
}

BOOL CGLRenderContext::ConfigureOpenGL(int cx, int cy) {
  try {
    SetupProjection(cx, cy);
  } catch (CGLException* e) {
    SpyLogPrintf(u"ERROR: CGLRenderContext::ConfigureOpenGL() failed, %s", e->m_strText.GetString());
    return FALSE;
  }
  // Set only on success; the next DrawScene then prepares the texture again.
  m_bNeedsConfigure = TRUE;
  return TRUE;
}

BOOL CGLRenderContext::ProjectPoint(const double* pModel, double* pOut) const {
  // With this viewport the results are normalised coordinates, -1 to 1 across the window,
  // independent of its size in pixels.
  const GLint viewport[4] = {-1, -1, 2, 2};
  return gluProject(pModel[0], pModel[1], pModel[2], m_ModelViewMatrix, m_ProjectionMatrix, viewport, &pOut[0],
                    &pOut[1], &pOut[2]) == GL_TRUE;
}

double CGLRenderContext::ProjectedWinding(const double* p, const double* q, const double* r) const {
  double pp[3], qq[3], rr[3];
  ProjectPoint(p, pp);
  ProjectPoint(q, qq);
  ProjectPoint(r, rr);
  const double ax = pp[0] - qq[0], ay = pp[1] - qq[1];
  const double bx = rr[0] - qq[0], by = rr[1] - qq[1];
  // The cross product of p - q and r - q, of which the callers use just the sign: it tells which
  // way the corner at q turns on the screen. For p = (1, 0), q = (0, 0), r = (0, 1) it is 1, and
  // swapping p and r gives -1.
  return ax * by - ay * bx;
}

int CGLRenderContext::WallMask(const float* o, const float* s, BOOL& bSeenFromBelow) const {
  const double A[3] = {o[0], o[1], o[2]};
  const double P1[3] = {s[0], 0, o[2]};
  const double P2[3] = {0, s[1], o[2]};
  const double C[3] = {P1[0] + P2[0], P1[1] + P2[1], P1[2] + P2[2]};
  // Gives every wall triangle its third corner, a little below the base. The margin must not be
  // zero: the triangles would collapse, each winding would be 0 and no bit would be set.
  const double d = -m_vBoxMargin[2];
  const double P2D[3] = {P2[0], P2[1], P2[2] + d};
  const double CD[3] = {C[0], C[1], C[2] + d};
  const double P1D[3] = {P1[0], P1[1], P1[2] + d};
  bSeenFromBelow = ProjectedWinding(A, P2, P1) < 0;
  // Opposite walls use opposite comparisons, because the same order of corners appears reversed
  // when the outer side faces the other way.
  const int bit2 = ProjectedWinding(A, P2, P2D) > 0;
  const int bit1 = ProjectedWinding(P1, C, CD) < 0;
  const int bit3 = ProjectedWinding(A, P1, P1D) < 0;
  const int bit0 = ProjectedWinding(P2, C, CD) > 0;
  // Bits 3 and 1 alone give 8 + 2 = 10. DrawScene passes this mask to the rulers and its
  // complement, here 5, to the side walls.
  return bit3 * 8 | bit2 * 4 | bit1 * 2 | bit0;
}

// ---- animation

void CGLRenderContext::SetRotationAnimation(BOOL bOn, DWORD dwTick) {
  if (bOn) {
    m_Animator.m_dwStart = dwTick;
    // In radians per second, so a full turn takes six seconds.
    m_Animator.m_dSpeed[2] = kPi / 3;
    m_bAnimating = TRUE;
    return;
  }
  // Moves the angle reached so far into the fixed view angle, so the picture does not jump when
  // the animation matrix is reset. It is subtracted because that matrix turns the opposite way:
  // 1.5 seconds take off 90 degrees. The speeds are cleared only afterwards, as AngleAt needs
  // them.
  if (m_bAnimating) m_fAngleZ -= static_cast<float>(m_Animator.AngleAt(2, dwTick) * 180.0 / kPi);
  std::fill_n(m_Animator.m_dSpeed, 3, 0.0);
  Identity(m_AnimationMatrix);
  m_bAnimating = FALSE;
}

BOOL CGLRenderContext::Animate() { return AnimateAt(GetTickCount()); }

BOOL CGLRenderContext::AnimateAt(DWORD dwTick) {
  if (!m_bAnimating) return TRUE;
  m_Animator.Animate(dwTick, m_AnimationMatrix);
  // The first call just sets the time base, which makes the elapsed time below zero.
  if (!g_bHasLastTick) {
    g_bHasLastTick = true;
    g_dwLastTick = dwTick;
  }
  const DWORD e = dwTick - g_dwLastTick;
  // The light moves once at least 40 milliseconds have gathered, by 2 degrees for exactly 40. On a
  // shorter interval the last tick stays, so the time adds up and is not lost.
  if (e * 0.025 >= 1) {
    if (m_Light1.m_bEnabled) {
      m_dOrbitAngle += 2 * e * 0.025;
      if (m_dOrbitAngle >= 360) m_dOrbitAngle -= 360;
      else if (m_dOrbitAngle < 0) m_dOrbitAngle += 360;
    }
    g_dwLastTick = dwTick;
  }
  return TRUE;
}

// ---- dialogs

void CGLRenderContext::EditLights() {
  if (IGLDialogHost* host = GetGLDialogHost()) {
    for (;;) {
      // Cleared for every round, so the loop goes on only while the host asks for the other light.
      BOOL bNext = FALSE;
      host->EditLight(m_nSelectedLight == 0 ? m_Light0 : m_Light1, m_nSelectedLight, bNext);
      if (!bNext) break;
      m_nSelectedLight = (m_nSelectedLight + 1) % 2;
    }
  }
  // Never leaves the scene with both lights off: light 0 is switched on again, also when no dialog
  // was shown.
  if (!m_Light0.m_bEnabled && !m_Light1.m_bEnabled) m_Light0.m_bEnabled = TRUE;
}

void CGLRenderContext::ShowMaterialDialog(CWnd* pView) {
  if (IGLDialogHost* host = GetGLDialogHost()) host->ShowMaterialDialog(*this, pView);
}

// ---- drawing

void CGLRenderContext::ApplyCamera() {
  // OpenGL applies the last transformation first: a vertex has X and Y swapped, is turned by the
  // animation and the three angles, and is then moved away from the eye. Another order of calls
  // gives another view.
  glTranslatef(vCamera[0], vCamera[1], -m_fDepth / 2);
  glRotatef(m_fAngleX, 1, 0, 0);
  glRotatef(m_fAngleY, 0, 1, 0);
  glRotatef(m_fAngleZ - 90, 0, 0, 1);
  glMultMatrixd(m_AnimationMatrix);
  // Exchanges X and Y and thereby mirrors the scene, which reverses the winding of its faces on
  // the screen.
  static const float swapXY[16] = {0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  glMultMatrixf(swapXY);
  CheckGLError();
}

BOOL CGLRenderContext::SetupScene(CGLSurfaceSceneElem* pCurrent) {
  ResetGLState();
  DisableClientArrays();
  glHint(GL_POLYGON_SMOOTH_HINT, GL_FASTEST);
  glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
  glHint(GL_LINE_SMOOTH_HINT, GL_NICEST);
  glClearDepth(1);
  glEnable(GL_DEPTH_TEST);
  glEnable(GL_POLYGON_OFFSET_FILL);
  // Pushes filled faces back a little, so that lines and points drawn at the same place stay
  // visible.
  glPolygonOffset(1, 1);
  glMatrixMode(GL_MODELVIEW);
  // This level is still on the stack when the method returns; the caller's TModelViewDepth removes
  // it.
  glPushMatrix();
  glLoadIdentity();
  CheckGLError();
  const BOOL on0 = m_Light0.m_bEnabled, on1 = m_Light1.m_bEnabled;
  // The lights see the general lighting switch through their own flags for a moment. The user's
  // values are put back on both ways out, or drawing once without lighting would switch the lights
  // off for good.
  m_Light0.m_bEnabled = on0 && m_bLighting;
  m_Light1.m_bEnabled = on1 && m_bLighting;
  try {
    // Applied under the identity matrix, so this light stays fixed to the viewer. Light 1 is
    // applied after the camera and turns with the surface.
    m_Light0.Apply(GL_LIGHT0);
    glShadeModel(m_bSmoothShading ? GL_SMOOTH : GL_FLAT);
    glPopMatrix();
    glPushMatrix();
    glLoadIdentity();
    CheckGLError();
    m_fAngleZ = WholeAngleZ(m_fAngleZ);
    ApplyCamera();
    if (m_Light1.m_bEnabled) m_Light1.Apply(GL_LIGHT1);
  } catch (...) {
    m_Light0.m_bEnabled = on0;
    m_Light1.m_bEnabled = on1;
    throw;
  }
  m_Light0.m_bEnabled = on0;
  m_Light1.m_bEnabled = on1;
  if (pCurrent) {
    const float* o = pCurrent->surfaceMesh->boxOrigin;
    const float* s = pCurrent->surfaceMesh->boxSize;
    // Puts the middle of the box at the origin, so that the camera's rotations turn the surface
    // about its centre.
    glTranslatef(-(o[0] + s[0] / 2), -(o[1] + s[1] / 2), -(o[2] + s[2] / 2));
  }
  // Saved after the centring, because WallMask projects points given in the mesh's own
  // coordinates.
  glGetDoublev(GL_MODELVIEW_MATRIX, m_ModelViewMatrix);
  if (m_bAdditiveBlending) {
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    // With depth writing off, translucent parts do not hide those drawn after them and their
    // colours add up. The depth test itself stays on.
    glDepthMask(GL_FALSE);
  } else {
    glDisable(GL_BLEND);
    glDepthMask(GL_TRUE);
  }
  if (m_bLighting) {
    const float ambient[4] = {0.2f, 0.2f, 0.2f, 1};
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
    // Lights the back of the faces as well, so the surface is shaded when seen from below.
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, 1);
    glLightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, 0);
    glEnable(GL_LIGHTING);
  } else {
    glDisable(GL_LIGHTING);
    glDisable(GL_COLOR_MATERIAL);
  }
  CheckGLError();
  return TRUE;
}

BOOL CGLRenderContext::UpdateSceneElement(CGLSurfaceSceneElem* pElement, int nColourA, int nColourB) {
  CGLSurfaceMesh* mesh = pElement->surfaceMesh.Get();
  if (mesh->scale[0] != vScale[0] || mesh->scale[1] != vScale[1] || mesh->scale[2] != vScale[2]) {
    // When only the height scale differs, the vertices are rescaled in place, which spares a
    // rebuild. A mesh flattened to almost zero is rebuilt, as its heights cannot be recovered by a
    // factor.
    if (mesh->scale[0] == vScale[0] && mesh->scale[1] == vScale[1] && mesh->scale[2] > 1e-6f) {
      mesh->SetZScale(vScale[2]);
    } else if (!BuildMesh(pElement, mesh->nx, mesh->ny)) {
      return FALSE;
    }
  }
  TGLSurfaceElemSettings s;
  s.mode = m_nRenderingMode;
  s.lighting = m_bLighting;
  StandardColourFloats(nColourA, s.fillColour);
  StandardColourFloats(nColourB, s.lineColour);
  s.pointSize = m_fPointSize;
  s.lineWidth = m_fShaderParam;
  const float z = WholeAngleZ(m_fAngleZ);
  // Chooses the line direction by quarter turns: an angle of 90 gives direction 0, and 180 gives
  // direction 1.
  const bool across = (z >= 45 && z < 135) || (z >= 225 && z < 315);
  s.lineDirection = across ? 0 : 1;
  s.fillSurface = m_bShowBulk;
  s.customShader = m_pCustomShader;
  pElement->Configure(s);
  // While the view moves, stale normals are left as they are to keep frames quick; the first
  // drawing at rest computes them.
  if (!m_bMoving && mesh->normalsStale && !mesh->ComputeNormals()) return FALSE;
  return TRUE;
}

BOOL CGLRenderContext::ConfigureTexture(const CKXPalette* pPalette, CObject*) {
  try {
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
    // GL_MODULATE multiplies the texture by the lit colour, so the shading shows through. Without
    // lighting there is no shading to keep.
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, m_bLighting ? GL_MODULATE : GL_DECAL);
    const GLint filter = m_bSmoothShading ? GL_LINEAR : GL_NEAREST;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    CheckGLError();
    m_Texture.Clear();
    BOOL filled = FALSE;
    // Custom texture mode with kind 0 falls back to the surface texture of mode 10.
    const int mode = (m_nRenderingMode == 12 && m_TextureParams.m_nKind == 0) ? 10 : m_nRenderingMode;
    switch (mode) {
      case 7:
        filled = MakeShadedTexture(m_pStudiable, &m_Texture, pPalette, kNonMeasuredTexel);
        break;
      case 10:
      case 11:
        filled = MakeSurfaceTexture(m_pStudiable, m_pZAxisPrefs, &m_Texture, pPalette, kNonMeasuredTexel);
        break;
      case 12:
        filled = MakeCustomTexture(&m_Texture, &m_TextureParams, pPalette);
        break;
      default:
        // The remaining modes use no texture and succeed with the cleared one.
        return TRUE;
    }
    if (!filled) return FALSE;
    // Done before binding, since older OpenGL versions accept only texture sides that are powers
    // of two.
    m_Texture.ResizeToPowerOfTwo();
    return m_Texture.Bind(0, GL_RGBA8, 0) == 0;
  } catch (CGLException* e) {
    SpyLogPrintf(u"ERROR: CGLRenderContext::ConfigureTexture(), \"%s\"\n", e->m_strText.GetString());
    return FALSE;
  }
}

void CGLRenderContext::PickOrDragLight() {
  CGLSurfaceMesh* mesh = m_pFullElement->surfaceMesh.Get();
  const float zSize = (m_bMoving ? m_pPreviewElement : m_pFullElement)->surfaceMesh->boxSize[2];
  (void)mesh;
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  // Takes the pushed matrix off on every way out, including the early return without a quadric and
  // an exception from an error check.
  struct TPop {
    ~TPop() {
      glMatrixMode(GL_MODELVIEW);
      glPopMatrix();
    }
  } pop;
  CGLSpotLight* lights[2] = {&m_Light0, &m_Light1};
  GLint viewport[4];
  double model[16], proj[16];
  auto readMatrices = [&] {
    glGetDoublev(GL_MODELVIEW_MATRIX, model);
    glGetDoublev(GL_PROJECTION_MATRIX, proj);
    glGetIntegerv(GL_VIEWPORT, viewport);
  };
  if (m_bDraggingLight) {
    CGLSpotLight& light = *lights[m_nSelectedLight];
    // The matrices must match those under which SetupScene applied the light: identity for light
    // 0, the camera for light 1.
    glLoadIdentity();
    if (m_nSelectedLight == 1) ApplyCamera();
    readMatrices();
    double wx, wy, wz, x, y, z;
    gluProject(light.m_vPosition[0], light.m_vPosition[1], light.m_vPosition[2], model, proj, viewport, &wx, &wy, &wz);
    // OpenGL counts window rows from the bottom and the mouse from the top: in a window 600 high,
    // mouse row 100 is 500.
    const double mx = m_ptMouse.x, my = viewport[3] - m_ptMouse.y;
    gluUnProject(mx, my, wz, model, proj, viewport, &x, &y, &z);
    // The mouse gives two coordinates, so the depth is searched for. Each round projects the
    // light's X and Y with the height found last and brings the mouse back at that depth. It stops
    // when X or Y comes within 0.01 of the light, or after 25 rounds.
    if (m_bDragAlongZ) {
      for (int round = 0; std::fabs(x - light.m_vPosition[0]) > 0.01 && std::fabs(y - light.m_vPosition[1]) > 0.01 &&
                          round < 25;
           ++round) {
        gluProject(light.m_vPosition[0], light.m_vPosition[1], z, model, proj, viewport, &wx, &wy, &wz);
        gluUnProject(mx, my, wz, model, proj, viewport, &x, &y, &z);
      }
      light.m_vPosition[2] = static_cast<float>(z);
    } else {
      // The other way round: the height is held and X and Y follow the mouse, until the height
      // found is within 0.01 of the light's or 25 rounds are done.
      for (int round = 0; std::fabs(z - light.m_vPosition[2]) > 0.01 && round < 25; ++round) {
        gluProject(x, y, light.m_vPosition[2], model, proj, viewport, &wx, &wy, &wz);
        gluUnProject(mx, my, wz, model, proj, viewport, &x, &y, &z);
      }
      light.m_vPosition[0] = static_cast<float>(x);
      light.m_vPosition[1] = static_cast<float>(y);
    }
    if (m_nSelectedLight == 1) {
      float* p = light.m_vPosition;
      p[0] = std::clamp(p[0], -1.0f, 1.0f);
      p[1] = std::clamp(p[1], -1.0f, 1.0f);
      p[2] = std::clamp(p[2], -0.75f, 0.75f);
      // The vector from the light to the middle of the box's base, which lies at (0, 0, -zSize /
      // 2) once the box is centred.
      light.m_vSpotDirection[0] = -p[0];
      light.m_vSpotDirection[1] = -p[1];
      light.m_vSpotDirection[2] = -(zSize / 2) - p[2];
      // Height, radius and angle are kept so that the animated orbit goes on from where the light
      // was dropped.
      m_fOrbitHeight = p[2];
      m_fOrbitRadius = std::sqrt(p[0] * p[0] + p[1] * p[1]);
      // Straight above the centre the direction has no meaning, so the former angle stays.
      if (m_fOrbitRadius > 0) {
        double a = std::atan2(static_cast<double>(p[1]), static_cast<double>(p[0])) * 180.0 / kPi;
        if (a < 0) a += 360;
        m_dOrbitAngle = a;
      }
    }
  } else {
    for (int k = 0; k < 2; ++k) {
      CGLSpotLight& light = *lights[k];
      if (!light.m_bEnabled || !light.m_bShowMarker) continue;
      glLoadIdentity();
      if (k == 1) ApplyCamera();
      readMatrices();
      double a[3], b[3];
      gluProject(light.m_vPosition[0], light.m_vPosition[1], light.m_vPosition[2], model, proj, viewport, &a[0], &a[1],
                 &a[2]);
      // A second point 0.01 to the side, the radius of the marker sphere, shows how many pixels
      // the marker covers. At least 6 are used, so a distant marker can still be hit.
      gluProject(light.m_vPosition[0] + 0.01, light.m_vPosition[1], light.m_vPosition[2], model, proj, viewport, &b[0],
                 &b[1], &b[2]);
      const int radius = std::max(6, RoundHalfAway(std::fabs(b[0] - a[0])));
      const double dx = RoundHalfAway(a[0]) - m_ptMouse.x;
      const double dy = RoundHalfAway(viewport[3] - a[1]) - m_ptMouse.y;
      // The first light hit is taken and the search ends, so light 0 wins where both markers
      // overlap. The drag itself starts with the next call.
      if (RoundHalfAway(std::sqrt(dx * dx + dy * dy)) < radius) {
        m_bDraggingLight = TRUE;
        m_nSelectedLight = k;
        break;
      }
    }
  }
  glEnable(GL_DEPTH_TEST);
  glDisable(GL_LIGHTING);
  glDisable(GL_CULL_FACE);
  CheckGLError();
  if (m_bDraggingLight) {
    const float* p = lights[m_nSelectedLight]->m_vPosition;
    glLoadIdentity();
    if (m_nSelectedLight == 1) ApplyCamera();
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glColor4f(0.9f, 0.8f, 0.6f, 0.5f);
    glBegin(GL_POLYGON);
    // A guide that shows where the light stands: for light 0 a narrow strip down to Y = -1, for
    // light 1 a triangle between the base's centre, the light and the point below it.
    if (m_nSelectedLight == 0) {
      glVertex3f(p[0] - 0.01f, -1, p[2]);
      glVertex3f(p[0] + 0.01f, -1, p[2]);
      glVertex3f(p[0] + 0.01f, p[1] + 0.01f, p[2]);
      glVertex3f(p[0] - 0.01f, p[1] + 0.01f, p[2]);
      glVertex3f(p[0] - 0.01f, -1, p[2]);
    } else {
      const float h = -zSize / 2;
      glVertex3f(0, 0, h);
      glVertex3f(p[0], p[1], p[2]);
      glVertex3f(p[0], p[1], h);
      glVertex3f(0, 0, h);
    }
    glEnd();
    glDisable(GL_BLEND);
    CheckGLError();
  }
  GLUquadric* quadric = gluNewQuadric();
  if (!quadric) return;
  for (int k = 0; k < 2; ++k) {
    CGLSpotLight& light = *lights[k];
    if (!light.m_bEnabled || !light.m_bShowMarker) continue;
    glLoadIdentity();
    if (k == 1) {
      ApplyCamera();
      // SetupScene has already applied light 1 for this frame, so the new position moves the
      // marker now and the lighting in the next frame.
      if (m_bAnimating) {
        const double a = m_dOrbitAngle * kPi / 180.0;
        light.m_vPosition[0] = static_cast<float>(std::cos(a) * m_fOrbitRadius);
        light.m_vPosition[1] = static_cast<float>(std::sin(a) * m_fOrbitRadius);
        light.m_vPosition[2] = m_fOrbitHeight;
        for (int c = 0; c < 3; ++c) light.m_vSpotDirection[c] = -light.m_vPosition[c];
      }
    }
    glTranslatef(light.m_vPosition[0], light.m_vPosition[1], light.m_vPosition[2]);
    glColor3f(1, 1, 0.5f);
    gluSphere(quadric, 0.01, 20, 20);
  }
  gluDeleteQuadric(quadric);
  CheckGLError();
}

BOOL CGLRenderContext::DrawScene(int cx, int cy, BOOL bSwapBuffers, int, BOOL bWithProgress, BOOL bProjectionSet, int) {
  // Refuses a drawing that is asked for while another one runs, in this or any other context.
  if (g_bDrawing || !wglGetCurrentContext()) return FALSE;
  HDC hDC = wglGetCurrentDC();
  CDC* pDC = hDC ? CDC::FromHandle(hDC) : nullptr;
  if (!pDC) return FALSE;
  TDrawingFlag drawing;
  const CProxyBarGraph proxy = bWithProgress ? CProxyBarGraph() : CProxyBarGraph(nullptr);
  CNewProxyBagraphLevel level{proxy};
  level.SetTextFromResource(IDS_GL_RENDERING_SCENE);
  try {
    if (!bProjectionSet) SetupProjection(cx, cy);
    if (m_bNeedsConfigure) {
      // A failed set-up keeps the flag, so the texture is tried again at the next drawing while
      // this one goes on.
      m_bNeedsConfigure = !ConfigureTexture(&m_Palette, m_pTextureOwner);
    } else if (!m_Texture.m_Pixels.empty() && m_Texture.Bind(0, GL_RGBA8, 0) != 0) {
      throw TSilentFailure{};
    }
    if (g_pDrawFault && g_pDrawFault()) {
      glEnable(GL_NEVER);  // GL_INVALID_ENUM
      CheckGLError();
    }
    CGLFont& font = m_bUseMeshFont ? static_cast<CGLFont&>(m_MeshFont) : static_cast<CGLFont&>(m_BitmapFont);
    // Compares the whole structure byte by byte, so characters after the end of the face name
    // count too. The font is also made again for another context, and after a failure its settings
    // are not recorded, which leads to a new attempt next time.
    if (std::memcmp(&font.m_LogFont, &m_LogFont, sizeof(LOGFONTW)) != 0 || font.m_hRC != wglGetCurrentContext()) {
      level.SetStage(20, 100);
      if (CreateFontFromLogFont(m_LogFont, font, pDC)) font.m_LogFont = m_LogFont;
    }
    CGLSurfaceSceneElem* current = nullptr;
    if (m_pStudiable) {
      level.SetStage(40, 100);
      // Both elements are brought up to date although one is drawn, so that a switch between
      // preview and full mesh finds the other ready.
      if (!UpdateSceneElement(m_pFullElement, m_BkMeshColor, m_MeshColor)) throw TSilentFailure{};
      level.SetStage(50, 100);
      if (!UpdateSceneElement(m_pPreviewElement, m_BkMeshColor, m_MeshColor)) throw TSilentFailure{};
      current = m_bMoving ? m_pPreviewElement : m_pFullElement;
    }
    // Created before sceneLevel and therefore destroyed after it: on an exception the matrix
    // levels go first, and the matrix mode that changes is then restored with the attributes.
    GLAttribGuard attributes(GL_ALL_ATTRIB_BITS);
    TModelViewDepth sceneLevel;
    SetupScene(current);
    const COLORREF bk = GetStandardColor(m_BkColor);
    glClearColor(GetRValue(bk) / 255.0f, GetGValue(bk) / 255.0f, GetBValue(bk) / 255.0f, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    CheckGLError();
    if (current) {
      CGLSurfaceMesh* mesh = current->surfaceMesh.Get();
      BOOL below = FALSE;
      // Relies on the matrices SetupProjection and SetupScene have saved.
      const int mask = WallMask(mesh->boxOrigin, mesh->boxSize, below);
      if (m_bShowBulk) {
        GLAttribGuard bulk(GL_ALL_ATTRIB_BITS);
        glDisable(GL_LIGHTING);
        // Starts the depth range at 0.001, which sets the walls slightly behind the grid lines,
        // whose range starts at 0.
        glDepthRange(0.001, 1);
        CheckGLError();
        // Seen from below, the base is drawn before the surface; otherwise it follows after the
        // surface, together with the rulers.
        if (below) ThrowIfError(DrawBulkBottom(mesh, m_LayoutColor));
        ThrowIfError(DrawBulkSides(mesh, ~mask & 15, m_LayoutColor, 0));
      }
      // Comes before the elements are drawn, because a changed step regroups the lines and frees
      // their display lists.
      SpaceMeshLines(current);
      CGLSceneElemArray array;
      array.AddWithChildren(current);
      DrawSceneElements(array, bWithProgress);
      if (m_bShowNormals) {
        // The error code has already been taken from OpenGL by then, so a general one stands for
        // it.
        if (!DrawMeshNormals(mesh, mesh->scale)) ThrowGLException(GL_INVALID_OPERATION);
        DrawBoundingBox(mesh->boxOrigin, mesh->boxSize);
      }
      if (m_bLighting) PickOrDragLight();
      if (m_bShowBulk) {
        GLAttribGuard rulers(GL_ALL_ATTRIB_BITS);
        glDisable(GL_LIGHTING);
        glDepthRange(0.001, 1);
        CheckGLError();
        if (!below) ThrowIfError(DrawBulkBottom(mesh, m_LayoutColor));
        // A font that belongs to no context is passed on as null.
        CGLFont* pFont = font.m_hRC ? &font : nullptr;
        ThrowIfError(DrawRulers(mesh, mask, 0, m_LayoutColor, m_bRulersOnYWalls, m_bRulersOnXWalls, m_bShowRulers,
                                m_vBoxMargin[2], m_AxisX, m_AxisY, m_AxisZ, pFont, m_FontColor));
      }
    }
    // Called by hand and not left to the destructor, so that an error in it is thrown before the
    // buffers are swapped. The check after glFlush likewise keeps a failed frame off the screen.
    sceneLevel.Restore();
    glFinish();
    glFlush();
    CheckGLError();
    if (bSwapBuffers) SwapBuffers(hDC);
    attributes.Pop();
    return TRUE;
  } catch (CGLException* e) {
    SpyLogPrintf(u"ERROR: CGLRenderContext::DrawScene(), %s\n", e->m_strText.GetString());
    return FALSE;
  } catch (const TSilentFailure&) {
    return FALSE;
  }
}
