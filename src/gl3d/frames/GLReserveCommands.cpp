// The 3-D frame's context menu, commands, command states and script commands.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "CmdUI.h"
#include "DiscOperators.h"
#include "FlatOrNotchSelectionDlg.h"
#include "FrameHost.h"
#include "GLContext.h"
#include "GLRenderContext.h"
#include "GLReserve.h"
#include "GLSimpleShader.h"
#include "GLWnd.h"
#include "KXDocument.h"
#include "KXFillinMenus.h"
#include "KXMenu.h"
#include "Saturated.h"
#include "StandardColors.h"
#include "StudyMenus.h"
#include "ZAxisDisplayPrefs.h"
#include "resource.h"

// Item order: the first item is the narrowest field of view.
const int CGLReserve::kZoomValues[11] = {0, 10, 18, 25, 32, 40, 50, 70, 100, 200, 400};
// Percentages of vertical scale. ApplyChoice uses the position of the picked item as an index here
// and stores the value times 0.01 in vScale[2], so item 4 gives 0.10. The menu is built from the
// same table, which keeps the two in step.
const int CGLReserve::kAmplificationValues[14] = {0, 2, 5, 7, 10, 15, 20, 25, 30, 40, 50, 60, 75, 100};

namespace {

// Position in the colour menus that sets no colour: ApplyChoice refuses it.
constexpr int kNoColourItem = 7;
// Both counts size the menus and bound the picks in ApplyChoice, so a menu and its range check
// change together.
constexpr int kDotSizes = 10, kDetailItems = 10;
// The zoom multiplies a 45 degree field of view in DrawSceneInTiles. These limits keep the angle
// strictly between 0 and 180: 0.01 gives 0.45 degrees and 3.99 gives 179.55.
constexpr float kMinZoom = 0.01f, kMaxZoom = 3.99f;

// The popups of values, colours, angles and palettes share this one range of 1000 ids. The offset
// from the first id is the position of the picked item.
bool IsPick(UINT nID) { return nID >= KX_FIRST_AUTO_COMMAND && nID <= KX_FIRST_AUTO_COMMAND + 999; }

// Returns a new menu, or null when it can't be built; the half-made menu is deleted here. nOwner
// is the command the popup belongs to.
CKXMenu* TextMenu(std::vector<TPopupDesc>& descs, int nColumnLength, UINT nOwner) {
  auto* m = new CKXMenu;
  if (m->BuildFromDescs(static_cast<int>(descs.size()), descs.data(), -1, nColumnLength, TRUE, nOwner)) return m;
  delete m;
  return nullptr;
}

// The items follow the order of pValues, because a pick comes back as a position and not as the
// value.
CKXMenu* ValueMenu(const int* pValues, int nCount, const WCHAR* pszFormat, UINT nOwner) {
  std::vector<TPopupDesc> descs(static_cast<size_t>(nCount));
  for (int i = 0; i < nCount; ++i) {
    descs[i].m_nKind = TPopupDesc::kText;
    descs[i].m_nValue = pValues[i];
    descs[i].m_strText.Format(pszFormat, pValues[i]);
  }
  return TextMenu(descs, 0, nOwner);
}

// The label and the value differ: labels rise by an even 20 % while the values come from
// kZoomValues. Item 5 reads 100% and holds 40, which ApplyChoice turns into a zoom of 0.40, a
// field of view of 18 degrees.
CKXMenu* ZoomMenu() {
  std::vector<TPopupDesc> descs(std::size(CGLReserve::kZoomValues));
  for (size_t i = 0; i < descs.size(); ++i) {
    descs[i].m_nKind = TPopupDesc::kText;
    descs[i].m_nValue = CGLReserve::kZoomValues[i];
    descs[i].m_strText.Format(u"%d%%", static_cast<int>(20 * i));
  }
  return TextMenu(descs, 0, ID_GL_ZOOM);
}

// Item v - 1 stands for v points; ApplyChoice adds the one back.
CKXMenu* DotSizeMenu() {
  CString point, points;
  point.LoadString(IDS_POINT);
  points.LoadString(IDS_POINTS);
  std::vector<TPopupDesc> descs(kDotSizes);
  for (int v = 1; v <= kDotSizes; ++v) {
    descs[v - 1].m_nKind = TPopupDesc::kText;
    descs[v - 1].m_nValue = v;
    descs[v - 1].m_strText.Format(u"%d %s", v, (v == 1 ? point : points).GetString());
  }
  return TextMenu(descs, 0, ID_GL_DOT_SIZE);
}

// Item i stands for 10 * (i + 1) percent, so item 4 is 50 % and becomes a complexity of 0.5 in
// ApplyChoice. Three of the steps carry a note in brackets.
CKXMenu* DetailMenu() {
  std::vector<TPopupDesc> descs(kDetailItems);
  for (int i = 0; i < kDetailItems; ++i) {
    const int percent = 10 * (i + 1);
    descs[i].m_nKind = TPopupDesc::kText;
    descs[i].m_nValue = percent;
    descs[i].m_strText.Format(u"%d %%", percent);
    const UINT note = percent == 10 ? IDS_LOWEST_RESOLUTION
                      : percent == 50 ? IDS_HALF_RESOLUTION
                      : percent == 100 ? IDS_FULL_RESOLUTION
                                       : 0;
    if (note) {
      CString text;
      text.LoadString(note);
      descs[i].m_strText += u"\t(" + text + u")";
    }
  }
  return TextMenu(descs, 0, ID_GL_LEVEL_OF_DETAIL);
}

// Unlike the other popups, these items carry their own command ids, so a choice goes straight to
// its case in OnCommand without passing through ApplyChoice. Null means that the popup could not
// be created.
CKXMenu* CommandsMenu(std::initializer_list<UINT> ids, UINT nOwner) {
  auto* m = new CKXMenu;
  if (!m->CreatePopupMenu()) {
    delete m;
    return nullptr;
  }
  m->m_nMenuId = nOwner;
  for (UINT id : ids) m->AppendTextItem(0, id);
  return m;
}

// Steps of 5 degrees from 0. A pick i is read back as 5 * i, so item 18 is 90 degrees.
CKXMenu* AngleMenu(UINT nOwner, int nColumnLength) {
  auto* m = new CKXAngleMenu;
  if (m->Fill(0, 360, 5, -1, nColumnLength, TRUE, nOwner)) return m;
  delete m;
  return nullptr;
}

int RoundToInt(double v) { return SaturatedRound(v); }

// The % operator keeps the sign of its left operand, so 360 is added and the remainder taken
// again: -90 gives 270, and -360 gives 0.
int Modulo360(int v) { return ((v % 360) + 360) % 360; }

}  // namespace

// In these modes no palette scale may be shown. The commands that switch to them clear
// m_WithScale, and the scale command is disabled while they last.
BOOL CGLReserve::ModeAllowsScale(int nMode) { return nMode != 5 && nMode != 6 && nMode != 7 && nMode != 12; }

// Finds the items to check for a current value. An exact match gives one item and leaves nSecond
// at -1; a value between two neighbours gives both. With the amplification table, 18 lies between
// 15 and 20 and gives items 5 and 6. A value outside the table gives -1 twice, so nothing is
// checked.
void CGLReserve::ValueItemsToCheck(const int* pValues, int nCount, int nCurrent, int& nFirst, int& nSecond) {
  nFirst = nSecond = -1;
  for (int i = 0; i < nCount; ++i)
    if (pValues[i] == nCurrent) {
      nFirst = i;
      return;
    }
  for (int i = 0; i + 1 < nCount; ++i) {
    // Ordering each pair first makes the search work for descending tables too.
    const int lo = std::min(pValues[i], pValues[i + 1]), hi = std::max(pValues[i], pValues[i + 1]);
    if (nCurrent > lo && nCurrent < hi) {
      nFirst = i;
      nSecond = i + 1;
      return;
    }
  }
}

// True when the operator that produced this frame's bank item is a disc-to-surface one. A frame
// without a document or a bank position, and an item without an operator, count as not derived,
// since dynamic_cast of a null pointer gives null.
BOOL CGLReserve::IsDiscDerived() const {
  if (!m_pDocument || m_nBankPosition < 0) return FALSE;
  const CBankItem* item = m_pDocument->m_Bank.GetItemAt(m_nBankPosition);
  return item && dynamic_cast<const CDiscToSurfaceOperator*>(item->m_pOperator) != nullptr;
}

// Chooses the toolbar at each call, so the answer of IsDiscDerived is fresh. A KIND_FULL frame
// keeps the toolbar id it already has.
void CGLReserve::ShowPropertiesBar() {
  // without a disc behind the surface, the kind's toolbar without "Display a flat or a notch"
  if (m_nKind == KIND_CONTINUOUS) m_nToolbarId = IsDiscDerived() ? IDR_GL_CONTINUOUS_TOOLBAR : IDR_GL_CONTINUOUS_PLAIN_TOOLBAR;
  if (m_nKind == KIND_MESHED) m_nToolbarId = IsDiscDerived() ? IDR_GL_MESHED_TOOLBAR : IDR_GL_MESHED_PLAIN_TOOLBAR;
  FrameShowStudyToolbar(this);
}

// ---- context menu

BOOL CGLReserve::BuildContextMenu() {
  // The base class creates the menu; everything below edits that menu in place.
  if (!CMetrologyReserve::BuildContextMenu()) return FALSE;
  CKXMenu& menu = *m_pMenu;
  DeleteMenuCommand(menu, ID_STUDY_BACKGROUND_COLOR);
  DeleteMenuCommand(menu, ID_STUDY_PARAMETER_LIST);
  const bool meshed = m_nKind == KIND_MESHED || m_nKind == KIND_FULL;
  const bool continuous = m_nKind == KIND_CONTINUOUS || m_nKind == KIND_FULL;
  // The frame's own items go in right after the palette entry. Each helper raises the position
  // before inserting, so the items keep the order of the calls: with the palette at 3, the first
  // separator lands at 4 and the next entry at 5.
  int at = menu.FindPosition(ID_STUDY_PALETTE);
  auto separator = [&] { menu.InsertTextItem(static_cast<UINT>(++at), MF_BYPOSITION | MF_SEPARATOR, 0); };
  auto item = [&](UINT id) { menu.InsertTextItem(static_cast<UINT>(++at), MF_BYPOSITION, id); };
  // A submenu that could not be built is null; it is left out without moving the position, so the
  // entries after it stay contiguous.
  auto popup = [&](CKXMenu* sub, UINT id) {
    if (sub) menu.InsertPopup(static_cast<UINT>(++at), MF_BYPOSITION, sub, KXMenuTextFromResource(id));
  };
  auto colours = [&](UINT id) { popup(NewStudyColourMenu(FALSE, id), id); };
  separator();
  colours(ID_GL_BACKGROUND_COLOR);
  if (meshed) {
    colours(ID_GL_COLOR_UNDER_MESH);
    colours(ID_GL_LINE_COLOR);
  }
  colours(ID_GL_BULK_COLOR);
  separator();
  item(ID_PHOTO_ROTATE);
  popup(AngleMenu(ID_SURFACE_ALPHA, 9), ID_SURFACE_ALPHA);
  popup(AngleMenu(ID_SURFACE_BETA, 9), ID_SURFACE_BETA);
  popup(ZoomMenu(), ID_GL_ZOOM);
  separator();
  separator();
  if (meshed)
    for (UINT id : {ID_GL_DOTS, ID_GL_BW_LINES, ID_GL_BW_MESH, ID_GL_COLOR_LINES, ID_GL_COLOR_MESH,
                    ID_GL_MESHED_CONTINUOUS})
      item(id);
  if (continuous) {
    for (UINT id : {ID_GL_CONTINUOUS, ID_GL_PSEUDO_PHOTO, ID_GL_PHOTO, ID_GL_CUSTOM_TEXTURE}) item(id);
    separator();
    item(ID_GL_TEXTURE_SOURCE);
  }
  if (m_nKind == KIND_FULL) popup(CommandsMenu({ID_GL_LOAD_SHADER, ID_GL_SAVE_SHADER}, ID_GL_CUSTOM_SHADING), ID_GL_CUSTOM_SHADING);
  separator();
  if (meshed) popup(DotSizeMenu(), ID_GL_DOT_SIZE);
  popup(ValueMenu(kAmplificationValues, static_cast<int>(std::size(kAmplificationValues)), u"%d %%",
                  ID_GL_HEIGHT_AMPLIFICATION),
        ID_GL_HEIGHT_AMPLIFICATION);
  popup(DetailMenu(), ID_GL_LEVEL_OF_DETAIL);
  if (meshed) item(ID_GL_LIGHTING);
  item(ID_GL_SHOW_BULK);
  item(ID_GL_GRADUATIONS);
  if (IsDiscDerived()) item(ID_GL_FLAT_OR_NOTCH);
  item(ID_GL_FONT_SELECTION);
  if (m_nKind == KIND_FULL) {
    // the bitmap copies have no other menu: the debug frame offers them
    separator();
    popup(CommandsMenu({ID_GL_COPY_BITMAP_256, ID_GL_COPY_BITMAP_512, ID_GL_COPY_BITMAP_1024, ID_GL_COPY_BITMAP_2048,
                        ID_GL_COPY_BITMAP_4096, ID_GL_COPY_BITMAP_OTHER},
                       ID_GL_COPY_AS_BITMAP),
          ID_GL_COPY_AS_BITMAP);
  }
  // Sections that depend on the kind may be empty and leave separators side by side. The code
  // above adds separators freely and relies on this call to thin them out.
  RemoveDoubledSeparators(menu);
  return TRUE;
}

// ---- commands

void CGLReserve::MoveAndInvalidate() {
  // Serves the commands that can show or hide the colour scale: the GL window is placed again
  // before the redraw is requested.
  PlaceGLWindow(TRUE);
  InvalidateGraph();
  if (!m_bActive) InvalidateInViews();
}

// An active frame with a visible window is repainted before the call returns. Otherwise the views
// are invalidated and the redraw state is raised, but only from REDRAW_NONE or REDRAW_RESIZED.
// Callers that need REDRAW_RECOMPUTE therefore set it before the call, and it is kept.
void CGLReserve::RedrawNow() {
  CGLWnd* wnd = GetGLWnd();
  if (m_bActive && wnd && wnd->GetSafeHwnd() && wnd->IsWindowVisible()) {
    wnd->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    return;
  }
  // the page shows a bitmap of the scene: it is remade at the next drawing
  if (m_nRedrawState == REDRAW_NONE || m_nRedrawState == REDRAW_RESIZED) m_nRedrawState = 1;
  InvalidateInViews();
}

// Only stores the number; the caller has to request the redraw.
void CGLReserve::SetMode(int nMode) { m_pRenderContext->m_nRenderingMode = nMode; }

// The continuous kind starts on the photo palette for its pseudo-photo: colouring by height with that
// grey ramp showed a grey surface. Continuous and Photo take the colour palette in its place, and
// pseudo-photo the photo palette back; a palette the user picked stays.
void CGLReserve::FollowModeWithPalette(BOOL bColours) {
  CKXPalette* photo = GetDefaultPhotoPalette();
  CKXPalette* colours = GetDefaultPseudoColorPalette();
  CKXPalette* from = bColours ? photo : colours;
  CKXPalette* to = bColours ? colours : photo;
  // Pointers are compared, so the swap happens only while the frame still uses the very default
  // palette being left.
  if (!from || !to || from == to || m_pPalette != from) return;
  // The frame and the render context each hold the palette, so both are told, as in ApplyChoice.
  CMetrologyReserve::SetPalette(to);
  m_pRenderContext->SetPalette(to);
}

// Works in three stages: the switch handles the frame's own commands, then a pick from a popup
// goes to ApplyChoice with the command that opened the popup, and the rest goes to the base class.
// Cases that only open a menu, save a shader or copy a bitmap return FALSE.
BOOL CGLReserve::OnCommand(UINT nID) {
  CWaitCursor wait;
  CGLRenderContext& rc = *m_pRenderContext;
  CGLWnd* wnd = GetGLWnd();
  auto track = [&](UINT id) {
    // a toolbar button of a frame that was only selected: its submenus come from the context menu
    if (!m_pMenu->m_hMenu) BuildContextMenu();
    // Pick ids are shared by the popups, so the opening command has to be remembered before the
    // menu is shown; otherwise a pick could not be told apart.
    m_nPendingFillInCommand = id;
    if (CKXMenu* sub = m_pMenu && m_pMenu->m_hMenu ? m_pMenu->GetSubMenuById(id) : nullptr)
      FrameTrackMenuUnderToolbarButton(id, sub);
    return FALSE;
  };
  switch (nID) {
    case ID_STUDY_COLOR_SCALE:
      m_WithScale = !m_WithScale;
      m_nRedrawState = REDRAW_RECOMPUTE;
      MoveAndInvalidate();
      return TRUE;
    case ID_GL_COLOR_LINES:
    case ID_GL_COLOR_MESH:
      SetMode(nID == ID_GL_COLOR_LINES ? 0 : 1);
      // m_BkMeshColor is the colour in use, while the colour modes and the black-and-white modes
      // each remember their own. Switching loads the remembered one.
      rc.m_BkMeshColor = rc.m_BkClMeshColor;
      RedrawNow();
      return TRUE;
    case ID_GL_BW_MESH:
    case ID_GL_BW_LINES:
      SetMode(nID == ID_GL_BW_MESH ? 6 : 5);
      rc.m_BkMeshColor = rc.m_BkBWMeshColor;
      m_WithScale = FALSE;
      m_nRedrawState = REDRAW_RECOMPUTE;
      MoveAndInvalidate();
      return TRUE;
    case ID_GL_CONTINUOUS:
      rc.m_bNeedsConfigure = TRUE;
      SetMode(10);
      rc.m_bLighting = FALSE;
      FollowModeWithPalette(TRUE);
      RedrawNow();
      return TRUE;
    case ID_GL_PSEUDO_PHOTO:
      rc.m_bNeedsConfigure = TRUE;
      if (rc.m_nRenderingMode == 7 && rc.m_bLighting) return TRUE;
      SetMode(7);
      rc.m_bLighting = FALSE;
      FollowModeWithPalette(FALSE);
      m_WithScale = FALSE;
      m_nRedrawState = REDRAW_RECOMPUTE;
      MoveAndInvalidate();
      return TRUE;
    case ID_GL_PHOTO:
      rc.m_bNeedsConfigure = TRUE;
      // Photo and Continuous share mode 10 and differ only in m_bLighting; OnUpdateCommandUI reads
      // the same pair to mark the right button.
      SetMode(10);
      rc.m_bLighting = TRUE;
      FollowModeWithPalette(TRUE);
      m_nRedrawState = REDRAW_RECOMPUTE;
      MoveAndInvalidate();
      return TRUE;
    case ID_GL_DOTS:
      SetMode(4);
      RedrawNow();
      return TRUE;
    case ID_GL_MESHED_CONTINUOUS:
      rc.m_bNeedsConfigure = TRUE;
      SetMode(11);
      RedrawNow();
      return TRUE;
    case ID_GL_LIGHTING:
      // In mode 10 this also moves the mark between Continuous and Photo, since lighting is all
      // that separates them.
      rc.m_bLighting = !rc.m_bLighting;
      rc.m_bNeedsConfigure = TRUE;
      if (wnd) wnd->m_bBitmapDirty = TRUE;
      RedrawNow();
      return TRUE;
    case ID_GL_SHOW_BULK:
    case ID_GL_GRADUATIONS: {
      BOOL& flag = nID == ID_GL_SHOW_BULK ? rc.m_bShowBulk : rc.m_bShowRulers;
      flag = !flag;
      m_nRedrawState = REDRAW_RECOMPUTE;
      RedrawNow();
      return TRUE;
    }
    case ID_PHOTO_ROTATE:
      // The animation flag in the render context and the list of animated windows change together.
      // Without a window only the flag changes.
      if (!rc.m_bAnimating) {
        rc.SetRotationAnimation(TRUE, GetTickCount());
        if (wnd) CGLWnd::AddAnimatedWindow(wnd);
      } else {
        rc.SetRotationAnimation(FALSE, GetTickCount());
        if (wnd) CGLWnd::RemoveAnimatedWindow(wnd);
      }
      RedrawNow();
      return TRUE;
    case ID_STUDY_SCALE_HEIGHTS:
    case ID_STUDY_SCALE_DEPTHS:
    case ID_STUDY_SCALE_CENTERED: {
      // The type is the offset from the first id, so the three scale ids have to stay consecutive
      // and in the order of the display types.
      const int type = static_cast<int>(nID - ID_STUDY_SCALE_HEIGHTS);
      if (m_pZDisplay->m_nDisplayType == type) return FALSE;
      m_pZDisplay->m_nDisplayType = type;
      InitReserve();
      InvalidateGraph();
      if (!m_bActive) InvalidateInViews();
      return TRUE;
    }
    case ID_STUDY_FIXED_SCALE:
      if (!EditZDisplay()) return FALSE;
      // The render context holds a plain pointer to preferences that the frame owns, so it is
      // handed over again after the edit.
      rc.m_pZAxisPrefs = m_pZDisplay.get();
      m_nRedrawState = REDRAW_RECOMPUTE;
      InitReserve();
      InvalidateGraph();
      if (!m_bActive) InvalidateInViews();
      return TRUE;
    case ID_STUDY_NORMALIZE:
      // the frame's own: its base leaves normalisation to the frames that ask for it
      if (ChooseNormalization(TRUE)) {
        rc.SetNormalisation(m_nNormalizationMode);
        m_nRedrawState = REDRAW_RECOMPUTE;
      }
      RedrawNow();
      return TRUE;
    case ID_GL_FONT_SELECTION:
      if (wnd && wnd->GetSafeHwnd()) wnd->SelectLabelFont();
      m_nRedrawState = REDRAW_RECOMPUTE;
      InvalidateGraph();
      if (!m_bActive) InvalidateInViews();
      return TRUE;
    case ID_GL_CUSTOM_SHADING:
      // The mode changes before the submenu opens, so custom shading stays on even if nothing is
      // picked there.
      SetMode(9);
      RedrawNow();
      return track(nID);
    case ID_STUDY_PALETTE:
    case ID_GL_BACKGROUND_COLOR:
    case ID_GL_COLOR_UNDER_MESH:
    case ID_SURFACE_ALPHA:
    case ID_SURFACE_BETA:
    case ID_GL_LINE_COLOR:
    case ID_GL_BULK_COLOR:
    case ID_GL_LEVEL_OF_DETAIL:
    case ID_GL_DOT_SIZE:
    case ID_GL_COPY_AS_BITMAP:
    case ID_GL_HEIGHT_AMPLIFICATION:
    case ID_GL_ZOOM:
      return track(nID);
    case ID_GL_SAVE_SHADER:
      SaveShaderFile(rc.m_pCustomShader);
      return FALSE;
    case ID_GL_LOAD_SHADER: {
      CGLSimpleShader* shader = nullptr;
      // The old shader is deleted only once a new one has been loaded, so a failed load leaves the
      // current shading untouched.
      if (LoadShaderFile(&shader) != 1 || !shader) return FALSE;
      delete rc.m_pCustomShader;
      rc.m_pCustomShader = shader;
      m_nRedrawState = REDRAW_RECOMPUTE;
      MoveAndInvalidate();
      return TRUE;
    }
    case ID_GL_CUSTOM_TEXTURE:
    case ID_GL_TEXTURE_SOURCE:
      // Choosing the custom texture again while it is shown does nothing; the texture source
      // command goes on, so that the source can still be changed.
      if (rc.m_nRenderingMode == 12 && nID == ID_GL_CUSTOM_TEXTURE) return FALSE;
      SetMode(12);
      rc.m_bNeedsConfigure = TRUE;
      m_WithScale = FALSE;
      m_nRedrawState = REDRAW_RECOMPUTE;
      MoveAndInvalidate();
      // A texture chosen earlier is simply shown again. The dialog opens for the source command,
      // or when the kind is still 0.
      if (nID == ID_GL_CUSTOM_TEXTURE && rc.m_TextureParams.m_nKind != 0) return TRUE;
      if (GetNodeStudiable()) ChooseCustomTexture();
      return TRUE;
    case ID_GL_COPY_BITMAP_256:
    case ID_GL_COPY_BITMAP_512:
    case ID_GL_COPY_BITMAP_1024:
    case ID_GL_COPY_BITMAP_2048:
    case ID_GL_COPY_BITMAP_4096:
    case ID_GL_COPY_BITMAP_OTHER:
      CopyAsBitmap(nID);
      return FALSE;
    case ID_GL_FLAT_OR_NOTCH: {
      // The dialog works on copies, so cancelling leaves the render context as it was.
      double angle = rc.m_dFlatOrNotchValue;
      BOOL aligned = rc.m_bFlatOrNotch, notch = rc.m_nFlatOrNotchKind == 1;
      if (!RunFlatOrNotchSelection(m_pView, angle, aligned, notch)) return FALSE;
      rc.m_dFlatOrNotchValue = angle;
      rc.m_bFlatOrNotch = aligned;
      rc.m_nFlatOrNotchKind = notch ? 1 : 0;
      {
        // The block ends the life of this context right after the rebuild, before RedrawNow can
        // paint the window.
        CGLContext context(wnd ? wnd->m_DC.GetSafeHdc() : nullptr, wnd ? wnd->m_hRC : nullptr);
        rc.RebuildMeshes();
      }
      m_nRedrawState = REDRAW_RECOMPUTE;
      RedrawNow();
      return TRUE;
    }
    default: break;
  }
  if (IsPick(nID)) {
    // Tells which popup the pick came from. Any command not listed here leaves the pick to the
    // base class.
    const UINT remembered = m_nPendingFillInCommand;
    switch (remembered) {
      case ID_GL_BACKGROUND_COLOR:
      case ID_GL_COLOR_UNDER_MESH:
      case ID_GL_LINE_COLOR:
      case ID_GL_BULK_COLOR:
      case ID_SURFACE_ALPHA:
      case ID_SURFACE_BETA:
      case ID_STUDY_PALETTE:
      case ID_GL_LEVEL_OF_DETAIL:
      case ID_GL_DOT_SIZE:
      case ID_GL_HEIGHT_AMPLIFICATION:
      case ID_GL_ZOOM: {
        const BOOL changed = ApplyChoice(remembered, static_cast<int>(nID - KX_FIRST_AUTO_COMMAND));
        InvalidateGraph();
        if (changed && !m_bActive) InvalidateInViews();
        if (m_pDocument) m_pDocument->UpdateViewsAndBars(nullptr, HINT_RESERVE, this);
        return changed;
      }
      default: break;
    }
  }
  return CMetrologyReserve::OnCommand(nID);
}

// Applies the item at position i of the popup opened by nCommand. Each case checks the range of i
// first and returns FALSE if it is outside. On TRUE the new value is stored and the redraw state
// set; invalidating is left to OnCommand.
BOOL CGLReserve::ApplyChoice(UINT nCommand, int i) {
  CGLRenderContext& rc = *m_pRenderContext;
  auto colour = [&](int& value) {
    if (i == kNoColourItem || i < 0 || i >= STANDARD_COLOR_COUNT || value == i) return FALSE;
    value = i;
    m_nRedrawState = 1;
    return TRUE;
  };
  switch (nCommand) {
    case ID_GL_BACKGROUND_COLOR: return colour(rc.m_BkColor);
    case ID_GL_COLOR_UNDER_MESH:
      if (!colour(rc.m_BkMeshColor)) return FALSE;
      // Both remembered colours take the pick, so it survives a switch between the colour and the
      // black-and-white modes.
      rc.m_BkBWMeshColor = rc.m_BkClMeshColor = i;
      return TRUE;
    case ID_GL_LINE_COLOR: return colour(rc.m_MeshColor);
    case ID_GL_BULK_COLOR: return colour(rc.m_LayoutColor);
    case ID_SURFACE_ALPHA:
      // Multiples of 5 up to 355 are exact in a float, so comparing with == finds an unchanged
      // pick reliably.
      if (i < 0 || i >= 72 || rc.m_fAngleZ == 5.0f * i) return FALSE;
      rc.m_fAngleZ = 5.0f * i;
      m_nRedrawState = REDRAW_RECOMPUTE;
      return TRUE;
    case ID_SURFACE_BETA:
      // Beta is stored the other way round: item 18, 90 degrees, is kept as 270, and item 0 as
      // 360. OnUpdateCommandUI subtracts from 360 again to find the item.
      if (i < 0 || i >= 72 || rc.m_fAngleX == 360.0f - 5.0f * i) return FALSE;
      rc.m_fAngleX = 360.0f - 5.0f * i;
      m_nRedrawState = REDRAW_RECOMPUTE;
      return TRUE;
    case ID_STUDY_PALETTE: {
      CKXPaletteArray* list = m_pDocument ? &m_pDocument->m_Palettes : nullptr;
      CKXPalette* p = list && i >= 0 && i < list->GetSize() ? list->GetAt(i) : nullptr;
      if (!p || p == m_pPalette) return FALSE;
      CMetrologyReserve::SetPalette(p);
      rc.m_bNeedsConfigure = TRUE;
      rc.SetPalette(p);
      if (CGLWnd* wnd = GetGLWnd()) wnd->m_bBitmapDirty = TRUE;
      m_nRedrawState = 1;
      return TRUE;
    }
    case ID_GL_LEVEL_OF_DETAIL: {
      if (i < 0 || i >= kDetailItems) return FALSE;
      // Stored before UpdateMeshResolution, which takes no argument and so has to find the new
      // value in the render context.
      rc.m_dComplexity = (i + 1) * 0.1;
      CGLWnd* wnd = GetGLWnd();
      CGLContext context(wnd ? wnd->m_DC.GetSafeHdc() : nullptr, wnd ? wnd->m_hRC : nullptr);
      rc.UpdateMeshResolution();
      m_nRedrawState = REDRAW_RECOMPUTE;
      return TRUE;
    }
    case ID_GL_DOT_SIZE:
      if (i < 0 || i >= kDotSizes || rc.m_fPointSize == static_cast<float>(i + 1)) return FALSE;
      rc.m_fPointSize = static_cast<float>(i + 1);
      m_nRedrawState = REDRAW_RECOMPUTE;
      return TRUE;
    case ID_GL_HEIGHT_AMPLIFICATION: {
      if (i < 0 || i >= static_cast<int>(std::size(kAmplificationValues))) return FALSE;
      // Compared as whole percentages, so a scale of 0.152 counts as 15 and picking 15 % changes
      // nothing.
      if (kAmplificationValues[i] == RoundToInt(rc.vScale[2] * 100.0)) return FALSE;
      rc.vScale[2] = kAmplificationValues[i] * 0.01f;
      m_nRedrawState = REDRAW_RECOMPUTE;
      return TRUE;
    }
    case ID_GL_ZOOM: {
      if (i < 0 || i >= static_cast<int>(std::size(kZoomValues))) return FALSE;
      // The end items 0 and 400 lie outside the allowed range and become 0.01 and 3.99.
      const float zoom = std::clamp(kZoomValues[i] * 0.01f, kMinZoom, kMaxZoom);
      // The tolerance absorbs float rounding. It can't swallow a step from one item to another, as
      // neighbouring items are at least 0.07 apart.
      if (std::fabs(zoom - rc.m_fZoom) < 0.01f) return FALSE;
      rc.m_fZoom = zoom;
      m_nRedrawState = REDRAW_RECOMPUTE;
      return TRUE;
    }
    default: return FALSE;
  }
}

// ---- command states

void CGLReserve::OnUpdateCommandUI(CCmdUI* pCmdUI) {
  if (!pCmdUI) return;
  const CGLRenderContext& rc = *m_pRenderContext;
  const int mode = rc.m_nRenderingMode;
  const UINT id = pCmdUI->m_nID;
  auto* menu = dynamic_cast<CKXMenu*>(pCmdUI->m_pMenu);
  // The popups share their pick ids, so the id of the menu decides which setting an item is
  // compared with. A toolbar button has no menu and goes on to the tests below.
  if (IsPick(id) && menu) {
    const int i = static_cast<int>(id - KX_FIRST_AUTO_COMMAND);
    auto checkValue = [&](const int* values, int count, int current) {
      int first = -1, second = -1;
      ValueItemsToCheck(values, count, current, first, second);
      pCmdUI->SetCheck(i == first || i == second);
    };
    switch (menu->m_nMenuId) {
      case ID_GL_BACKGROUND_COLOR: pCmdUI->SetCheck(i == rc.m_BkColor); return;
      case ID_GL_COLOR_UNDER_MESH: pCmdUI->SetCheck(i == rc.m_BkMeshColor); return;
      case ID_GL_LINE_COLOR: pCmdUI->SetCheck(i == rc.m_MeshColor); return;
      case ID_GL_BULK_COLOR: pCmdUI->SetCheck(i == rc.m_LayoutColor); return;
      // An angle is brought into 0 to 359 first, so -90 checks item 54, 270 degrees. An angle that
      // is no multiple of 5 after rounding checks nothing.
      case ID_SURFACE_ALPHA: pCmdUI->SetCheck(5 * i == Modulo360(RoundToInt(rc.m_fAngleZ))); return;
      case ID_SURFACE_BETA: pCmdUI->SetCheck(5 * i == Modulo360(RoundToInt(360.0 - rc.m_fAngleX))); return;
      case ID_GL_LEVEL_OF_DETAIL: pCmdUI->SetRadio(i == RoundToInt(rc.m_dComplexity * 10) - 1); return;
      case ID_GL_DOT_SIZE: pCmdUI->SetCheck(i == RoundToInt(rc.m_fPointSize) - 1); return;
      case ID_GL_HEIGHT_AMPLIFICATION:
        checkValue(kAmplificationValues, static_cast<int>(std::size(kAmplificationValues)),
                   RoundToInt(rc.vScale[2] * 100.0));
        return;
      case ID_GL_ZOOM:
        // The clamped ends would round to 1 and 399 and check two items each. They are tested
        // first, so that only the item 0 or the item 400 is checked.
        if (rc.m_fZoom <= kMinZoom || rc.m_fZoom >= kMaxZoom) {
          pCmdUI->SetCheck(kZoomValues[i] == (rc.m_fZoom <= kMinZoom ? 0 : 400));
          return;
        }
        checkValue(kZoomValues, static_cast<int>(std::size(kZoomValues)), RoundToInt(rc.m_fZoom * 100.0));
        return;
      default: break;
    }
    CMetrologyReserve::OnUpdateCommandUI(pCmdUI);
    return;
  }
  // These pairs repeat the mode numbers that OnCommand sets for the same commands, and have to
  // change with them.
  const int radioModes[][2] = {{ID_GL_COLOR_LINES, 0}, {ID_GL_COLOR_MESH, 1}, {ID_GL_DOTS, 4}, {ID_GL_BW_MESH, 6},
                               {ID_GL_BW_LINES, 5},    {ID_GL_MESHED_CONTINUOUS, 11}};
  for (const auto& r : radioModes)
    if (id == static_cast<UINT>(r[0])) {
      pCmdUI->SetRadio(mode == r[1]);
      return;
    }
  switch (id) {
    case ID_GL_BACKGROUND_COLOR: return;
    case ID_GL_COLOR_UNDER_MESH: pCmdUI->Enable((mode >= 0 && mode <= 7) || (mode >= 10 && mode <= 12)); return;
    case ID_GL_LINE_COLOR: pCmdUI->Enable(mode == 3 || mode == 5 || mode == 6 || mode == 11); return;
    case ID_GL_BULK_COLOR: pCmdUI->Enable(rc.m_bShowBulk); return;
    case ID_STUDY_COLOR_SCALE:
      pCmdUI->SetCheck(m_WithScale);
      pCmdUI->Enable(ModeAllowsScale(mode));
      return;
    case ID_GL_CUSTOM_SHADING: pCmdUI->SetCheck(mode == 9); return;
    case ID_GL_CUSTOM_TEXTURE: pCmdUI->SetCheck(mode == 12); return;
    case ID_GL_CONTINUOUS: pCmdUI->SetRadio(mode == 10 && !rc.m_bLighting); return;
    case ID_GL_PSEUDO_PHOTO: pCmdUI->SetRadio(mode == 7 && !rc.m_bLighting); return;
    case ID_GL_PHOTO: pCmdUI->SetRadio(mode == 10 && rc.m_bLighting); return;
    case ID_GL_TEXTURE_SOURCE: pCmdUI->Enable(mode == 12); return;
    case ID_PHOTO_ROTATE: pCmdUI->SetCheck(rc.m_bAnimating); return;
    case ID_STUDY_PALETTE:
      CMetrologyReserve::OnUpdateCommandUI(pCmdUI);
      // Comes after the base class so that this decision on enabling is the one that stands. With
      // a custom texture the palette can be picked only for kind 3.
      pCmdUI->Enable(mode != 5 && mode != 6 && (mode != 12 || rc.m_TextureParams.m_nKind == 3));
      return;
    case ID_STUDY_SCALE_HEIGHTS:
    case ID_STUDY_SCALE_DEPTHS:
    case ID_STUDY_SCALE_CENTERED:
      pCmdUI->SetRadio(m_pZDisplay->m_nDisplayType == static_cast<int>(id - ID_STUDY_SCALE_HEIGHTS));
      pCmdUI->Enable(mode != 7 && mode != 12);
      return;
    case ID_STUDY_FIXED_SCALE: pCmdUI->Enable(mode != 7 && mode != 12); return;
    case ID_GL_GRADUATIONS:
      pCmdUI->SetCheck(rc.m_bShowRulers);
      // The graduations depend on the bulk being shown, and the font choice in turn on the
      // graduations.
      pCmdUI->Enable(rc.m_bShowBulk);
      return;
    case ID_GL_FONT_SELECTION: pCmdUI->Enable(rc.m_bShowRulers); return;
    case ID_GL_DOT_SIZE: pCmdUI->Enable(mode == 4); return;
    case ID_GL_SHOW_BULK: pCmdUI->SetCheck(rc.m_bShowBulk); return;
    case ID_GL_LIGHTING:
      pCmdUI->Enable(mode != 7);
      pCmdUI->SetRadio(rc.m_bLighting);
      return;
    case ID_GL_COPY_AS_BITMAP:
    case ID_GL_COPY_BITMAP_256:
    case ID_GL_COPY_BITMAP_512:
    case ID_GL_COPY_BITMAP_1024:
    case ID_GL_COPY_BITMAP_2048:
    case ID_GL_COPY_BITMAP_4096:
    case ID_GL_COPY_BITMAP_OTHER:
    case ID_GL_FLAT_OR_NOTCH:
      pCmdUI->Enable(TRUE);
      return;
    default: CMetrologyReserve::OnUpdateCommandUI(pCmdUI);
  }
}

// ---- script commands

int CGLReserve::ExecuteTextCommand(const CString& strCommand) {
  // Accepts a verb, a blank and a number: "DISPLAY_NOTCH 90" sets kind 1 and value 90. The result
  // is 1 on every path, so a caller can't tell from it whether the command was understood.
  CString text = strCommand;
  text.Trim();
  const int blank = text.Find(u' ');
  if (blank <= 0) return 1;
  const CString verb = text.Left(blank);
  CString number = text.Mid(blank + 1);
  number.Trim();
  int kind = -1;
  if (verb == u"DISPLAY_FLAT") kind = 0;
  else if (verb == u"DISPLAY_NOTCH") kind = 1;
  if (kind < 0 || number.IsEmpty()) return 1;
  // The string needs a name of its own because end points into it after strtod.
  const std::string digits = number.ToUtf8();
  char* end = nullptr;
  const double value = std::strtod(digits.c_str(), &end);
  // The whole text has to be a number, so "90deg" is refused because end stops at the d. The
  // finite test refuses "inf" and "nan", which strtod accepts.
  if (!end || *end != '\0' || !std::isfinite(value)) return 1;
  CGLRenderContext& rc = *m_pRenderContext;
  rc.m_bFlatOrNotch = TRUE;
  rc.m_nFlatOrNotchKind = kind;
  rc.m_dFlatOrNotchValue = value;
  // Without a surface there are no meshes to rebuild, and the settings are only stored.
  if (rc.m_pStudiable) {
    CGLWnd* wnd = GetGLWnd();
    CGLContext context(wnd ? wnd->m_DC.GetSafeHdc() : nullptr, wnd ? wnd->m_hRC : nullptr);
    rc.RebuildMeshes();
  }
  m_nRedrawState = REDRAW_RECOMPUTE;
  if (m_pDocument) m_pDocument->UpdateViewsAndBars(nullptr, HINT_ALL, nullptr);
  return 1;
}
