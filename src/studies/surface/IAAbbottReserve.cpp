/*
 * Keeps a live child window in step with a study frame. Commands and archive reading change the
 * frame's own members, and ApplyToWindow copies them into the window and its curve view.
 * SetUpWindow makes the window hidden, and PlaceWindow lays it over the inner rectangle when the
 * frame is moved, resized or activated. Activate shows it and gives it the focus; Deactivate hides
 * it and hands the focus back. While the frame is not active in place, Draw has the hidden window
 * paint itself into the page by a message, as RenderToBitmap does for a bitmap, so both need the
 * window to exist.
 */
#include "IAAbbottReserve.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "Archive.h"
#include "CmdTarget.h"
#include "CmdUI.h"
#include "FrameBaseArchive.h"
#include "SettingsExchange.h"
#include "StudyFrameKind.h"
#include "StudyFrameParts.h"
#include "DC.h"
#include "DIB.h"
#include "DocWindows.h"
#include "FrameHost.h"
#include "KXDocument.h"
#include "KXFillinMenus.h"
#include "KXMatrix16.h"
#include "ListText.h"
#include "ModelArchive.h"
#include "ProfileAccess.h"
#include "ShellState.h"
#include "StandardColors.h"
#include "StudyMenus.h"
#include "resource.h"

// Schema 3 is the layout Serialize writes. VERSIONABLE_SCHEMA lets MFC pass older schemas on to
// Serialize instead of rejecting them, so a new layout needs a higher number here and a branch
// there.
IMPLEMENT_SERIAL(CIAAbbottReserve, CMetrologyReserve, VERSIONABLE_SCHEMA | 3)

namespace {

// Zero bytes that close the record from schema 2 on. They are part of the file layout: another
// size would shift whatever follows the record in existing files.
constexpr size_t kIaReservedBytes = 64;
constexpr int kWhite = 7;

CWnd* ViewWindow(CView* pView) { return reinterpret_cast<CWnd*>(pView); }

}  // namespace

void SetIAAbbottBackgroundColour(CIAAbbottWindow& window, int nColour) {
  window.m_nBkColor = nColour;
  // ApplyToWindow also runs before the window is created, when there may be no brush yet; then
  // only the index is kept. An existing brush is deleted first because a CBrush that still holds a
  // handle must not be given another.
  if (window.m_BkBrush.m_hObject) {
    window.m_BkBrush.DeleteObject();
    window.m_BkBrush.CreateSolidBrush(GetStandardColor(nColour));
  }
}

CReserve* NewIAAbbottReserve(CView* pView, const CRect& rect, int nBankPosition) {
  // The page view's size table already gives this study half as much room again as a plain one.
  return new CIAAbbottReserve(pView, rect, nBankPosition);
}

CIAAbbottReserve::CIAAbbottReserve() { InitDefaults(); }

CIAAbbottReserve::CIAAbbottReserve(CView* pView, const CRect& rect, int nBankPosition)
    : CStudyFrameOf(pView, rect, nBankPosition) {
  InitDefaults();
}

// InitDefaults resets the orientation and colours, so it has to run before the frame's own values
// are copied. The window itself is not copied: the new frame has none until InitReserve, Activate
// or a paint makes it.
CIAAbbottReserve::CIAAbbottReserve(const CIAAbbottReserve& o) : CStudyFrameOf() {
  o.CopyMetrologyTo(*this);
  InitDefaults();
  m_ZOrientation = o.m_ZOrientation;
  m_bAbbott = o.m_bAbbott;
  m_bHisto = o.m_bHisto;
  m_CurveColor = o.m_CurveColor;
  m_GraphBkColor = o.m_GraphBkColor;
  m_BarsColor = o.m_BarsColor;
  m_wndAbbott.m_dRatio[0] = o.m_wndAbbott.m_dRatio[0];
  m_wndAbbott.m_dRatio[1] = o.m_wndAbbott.m_dRatio[1];
}

CIAAbbottReserve::~CIAAbbottReserve() {
  // Destroyed here while the frame it was created for is still whole; the member's own destructor
  // would run only after this body.
  if (m_wndAbbott.m_hWnd) m_wndAbbott.DestroyWindow();
}

void CIAAbbottReserve::InitDefaults() {
  m_CurveColor = 32;
  m_GraphBkColor = 26;
  m_BarsColor = 8;
  m_ZOrientation = 1;
  SetStudyFrameKind(*this, IDR_IA_ABBOTT_TOOLBAR, IDS_IAABBOTT_SECTION,
                    FRAME_INTERACTIVE | FRAME_ACTIVATABLE | FRAME_OWN_VERTICAL_SCALE);
  m_WithScale = FALSE;
}

int CIAAbbottReserve::GetMinHeight() const { return 250 + GetResultsBandHeight(); }

// ---- the window ----

void CIAAbbottReserve::ApplyToWindow() {
  // The colours go both to the window's m_nViewColors and to its m_AbbottView, so a new colour has
  // to be added in both places.
  CIAAbbottWindow& w = m_wndAbbott;
  w.m_nHeightMode = m_ZOrientation;
  w.m_nTextColor = m_nTextColor;
  SetIAAbbottBackgroundColour(w, m_BkColor);
  w.m_nViewColors[0] = m_CurveColor;
  w.m_nViewColors[1] = m_BarsColor;
  w.m_nViewColors[2] = m_GraphBkColor;
  w.m_nViewColors[3] = m_nAxisColor;
  w.m_AbbottView.SetFirstCurveColour(m_CurveColor);
  w.m_AbbottView.SetSecondCurveColour(m_BarsColor);
  w.m_AbbottView.SetBackgroundColour(m_GraphBkColor);
  w.m_AbbottView.SetFrameColour(m_nAxisColor);
  w.m_AbbottView.ShowFirstCurve(m_bAbbott);
  w.m_AbbottView.ShowSecondCurve(m_bHisto);
}

CRect CIAAbbottReserve::WindowRect() const { return DocWindows().PageToClientRect(m_pView, m_rectInner); }

// bShow neither shows nor hides the window: FALSE only keeps the move from redrawing. The flags
// also leave the stacking order and the activation alone, so moving a frame does not take the
// focus.
void CIAAbbottReserve::PlaceWindow(BOOL bShow) {
  if (!m_wndAbbott.m_hWnd) return;
  const CRect r = WindowRect();
  UINT flags = SWP_NOZORDER | SWP_NOACTIVATE;
  if (!bShow) flags |= SWP_NOREDRAW;
  m_wndAbbott.SetWindowPos(nullptr, r.left, r.top, r.Width(), r.Height(), flags);
}

BOOL CIAAbbottReserve::SetUpWindow() {
  // The old window goes before the checks, so a frame that has lost its view or matrix is not left
  // with a window bound to the former studiable.
  if (m_wndAbbott.m_hWnd) m_wndAbbott.DestroyWindow();
  // A frame outside the bank has position -1 and gets no studiable; the cast also gives null for a
  // studiable that is no matrix.
  auto* m = m_pDocument && m_nBankPosition >= 0 ? dynamic_cast<CKXMatrix16*>(GetNodeStudiable()) : nullptr;
  if (!m || !m_pView) return FALSE;
  // Studiable, colours and modes are in place before creation, for whatever the window needs while
  // it is being made. They are applied again afterwards, since the first pass may have found no
  // brush to replace.
  m_wndAbbott.m_pStudiable = m;
  ApplyToWindow();
  if (!m_wndAbbott.CreateForReserve(this, ViewWindow(m_pView))) return FALSE;
  ApplyToWindow();
  PlaceWindow(FALSE);
  m_wndAbbott.ShowWindow(SW_HIDE);
  // The window stays hidden, so the keyboard focus is put on the view.
  ViewWindow(m_pView)->SetFocus();
  return TRUE;
}

BOOL CIAAbbottReserve::InitReserve() {
  if (!CMetrologyReserve::InitReserve()) return FALSE;
  if (!dynamic_cast<CKXMatrix16*>(GetNodeStudiable())) return FALSE;
  // A document opened without a view keeps the frame; the window comes with the view.
  if (m_pView && !SetUpWindow()) return FALSE;
  // SetUpWindow does not refresh the window itself; its callers do so after it.
  if (m_wndAbbott.m_hWnd) m_wndAbbott.Refresh();
  // A frame active while its studiable is replaced keeps its window shown: the new one was made hidden.
  if (m_wndAbbott.m_hWnd && m_bActive && DocWindows().GetCurrentReserve(m_pView) == this) {
    PlaceWindow(TRUE);
    m_wndAbbott.ShowWindow(SW_SHOW);
  }
  return TRUE;
}

// An existing window is returned as it is, without a refresh. A failure is not remembered, so the
// next paint or activation tries again.
BOOL CIAAbbottReserve::EnsureWindow() {
  if (m_wndAbbott.m_hWnd) return TRUE;
  if (!m_pView || !SetUpWindow()) return FALSE;
  m_wndAbbott.Refresh();
  return TRUE;
}

void CIAAbbottReserve::MoveHandleTo(int nHandle, int x, int y, CView* pView) {
  // The base moves the rectangles first, because PlaceWindow reads m_rectInner.
  CMetrologyReserve::MoveHandleTo(nHandle, x, y, pView);
  PlaceWindow(FALSE);
}

void CIAAbbottReserve::SetRect(const CRect& rect) {
  CMetrologyReserve::SetRect(rect);
  PlaceWindow(FALSE);
}

void CIAAbbottReserve::MoveTo(const RECT* pRect, CView* pView) {
  CMetrologyReserve::MoveTo(pRect, pView);
  PlaceWindow(FALSE);
}

void CIAAbbottReserve::Activate(int nState) {
  CMetrologyReserve::Activate(nState);
  if (!EnsureWindow()) return;
  PlaceWindow(TRUE);
  m_wndAbbott.ShowWindow(SW_SHOW);
  m_wndAbbott.SetFocus();
  // The page under the window is not painted while it is shown: the study toolbar comes from here.
  ShowPropertiesBar();
}

int CIAAbbottReserve::Deactivate() {
  if (m_wndAbbott.m_hWnd) {
    // The focus goes back to the view so that keys do not go on to a hidden window.
    m_wndAbbott.ShowWindow(SW_HIDE);
    if (m_pView) ViewWindow(m_pView)->SetFocus();
  }
  return CMetrologyReserve::Deactivate();
}

void CIAAbbottReserve::PaintWindowContent(CDC* pDC, POINT origin) const {
  if (!pDC || !m_wndAbbott.m_hWnd) return;
  // The message carries the address of the local origin, so it must be sent and not posted:
  // SendMessage returns only when the window has painted.
  m_wndAbbott.SendMessage(WM_IA_ABBOTT_DRAW_TO_DC, reinterpret_cast<WPARAM>(pDC), reinterpret_cast<LPARAM>(&origin));
}

void CIAAbbottReserve::Draw(CDC* pDC, const CRect& rectVisible) {
  if (!pDC) return;
  // While the frame is active in place, the live window covers the inner rectangle and only the
  // base part is drawn.
  const BOOL activeInPlace = m_bActive && m_pView && DocWindows().GetCurrentReserve(m_pView) == this;
  if (!activeInPlace) {
    if (pDC->IsPrinting() && !m_bPrintable) return;
    // The result can be ignored: without a window PaintWindowContent does nothing and the frame is
    // still drawn.
    EnsureWindow();
    PaintWindowContent(pDC, m_rectInner.TopLeft());
  }
  CMetrologyReserve::Draw(pDC, rectVisible);
}

HBITMAP CIAAbbottReserve::RenderToBitmap(CDC* pDC) {
  if (!pDC || !EnsureWindow()) return nullptr;
  // One more than the width, so that the right and bottom edges fit in: a frame from 10 to 109 has
  // width 99 and gets a bitmap 100 pixels wide. The caller takes over the returned handle.
  const int w = m_rect.Width() + 1, h = m_rect.Height() + 1;
  if (w <= 0 || h <= 0) return nullptr;
  CDC memory;
  if (!memory.CreateCompatibleDC(pDC)) return nullptr;
  HBITMAP bitmap = CreateBitmapFromDIB(w, h, pDC);
  if (!bitmap) return nullptr;
  HGDIOBJ old = memory.SelectObject(bitmap);
  memory.FillSolidRect(0, 0, w, h, GetStandardColor(m_BkColor));
  // Where the window lies in the frame, without moving it: a move would flash the live window.
  PaintWindowContent(&memory, CPoint(m_rectInner.left - m_rect.left, m_rectInner.top - m_rect.top));
  // The bitmap must leave the device context before it is handed out, as it cannot be selected
  // into another one until then.
  memory.SelectObject(old);
  return bitmap;
}

// ---- commands ----

BOOL CIAAbbottReserve::BuildContextMenu() {
  if (!CMetrologyReserve::BuildContextMenu()) return FALSE;
  CKXMenu& menu = *m_pMenu;
  // Background colour, heights and depths are added again further down; deleting them here keeps
  // them from appearing twice.
  for (UINT id : {ID_STUDY_PALETTE, ID_STUDY_BACKGROUND_COLOR, ID_STUDY_COLOR_SCALE, ID_STUDY_SCALE_HEIGHTS,
                  ID_STUDY_SCALE_DEPTHS, ID_STUDY_SCALE_CENTERED, ID_STUDY_FIXED_SCALE, ID_STUDY_NORMALIZE,
                  ID_STUDY_PARAMETER_LIST})
    DeleteMenuCommand(menu, id);
  auto popup = [&](UINT nID) {
    if (CKXColorMenu* c = NewStudyColourMenu(FALSE, nID)) menu.AppendPopup(c, KXMenuTextFromResource(nID));
  };
  popup(ID_STUDY_BACKGROUND_COLOR);
  menu.AppendTextItem(MF_SEPARATOR);
  for (UINT id : {ID_STUDY_AXES_COLOR, ID_STUDY_TEXT_COLOR, ID_IA_GRAPH_BK_COLOR, ID_IA_BARS_COLOR, ID_ABBOTT_CURVE_COLOR})
    popup(id);
  menu.AppendTextItem(MF_SEPARATOR);
  menu.AppendTextItem(0, ID_IA_CURVE_AND_DISTRIBUTION);
  menu.AppendTextItem(0, ID_ABBOTT_CURVE_ONLY);
  menu.AppendTextItem(MF_SEPARATOR);
  menu.AppendTextItem(0, ID_STUDY_SCALE_HEIGHTS);
  menu.AppendTextItem(0, ID_STUDY_SCALE_DEPTHS);
  RemoveDoubledSeparators(menu);
  return TRUE;
}

// A colour takes two commands: the toolbar command is stored in m_nPendingFillInCommand and opens
// the menu, then the pick arrives as KX_FIRST_AUTO_COMMAND plus the colour index, so base + 32
// means colour 32. The first step returns FALSE, as nothing has changed yet.
BOOL CIAAbbottReserve::OnCommand(UINT nID) {
  CWaitCursor wait;
  if (!DocWindows().HasMainFrame()) return FALSE;
  auto ownColour = [&](UINT nCommand) -> int* {
    switch (nCommand) {
      case ID_ABBOTT_CURVE_COLOR: return &m_CurveColor;
      case ID_IA_BARS_COLOR: return &m_BarsColor;
      case ID_IA_GRAPH_BK_COLOR: return &m_GraphBkColor;
      default: return nullptr;
    }
  };
  BOOL changed = FALSE;
  if (ownColour(nID)) {
    m_nPendingFillInCommand = nID;
    std::vector<TPopupDesc> descs;
    const int n = MakeColourMenuItemsWithNone(descs);
    FramePopupStyleMenu(descs.data(), n, nID, *ownColour(nID), 8);
    return FALSE;
  }
  switch (nID) {
    case ID_STUDY_SCALE_HEIGHTS:
    case ID_STUDY_SCALE_DEPTHS: {
      const int z = nID == ID_STUDY_SCALE_HEIGHTS ? 0 : 1;
      if (m_ZOrientation == z) return FALSE;
      m_ZOrientation = z;
      // Stored before the value edits are rewritten; ApplyToWindow, which sets it too, runs only
      // at the end.
      m_wndAbbott.m_nHeightMode = z;
      if (m_wndAbbott.m_hWnd) m_wndAbbott.UpdateValueEdits(TRUE);
      changed = TRUE;
      break;
    }
    case ID_ABBOTT_CURVE_ONLY:
    case ID_IA_CURVE_AND_DISTRIBUTION: {
      const int histo = nID == ID_IA_CURVE_AND_DISTRIBUTION ? 1 : 0;
      if (m_bAbbott == 1 && m_bHisto == histo) return FALSE;
      m_bAbbott = 1;
      m_bHisto = histo;
      changed = TRUE;
      break;
    }
    default:
      if (IsColourPick(nID)) {
        const int i = static_cast<int>(nID - KX_FIRST_AUTO_COMMAND);
        if (int* colour = ownColour(m_nPendingFillInCommand)) {
          // A pick of the present colour, of white or of an index past the last frame colour
          // changes nothing.
          if (i == *colour || i == kWhite || i > kMaxFrameColorIndex) return FALSE;
          *colour = i;
          changed = TRUE;
        } else {
          // No colour of this frame is pending, so the pick belongs to the base, for instance the
          // text colour; ApplyToWindow then passes the result to the window.
          changed = CMetrologyReserve::OnCommand(nID);
        }
        InvalidateInViews();
        break;
      }
      changed = CMetrologyReserve::OnCommand(nID);
      break;
  }
  if (changed) {
    ApplyToWindow();
    if (m_wndAbbott.m_hWnd) {
      m_wndAbbott.m_AbbottView.Invalidate();
      m_wndAbbott.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
    }
    InvalidateInViews();
  }
  return changed;
}

void CIAAbbottReserve::OnUpdateCommandUI(CCmdUI* pCmdUI) {
  if (!pCmdUI) return;
  int index = -1;
  // For an entry of a colour popup, id is the popup's command and index the entry's colour; for
  // the command itself index stays -1. With m_BarsColor at 8, entry 8 of the bars popup gets the
  // check mark.
  const UINT id = CommandOfUpdate(*pCmdUI, index);
  switch (id) {
    case ID_STUDY_SCALE_HEIGHTS: pCmdUI->SetRadio(m_ZOrientation == 0); return;
    case ID_STUDY_SCALE_DEPTHS: pCmdUI->SetRadio(m_ZOrientation == 1); return;
    case ID_ABBOTT_CURVE_ONLY: pCmdUI->SetRadio(m_bAbbott && !m_bHisto); return;
    case ID_IA_CURVE_AND_DISTRIBUTION: pCmdUI->SetRadio(m_bAbbott && m_bHisto); return;
    case ID_ABBOTT_CURVE_COLOR:
    case ID_IA_BARS_COLOR:
    case ID_IA_GRAPH_BK_COLOR: {
      const int colour = id == ID_ABBOTT_CURVE_COLOR ? m_CurveColor : id == ID_IA_BARS_COLOR ? m_BarsColor : m_GraphBkColor;
      if (index >= 0) pCmdUI->SetCheck(index == colour);
      else pCmdUI->Enable(TRUE);
      return;
    }
    default: CMetrologyReserve::OnUpdateCommandUI(pCmdUI);
  }
}

// ---- settings ----

BOOL CIAAbbottReserve::ExchangeSettings(CSettingsExchange& x) {
  if (!CMetrologyReserve::ExchangeSettings(x) || !x.Has(u"m_bAbbott")) return FALSE;
  x.Bool(u"m_bAbbott", m_bAbbott, 1);
  x.Bool(u"m_bHisto", m_bHisto, 1);
  x.Bool(u"m_ZOrientation", m_ZOrientation, 1);
  return TRUE;
}

// ---- archive ----

void CIAAbbottReserve::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    SerializeFrameBase<CMetrologyReserve>(ar, *this);
    // Order and LONG width are the file format; the reading branch below must match them.
    ar << static_cast<LONG>(m_bAbbott) << static_cast<LONG>(m_bHisto) << static_cast<LONG>(m_ZOrientation);
    ar << m_wndAbbott.m_dRatio[0] << m_wndAbbott.m_dRatio[1];
    model_archive::WriteZeros(ar, kIaReservedBytes);
    return;
  }
  // The result is not checked: a frame that cannot have its window yet is read without one and
  // gets it later from InitReserve or EnsureWindow.
  SetUpWindow();
  const int version = ArchiveFormatVersion(ar);
  UINT schema = 1;
  if (version >= 2) {
    schema = ar.GetObjectSchema();
    // MFC gives -1 when the archive holds no schema for the object; the current layout is then
    // assumed. Other numbers outside 1 to 3 are refused, since the rest of the record could not be
    // located.
    if (schema == static_cast<UINT>(-1)) schema = 3;
    if (schema < 1 || schema > 3) AfxThrowArchiveException(CArchiveException::badSchema, ar.m_strFileName);
    // Reads the base class's own schema, which the base Serialize then finds in the archive.
    ar.SerializeClass(RUNTIME_CLASS(CMetrologyReserve));
  }
  CMetrologyReserve::Serialize(ar);
  // Schemas 1 and 2 stored five colours after the base part, in just this order, as indexes that
  // have to be remapped.
  if (schema < 3) {
    for (int* colour : {&m_nTextColor, &m_BkColor, &m_CurveColor, &m_GraphBkColor, &m_BarsColor}) {
      LONG v = 0;
      ar >> v;
      int index = v;
      RemapLegacyColorIndex(index);
      *colour = index;
    }
  }
  LONG abbott = 0, histo = 0, orientation = 0;
  ar >> abbott >> histo >> orientation;
  double r1 = 0, r2 = 0;
  ar >> r1 >> r2;
  if (schema >= 2) model_archive::SkipBytes(ar, kIaReservedBytes, CArchiveException::endOfFile);
  // Assigned only after the whole record has been read, so an archive exception leaves modes and
  // cursors as they were.
  m_bAbbott = abbott;
  m_bHisto = histo;
  m_ZOrientation = orientation;
  m_wndAbbott.m_dRatio[0] = r1;
  m_wndAbbott.m_dRatio[1] = r2;
  ApplyToWindow();
  if (m_wndAbbott.m_hWnd) m_wndAbbott.Refresh();
  PlaceWindow(FALSE);
}
