// The whole state of one 3-D view of a surface: camera, angles, zoom and vertical exaggeration,
// colours, label font, two lights, the palette's colour table, the surface texture and two surface
// elements (full resolution, and a preview drawn while the view is being moved). It issues GL calls only
// while its window has made a rendering context current.
#pragma once

#include "CString.h"
#include "GLAxisInfos.h"
#include "GLCustomTextureParams.h"
#include "GLFont.h"
#include "GLRef.h"
#include "GLSpotLight.h"
#include "GLTexture.h"
#include "KXPalette.h"
#include "WinGL.h"

class CGLRenderContext;
class CGLSimpleShader;
class CGLSurfaceSceneElem;
class CKXMatrix16;
class CWnd;
class CZAxisDisplayPrefs;

// The dialogs of the 3-D view live in the window layer, which installs this host.
class IGLDialogHost {
 public:
  virtual ~IGLDialogHost() = default;
  // Edits the light; bNext tells whether the user asked for the other light. The dialog's result.
  virtual INT_PTR EditLight(CGLSpotLight& light, int nIndex, BOOL& bNext) = 0;
  // Creates (first call) and shows the modeless material dialog of the context; pView is repainted.
  virtual void ShowMaterialDialog(CGLRenderContext& context, CWnd* pView) = 0;
  // The label font and colour; TRUE on OK.
  virtual BOOL ChooseFont(LOGFONTW& logFont, COLORREF& colour, CWnd* pParent) = 0;
};
IGLDialogHost* GetGLDialogHost();
IGLDialogHost* SetGLDialogHost(IGLDialogHost* pHost);

class CGLAnimator {
 public:
  virtual ~CGLAnimator() = default;
  virtual void Animate(DWORD dwTick, double* pMatrix) = 0;
};

// Turns the scene about Z (only that speed is ever set) from a start tick.
class CGLRotationAnimator : public CGLAnimator {
 public:
  // The product of the rotations about X, Y and Z by speed x elapsed seconds, in OpenGL's order.
  void Animate(DWORD dwTick, double* pMatrix) override;
  // The angle (radians, in [0, 2 pi)) reached about the axis at the tick.
  double AngleAt(int nAxis, DWORD dwTick) const;
  DWORD m_dwStart = 0;
  double m_dSpeed[3] = {0, 0, 0};  // radians per second
};

class CGLRenderContext : public CObject {
 public:
  CGLRenderContext();
  ~CGLRenderContext() override;
  CGLRenderContext(const CGLRenderContext&) = delete;
  CGLRenderContext& operator=(const CGLRenderContext&) = delete;

  // The camera, colours, flags, font, scale and the texture source of the other; the surface it shows too.
  CGLRenderContext& CopySettings(const CGLRenderContext& other);

  // Binds the surface and builds what depends on it: axes, normalisation, colour table, both meshes.
  virtual BOOL SetStudiable(const CKXMatrix16* pSurface, const CKXPalette* pPalette, CObject* pTextureOwner,
                            int nNormalisation);
  virtual BOOL Animate();
  // One step of the animation at the tick (milliseconds); always TRUE.
  BOOL AnimateAt(DWORD dwTick);
  // The scene at cx x cy pixels in the current rendering context. FALSE when another drawing runs, no
  // context is current or the drawing failed.
  virtual BOOL DrawScene(int cx, int cy, BOOL bSwapBuffers, int nUnused1, BOOL bWithProgress, BOOL bProjectionSet,
                         int nUnused2);

  BOOL ConfigureOpenGL(int cx, int cy);
  void SetupProjection(int cx, int cy);
  BOOL SetPalette(const CKXPalette* pPalette);
  BOOL SetNormalisation(int nMode);
  BOOL UpdateMeshResolution();
  BOOL RebuildMeshes();
  void SetRotationAnimation(BOOL bOn, DWORD dwTick);
  void EditLights();
  void ShowMaterialDialog(CWnd* pView);

  COLORREF GetFontColor() const;
  void SetFontColor(COLORREF colour);
  void SetLogFont(const LOGFONTW& logFont) { m_LogFont = logFont; }
  const LOGFONTW& GetLogFont() const { return m_LogFont; }
  void BeginMoving() { m_bMoving = m_bLowResWhileMoving; }
  void ChangeComplexity(double dDelta);

  // The full and preview mesh sizes of a surface at a level of detail.
  static void FullResolution(int nx, int ny, double dComplexity, int& nFullX, int& nFullY);
  static constexpr double kPreviewFraction = 0.35;
  static void PreviewResolution(int nx, int ny, double dComplexity, int& nPreviewX, int& nPreviewY);
  // Lines of a mesh at least this far apart on the screen: closer ones beat with the pixel grid.
  static constexpr double kMinMeshLineSpacing = 4.0;
  // The step between drawn lines of a mesh whose neighbouring lines lie dSpacing pixels apart.
  static int MeshLineStep(double dSpacing);
  // Every line mesh of the element drawn at MeshLineStep of its lines' spacing through the current
  // matrices and viewport.
  static void SpaceMeshLines(CGLSurfaceSceneElem* pElement);
  // The graduation step of an axis length: 10 ^ (floor(log10(length)) - 1); 0 for no length.
  static float GraduationStep(float fLength);
  // Whole degrees in 1..360.
  static float WholeAngleZ(float fAngle);
  // Back walls (8 y = 0, 4 x = 0, 2 x = maximum, 1 y = maximum) and whether the surface is seen from
  // below, with the saved matrices; needs a mesh.
  int WallMask(const float* pOrigin, const float* pSize, BOOL& bSeenFromBelow) const;
  // A model point in normalised device coordinates through the saved matrices.
  BOOL ProjectPoint(const double* pModel, double* pOut) const;
  CGLSurfaceSceneElem* GetFullElement() const { return m_pFullElement; }
  CGLSurfaceSceneElem* GetPreviewElement() const { return m_pPreviewElement; }
  // The program-wide aspect of the last projection.
  static double GetAspect();

  double m_ProjectionMatrix[16];
  double m_ModelViewMatrix[16];
  int m_nRenderingMode = 10;
  int m_BkColor = 27;
  int m_BkMeshColor = 6;
  int m_BkBWMeshColor = 6;
  int m_BkClMeshColor = 0;
  int m_MeshColor = 0;
  int m_LayoutColor = 3;
  CGLSimpleShader* m_pCustomShader = nullptr;  // owned
  BOOL m_bAdditiveBlending = FALSE;
  BOOL m_bSmoothShading = TRUE;
  BOOL m_bShowBulk = TRUE;
  BOOL m_bShowRulers = FALSE;
  BOOL m_bLighting = FALSE;
  BOOL m_bLowResWhileMoving = TRUE;
  BOOL m_bMoving = FALSE;
  CGLAxisInfos m_AxisX, m_AxisY, m_AxisZ;
  LOGFONTW m_LogFont{};
  float m_FontColor[4] = {0, 0, 0, 1};
  float m_vBoxMargin[3] = {0, 0, 0};
  float m_fPointSize = 2.0f;
  float vCamera[3] = {0.1f, 0.1f, 0};
  float vScale[3] = {1, 1, 0.1f};
  float m_fZoom = 0.65f;
  float m_fAngleX = -60, m_fAngleY = 0, m_fAngleZ = 50;
  const CKXMatrix16* m_pStudiable = nullptr;
  CObject* m_pTextureOwner = nullptr;
  const CZAxisDisplayPrefs* m_pZAxisPrefs = nullptr;
  RGBQUAD m_ColorTable[250]{};
  CRGBATexture m_Texture;
  CGLCustomTextureParams m_TextureParams;
  float m_fDepth = 5.0f;
  BOOL m_bRulersOnYWalls = FALSE, m_bRulersOnXWalls = FALSE;
  BOOL m_bShowNormals = FALSE;
  BOOL m_bFlatOrNotch = FALSE;
  int m_nFlatOrNotchKind = 0;
  double m_dFlatOrNotchValue = 0;
  BOOL m_bAnimating = FALSE;
  CGLRotationAnimator m_Animator;
  double m_AnimationMatrix[16];
  BOOL m_bNeedsConfigure = TRUE;
  CKXPalette m_Palette;
  double m_dComplexity = 0.5;
  CGLSpotLight m_Light0;
  CGLSpotLight m_Light1;
  CWnd* m_pMaterialDialog = nullptr;  // owned; made by the dialog host
  CGLBitmapFont m_BitmapFont;
  CGLMeshFont m_MeshFont;
  CGLSurfaceSceneElem* m_pFullElement = nullptr;     // one reference held
  CGLSurfaceSceneElem* m_pPreviewElement = nullptr;  // one reference held
  float m_fShaderParam = 1.0f;
  POINT m_ptMouse{0, 0};
  BOOL m_bDragAlongZ = FALSE;
  BOOL m_bDraggingLight = FALSE;
  int m_nSelectedLight = 0;
  double m_dOrbitAngle = 0;
  float m_fOrbitRadius = 0.7f, m_fOrbitHeight = 0.25f;
  BOOL m_bUseMeshFont = FALSE;

 protected:
  BOOL SetupScene(CGLSurfaceSceneElem* pCurrent);
  void ApplyCamera();
  BOOL UpdateSceneElement(CGLSurfaceSceneElem* pElement, int nColourA, int nColourB);
  BOOL ConfigureTexture(const CKXPalette* pPalette, CObject* pOwner);
  void PickOrDragLight();
  // The z component of (p' - q') x (r' - q') of the projected points.
  double ProjectedWinding(const double* p, const double* q, const double* r) const;
  BOOL BuildMesh(CGLSurfaceSceneElem* pElement, int nx, int ny);
};

// Test hook: a non-null function is called inside every DrawScene after the texture step; a TRUE
// answer raises a GL error there, as a failing driver would.
using QGLDrawFaultHook = bool (*)();
void QSetGLDrawFaultHook(QGLDrawFaultHook hook);
