/*
 * Implements a document frame that shows a measured surface as a turnable 3D picture. Mouse drags,
 * menu picks and timer ticks change the view angles, mesh gap or colours, mark how much of the
 * picture is stale in the redraw state, then call Redraw, which sends the update through the
 * document. A drag runs from button press through moves to release, and may use a coarser mesh in
 * between. The rotating flag is shared by the timer, cursor, menu and drag code. Settings, archive
 * and copying carry the view options, and the caption code places texts at anchors taken from the
 * drawer.
 */
#include "3DReserve.h"

#include <algorithm>
#include <cmath>

#include "AngleFormat.h"
#include "Archive.h"
#include "Axonometric.h"
#include "CmdUI.h"
#include "DC.h"
#include "DIB.h"
#include "DeviceScaling.h"
#include "DocWindows.h"
#include "FrameBaseArchive.h"
#include "NumbersPrefs.h"
#include "FrameHost.h"
#include "GdiObject.h"
#include "ImageFrameParts.h"
#include "KXDocument.h"
#include "KXDrawing.h"
#include "KXFillinMenus.h"
#include "KXMatrix16.h"
#include "KXMenu.h"
#include "MessageBoxes.h"
#include "ModelArchive.h"
#include "Preferences.h"
#include "ProfileAccess.h"
#include "Resources.h"
#include "SettingsExchange.h"
#include "ShellState.h"
#include "SpyLog.h"
#include "StandardColors.h"
#include "StudyFrameArchive.h"
#include "StudyFrameParts.h"
#include "StudyMenus.h"
#include "CmdTarget.h"
#include "resource.h"
#include "Utilities.h"

// The schema is versionable, so archives of earlier schemas still reach Serialize, which branches
// on the number it reads. A new field needs a higher number here and a matching branch there.
IMPLEMENT_SERIAL(C3DReserve, CMetrologyReserve, VERSIONABLE_SCHEMA | 20)

namespace {

constexpr int k3DStripWidth = 70;
// The popups whose picks the frame applies itself.
constexpr UINT kPopups[] = {ID_3D_BACKGROUND_COLOR, ID_3D_UNDER_MESH_COLOR, ID_3D_LINE_COLOR, ID_3D_BULK_COLOR,
                            ID_3D_MESH_GAP,        ID_SURFACE_ALPHA,       ID_SURFACE_BETA};

bool IsOwnPopup(UINT nID) { return std::find(std::begin(kPopups), std::end(kPopups), nID) != std::end(kPopups); }

// Reads through a LONG because Serialize writes these fields as LONG; both sides must keep the
// same width.
int ReadInt(CArchive& ar) {
  LONG v = 0;
  ar >> v;
  return static_cast<int>(v);
}

// Throws instead of returning a negative value, so a damaged archive stops loading at this field.
int ReadNonNegative(CArchive& ar) {
  const int v = ReadInt(ar);
  if (v < 0) AfxThrowArchiveException(CArchiveException::badIndex, ar.m_strFileName);
  return v;
}

// Converts one point by passing a rectangle of zero size through the view's mapping and keeping
// its corner.
CPoint ClientToPage(CView* pView, int x, int y) {
  return DocWindows().ClientToPageRect(pView, CRect(x, y, x, y)).TopLeft();
}

// Gives a popup of consecutive numbers, or null when it cannot be filled; the half-made menu is
// deleted here, so the caller has nothing to release. The checked entry is a position counted from
// 0, not the number shown.
CKXMenu* NewNumberPopup(int nFirst, int nLast, int nChecked, int nColumn, UINT nID) {
  auto* m = new CKXAngleMenu;
  if (m->Fill(nFirst, nLast, 1, nChecked, nColumn, TRUE, nID)) return m;
  delete m;
  return nullptr;
}

void MakeCaptionFont(CFont& font, int nHeight) {
  font.CreateFont(nHeight, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, OUT_TT_PRECIS, CLIP_DEFAULT_PRECIS,
                  PROOF_QUALITY, FF_SWISS, LoadStringById(IDS_FONT_FACE_SANS));
}

// The printer's vertical pixels per screen pixel (1 on the screen).
int PrintRatio(CDC* pDC) {
  // A missing device context counts as the screen. The division drops its remainder, and the lower
  // bound of 1 keeps sizes multiplied by the ratio from becoming zero on a coarse printer.
  if (!pDC || !pDC->IsPrinting()) return 1;
  return std::max(1, pDC->GetDeviceCaps(LOGPIXELSY) / kScreenPixelsPerInch);
}

// The captions' start: the device context saved, the caption font of nHeight pixels selected, the text
// in colour nColour over a transparent background, clipped to the rectangle. The saved context.
int BeginCaptions(CDC* pDC, const CRect& rect, CFont& font, int nHeight, int nColour) {
  // The context is saved before anything is selected, so the caller's RestoreDC undoes font,
  // colour, background mode and clipping together. The font belongs to the caller and must outlive
  // that RestoreDC.
  const int saved = pDC->SaveDC();
  MakeCaptionFont(font, nHeight);
  pDC->SelectObject(&font);
  pDC->SetTextColor(GetStandardColor(nColour));
  pDC->SetBkMode(TRANSPARENT);
  pDC->IntersectClipRect(&rect);
  return saved;
}

}  // namespace

C3DReserve::C3DReserve() { Init3DDefaults(); }

C3DReserve::C3DReserve(CView* pView, const CRect& rect, int nBankPosition)
    : CMetrologyReserve(pView, rect, nBankPosition) {
  // Runs after the base constructor, so the values set here, such as the zero margins, win over
  // those of the base.
  Init3DDefaults();
}

// The base is built empty and its state then brought over by CopyMetrologyTo. The defaults go in
// first, so that fields not copied below still have a value. The copy is marked for recomputing.
C3DReserve::C3DReserve(const C3DReserve& o) : CMetrologyReserve() {
  Init3DDefaults();
  o.CopyMetrologyTo(*this);
  T3DViewOptions::operator=(o);
  m_MeshGap = m_nSavedMeshGap = o.m_MeshGap;
  m_BkColor = o.m_BkColor;
  // the view's timer belongs to the source: a copy starts still
  m_bRotating = FALSE;
  m_nNormalizationMode = o.m_nNormalizationMode;
  m_WithScale = o.m_WithScale;
  m_ptZCaption = o.m_ptZCaption;
  m_ptFirstCaption = o.m_ptFirstCaption;
  m_ptSecondCaption = o.m_ptSecondCaption;
  m_nRedrawState = REDRAW_RECOMPUTE;
}

// The timer must not go on ticking for a destroyed frame.
C3DReserve::~C3DReserve() { StopRotation(); }

void C3DReserve::Init3DDefaults() {
  m_BkColor = 27;
  // Only a starting value: InitReserve replaces it with the mode from the user's profile, and an
  // archive may replace it again.
  m_nNormalizationMode = 1;
  m_WithScale = FALSE;
  m_nScaleStripWidth = k3DStripWidth;
  m_bActivatable = FALSE;
  m_bInteractive = TRUE;
  m_nClassFlag = 1;
  m_nMarginLeft = m_nMarginTop = m_nMarginRight = m_nMarginBottom = 0;
}

CReserve* C3DReserve::Clone() const { return new C3DReserve(*this); }

void C3DReserve::ShowPropertiesBar() { FrameShowStudyToolbar(this); }

CString C3DReserve::GetTitle() const { return LoadStringById(IDS_3D_DEPRECATED_STUDY); }

TAxonometricView C3DReserve::GetViewSettings() const {
  TAxonometricView v;
  v.nRendering = m_Rendering;
  v.nMeshGap = m_MeshGap;
  v.nAlpha = m_Alpha;
  v.nBeta = m_Beta;
  v.nBkColor = m_BkColor;
  v.nBkMeshColor = m_BkMeshColor;
  v.nSavedBkMeshColor = m_nSavedBkMeshColor;
  v.nMeshColor = m_MeshColor;
  v.nLayoutColor = m_LayoutColor;
  v.bWithGrid = m_bWithGridXYZ;
  return v;
}

// Returns null, meaning that this frame stays, when there is no document, when the document does
// not ask for replacement, or when no new frame can be made. The record only borrows the Z
// display, which this frame still owns.
CReserve* C3DReserve::MakeReplacement(UINT nKind, const CRect& rect, int nBankPosition, CView* pView) const {
  if (!m_pDocument || !m_pDocument->m_bReplaceOld3D) return nullptr;
  TAxonometricReplacement record = MakeAxonometricRecord(nKind, GetViewSettings());
  record.pZDisplay = m_pZDisplay.get();
  record.bWithScale = m_WithScale;
  record.pPalette = m_pPalette;
  CReserve* fresh = MakeAxonometricReplacement("CGLReserve", record, pView, rect, nBankPosition);
  // Static, so the warning is logged once per run and not for each old frame.
  static bool logged = false;
  if (!fresh && !logged) {
    logged = true;
    SpyLogPrintf(u"WARNING: old 3d studies kept: no 3d frame can replace them.\n");
  }
  return fresh;
}

BOOL C3DReserve::PrintsHighResolution() { return GetPreferences().m_PrintPrefs.m_bHiResBitmap; }

// ---- life cycle ----

BOOL C3DReserve::InitReserve() {
  if (!CMetrologyReserve::InitReserve()) return FALSE;
  // The profile stores the mode shifted by one: a stored 0, also the default, becomes -1, and 2
  // becomes 1, the two modes SetDrawerAspect acts on.
  m_nNormalizationMode = static_cast<int>(ShellGetProfileInt(u"Prefs", u"nNormalisation", 0)) - 1;
  UpdateRotationSpeed();
  return TRUE;
}

// Picks the timer step from the amount of data. With 512 x 512 points and gap 1 the product is
// 262144 / 2^18 * 10 = 10, so the step is 10 degrees and the period 100; 1024 x 1024 gives 40,
// hence 15 and 150. The period is ten times the step, so the turning speed stays the same while
// larger surfaces are redrawn less often. Working in double avoids integer overflow.
void C3DReserve::ComputeRotationSpeed(int nx, int ny, int nMeshGap, int& nStep, int& nPeriod) {
  const double x = static_cast<double>(nx) * ny * nMeshGap * std::ldexp(1.0, -18) * 10;
  const LONG r = SaturatedRound(x);
  nStep = r <= 2 ? 2 : r <= 5 ? 5 : r <= 10 ? 10 : 15;
  nPeriod = 10 * nStep;
}

void C3DReserve::UpdateRotationSpeed() {
  const auto* m = m_pDocument ? dynamic_cast<const CKXMatrix16*>(GetNodeStudiable()) : nullptr;
  if (!m) {
    // Without a surface there is nothing to measure: the step gets a fixed value and the period
    // stays as it was.
    m_nRotationStep = 10;
    return;
  }
  ComputeRotationSpeed(m->GetNx(), m->GetNy(), m_MeshGap, m_nRotationStep, m_nRotationPeriod);
}

void C3DReserve::Activate(int nState) {
  m_bRotating = FALSE;
  CReserve::Activate(nState);
}

// May be called at any time, since it does nothing when the frame is still. The timer is stopped
// only if this frame had it running.
void C3DReserve::StopRotation() {
  if (!m_bRotating) return;
  m_bRotating = FALSE;
  StopFrameTimer(*this);
}

int C3DReserve::Deactivate() {
  // Read before StopRotation clears it, because the result tells the caller whether a rotation was
  // interrupted.
  const BOOL rotating = m_bRotating;
  StopRotation();
  CReserve::Deactivate();
  return rotating ? 1 : 0;
}

// Stops the ticks but leaves the rotating flag set, unlike StopRotation.
void C3DReserve::StopAnimation() {
  if (m_bRotating) StopFrameTimer(*this);
}

void C3DReserve::Redraw() {
  if (m_pDocument) m_pDocument->UpdateViewsAndBars(nullptr, HINT_RESERVE, this);
}

// ---- size ----

void C3DReserve::GetMargins(int* pLeft, int* pTop, int* pRight, int* pBottom) const {
  if (pLeft) *pLeft = 0;
  if (pTop) *pTop = 0;
  if (pBottom) *pBottom = 0;
  // The colour scale takes its room on the right only while it is shown; the other margins are
  // zero.
  if (pRight) *pRight = m_WithScale ? m_nScaleStripWidth : 0;
}

// The grid asks for the widest plot, then the scale, then the bare picture. With the default strip
// and margins, the scale without the grid needs 175 + 70 = 245.
int C3DReserve::GetMinWidth() const {
  int l = 0, r = 0;
  GetMargins(&l, nullptr, &r, nullptr);
  return m_nMarginLeft + m_nMarginRight + l + r + (m_bWithGridXYZ ? 350 : m_WithScale ? 175 : 75);
}

int C3DReserve::GetMinHeight() const {
  // With the grid the minimum is a fixed 150, margins not added.
  if (m_bWithGridXYZ) return 150;
  int t = 0, b = 0;
  GetMargins(nullptr, &t, nullptr, &b);
  return m_nMarginTop + m_nMarginBottom + t + b + 75;
}

CRect C3DReserve::PlotRect(int left, int top, int right, int bottom) const {
  CRect plot;
  GetLayoutRect(&plot, left, top, right, bottom, LAYOUT_FRAME, LAYOUT_GRAPH, FALSE);
  return plot;
}

// ---- mouse rotation ----

int C3DReserve::PictureIndexAt(int x, int y) const {
  // Gives the palette index under a client point, or -1 when there is no cached 8-bit picture or
  // the point lies outside it.
  const CDIB* dib = m_pImageCache.get();
  if (!dib || !dib->Bits() || dib->BitsPerPixel() != 8) return -1;
  const CPoint p = ClientToPage(m_pView, x, y);
  const CRect r = GetRect();
  const int bx = p.x - r.left, by = p.y - r.top;
  if (bx < 0 || by < 0 || bx >= dib->Width() || by >= dib->Height()) return -1;
  // The bitmap's rows are stored from the bottom up: in a picture 100 rows high, the top row on
  // the page is row 99 in memory. The stride, not the width, separates rows.
  return dib->Bits()[static_cast<size_t>(dib->Height() - 1 - by) * dib->Stride() + bx];
}

BOOL C3DReserve::HitTestPicture(int x, int y) const {
  const int k = PictureIndexAt(x, y);
  // Indices 250 to 253 and 255 do not count as a hit, nor does the -1 for a point outside.
  return k >= 0 && (k < 250 || k == 254);
}

void C3DReserve::UpdateCursor(UINT nFlags, int x, int y) {
  if (!m_bRotating && HitTestPicture(x, y))
    SetCursor(LoadCursor(AfxGetResourceHandle(), MAKEINTRESOURCE(IDC_CURSOR_3D_ROTATE)));
  else
    CMetrologyReserve::UpdateCursor(nFlags, x, y);
}

void C3DReserve::OnLButtonDown(UINT, int x, int y) {
  m_ptLast = CPoint(x, y);
  if (!HitTestPicture(x, y) || m_bRotating) return;
  m_bDragging = TRUE;
  const CRect r = GetRect();
  const CPoint page = ClientToPage(m_pView, x, y);
  // A press in the lower half turns the surface with the pointer, one in the upper half against
  // it, as the near and far sides of a turning object move in opposite ways. In a frame 400 high,
  // the lower half starts at row 200.
  m_nDragDirection = page.y - r.top >= SaturatedRound(r.Height() / 2.0) ? 1 : -1;
  m_ptPress = CPoint(x, y);
  if (const auto* m = dynamic_cast<const CKXMatrix16*>(GetNodeStudiable())) {
    // Kept so that OnLButtonUp can give back the user's gap after the coarse one used during the
    // drag.
    m_nSavedMeshGap = m_MeshGap;
    // a coarser picture follows the pointer faster
    if (m_MeshGap == 1 && (m->GetNx() > 200 || m->GetNy() > 200)) m_MeshGap = m_Rendering == 5 ? 6 : 4;
    DocWindows().SetOwnRelease(m_pView, FALSE);
  }
}

void C3DReserve::DragAngles(int dx, int dy, int nPlotWidth, int nPlotHeight, int& nAlpha, int& nBeta) {
  // a plot without width or height has nothing to turn
  if (nPlotWidth <= 0 || nPlotHeight <= 0) return;
  // The plot's full width stands for 180 degrees: 100 pixels over a width of 400 add 45, so 350
  // becomes 395 and wraps to 35.
  int a = nAlpha + SaturatedRound(dx * 180.0 / nPlotWidth);
  while (a < 0) a += 360;
  while (a >= 360) a -= 360;
  nAlpha = a;
  // Dragging down lowers the elevation, at half rate: 100 pixels over a height of 400 give 11.25,
  // so 11 degrees. It stops at 0 and 90 instead of wrapping.
  const int b = nBeta - SaturatedRound(dy * 90.0 / nPlotHeight * 0.5);
  nBeta = std::clamp(b, 0, 90);
}

void C3DReserve::OnMouseMove(UINT nFlags, int x, int y) {
  if (!m_bDragging) {
    UpdateCursor(nFlags, x, y);
    return;
  }
  // Forces the direction to -1 or 1, since it multiplies the horizontal movement and a zero would
  // block it.
  m_nDragDirection = m_nDragDirection < 0 ? -1 : 1;
  const int dx = (x - m_ptLast.x) * m_nDragDirection, dy = y - m_ptLast.y;
  if (dx == 0 && dy == 0) return;
  const CRect r = GetRect();
  const CRect plot = PlotRect(r.left, r.top, r.right, r.bottom);
  DragAngles(dx, dy, plot.Width(), plot.Height(), m_Alpha, m_Beta);
  // Each move is measured from the previous one, so the angles grow step by step.
  m_ptLast = CPoint(x, y);
  m_nRedrawState = REDRAW_RECOMPUTE;
  Redraw();
}

void C3DReserve::OnLButtonUp(UINT, int x, int y) {
  // The gaps differ only if the press chose a coarser mesh. Released at the press point, the frame
  // gets its gap back without a recompute.
  if (m_bDragging && m_nSavedMeshGap != m_MeshGap) {
    m_MeshGap = m_nSavedMeshGap;
    if (CPoint(x, y) != m_ptPress) {
      m_nRedrawState = REDRAW_RECOMPUTE;
      Redraw();
    }
  }
  m_bDragging = FALSE;
}

// ---- commands ----

BOOL C3DReserve::BuildContextMenu() {
  if (!CMetrologyReserve::BuildContextMenu()) return FALSE;
  CKXMenu& menu = *m_pMenu;
  DeleteMenuCommand(menu, ID_STUDY_PARAMETER_LIST);
  int at = menu.FindPosition(ID_STUDY_PALETTE);
  // Without a palette entry the colour popups go in near the end of the menu.
  if (at < 0) at = menu.GetItemCount() - 1;
  {
    CMenuInserter in(menu, at);
    in.Separator();
    in.ColourPopup(ID_3D_BACKGROUND_COLOR, TRUE);
    in.ColourPopup(ID_3D_UNDER_MESH_COLOR, FALSE);
    in.ColourPopup(ID_3D_LINE_COLOR, FALSE);
    in.ColourPopup(ID_3D_BULK_COLOR, FALSE);
    in.Separator();
  }
  // Looked up again, because the insertions above have shifted the positions.
  at = menu.FindPosition(ID_3D_BULK_COLOR);
  if (at < 0) at = menu.GetItemCount() - 1;
  ++at;  // the separator after the colours
  InsertPopupAfter(menu, at, NewNumberPopup(1, 11, m_MeshGap - 1, 5, ID_3D_MESH_GAP), ID_3D_MESH_GAP);
  InsertItemsAfter(menu, at, {0, ID_PHOTO_ROTATE});
  {
    auto* alpha = new CKXAngleMenu;
    // Entries are 5 degrees apart, so an angle of 45 checks entry 9.
    if (!alpha->Fill(0, 360, 5, m_Alpha / 5, 9, TRUE, ID_SURFACE_ALPHA)) {
      delete alpha;
      alpha = nullptr;
    }
    InsertPopupAfter(menu, at, alpha, ID_SURFACE_ALPHA);
  }
  InsertPopupAfter(menu, at, NewNumberPopup(0, 90, m_Beta, 15, ID_SURFACE_BETA), ID_SURFACE_BETA);
  const int scale = menu.FindPosition(ID_STUDY_COLOR_SCALE);
  if (scale >= 0) menu.InsertTextItem(static_cast<UINT>(scale), MF_BYPOSITION, ID_3D_GRADUATIONS);
  // Done last, as the groups inserted above can leave two separators side by side.
  RemoveDoubledSeparators(menu);
  return TRUE;
}

// Applies the pick of the popup opened last. Returns -1 when that popup is not one of this
// frame's, so the caller passes the command on, 0 when nothing changed and 1 when something did.
int C3DReserve::ApplyPick(int k) {
  const UINT pending = m_nPendingFillInCommand;
  if (!IsOwnPopup(pending)) return -1;
  const UINT pick = KX_FIRST_AUTO_COMMAND + static_cast<UINT>(k);
  BOOL changed = FALSE;
  switch (pending) {
    case ID_3D_BACKGROUND_COLOR: changed = TakeColourPick(pick, m_BkColor, kMaxFrameColorIndex, FALSE); break;
    case ID_3D_UNDER_MESH_COLOR:
      changed = TakeColourPick(pick, m_BkMeshColor, kMaxFrameColorIndex, TRUE);
      if (changed) m_nSavedBkMeshColor = m_BkMeshColor;
      break;
    case ID_3D_LINE_COLOR: changed = TakeColourPick(pick, m_MeshColor, kMaxFrameColorIndex, TRUE); break;
    case ID_3D_BULK_COLOR: changed = TakeColourPick(pick, m_LayoutColor, kMaxFrameColorIndex, TRUE); break;
    case ID_3D_MESH_GAP:
      if (k >= 0 && k < 10 && k + 1 != m_MeshGap) {
        // Both gaps are set together, so no older gap is left to be restored at the end of a drag.
        m_MeshGap = m_nSavedMeshGap = k + 1;
        changed = TRUE;
      }
      break;
    case ID_SURFACE_ALPHA:
      // Picks 0 to 71 give 0 to 355 degrees; 360 would repeat 0 and is not taken.
      if (k >= 0 && k < 72 && 5 * k != m_Alpha) {
        m_Alpha = 5 * k;
        changed = TRUE;
      }
      break;
    case ID_SURFACE_BETA:
      if (k >= 0 && k < 90 && k != m_Beta) {
        m_Beta = k;
        changed = TRUE;
      }
      break;
    default: break;
  }
  if (changed) {
    const bool colour = pending == ID_3D_BACKGROUND_COLOR || pending == ID_3D_UNDER_MESH_COLOR ||
                        pending == ID_3D_LINE_COLOR || pending == ID_3D_BULK_COLOR;
    // A new colour asks for a lighter redraw state than a new angle or gap, which changes the
    // geometry.
    m_nRedrawState = colour ? 1 : REDRAW_RECOMPUTE;
  }
  return changed ? 1 : 0;
}

BOOL C3DReserve::OnCommand(UINT nID) {
  CWaitCursor wait;
  // Opening a popup changes nothing yet; the choice comes back as a separate colour-pick command,
  // handled below.
  if (IsOwnPopup(nID)) {
    TrackFramePopup(*this, nID);
    return FALSE;
  }
  if (IsColourPick(nID)) {
    const int applied = ApplyPick(static_cast<int>(nID - KX_FIRST_AUTO_COMMAND));
    if (applied < 0) return CMetrologyReserve::OnCommand(nID);
    Redraw();
    return applied;
  }
  switch (nID) {
    case ID_PHOTO_ROTATE:
      if (!m_bRotating) StartFrameTimer(*this, static_cast<UINT>(m_nRotationPeriod));
      else StopFrameTimer(*this);
      m_bRotating = !m_bRotating;
      Redraw();
      return TRUE;
    case ID_VIEW_ANIMATION_TIMER:
      // A tick that arrives after the rotation has stopped is dropped.
      if (!m_bRotating) return FALSE;
      m_Alpha = NextAlpha(m_Alpha, m_nRotationStep);
      m_nRedrawState = REDRAW_RECOMPUTE;
      Redraw();
      // the view's state only: a turning view does not modify the document
      return FALSE;
    case ID_3D_GRADUATIONS:
      m_bWithGridXYZ = !m_bWithGridXYZ;
      m_nRedrawState = REDRAW_RECOMPUTE;
      Redraw();
      return TRUE;
    case ID_STUDY_COLOR_SCALE:
      m_WithScale = !m_WithScale;
      // The strip and the wider minimum plot can make the present frame too narrow, so its size is
      // checked before the redraw.
      EnforceMinimumSize();
      m_nRedrawState = REDRAW_RECOMPUTE;
      Redraw();
      return TRUE;
    default: break;
  }
  return CMetrologyReserve::OnCommand(nID);
}

void C3DReserve::OnUpdateCommandUI(CCmdUI* pCmdUI) {
  if (!pCmdUI) return;
  int index = -1;
  const UINT id = CommandOfUpdate(*pCmdUI, index);
  int current = -2;
  switch (id) {
    case ID_3D_BACKGROUND_COLOR: current = m_BkColor; break;
    case ID_3D_UNDER_MESH_COLOR: current = m_BkMeshColor; break;
    case ID_3D_LINE_COLOR: current = m_MeshColor; break;
    case ID_3D_BULK_COLOR: current = m_LayoutColor; break;
    case ID_3D_MESH_GAP: current = m_MeshGap - 1; break;
    // A drag can leave an angle between entries: 47 / 5 = 9 checks the entry for 45.
    case ID_SURFACE_ALPHA: current = m_Alpha / 5; break;
    case ID_SURFACE_BETA: current = m_Beta; break;
    case ID_PHOTO_ROTATE: pCmdUI->Enable(TRUE); pCmdUI->SetCheck(m_bRotating); return;
    case ID_3D_GRADUATIONS: pCmdUI->Enable(TRUE); pCmdUI->SetCheck(m_bWithGridXYZ); return;
    default: CMetrologyReserve::OnUpdateCommandUI(pCmdUI); return;
  }
  pCmdUI->Enable(TRUE);
  // A negative index means the update is for the popup's own entry, which is enabled but gets no
  // check mark.
  if (index >= 0) pCmdUI->SetCheck(index == current);
}

// ---- settings ----

BOOL C3DReserve::ExchangeSettings(CSettingsExchange& x) {
  // The mesh gap serves as the sign that the settings hold a 3D part; without it the exchange
  // reports failure and changes none of the fields below.
  if (!CMetrologyReserve::ExchangeSettings(x) || !x.Has(u"m_MeshGap")) return FALSE;
  // Values the archive refuses take their defaults: a frame saved with them could not be opened again.
  x.Int(u"m_MeshGap", m_MeshGap, 1, [](int n) { return n >= 1; });
  x.Int(u"m_Alpha", m_Alpha, 45, CSettingsExchange::InRange(0, 359));
  x.Int(u"m_Beta", m_Beta, 30, CSettingsExchange::InRange(0, 90));
  x.Colour(u"m_BkColor", m_BkColor, 29, kMaxFrameColorIndex);
  x.Colour(u"m_BkMeshColor", m_BkMeshColor, 6, kMaxFrameColorIndex);
  x.Colour(u"m_MeshColor", m_MeshColor, 0, kMaxFrameColorIndex);
  x.Colour(u"m_LayoutColor", m_LayoutColor, 3, kMaxFrameColorIndex);
  x.Bool(u"m_bWithGridXYZ", m_bWithGridXYZ, 1);
  x.Int(u"m_Rendering", m_Rendering, 0);
  // Loading sets the gap directly, so the saved one has to follow.
  if (x.IsLoading()) m_nSavedMeshGap = m_MeshGap;
  return TRUE;
}

// ---- archive ----

void C3DReserve::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    SerializeFrameBase<CMetrologyReserve>(ar, *this);
    // The order must match the reading below. The constant 1 before the rendering says that no
    // normalization mode follows; the reader then keeps the mode it has.
    ar << static_cast<LONG>(m_Alpha) << static_cast<LONG>(m_Beta) << static_cast<LONG>(m_MeshGap)
       << static_cast<LONG>(m_BkColor) << static_cast<LONG>(m_BkMeshColor) << static_cast<LONG>(m_MeshColor)
       << static_cast<LONG>(m_LayoutColor) << static_cast<LONG>(m_bWithGridXYZ ? 1 : 0) << static_cast<LONG>(1)
       << static_cast<LONG>(m_Rendering);
    study_archive::SerializeReserved(ar);
    return;
  }
  const int version = ArchiveFormatVersion(ar);
  const UINT schema = ReadStudyFrameBase(ar, *this, kSchema);
  m_Alpha = ReadNonNegative(ar);
  m_Beta = ReadNonNegative(ar);
  const int gap = ReadInt(ar);
  // A gap below 1 is refused, since the gap is a step through the samples and must move forward.
  if (gap < 1) AfxThrowArchiveException(CArchiveException::badIndex, ar.m_strFileName);
  m_MeshGap = m_nSavedMeshGap = gap;
  m_BkColor = ReadColourIndex(ar, version);
  // Each field is read only from the schemas that contain it. Reading one too many would shift
  // everything after it; a field left out keeps its present value.
  if (schema > 2) m_BkMeshColor = ReadColourIndex(ar, version);
  if (schema > 4) {
    m_MeshColor = ReadColourIndex(ar, -1);
    m_LayoutColor = ReadColourIndex(ar, -1);
  }
  m_bWithGridXYZ = ReadInt(ar) != 0;
  int absent = 0;
  if (schema >= 20) absent = ReadInt(ar);
  // Schemas before 20 hold the mode without a flag. From 20 on a flag comes first, and the mode
  // follows only when it is 0.
  if (schema < 20 || absent == 0) m_nNormalizationMode = ReadInt(ar);
  if (schema > 1) m_Rendering = ReadInt(ar);
  if (schema > 3) study_archive::SerializeReserved(ar);
  m_bActivatable = FALSE;
}

// ---- captions ----

void C3DReserve::TakeAnchors(CAxonometric& drawer, const CDIB* pDIB) {
  // The drawer gives the anchors in a fixed order: Z, then the left and right horizontal captions.
  // DrawAxisCaptions reads them as thousandths of the frame.
  POINT p[3];
  drawer.GetLabelAnchors(pDIB, p);
  m_ptZCaption = p[0];
  m_ptFirstCaption = p[1];
  m_ptSecondCaption = p[2];
}

// Sets the drawer's X scale for two modes. For 200 x 100 points, mode -1 gives 100 / 200 = 0.5;
// mode 1 uses lengths, so 20 mm x 10 mm gives 20 * 100 / (10 * 200) = 1. In other modes, or with
// an empty surface or no Y length, the drawer's scale is left alone.
void C3DReserve::SetDrawerAspect(CAxonometric& drawer, const CKXMatrix16& m) const {
  const int nx = m.GetNx(), ny = m.GetNy();
  if (nx <= 0 || ny <= 0) return;
  if (m_nNormalizationMode == -1) {
    drawer.m_dXScale = static_cast<double>(ny) / nx;
  } else if (m_nNormalizationMode == 1) {
    const double ymm = m.GetYLengthMm();
    if (ymm > 0) drawer.m_dXScale = m.GetXLengthMm() * ny / (ymm * nx);
  }
}

void C3DReserve::DrawAxisCaptions(CDC* pDC, const CRect& rect) {
  const auto* m = dynamic_cast<const CKXMatrix16*>(GetNodeStudiable());
  if (!pDC || !m) return;
  CFont font;
  const int height = StudyCaptionHeight() * PrintRatio(pDC);
  const int saved = BeginCaptions(pDC, rect, font, height, GetContrastColourIndex(m_BkColor));
  const double w = rect.Width(), h = rect.Height();
  auto at = [&](const CPoint& a) {
    // Anchors are in thousandths, so they fit both screen and printer: 250 in a frame 400 wide
    // lands 100 from the left edge.
    return CPoint(rect.left + SaturatedLong(w * a.x / 1000), rect.top + SaturatedLong(h * a.y / 1000));
  };
  // The heights are subtracted as doubles, so a range across the full integer span cannot
  // overflow.
  const CString z = FormatDisplayValue(m->ZStepsToLengthUnit(static_cast<double>(m->GetZMax()) - m->GetZMin())) +
                    u" " + m->GetLengthUnit(AXIS_Z);
  const CString y = FormatDisplayValue((m->GetNy() - 1) * m->GetStepInLengthUnits(AXIS_Y)) + u" " + m->GetLengthUnit(AXIS_Y);
  const CString x = FormatDisplayValue(m->GetXExtent()) + u" " + m->GetLengthUnit(AXIS_X);
  CPoint p = at(m_ptZCaption);
  pDC->SetTextAlign(TA_BOTTOM | TA_CENTER);
  pDC->TextOut(p.x, p.y, z);
  // Brings the angle into 0 to 359 first, because the archive accepts any value that is not
  // negative.
  const int a = ((m_Alpha % 360) + 360) % 360;
  // The axis at the left anchor changes with each quarter turn: at 45 degrees it is Y, at 135 X,
  // at 225 Y again.
  const bool yFirst = a < 90 || (a >= 180 && a < 270);
  auto horizontal = [&](const CPoint& anchor, const CString& text, UINT nAlign) {
    CPoint q = at(anchor);
    // Lifts a caption that would reach below the frame, where the clipping would cut it.
    if (!(q.y < rect.bottom - height)) q.y = rect.bottom - height - 1;
    pDC->SetTextAlign(nAlign | TA_TOP);
    pDC->TextOut(q.x, q.y, text);
  };
  horizontal(m_ptFirstCaption, yFirst ? y : x, TA_RIGHT);
  horizontal(m_ptSecondCaption, yFirst ? x : y, TA_LEFT);
  // Must come before the font goes out of scope, as a font still selected in a context cannot be
  // deleted.
  pDC->RestoreDC(saved);
}

void C3DReserve::DrawViewAngleCaption(CDC* pDC, const CRect& rect) {
  if (!pDC) return;
  CFont font;
  const int height = StudyCaptionHeight() * PrintRatio(pDC);
  const int saved = BeginCaptions(pDC, rect, font, height, GetContrastColourIndex(m_BkColor));
  pDC->SetTextAlign(TA_LEFT | TA_TOP);
  // The offset grows with the printer's resolution like the font, so the two texts keep their
  // spacing in print.
  const int middle = (rect.left + rect.right) / 2, gap = 40 * PrintRatio(pDC);
  const int y = rect.top + height;
  pDC->TextOut(middle - gap, y, CString(u"Alpha = ") + FormatAngleWithPrefs(m_Alpha) + u"\u00B0");
  pDC->TextOut(middle + gap, y, CString(u"Beta = ") + FormatAngleWithPrefs(m_Beta) + u"\u00B0");
  pDC->RestoreDC(saved);
}
