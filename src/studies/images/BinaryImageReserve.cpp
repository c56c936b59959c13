/*
 * Shows a binary matrix as a picture of grains in one colour on a background of another. The
 * picture lives in m_pImageCache and is built ahead of drawing: initialisation, loading, a colour
 * pick and a palette change on an existing picture all go through InvalidateResults. The menu,
 * command, settings and archive code work on the same two colour indices. m_ImageBkColor has to
 * follow m_GrainBkColor, so code that changes the grain background sets both.
 */
#include "BinaryImageReserve.h"

#include "Archive.h"
#include "BinaryMatrix.h"
#include "CmdUI.h"
#include "DIB.h"
#include "FrameBaseArchive.h"
#include "FrameHost.h"
#include "GrainImages.h"
#include "ImageFrameParts.h"
#include "KXDocument.h"
#include "KXFillinMenus.h"
#include "KXMenu.h"
#include "ModelArchive.h"
#include "ProfileAccess.h"
#include "SettingsExchange.h"
#include "ShellState.h"
#include "StudyFrameArchive.h"
#include "StudyFrameKind.h"
#include "StudyFrameParts.h"
#include "StudyMenus.h"
#include "resource.h"

// VERSIONABLE_SCHEMA lets Serialize receive an older schema number instead of the archive
// rejecting the object. The number must agree with the 2 passed to SerializeBase.
IMPLEMENT_SERIAL(CBinaryImageReserve, CImageReserve, VERSIONABLE_SCHEMA | 2)

namespace {
}  // namespace

CReserve* NewBinaryImageReserve(CView* pView, const CRect& rect, int nBankPosition) {
  return new CBinaryImageReserve(pView, rect, nBankPosition);
}

CBinaryImageReserve::CBinaryImageReserve() { InitBinaryDefaults(); }

CBinaryImageReserve::CBinaryImageReserve(CView* pView, const CRect& rect, int nBankPosition)
    : CImageReserve(pView, rect, nBankPosition) {
  InitBinaryDefaults();
}

CBinaryImageReserve::CBinaryImageReserve(const CBinaryImageReserve& o) : CImageReserve(o) {
  // The defaults are set after the base copy and overwrite the scale, grid and layout flags, so
  // what the copy should keep is assigned after this call.
  InitBinaryDefaults();
  m_GrainBkColor = m_ImageBkColor = o.m_GrainBkColor;
  m_FrColor = o.m_FrColor;
  m_bWithGrid = o.m_bWithGrid;
}

CBinaryImageReserve::~CBinaryImageReserve() = default;

void CBinaryImageReserve::InitBinaryDefaults() {
  m_WithScale = FALSE;
  m_bWithGrid = FALSE;
  m_bZScale = FALSE;
  m_bGraphLayout = TRUE;
  m_ImageBkColor = m_GrainBkColor;
  SetStudyFrameKind(*this, IDR_BINARY_IMAGE_TOOLBAR, IDS_BINARYIMAGERES_SECTION, 0);
}

CReserve* CBinaryImageReserve::Clone() const { return new CBinaryImageReserve(*this); }

void CBinaryImageReserve::ShowPropertiesBar() { FrameShowStudyToolbar(this); }

BOOL CBinaryImageReserve::InitReserve() {
  if (!CImageReserve::InitReserve()) return FALSE;
  return InvalidateResults();
}

BOOL CBinaryImageReserve::InvalidateResults() {
  m_pImageCache.reset();
  // A node that is not a CBinaryMatrix leaves the cache empty, and the method still returns TRUE.
  if (auto* b = dynamic_cast<CBinaryMatrix*>(GetNodeStudiable())) {
    // a flat image has no labels yet: its grains are labelled once, in place
    if (b->GetZMin() == b->GetZMax()) {
      // This changes the frame's own studied matrix, not a copy, so the labels remain for later
      // calls.
      b->Binarize();
      b->LabelRegions();
    }
    m_pImageCache.reset(BuildGrainImageDIB(b, m_GrainBkColor, m_FrColor, 0, 0));
  }
  return TRUE;
}

BOOL CBinaryImageReserve::SetPalette(CKXPalette* pPalette) {
  const BOOL set = CImageReserve::SetPalette(pPalette);
  // The rebuild uses the two grain colours and not the new palette. Without a picture there is
  // nothing to restore, so none is built here.
  if (set && m_pImageCache) InvalidateResults();
  return set;
}

// ---- commands ----

BOOL CBinaryImageReserve::BuildContextMenu() {
  if (!CImageReserve::BuildContextMenu()) return FALSE;
  CKXMenu& menu = *m_pMenu;
  while (menu.GetItemCount() > 0) menu.DeleteItem(0, MF_BYPOSITION);
  AppendColourPopups(menu, {ID_STUDY_BACKGROUND_COLOR}, TRUE);
  menu.AppendTextItem(MF_SEPARATOR);
  AppendColourPopups(menu, {ID_SURFACE_GRAIN_BACKGROUND}, TRUE);
  AppendColourPopups(menu, {ID_SURFACE_GRAIN_COLOR}, FALSE);
  AppendMenuItems(menu, {0, ID_STUDY_GRADUATIONS, 0, ID_STUDY_NORMALIZE});
  RemoveDoubledSeparators(menu);
  return TRUE;
}

BOOL CBinaryImageReserve::OnCommand(UINT nID) {
  // Choosing a colour takes two commands: this one opens the popup, and the pick arrives later
  // with its own ID. m_nPendingFillInCommand then tells which of the two colours it is for.
  if (nID == ID_SURFACE_GRAIN_BACKGROUND || nID == ID_SURFACE_GRAIN_COLOR) {
    TrackFramePopup(*this, nID);
    return FALSE;
  }
  if (IsColourPick(nID, kWideColourPickSpan) &&
      (m_nPendingFillInCommand == ID_SURFACE_GRAIN_BACKGROUND || m_nPendingFillInCommand == ID_SURFACE_GRAIN_COLOR)) {
    const bool background = m_nPendingFillInCommand == ID_SURFACE_GRAIN_BACKGROUND;
    // grains must show: the no-colour cell of their popup is ignored
    const BOOL taken = background ? TakeColourPick(nID, m_GrainBkColor, kMaxFrameColorIndex, FALSE)
                                  : TakeColourPick(nID, m_FrColor, kMaxFrameColorIndex, TRUE);
    if (taken) {
      m_ImageBkColor = m_GrainBkColor;
      InvalidateResults();
    }
    // The views are told even when the pick was refused; only the return value shows whether a
    // colour was taken.
    if (m_pDocument) m_pDocument->UpdateViewsAndBars(nullptr, HINT_RESERVE, this);
    return taken;
  }
  return CImageReserve::OnCommand(nID);
}

void CBinaryImageReserve::OnUpdateCommandUI(CCmdUI* pCmdUI) {
  if (!pCmdUI) return;
  int index = -1;
  const UINT id = CommandOfUpdate(*pCmdUI, index, kWideColourPickSpan);
  if (id == ID_SURFACE_GRAIN_BACKGROUND || id == ID_SURFACE_GRAIN_COLOR) {
    // An index of -1 means the update is for the command itself and not for a cell of its popup,
    // so there is nothing to check.
    if (index >= 0) pCmdUI->SetCheck(index == (id == ID_SURFACE_GRAIN_BACKGROUND ? m_GrainBkColor : m_FrColor));
    return;
  }
  CImageReserve::OnUpdateCommandUI(pCmdUI);
}

// ---- settings ----

BOOL CBinaryImageReserve::ExchangeSettings(CSettingsExchange& x) {
  if (!CImageReserve::ExchangeSettings(x) || !x.Has(u"m_GrainBkColor")) return FALSE;
  x.Colour(u"m_GrainBkColor", m_GrainBkColor, 0, kMaxFrameColorIndex);
  x.Colour(u"m_FrColor", m_FrColor, 11, kMaxFrameColorIndex, TRUE);
  if (x.IsLoading()) m_ImageBkColor = m_GrainBkColor;
  return TRUE;
}

// ---- archive ----

void CBinaryImageReserve::Serialize(CArchive& ar) {
  const UINT schema = study_archive::SerializeBase<CImageReserve>(ar, *this, 2);
  if (ar.IsStoring()) {
    ar << static_cast<LONG>(m_GrainBkColor) << static_cast<LONG>(m_FrColor);
    study_archive::SerializeReserved(ar);
    return;
  }
  const int version = ArchiveFormatVersion(ar);
  m_GrainBkColor = m_ImageBkColor = ReadColourIndex(ar, version);
  m_FrColor = ReadColourIndex(ar, version);
  // Schema 1 ends after the two colours. Reading a reserved block there would consume data
  // belonging to whatever follows in the archive.
  if (schema > 1) study_archive::SerializeReserved(ar);
  // The picture depends on the colours just read, so it is rebuilt last.
  InvalidateResults();
}
