/*
 * Shows a surface as a 3-D scene in a page frame, from a stored bitmap at rest and from a live
 * OpenGL window while active. InitReserve binds the surface to the render context and readies the
 * window; RenderToFrameBitmap renders into m_pPageBitmap, which DoDrawings stretches onto the
 * page. The window belongs to the view, not to the frame, so InitReserve, RenderToFrameBitmap and
 * Activate each point it at their own context before using it. Activate lays the window over the
 * graph, and Deactivate renders the bitmap again before hiding it. The look of the scene persists
 * by two separate routes, ExchangeSettings for settings profiles and Serialize for documents.
 */
#include "GLReserve.h"

#include <algorithm>
#include <cmath>

#include "Archive.h"
#include "DC.h"
#include "DateTime.h"
#include "DIB.h"
#include "DeviceScaling.h"
#include "GLContext.h"
#include "GLRenderContext.h"
#include "GLWnd.h"
#include "KXDocument.h"
#include "KXMatrix16.h"
#include "KXPalette.h"
#include "KXView.h"
#include "ModelArchive.h"
#include "Preferences.h"
#include "ProxyBarGraph.h"
#include "SettingsExchange.h"
#include "SpyLog.h"
#include "StandardColors.h"
#include "StudyFrameParts.h"
#include "ZAxisDisplayPrefs.h"
#include "resource.h"

// VERSIONABLE_SCHEMA lets MFC pass older schemas on to Serialize instead of refusing them. The
// number must stay equal to kSchema.
IMPLEMENT_SERIAL(CGLReserve, CMetrologyReserve, VERSIONABLE_SCHEMA | 6)

namespace {

constexpr UINT kSchema = 6;
constexpr int kStripWidth = 70;
// Schema 6 stores two LONGs and a double, 4 + 4 + 8 = 16 bytes, before its 48 reserved ones.
// Together they fill the same 64 bytes that older schemas reserve.
constexpr size_t kReservedBytes = 48, kOldReservedBytes = 64;
constexpr int kToolbarFull = 655, kToolbarContinuous = 696, kToolbarMeshed = 907;

// NaN has to be refused here, because it compares false with both bounds and would pass through
// the std::clamp calls in Serialize unchanged.
float ReadFinite(CArchive& ar) {
  float f = 0;
  ar >> f;
  if (!std::isfinite(f)) throw CArchiveException(CArchiveException::badIndex);
  return f;
}

int ReadInt(CArchive& ar) {
  LONG v = 0;
  ar >> v;
  return static_cast<int>(v);
}

// The value is an index of a standard colour, so one outside 0 to STANDARD_COLOR_COUNT - 1 ends
// the load with an exception.
int ReadStandardColour(CArchive& ar) {
  const int v = ReadInt(ar);
  if (v < 0 || v >= STANDARD_COLOR_COUNT) throw CArchiveException(CArchiveException::badIndex);
  return v;
}

}  // namespace

CReserve* NewGLContinuousReserve(CView* pView, const CRect& rect, int nBankPosition) {
  return new CGLReserve(pView, rect, CGLReserve::KIND_CONTINUOUS, nBankPosition);
}
CReserve* NewGLMeshedReserve(CView* pView, const CRect& rect, int nBankPosition) {
  return new CGLReserve(pView, rect, CGLReserve::KIND_MESHED, nBankPosition);
}
CReserve* NewGLFullReserve(CView* pView, const CRect& rect, int nBankPosition) {
  return new CGLReserve(pView, rect, CGLReserve::KIND_FULL, nBankPosition);
}

// 512 x 512 points give 65536 / 262144 = 0.25, 200 x 200 would give 1.64 and is held at 1, and
// 1024 x 1024 would give 0.0625 and is raised to 0.1. The cast comes before the product so that
// large sides cannot overflow an int, and an empty surface gets 1.
double CGLReserve::InitialComplexity(int nx, int ny) {
  const double points = static_cast<double>(nx) * ny;
  if (points <= 0) return 1;
  return std::clamp(65536.0 / points, 0.1, 1.0);
}

// Modes 2 and 3 become 10 and 11, while 8 and anything above 12 fall back to 0. Other values pass
// unchanged.
int CGLReserve::LoadedRenderingMode(int nMode) {
  if (nMode > 12 || nMode == 8) return 0;
  if (nMode == 2) return 10;
  if (nMode == 3) return 11;
  return nMode;
}

// The archive holds a float, so 0.3 comes back as about 0.30000001; k = 3 matches and the exact
// double 0.3 is returned. 0.25 is near no tenth and is kept. The loop can stop at 9 because a
// float holds 1.0 exactly.
double CGLReserve::SnappedComplexity(float fStored) {
  for (int k = 1; k <= 9; ++k)
    if (std::fabs(static_cast<double>(fStored) - k / 10.0) <= 0.00001) return k / 10.0;
  return fStored;
}

// MFC creates the frame this way before Serialize fills it. The kind's defaults are not applied,
// since the archive supplies the kind and its settings.
CGLReserve::CGLReserve() : m_pRenderContext(std::make_unique<CGLRenderContext>()) { InitGLDefaults(); }

CGLReserve::CGLReserve(CView* pView, const CRect& rect, UINT nKind, int nBankPosition)
    : CMetrologyReserve(pView, rect, nBankPosition), m_pRenderContext(std::make_unique<CGLRenderContext>()) {
  InitGLDefaults();
  // The kind must be set first, as ApplyKindDefaults switches on it.
  m_nKind = nKind;
  ApplyKindDefaults();
  // Without a bound surface the context keeps its own initial level of detail.
  if (const auto* m = dynamic_cast<const CKXMatrix16*>(GetNodeStudiable()))
    m_pRenderContext->m_dComplexity = InitialComplexity(m->GetNx(), m->GetNy());
}

// The defaults go in first so that the copied values win. The page bitmap and its size are not
// copied, so a clone starts without a picture and has to render its own.
CGLReserve::CGLReserve(const CGLReserve& o) : CMetrologyReserve(), m_pRenderContext(std::make_unique<CGLRenderContext>()) {
  InitGLDefaults();
  o.CopyMetrologyTo(*this);
  m_pRenderContext->CopySettings(*o.m_pRenderContext);
  m_pRenderContext->m_nRenderingMode = o.m_pRenderContext->m_nRenderingMode;
  m_nKind = o.m_nKind;
  m_nScaleStripWidth = o.m_nScaleStripWidth;
  m_WithScale = o.m_WithScale;
}

CGLReserve::~CGLReserve() {
  // Deactivate still renders through the context, so it has to run before the context is
  // destroyed.
  if (m_bActive) Deactivate();
  // not through the view: a document's frames are deleted after its views
  CGLWnd::ForgetRenderContext(m_pRenderContext.get());
  // The window may still hold this pointer, so the context is freed only after
  // ForgetRenderContext.
  m_pRenderContext.reset();
}

void CGLReserve::InitGLDefaults() {
  // the wheel goes to the frame; a double click activates it in place
  m_bTakesWheel = TRUE;
  m_bActivatable = TRUE;
  m_bInteractive = TRUE;
  m_bTakesDblClk = TRUE;
  m_bNormalisable = FALSE;
  m_nScaleStripWidth = kStripWidth;
  m_nMarginLeft = m_nMarginTop = m_nMarginRight = m_nMarginBottom = 0;
}

// Only the constructor that takes a kind comes here; loaded and cloned frames carry their own mode
// and scale setting. An unknown kind changes nothing, and InitReserve later refuses it.
void CGLReserve::ApplyKindDefaults() {
  CGLRenderContext& rc = *m_pRenderContext;
  switch (m_nKind) {
    case KIND_MESHED:
      rc.m_nRenderingMode = 1;
      rc.m_BkMeshColor = rc.m_BkClMeshColor;
      m_WithScale = TRUE;
      break;
    case KIND_CONTINUOUS:
      rc.m_nRenderingMode = 7;
      m_WithScale = FALSE;
      // Without a default photo palette the frame keeps the palette it has.
      if (CKXPalette* photo = GetDefaultPhotoPalette()) SetPalette(photo);
      break;
    case KIND_FULL:
      rc.m_nRenderingMode = 10;
      rc.m_bLighting = TRUE;
      m_WithScale = TRUE;
      break;
    default:
      break;
  }
  UINT section = 0;
  int toolbar = 0;
  if (KindResources(section, toolbar)) {
    m_nSettingsSectionId = section;
    m_nToolbarId = toolbar;
  }
}

// On FALSE the outputs are left untouched, so callers store them only after TRUE.
BOOL CGLReserve::KindResources(UINT& nSectionId, int& nToolbarId) const {
  switch (m_nKind) {
    case KIND_MESHED: nSectionId = IDS_GL_MESHED_RESERVE; nToolbarId = kToolbarMeshed; return TRUE;
    case KIND_CONTINUOUS: nSectionId = IDS_GL_CONTINUOUS_RESERVE; nToolbarId = kToolbarContinuous; return TRUE;
    case KIND_FULL: nSectionId = IDS_GL_RESERVE; nToolbarId = kToolbarFull; return TRUE;
    default: return FALSE;
  }
}

CReserve* CGLReserve::Clone() const { return new CGLReserve(*this); }

// The strip is counted whether or not the scale is shown: 70 + 10 = 80 with the default width.
int CGLReserve::GetMinWidth() const { return m_nScaleStripWidth + 10; }
int CGLReserve::GetMinHeight() const { return m_nMarginTop + m_nMarginBottom + 75; }

// The result is null when the view is not a CKXView. A returned window may not have been created
// yet, which is why callers also test its handle.
CGLWnd* CGLReserve::GetGLWnd() const {
  auto* view = dynamic_cast<CKXView*>(m_pView);
  return view ? view->GetGLWnd() : nullptr;
}

CRect CGLReserve::GraphInFrame(const CRect& frame, int nStripWidth) const {
  CRect r = frame;
  if (m_WithScale) r.right -= nStripWidth;
  return r;
}

// Subtracting the page point at the client origin turns page coordinates into client ones; this is
// a shift without scaling. With the origin at x = 200, a frame from 300 to 700 becomes 100 to 500,
// then 101 to 501, and a 70-pixel strip brings the right side to 431.
CRect CGLReserve::GetGraphRect() const {
  CRect r = m_rect;
  if (auto* view = dynamic_cast<CKXView*>(m_pView)) {
    const CPoint origin = view->ClientToPage(CPoint(0, 0));
    r.OffsetRect(-origin.x, -origin.y);
  }
  r.OffsetRect(1, 1);
  if (m_WithScale) r.right -= m_nScaleStripWidth;
  return r;
}

void CGLReserve::PlaceGLWindow(BOOL bRepaint) {
  CGLWnd* wnd = GetGLWnd();
  if (wnd && wnd->GetSafeHwnd()) wnd->MoveWindow(GetGraphRect(), bRepaint);
}

void CGLReserve::InvalidateGraph() {
  CGLWnd* wnd = GetGLWnd();
  if (wnd && wnd->GetSafeHwnd()) wnd->Invalidate(FALSE);
  if (m_WithScale && m_pView && m_pView->GetSafeHwnd()) {
    // The strip is painted by the page view, not by the OpenGL window, so it needs its own
    // invalidation. It begins where the graph ends.
    CRect strip = GetGraphRect();
    strip.left = strip.right;
    strip.right += m_nScaleStripWidth;
    m_pView->InvalidateRect(&strip, FALSE);
  }
}

// ---- life on the page

BOOL CGLReserve::InitReserve() {
  if (!CMetrologyReserve::InitReserve()) return FALSE;
  // Only a CKXMatrix16 can be shown; with any other object the frame does not initialise.
  auto* surface = dynamic_cast<CKXMatrix16*>(GetNodeStudiable());
  if (!surface) return FALSE;
  UINT section = 0;
  int toolbar = 0;
  if (!KindResources(section, toolbar)) return FALSE;
  m_nSettingsSectionId = section;
  m_nToolbarId = toolbar;
  CGLRenderContext& rc = *m_pRenderContext;
  const int mode = rc.m_nRenderingMode;
  // These modes switch the scale off, and this must precede GetGraphRect, which takes the strip
  // off the width. The other modes leave the setting alone.
  if (mode == 5 || mode == 6 || mode == 7 || mode == 12) m_WithScale = FALSE;
  CGLWnd* wnd = GetGLWnd();
  if (wnd && wnd->GetSafeHwnd()) wnd->InstallProgressWindow();
  // The destructor gives the progress window back on every return below, failures included.
  struct TRestore {
    CGLWnd* wnd;
    ~TRestore() {
      if (wnd && wnd->GetSafeHwnd()) wnd->RestoreProgressWindow();
    }
  } restore{wnd};
  // An inactive frame renders at once while the document is refreshing. Otherwise the bitmap is
  // left to a later Draw or Deactivate.
  const BOOL atOnce = !m_bActive && m_pDocument && m_pDocument->GetRefreshState() != 0;
  CNewProxyBagraphLevel level{CProxyBarGraph()};
  level.SetStage(atOnce ? 50 : 100, 100);
  rc.m_pZAxisPrefs = m_pZDisplay.get();
  // The surface is bound before the window is checked, so the context holds it even when the next
  // line returns FALSE.
  if (!rc.SetStudiable(surface, m_pPalette, m_pDocument, m_nNormalizationMode)) return FALSE;
  if (!wnd) return FALSE;
  if (!wnd->GetSafeHwnd()) {
    CRect r = GetGraphRect();
    // Only the size matters at creation; PlaceGLWindow moves the window to its real position
    // below.
    r.MoveToXY(0, 0);
    if (!wnd->Create(&rc, r, m_pView, IDC_GL_WINDOW)) return FALSE;
  }
  wnd->m_pRenderContext = &rc;
  wnd->InitOpenGL(wnd->m_hRC, wnd, &wnd->m_DC);
  PlaceGLWindow(FALSE);
  rc.m_bNeedsConfigure = TRUE;
  if (!DetectMaxViewport(wnd, m_nMaxViewportWidth, m_nMaxViewportHeight)) return FALSE;
  if (atOnce) {
    RenderToFrameBitmap();
    // The bitmap is fresh, so the next Draw need not render it again.
    m_nRedrawState = 0;
  }
  return TRUE;
}

// The early failures keep the previous bitmap. Once the reset below is reached the old one is
// gone, and a failed render leaves null, for which DoDrawings paints no scene.
BOOL CGLReserve::RenderToFrameBitmap() {
  CWaitCursor wait;
  CGLWnd* wnd = GetGLWnd();
  if (!wnd || !wnd->GetSafeHwnd()) return FALSE;
  wnd->m_pRenderContext = m_pRenderContext.get();
  if (!wnd->InitOpenGL(wnd->m_hRC, wnd, &wnd->m_DC)) return FALSE;
  PlaceGLWindow(FALSE);
  m_pPageBitmap.reset();
  const CRect graph = GraphInFrame(m_rect, m_nScaleStripWidth);
  // The size at render time is remembered because the frame may have another size when the bitmap
  // is drawn.
  m_nBitmapWidth = graph.Width();
  m_nBitmapHeight = graph.Height();
  m_pPageBitmap.reset(wnd->RecreateReserveBitmap(nullptr));
  return m_pPageBitmap != nullptr;
}

void CGLReserve::DoDrawings(CDC* pDC, int left, int top, int right, int bottom) {
  if (!pDC) return;
  const CRect frame(left, top, right, bottom);
  const CRect graph = GraphInFrame(frame, m_nScaleStripWidth);
  if (m_WithScale) {
    CRect strip(graph.right, top, right, bottom);
    DrawPaletteScale(pDC, strip, m_pRenderContext->m_BkColor, frame, m_NMPtsColor);
  }
  if (m_pPageBitmap && m_pPageBitmap->GetSafeHandle()) {
    CDC mem;
    if (mem.CreateCompatibleDC(pDC)) {
      CBitmap* old = mem.SelectObject(m_pPageBitmap.get());
      const int mode = pDC->SetStretchBltMode(HALFTONE);
      // The source width is limited to the graph's width at render time: from a 404-pixel bitmap
      // made for a 401-pixel graph, only 401 columns are taken. The stretch fits the picture to a
      // frame resized since then.
      pDC->StretchBlt(graph.left, graph.top, graph.Width(), graph.Height(), &mem, 0, 0,
                      std::min(m_nBitmapWidth, m_pPageBitmap->Width()), m_pPageBitmap->Height(), SRCCOPY);
      pDC->SetStretchBltMode(mode);
      // The bitmap must leave the memory DC before that is destroyed, since GDI lets a bitmap be
      // selected into only one DC at a time.
      mem.SelectObject(old);
    }
  }
}

void CGLReserve::Draw(CDC* pDC, const CRect& rectVisible) {
  if (!pDC) return;
  const BOOL printing = pDC->IsPrinting();
  if (printing && !m_bPrintable) return;
  if (m_bActive) {
    // the live window shows the scene: only the strip and the border here
    if (m_WithScale) {
      const CRect graph = GraphInFrame(m_rect, m_nScaleStripWidth);
      CRect strip(graph.right, m_rect.top, m_rect.right, m_rect.bottom);
      DrawPaletteScale(pDC, strip, m_pRenderContext->m_BkColor, m_rect, m_NMPtsColor);
    }
    CRectReserve::DoDrawings(pDC, m_rect.left, m_rect.top, m_rect.right, m_rect.bottom);
    return;
  }
  // States 0 and 2 draw the bitmap as it stands; any other state renders first. The state then
  // goes to 0 whatever the outcome, so a failed render is not repeated at each paint.
  if (m_nRedrawState != 0 && m_nRedrawState != 2) {
    RenderToFrameBitmap();
    m_nRedrawState = 0;
  }
  if (printing) {
    DrawPrinted(pDC);
  } else {
    DoDrawings(pDC, m_rect.left, m_rect.top, m_rect.right, m_rect.bottom);
  }
  (void)rectVisible;
  // The qualified call bypasses this class's own DoDrawings, and coming last it puts the border
  // over the picture.
  CRectReserve::DoDrawings(pDC, m_rect.left, m_rect.top, m_rect.right, m_rect.bottom);
}

// The scene is rendered afresh whatever m_nRedrawState says, so the export does not use an
// outdated bitmap. If rendering fails the result is null and the base is not called.
HBITMAP CGLReserve::RenderToBitmap(CDC* pDC) {
  if (!RenderToFrameBitmap()) return nullptr;
  return CMetrologyReserve::RenderToBitmap(pDC);
}

HENHMETAFILE CGLReserve::RenderToMetafile(CDC* pDC) {
  if (!RenderToFrameBitmap()) return nullptr;
  return CMetrologyReserve::RenderToMetafile(pDC);
}

void CGLReserve::MoveHandleTo(int nHandle, int x, int y, CView* pView) {
  CMetrologyReserve::MoveHandleTo(nHandle, x, y, pView);
  // The position is computed from m_rect, so the window is placed after the base has handled the
  // move.
  PlaceGLWindow(FALSE);
}

void CGLReserve::MoveTo(const RECT* pRect, CView* pView) {
  CMetrologyReserve::MoveTo(pRect, pView);
  PlaceGLWindow(TRUE);
}

void CGLReserve::Activate(int nState) {
  CWaitCursor wait;
  CMetrologyReserve::Activate(nState);
  CGLWnd* wnd = GetGLWnd();
  if (!wnd || !wnd->GetSafeHwnd()) return;
  wnd->m_pRenderContext = m_pRenderContext.get();
  wnd->InitOpenGL(wnd->m_hRC, wnd, &wnd->m_DC);
  // The window is placed while still hidden, so that it does not appear first at the position of
  // its last use.
  PlaceGLWindow(FALSE);
  // Deactivate undoes this with RestoreProgressWindow, so the two calls must stay paired.
  wnd->InstallProgressWindow();
  wnd->ShowWindow(SW_SHOW);
  // RDW_UPDATENOW paints the scene before the call returns instead of waiting for the next paint
  // message.
  wnd->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  wnd->SetFocus();
}

int CGLReserve::Deactivate() {
  CWaitCursor wait;
  CGLWnd* wnd = GetGLWnd();
  // The rotation is stopped first so that the scene stands still while it is rendered into the
  // page bitmap.
  m_pRenderContext->SetRotationAnimation(FALSE, GetTickCount());
  if (wnd) CGLWnd::RemoveAnimatedWindow(wnd);
  // Rendering comes before the window is hidden, so the page goes on showing the scene as the user
  // left it, with the same angles and zoom.
  RenderToFrameBitmap();
  m_nRedrawState = 0;
  if (wnd) {
    wnd->HideAndReleaseFocus(m_pView);
    wnd->RestoreProgressWindow();
  }
  const int result = CMetrologyReserve::Deactivate();
  if (m_pDocument) m_pDocument->UpdateViewsAndBars(nullptr, HINT_ALL, nullptr);
  return result;
}

void CGLReserve::OnStudiableReplaced(const CStudiableRef* pChange, CKXObject* pNew) {
  CMetrologyReserve::OnStudiableReplaced(pChange, pNew);
  if (m_bActive)
    if (auto* view = dynamic_cast<CKXView*>(m_pView)) view->SetActiveReserve(this);
  // The context is still bound to the former surface, so the whole initialisation runs again for
  // the new one.
  InitReserve();
}

// ---- settings

// Read through the exchange, under the keys the frame has always read; saving stays the base frame's
// (SaveSettingsOf names its class), so that what a save stores is what it always stored.
BOOL CGLReserve::LoadSettings(BOOL bFullPath, const CString& strProfile) {
  return LoadSettingsOf(*this, bFullPath, strProfile);
}

// One body serves loading and saving, so a key and its member are named once for both. Corrections
// of values are guarded by IsLoading and do not touch the members during a save.
BOOL CGLReserve::ExchangeSettings(CSettingsExchange& x) {
  if (!CMetrologyReserve::ExchangeSettings(x)) return FALSE;
  using X = CSettingsExchange;
  CGLRenderContext& rc = *m_pRenderContext;
  auto colour = [&](const WCHAR* name, int& value) {
    x.Int(name, value, value, X::InRange(0, STANDARD_COLOR_COUNT - 1), X::kKeepMember);
  };
  colour(u"m_BkColor", rc.m_BkColor);
  colour(u"m_BkMeshColor", rc.m_BkMeshColor);
  colour(u"m_BkBWMeshColor", rc.m_BkBWMeshColor);
  colour(u"m_BkClMeshColor", rc.m_BkClMeshColor);
  colour(u"m_MeshColor", rc.m_MeshColor);
  colour(u"m_LayoutColor", rc.m_LayoutColor);
  x.Double(u"Complexity", rc.m_dComplexity, rc.m_dComplexity, X::Finite(), X::kKeepMember);
  // A stored 5 becomes 1 and 0.02 becomes 0.1, the limits that Serialize also applies.
  if (x.IsLoading()) rc.m_dComplexity = std::clamp(rc.m_dComplexity, 0.1, 1.0);
  x.Int(u"Rendering Mode", rc.m_nRenderingMode, rc.m_nRenderingMode, X::InRange(0, 12), X::kKeepMember);
  for (auto [name, flag] : {std::pair<const WCHAR*, BOOL*>{u"Lighting", &rc.m_bLighting},
                            {u"Show Bulk", &rc.m_bShowBulk}, {u"Show Rulers", &rc.m_bShowRulers}})
    x.RegistryInt(name, *flag, *flag, X::InRange(0, 1), X::kKeepMember);
  auto real = [&](const CString& name, float& value) { x.Float(name, value, value); };
  real(u"Point Size", rc.m_fPointSize);
  real(u"Zoom", rc.m_fZoom);
  real(u"Angle X.2", rc.m_fAngleX);
  real(u"Angle Y.2", rc.m_fAngleY);
  real(u"Angle Z.2", rc.m_fAngleZ);
  // Serialize clamps the zoom to this same range.
  if (x.IsLoading()) rc.m_fZoom = std::clamp(rc.m_fZoom, 0.01f, 3.99f);
  // All three camera components are exchanged here, whereas the archive holds only the first two.
  for (int k = 0; k < 3; ++k) {
    CString name;
    name.Format(u"vScale[%d]", k);
    real(name, rc.vScale[k]);
    name.Format(u"vCamera[%d]", k);
    real(name, rc.vCamera[k]);
  }
  real(u"FontColor Red", rc.m_FontColor[0]);
  real(u"FontColor Green", rc.m_FontColor[1]);
  real(u"FontColor Blue", rc.m_FontColor[2]);
  // The font as the 32-bit layout holds it, field by field: 92 bytes.
  std::vector<BYTE> font;
  LOGFONTW& lf = rc.m_LogFont;
  // The order in these arrays fixes the byte positions: the LONGs fill bytes 0 to 19, the single
  // bytes 20 to 27, and the 32 face name units 28 to 91. The arrays used for reading below must
  // keep the same order.
  LONG* longs[5] = {&lf.lfHeight, &lf.lfWidth, &lf.lfEscapement, &lf.lfOrientation, &lf.lfWeight};
  BYTE* bytes[8] = {&lf.lfItalic, &lf.lfUnderline, &lf.lfStrikeOut, &lf.lfCharSet, &lf.lfOutPrecision,
                    &lf.lfClipPrecision, &lf.lfQuality, &lf.lfPitchAndFamily};
  if (x.IsSaving()) {
    font.assign(92, 0);
    // The low byte goes first: a height of -12 is FFFFFFF4 in hex and is stored as F4 FF FF FF.
    for (int k = 0; k < 5; ++k)
      for (int b = 0; b < 4; ++b) font[4 * k + b] = static_cast<BYTE>(static_cast<DWORD>(*longs[k]) >> (8 * b));
    for (int k = 0; k < 8; ++k) font[20 + k] = *bytes[k];
    for (int k = 0; k < 32; ++k) {
      font[28 + 2 * k] = static_cast<BYTE>(lf.lfFaceName[k]);
      font[29 + 2 * k] = static_cast<BYTE>(lf.lfFaceName[k] >> 8);
    }
  }
  // A block of any other length is ignored and the current font stays.
  if (x.Binary(u"LogFont", font) && x.IsLoading() && font.size() == 92) {
    auto i32 = [&](size_t at) {
      // The top byte is widened to DWORD before its shift, because shifting it as an int could run
      // into the sign bit. F4 FF FF FF gives -12 again.
      return static_cast<LONG>(font[at] | font[at + 1] << 8 | font[at + 2] << 16 | static_cast<DWORD>(font[at + 3]) << 24);
    };
    LOGFONTW read{};
    LONG* readLongs[5] = {&read.lfHeight, &read.lfWidth, &read.lfEscapement, &read.lfOrientation, &read.lfWeight};
    for (int k = 0; k < 5; ++k) *readLongs[k] = i32(4 * static_cast<size_t>(k));
    BYTE* readBytes[8] = {&read.lfItalic, &read.lfUnderline, &read.lfStrikeOut, &read.lfCharSet, &read.lfOutPrecision,
                          &read.lfClipPrecision, &read.lfQuality, &read.lfPitchAndFamily};
    for (int k = 0; k < 8; ++k) *readBytes[k] = font[20 + k];
    for (int k = 0; k < 32; ++k) read.lfFaceName[k] = static_cast<WCHAR>(font[28 + 2 * k] | font[29 + 2 * k] << 8);
    read.lfFaceName[31] = 0;  // a name without its zero ends here
    lf = read;
  }
  return TRUE;
}

// ---- archive

void CGLReserve::Serialize(CArchive& ar) {
  CGLRenderContext& rc = *m_pRenderContext;
  if (ar.IsStoring()) {
    // This records the base class with its own schema, so the base data can be read independently
    // of this class's schema.
    ar.SerializeClass(RUNTIME_CLASS(CMetrologyReserve));
    CMetrologyReserve::Serialize(ar);
    // From here the order and width of the fields are the file format. The reading half takes them
    // in the same order, so a change on one side needs the same on the other and a new schema.
    ar << static_cast<LONG>(m_nKind);
    ar << static_cast<float>(rc.m_dComplexity);
    ar << static_cast<LONG>(rc.m_nRenderingMode);
    for (BOOL b : {rc.m_bAdditiveBlending, rc.m_bLighting, rc.m_bSmoothShading, rc.m_bShowBulk, rc.m_bShowRulers})
      ar << static_cast<LONG>(b);
    ar << rc.m_fPointSize << rc.m_fZoom << rc.m_fAngleY << rc.m_fAngleX << rc.m_fAngleZ;
    ar << rc.vScale[0] << rc.vScale[1] << rc.vScale[2];
    ar << rc.m_FontColor[0] << rc.m_FontColor[1] << rc.m_FontColor[2];
    ar << rc.vCamera[0] << rc.vCamera[1];
    for (int c : {rc.m_BkColor, rc.m_BkMeshColor, rc.m_BkBWMeshColor, rc.m_BkClMeshColor, rc.m_MeshColor,
                  rc.m_LayoutColor})
      ar << static_cast<LONG>(c);
    const LOGFONTW& lf = rc.m_LogFont;
    ar << lf.lfHeight << lf.lfWidth << lf.lfEscapement << lf.lfOrientation << lf.lfWeight;
    ar << lf.lfItalic << lf.lfUnderline << lf.lfStrikeOut << lf.lfCharSet << lf.lfOutPrecision << lf.lfClipPrecision
       << lf.lfQuality << lf.lfPitchAndFamily;
    // The extra element guarantees a terminating zero even when the name fills all LF_FACESIZE
    // characters.
    WCHAR face[LF_FACESIZE + 1] = {};
    std::copy_n(lf.lfFaceName, LF_FACESIZE, face);
    ar << CString(face);
    // WriteObject puts a class header with the schema before the parameters, which ReadObject
    // needs to recreate them.
    ar.WriteObject(&rc.m_TextureParams);
    ar << static_cast<LONG>(rc.m_bFlatOrNotch) << static_cast<LONG>(rc.m_nFlatOrNotchKind) << rc.m_dFlatOrNotchValue;
    model_archive::WriteZeros(ar, kReservedBytes);
    return;
  }
  const UINT schema = ReadStudyFrameBase(ar, *this, kSchema);
  const int kind = ReadInt(ar);
  // Refusing unknown kinds here means that KindResources succeeds at the end of the load.
  if (kind != KIND_MESHED && kind != KIND_CONTINUOUS && kind != KIND_FULL)
    throw CArchiveException(CArchiveException::badIndex);
  m_nKind = static_cast<UINT>(kind);
  rc.m_dComplexity = std::clamp(SnappedComplexity(ReadFinite(ar)), 0.1, 1.0);
  rc.m_nRenderingMode = LoadedRenderingMode(ReadInt(ar));
  // The stored blending flag is read only to keep the stream in step; blending is set off
  // regardless. Smooth shading is treated alike below, but set on.
  ReadInt(ar);
  rc.m_bAdditiveBlending = FALSE;
  rc.m_bLighting = ReadInt(ar) != 0;
  ReadInt(ar);
  rc.m_bSmoothShading = TRUE;
  rc.m_bShowBulk = ReadInt(ar) != 0;
  rc.m_bShowRulers = ReadInt(ar) != 0;
  rc.m_fPointSize = ReadFinite(ar);
  rc.m_fZoom = std::clamp(ReadFinite(ar), 0.01f, 3.99f);
  rc.m_fAngleY = ReadFinite(ar);
  // In schemas below 5 a Y angle of exactly 10 is taken as 0; other angles are kept.
  if (schema < 5 && rc.m_fAngleY == 10.0f) rc.m_fAngleY = 0;
  rc.m_fAngleX = ReadFinite(ar);
  rc.m_fAngleZ = ReadFinite(ar);
  // Schemas below 2 measure this angle from another zero: a stored 45 becomes 135.
  if (schema < 2) rc.m_fAngleZ += 90;
  for (float& v : rc.vScale) v = ReadFinite(ar);
  for (int k = 0; k < 3; ++k) rc.m_FontColor[k] = ReadFinite(ar);
  rc.vCamera[0] = ReadFinite(ar);
  rc.vCamera[1] = ReadFinite(ar);
  for (int* c : {&rc.m_BkColor, &rc.m_BkMeshColor, &rc.m_BkBWMeshColor, &rc.m_BkClMeshColor, &rc.m_MeshColor,
                 &rc.m_LayoutColor})
    *c = ReadStandardColour(ar);
  LOGFONTW lf{};
  ar >> lf.lfHeight >> lf.lfWidth >> lf.lfEscapement >> lf.lfOrientation >> lf.lfWeight;
  ar >> lf.lfItalic >> lf.lfUnderline >> lf.lfStrikeOut >> lf.lfCharSet >> lf.lfOutPrecision >> lf.lfClipPrecision >>
      lf.lfQuality >> lf.lfPitchAndFamily;
  CString face;
  ar >> face;
  // At most 31 characters are copied into the zeroed structure, so the last element stays as the
  // terminator. A 40-character name is cut to 31.
  const int n = std::min(face.GetLength(), 31);
  std::copy_n(face.GetString(), n, lf.lfFaceName);
  rc.m_LogFont = lf;
  // Streams below schema 3 hold no texture parameters, and the context keeps those it has.
  if (schema == 3) {
    // written in place, without a class header to carry their schema: the first one, of that time
    ar.SetObjectSchema(1);
    rc.m_TextureParams.Serialize(ar);
  } else if (schema >= 4) {
    // With a null class ReadObject accepts any serialisable object, so the type is checked
    // afterwards. The caller owns the result, which is why a wrong object is deleted before the
    // throw.
    CObject* object = ar.ReadObject(nullptr);
    auto* params = dynamic_cast<CGLCustomTextureParams*>(object);
    if (object && !params) {
      delete object;
      throw CArchiveException(CArchiveException::badClass);
    }
    if (params) {
      // The parameters are a plain member of the context, so the values are copied and the heap
      // object is freed. A null object leaves the member unchanged.
      rc.m_TextureParams.CopyFrom(*params);
      delete params;
    }
  }
  if (schema >= 6) {
    rc.m_bFlatOrNotch = ReadInt(ar) != 0;
    rc.m_nFlatOrNotchKind = ReadInt(ar);
    double value = 0;
    ar >> value;
    // ReadFinite handles floats only, so this double gets the same check here.
    if (!std::isfinite(value)) throw CArchiveException(CArchiveException::badIndex);
    rc.m_dFlatOrNotchValue = value;
    model_archive::SkipBytes(ar, kReservedBytes, CArchiveException::endOfFile);
  } else {
    model_archive::SkipBytes(ar, kOldReservedBytes, CArchiveException::endOfFile);
  }
  // The default constructor leaves the section and toolbar unset by kind, so they are derived now
  // that the kind is known.
  UINT section = 0;
  int toolbar = 0;
  if (KindResources(section, toolbar)) {
    m_nSettingsSectionId = section;
    m_nToolbarId = toolbar;
  }
}
