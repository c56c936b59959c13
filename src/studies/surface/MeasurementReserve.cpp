/*
 * Keeps one measuring cursor of one, two or three points over an image of the surface and
 * recalculates the results list when the cursor or the display changes. The type and the cursor
 * object must agree, so a command, a settings load or an archive that changes the one replaces the
 * other. A new or moved cursor is copied into the point array by RefreshCursorPoints, and Refresh
 * then refills the table and fits the cursor to the image again. InitReserve has to run first on a
 * frame, as it computes the extremums, makes the image and creates a cursor if there is none.
 */
#include "MeasurementReserve.h"

#include <algorithm>
#include <cmath>

#include "Archive.h"
#include "CmdUI.h"
#include "DIB.h"
#include "DisplayedValues.h"
#include "DocWindows.h"
#include "FrameBaseArchive.h"
#include "FrameHost.h"
#include "KXDocument.h"
#include "KXFillinMenus.h"
#include "KXMatrix16.h"
#include "KXMenu.h"
#include "ListText.h"
#include "MessageBoxes.h"
#include "ModelArchive.h"
#include "PointSnakes.h"
#include "ProfileAccess.h"
#include "SettingsExchange.h"
#include "StudiableImages.h"
#include "StudyFrameKind.h"
#include "StudyFrameParts.h"
#include "StudyMenuInsertion.h"
#include "StudyMenus.h"
#include "StudyValueTable.h"
#include "SurfaceStudyDialogs.h"
#include "ZAxisDisplayPrefs.h"
#include "SelectParamStyleDlg.h"
#include "resource.h"

// The versionable flag lets Serialize receive older schema numbers and branch on them; without it
// MFC refuses an archive of another schema.
IMPLEMENT_SERIAL(CMeasurementReserve, CMetrologyReserve, VERSIONABLE_SCHEMA | 8)

namespace {

// Size of the zero block that ends the stored data. Loading skips the same number of bytes, so
// changing it would break the reading of existing archives.
constexpr size_t kMeasurementReservedBytes = 64;

struct TValueRow {
  UINT nNameId;
  const WCHAR* pszKey;
  BOOL bVisible;
};

// Rows follow the VALUE_ enumeration, because a value's number is used as its index here. The keys
// name entries in the settings, so their spelling, spaces included, must stay as it is for saved
// settings to be found.
const TValueRow kValues[CMeasurementReserve::VALUE_COUNT] = {
    {IDS_MEASURE_CURSOR1, u"Cursor1", TRUE},       {IDS_MEASURE_CURSOR2, u"Cursor2", TRUE},
    {IDS_MEASURE_HORIZONTAL, u"HorizontalDistance", TRUE}, {IDS_MEASURE_HEIGHT, u"VariationInHeight", TRUE},
    {IDS_MEASURE_OBLIQUE, u"ObliqueDistance", TRUE}, {IDS_MEASURE_ANGLE, u"Angle", TRUE},
    {IDS_MEASURE_MIN_HEIGHT, u"Min", FALSE},        {IDS_MEASURE_MAX_HEIGHT, u"Max", FALSE},
    {IDS_MEASURE_CURSOR, u"Cursor", TRUE},          {IDS_MEASURE_ANGLE1, u"Angle 1", FALSE},
    {IDS_MEASURE_ANGLE2, u"Angle 2", FALSE}};

// Filters command identifiers and types read from settings before they reach m_nType.
BOOL IsKind(int nType) {
  return nType == ID_SNAKE_ONE_POINT || nType == ID_SNAKE_OBLIQUE || nType == ID_SNAKE_THREE_POINTS;
}

const CRuntimeClass* CursorClassOf(int nType) {
  switch (nType) {
    case ID_SNAKE_ONE_POINT: return RUNTIME_CLASS(COnePointSnake);
    case ID_SNAKE_OBLIQUE: return RUNTIME_CLASS(CObliqueSnake);
    case ID_SNAKE_THREE_POINTS: return RUNTIME_CLASS(CThreePointsSnake);
    // An unknown type has no class, which Serialize treats as a damaged archive.
    default: return nullptr;
  }
}

}  // namespace

CReserve* NewMeasurementReserve(CView* pView, const CRect& rect, int nBankPosition) {
  return new CMeasurementReserve(pView, rect, nBankPosition);
}

CMeasurementReserve::CMeasurementReserve() { InitDefaults(); }

CMeasurementReserve::CMeasurementReserve(CView* pView, const CRect& rect, int nBankPosition)
    : CStudyFrameOf(pView, rect, nBankPosition) {
  InitDefaults();
}

CMeasurementReserve::CMeasurementReserve(const CMeasurementReserve& o) : CStudyFrameOf() {
  o.CopyMetrologyTo(*this);
  // InitDefaults sets the type and the scale flag, so it has to run before they are copied from
  // the other frame; afterwards it would undo the copy.
  InitDefaults();
  m_nType = o.m_nType;
  m_nDragMode = o.m_nDragMode;
  m_ExtremumPoints = o.m_ExtremumPoints;
  m_bDisplayExtremums = o.m_bDisplayExtremums;
  m_WithScale = o.m_WithScale;
  // The clone gives each frame its own cursor, so dragging in one does not move the other's.
  if (o.m_pCursor) m_pCursor.reset(o.m_pCursor->Clone());
  RefreshCursorPoints();
}

CMeasurementReserve::~CMeasurementReserve() = default;

void CMeasurementReserve::InitDefaults() {
  m_nMarginLeft = m_nMarginTop = m_nMarginRight = m_nMarginBottom = 10;
  SetStudyFrameKind(*this, IDR_MEASUREMENT_STUDY_TOOLBAR, IDS_MEASUREMENTRES_SECTION,
                    FRAME_INTERACTIVE | FRAME_ACTIVATABLE | FRAME_NORMALISABLE | FRAME_PREFERRED_VIEW);
  m_WithScale = TRUE;
  m_nType = ID_SNAKE_OBLIQUE;
  // Descriptors already present are kept with their visibility and styles; the table is built only
  // for an empty array.
  if (m_Descriptors.GetSize() == 0) {
    SetValueDescriptors(m_Descriptors, kValues);
    int columns = 0, rows = 0;
    GetResultsTableSize(columns, rows);
    if (m_pListText) m_pListText->SetLineCount(std::max(columns, 1), rows, FALSE);
  }
}

BOOL CMeasurementReserve::Visible(int nValue) const {
  // A number out of range or a missing descriptor counts as hidden, so callers need no check of
  // their own.
  return nValue >= 0 && nValue < m_Descriptors.GetSize() && m_Descriptors[nValue] && m_Descriptors[nValue]->m_bVisible;
}

int CMeasurementReserve::GetMinHeight() const { return 180 + (m_pListText ? m_pListText->GetHeight() : 0); }

// ---- cursor ----

CRect CMeasurementReserve::GetImageRect(const CRect& frame) const {
  // The same layout and proportions as on the screen drawing, so mouse hits, cursor limits and the
  // visible image share one rectangle.
  CRect graph;
  GetLayoutRect(&graph, frame.left, frame.top, frame.right, frame.bottom, LAYOUT_FRAME, LAYOUT_GRAPH, FALSE);
  return FitRectToAspect(graph);
}

void CMeasurementReserve::ReleaseClip() {
  m_dragClip.Release();
}

BOOL CMeasurementReserve::CreateCursorShape(int nType) {
  // Any drag ends and the mouse is freed before the old cursor is destroyed, since a drag works on
  // that object. An unknown type then returns FALSE and leaves no cursor and no points.
  m_nDragMode = DRAG_NONE;
  ReleaseClip();
  m_pCursor.reset();
  m_CursorPoints.clear();
  const CRect image = GetImageRect(m_rect);
  const CRealPoint start(0, 0);
  switch (nType) {
    case ID_SNAKE_ONE_POINT: m_pCursor = std::make_unique<COnePointSnake>(&image, 1, 0, 1, 1, start); break;
    case ID_SNAKE_OBLIQUE: m_pCursor = std::make_unique<CObliqueSnake>(&image, 1, 0, 1, 1, start); break;
    case ID_SNAKE_THREE_POINTS: m_pCursor = std::make_unique<CThreePointsSnake>(&image, 1, 0, 1, 1, start); break;
    default: return FALSE;
  }
  // The default positions must be set before the point array is copied from the cursor.
  m_pCursor->SetDefaultPoints();
  RefreshCursorPoints();
  return TRUE;
}

void CMeasurementReserve::RefreshCursorPoints() {
  // The array is a copy, not a view: it has to be renewed after each change of the cursor, or the
  // labels are drawn at the old place. Without a cursor it stays empty.
  m_CursorPoints.clear();
  if (!m_pCursor) return;
  CRealPointArray points;
  m_pCursor->GetRealPoints(points);
  for (INT_PTR i = 0; i < points.GetSize(); ++i) m_CursorPoints.push_back(points[i]);
}

void CMeasurementReserve::UpdateCursorLimits() {
  if (!m_pCursor) return;
  // The new limits go in before the device points and the bounds are renewed.
  m_pCursor->SetLimits(GetImageRect(m_rect));
  m_pCursor->UpdateDevicePoints();
  m_pCursor->UpdateBounds();
}

void CMeasurementReserve::SetRect(const CRect& rect) {
  // The base call comes first because the limits are worked out from m_rect.
  CMetrologyReserve::SetRect(rect);
  UpdateCursorLimits();
}

double CMeasurementReserve::DirectionAngle(double x, double y) {
  // Angle in radians, with directions closer to vertical than 1e-6 in x set to a right angle. (0,
  // 5) gives pi / 2, (1, 1) gives pi / 4 and (-1, 0) gives pi; a zero vector gives -pi / 2, since
  // y is not above 0.
  if (std::fabs(x) <= 1e-6) return y > 0 ? M_PI / 2 : -M_PI / 2;
  return std::atan2(y, x);
}

// ---- life ----

BOOL CMeasurementReserve::InitReserve() {
  // Cleared first, so that no markers are drawn from an earlier surface if one of the next steps
  // fails.
  m_ExtremumPoints.m_bComputed = FALSE;
  if (!CMetrologyReserve::InitReserve()) return FALSE;
  auto* m = dynamic_cast<CKXMatrix16*>(GetNodeStudiable());
  if (!m) return FALSE;
  m_ExtremumPoints.Compute(m);
  m_bShowParameters = TRUE;
  InvalidateResults();
  // A cursor that came from an archive or a copy keeps its position; the default one is made only
  // when there is none.
  if (!m_pCursor) CreateCursorShape(m_nType);
  UpdateCursorLimits();
  Refresh();
  ApplyValueStyles();
  return TRUE;
}

void CMeasurementReserve::ApplyValueStyles() {
  if (!m_pListText) return;
  // The list holds pointers to the styles inside the descriptors, so it is used at once and not
  // kept.
  std::vector<TValueStyleRef> styles;
  for (INT_PTR i = 0; i < m_Descriptors.GetSize(); ++i)
    if (m_Descriptors[i]) styles.push_back({m_Descriptors[i]->m_nNameStringId, &m_Descriptors[i]->m_Style});
  m_pListText->CopyValueStyles(styles);
}

BOOL CMeasurementReserve::InvalidateResults() {
  const auto* m = dynamic_cast<const CKXMatrix16*>(GetNodeStudiable());
  if (!m) return FALSE;
  // The image is rebuilt from the surface, then the non-measured points are painted over it when
  // there is a mask, and the palette is set again for the new image.
  m_pImageCache.reset(MakeSurfaceImage(m_pZDisplay.get(), 1, 1, nullptr, 0, 0, m));
  if (m_pImageCache && m->GetMask()) PaintNonMeasuredPoints(m_NMPtsColor, m_pImageCache.get(), m->GetMask());
  if (m_pPalette) SetPalette(m_pPalette);
  return TRUE;
}

void CMeasurementReserve::Refresh() {
  const CRect rb = GetResultsRect();
  UpdateResultsTable(rb.left, rb.top, rb.right, rb.bottom);
  // The results band takes what its lines need from the image: the cursor follows the image.
  UpdateCursorLimits();
}

void CMeasurementReserve::RefreshAndRedraw() {
  // The first pass fills the table, the styles are then put on its cells, and the second pass lays
  // out the results and the cursor again with those styles in place.
  Refresh();
  ApplyValueStyles();
  Refresh();
  InvalidateInViews();
}

// ---- commands ----

BOOL CMeasurementReserve::BuildContextMenu() {
  if (!CMetrologyReserve::BuildContextMenu()) return FALSE;
  CKXMenu& menu = *m_pMenu;
  // These entries are taken out of the base menu because they are inserted again below in this
  // frame's own order; otherwise they would appear twice.
  for (UINT id : {ID_STUDY_COLOR_SCALE, ID_STUDY_SCALE_HEIGHTS, ID_STUDY_SCALE_DEPTHS, ID_STUDY_SCALE_CENTERED,
                  ID_STUDY_FIXED_SCALE})
    DeleteMenuCommand(menu, id);
  CMenuInserter after = InsertAfterBackgroundColour(menu);
  after.Separator();
  after.ColourPopup(ID_STUDY_NM_COLOR, TRUE);
  InsertMenuItems(after, {0, ID_STUDY_COLOR_SCALE, 0, ID_SNAKE_ONE_POINT, ID_SNAKE_OBLIQUE, ID_SNAKE_THREE_POINTS, 0,
                          ID_MEASURE_EXTREMUMS, 0, ID_STUDY_SCALE_HEIGHTS, ID_STUDY_SCALE_DEPTHS,
                          ID_STUDY_SCALE_CENTERED, ID_STUDY_FIXED_SCALE});
  // Removing and inserting groups can leave two separators side by side.
  RemoveDoubledSeparators(menu);
  return TRUE;
}

BOOL CMeasurementReserve::OnCommand(UINT nID) {
  // Remembered to find out at the end whether the command changed the display type, which calls
  // for new results and an update of the views.
  const int typeBefore = m_pZDisplay->m_nDisplayType;
  BOOL handled = FALSE;
  if (nID >= 42199 && nID <= 42209) {
    // Choosing the current type again is refused, so the cursor is not sent back to its default
    // position.
    if (!IsKind(static_cast<int>(nID)) || m_nType == static_cast<int>(nID)) return FALSE;
    m_nType = static_cast<int>(nID);
    CreateCursorShape(m_nType);
    RefreshAndRedraw();
    handled = TRUE;
  } else if (nID == ID_MEASURE_EXTREMUMS) {
    m_bDisplayExtremums = !m_bDisplayExtremums;
    // Without the extremums, the cursor's coordinates are the one value offered for a single
    // point, so they are made visible again to keep the list from being empty.
    if (!m_bDisplayExtremums && m_Descriptors.GetSize() > VALUE_CURSOR && m_Descriptors[VALUE_CURSOR])
      m_Descriptors[VALUE_CURSOR]->m_bVisible = TRUE;
    RefreshAndRedraw();
    handled = TRUE;
  } else if (nID == ID_STUDY_PARAMETER_LIST) {
    std::vector<int> indexes;
    switch (m_nType) {
      case ID_SNAKE_OBLIQUE: indexes = {VALUE_CURSOR1, VALUE_CURSOR2, VALUE_HORIZONTAL, VALUE_HEIGHT, VALUE_OBLIQUE}; break;
      case ID_SNAKE_ONE_POINT:
        indexes = m_bDisplayExtremums ? std::vector<int>{VALUE_MIN, VALUE_MAX, VALUE_CURSOR} : std::vector<int>{VALUE_CURSOR};
        break;
      case ID_SNAKE_THREE_POINTS: indexes = {VALUE_ANGLE, VALUE_ANGLE1, VALUE_ANGLE2}; break;
      default: return FALSE;
    }
    // The dialog works on copies, so cancelling leaves the frame's descriptors untouched.
    TDisplayedValueDescriptorArray values;
    for (int i : indexes)
      if (i < m_Descriptors.GetSize() && m_Descriptors[i]) values.Add(new CDisplayedValueDescriptor(*m_Descriptors[i]));
    CSelectParamStyleDlg dlg(values, reinterpret_cast<CWnd*>(m_pView));
    const BOOL taken = dlg.DoModal() == IDOK;
    if (taken) dlg.GetDescriptors(values);
    int k = 0;
    for (int i : indexes)
      if (i < m_Descriptors.GetSize() && m_Descriptors[i]) {
        // The counter k advances only for descriptors that exist, as in the copying loop, so each
        // result returns to its source. For values 6, 7 and 8 with 7 missing, the copies are 0 and
        // 1, and value 8 takes copy 1.
        if (taken && k < values.GetSize()) *m_Descriptors[i] = *values[k];
        ++k;
      }
    // The copies are deleted before the cancel return, so both outcomes free them.
    DeleteObArrayElements(values);
    if (!taken) return FALSE;
    RefreshAndRedraw();
    handled = TRUE;
  } else if (nID >= KX_FIRST_AUTO_COMMAND && nID <= KX_FIRST_AUTO_COMMAND + 999) {
    handled = CMetrologyReserve::OnCommand(nID);
    if (m_pDocument) m_pDocument->UpdateViewsAndBars(nullptr, HINT_RESERVE, this);
    Refresh();
  } else {
    handled = CMetrologyReserve::OnCommand(nID);
  }
  if (m_pZDisplay->m_nDisplayType != typeBefore) {
    Refresh();
    if (m_pDocument) m_pDocument->UpdateViewsAndBars(nullptr, HINT_RESERVE, this);
  }
  return handled;
}

void CMeasurementReserve::OnUpdateCommandUI(CCmdUI* pCmdUI) {
  if (!pCmdUI) return;
  switch (pCmdUI->m_nID) {
    case ID_SNAKE_ONE_POINT:
    case ID_SNAKE_OBLIQUE:
    case ID_SNAKE_THREE_POINTS: pCmdUI->SetRadio(m_nType == static_cast<int>(pCmdUI->m_nID)); return;
    case ID_MEASURE_EXTREMUMS:
      pCmdUI->SetCheck(m_bDisplayExtremums);
      // The markers are drawn only with the one-point cursor, so the entry is greyed for the other
      // two, though its check mark still shows the stored choice.
      pCmdUI->Enable(m_nType == ID_SNAKE_ONE_POINT);
      return;
    default: CMetrologyReserve::OnUpdateCommandUI(pCmdUI);
  }
}

// ---- settings ----

BOOL CMeasurementReserve::ExchangeSettings(CSettingsExchange& x) {
  // Settings without this key are refused before any value is exchanged.
  if (!x.Has(u"m_nType")) return FALSE;
  int type = m_nType;
  x.Int(u"m_nType", type, ID_SNAKE_OBLIQUE);
  // An unknown type is ignored and an unchanged one leaves the cursor where it is. A change before
  // the frame has a cursor only sets the type, and InitReserve creates the matching shape later.
  if (x.IsLoading() && IsKind(type) && type != m_nType) {
    m_nType = type;
    if (m_pCursor) CreateCursorShape(m_nType);
  }
  x.Bool(u"m_bDisplayExtremums", m_bDisplayExtremums, 0);
  x.Visibility(m_Descriptors, VALUE_COUNT, [](int i) { return kValues[i].pszKey; },
               [](int i) { return kValues[i].bVisible; });
  if (x.IsLoading()) Refresh();
  return CMetrologyReserve::ExchangeSettings(x);
}

// ---- archive ----

void CMeasurementReserve::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    SerializeFrameBase<CMetrologyReserve>(ar, *this);
    // The order of writing is the order that the loading branch expects for schema 8: base, type,
    // cursor, extremum flag, reserved bytes.
    ar << static_cast<LONG>(m_nType);
    ar.WriteObject(m_pCursor.get());
    ar << static_cast<LONG>(m_bDisplayExtremums);
    model_archive::WriteZeros(ar, kMeasurementReservedBytes);
    return;
  }
  const int version = ArchiveFormatVersion(ar);
  const UINT schema = ReadStudyFrameBase(ar, *this, 8);
  LONG type = 0;
  ar >> type;
  // Schemas below 5 hold other numbers for the three types: 42039, for instance, becomes
  // ID_SNAKE_ONE_POINT. A number that matches nothing fails the class check below.
  if (schema < 5) {
    if (type == 42037) type = ID_SNAKE_OBLIQUE;
    else if (type == 42039) type = ID_SNAKE_ONE_POINT;
    else if (type == 42040) type = ID_SNAKE_THREE_POINTS;
  }
  if (schema == 1) model_archive::SkipBytes(ar, 16, CArchiveException::endOfFile);
  // The local owner frees the cursor if a later read throws.
  std::unique_ptr<CObject> cursor(ar.ReadOwnedObject(RUNTIME_CLASS(CSnake)));
  const CRuntimeClass* expected = CursorClassOf(type);
  // The class must be exactly the one for the type. A mismatch throws before m_nType and m_pCursor
  // are assigned, so that pair keeps its former state.
  if (!cursor || !expected || cursor->GetRuntimeClass() != expected)
    AfxThrowArchiveException(CArchiveException::badClass, ar.m_strFileName);
  if (schema == 3 || schema == 4) {
    LONG skipped = 0;
    ar >> skipped;
    ReadAndDiscardDefineDrawParam(ar);
  }
  // Each field is read only for the schemas that stored it, in file order. Schema 7, for instance,
  // has two colours, the colour of the non-measured points, the extremum flag and the reserved
  // bytes; one wrong range would shift all that follows.
  if (schema >= 3 && schema <= 7) {
    m_BkColor = ReadColourIndex(ar, version);
    m_nTextColor = ReadColourIndex(ar, version);
  } else if (schema <= 2) {
    // Schemas 1 and 2 hold no colours here, so fixed ones are set.
    m_BkColor = 6;
    m_nTextColor = 0;
  }
  if (schema == 6 || schema == 7) m_NMPtsColor = ReadColourIndex(ar, version);
  if (schema >= 7) {
    LONG extremums = 0;
    ar >> extremums;
    m_bDisplayExtremums = extremums != 0;
  }
  if (schema >= 4) model_archive::SkipBytes(ar, kMeasurementReservedBytes, CArchiveException::endOfFile);
  m_nType = type;
  m_pCursor.reset(static_cast<CSnake*>(cursor.release()));
  // Fractions of the image: anything outside is brought back onto it.
  CRealPointArray points;
  m_pCursor->GetRealPoints(points);
  for (INT_PTR i = 0; i < points.GetSize(); ++i)
    points[i] = CRealPoint(std::clamp(points[i].x, 0.0, 1.0), std::clamp(points[i].y, 0.0, 1.0));
  // The corrected fractions go back into the cursor before the point array is copied from it; 1.2
  // has become 1 and -0.1 has become 0.
  m_pCursor->SetDefiningPointsFromArray(points);
  RefreshCursorPoints();
}
