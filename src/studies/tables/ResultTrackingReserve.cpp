/*
 * Shows one published result as text lines, judged against the interval kept in its CResultHolder,
 * with an optional coloured light. The link goes by id: BindTo puts m_nReserveId into the holder's
 * list, and FindTrackedHolder searches for it on each use. Refresh leads to UpdateResultsTable,
 * which looks up the holder, sets m_bCorrect and fills the list; DoDrawings paints that list and
 * colours the light from m_bCorrect. Loading takes two steps: Serialize only parks the binding and
 * limits in members, and InitReserve later finds the holder, converts the limits to its unit and
 * binds.
 */
#include "ResultTrackingReserve.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "AngleFormat.h"
#include "Archive.h"
#include "CmdTarget.h"
#include "DC.h"
#include "DeviceScaling.h"
#include "FrameHost.h"
#include "GdiObject.h"
#include "KXDocument.h"
#include "KXMenu.h"
#include "ListText.h"
#include "MessageBoxes.h"
#include "ModelArchive.h"
#include "NoValue.h"
#include "NumbersPrefs.h"
#include "ResultHolder.h"
#include "ResultManager.h"
#include "ResultManagerDlg.h"
#include "ProfileAccess.h"
#include "SettingsExchange.h"
#include "ShellState.h"
#include "SpyLog.h"
#include "StandardColors.h"
#include "StudyFrameArchive.h"
#include "StudyFrameKind.h"
#include "StudyFrameParts.h"
#include "StudyMenuInsertion.h"
#include "StudyMenus.h"
#include "Units.h"
#include "WinApp.h"
#include "resource.h"

// VERSIONABLE_SCHEMA lets MFC pass older schema numbers to Serialize instead of rejecting them, so
// a layout change needs a new kSchema and a matching test in the reading half.
IMPLEMENT_SERIAL(CResultTrackingReserve, CMetrologyReserve, VERSIONABLE_SCHEMA | CResultTrackingReserve::kSchema)

namespace {

constexpr WCHAR kMemoSection[] = u"Memo\\IntervalChecking";
// Indices for GetStandardColor, not RGB values. Each is the default font colour of a style and,
// through that style, also the fill of the light.
constexpr int kOkColour = 17;
constexpr int kBadColour = 32;

using study_archive::Fail;

// NaN and infinities are refused because the limits go on into unit conversion and the comparisons
// of IsInside, where NaN makes every comparison false.
double ReadFiniteLimit(CArchive& ar) {
  double v = 0.0;
  ar >> v;
  if (!std::isfinite(v)) Fail(ar, CArchiveException::badIndex);
  return v;
}

// Reads an archived style into the member; a null object keeps it.
void ReadTrackingStyle(CArchive& ar, CStyleDescriptor& style) {
  std::unique_ptr<CObject> p(ar.ReadOwnedObject(RUNTIME_CLASS(CStyleDescriptor)));
  if (auto* s = dynamic_cast<CStyleDescriptor*>(p.get())) style.CopyFrom(*s);
}

// SetCellFormat takes the row first while SetCell takes the column first, so 0 and nRow swap
// places between the two calls.
void SetTrackingRow(CListText& list, int nRow, const CString& strText, const CStyleDescriptor& s) {
  list.SetCellFormat(nRow, 0, -1, s.m_strFontName, static_cast<short>(s.m_nFontSize), static_cast<short>(s.m_nFontColor),
                     s.m_bBold, s.m_bItalic, s.m_bUnderlined, 1, 4);
  list.SetCell(0, nRow, -1, SubstituteMicroSign(strText), 1, 4);
}

}  // namespace

CReserve* NewResultTrackingReserve(CView* pView, const CRect& rect, int nBankPosition) {
  return new CResultTrackingReserve(pView, rect, nBankPosition);
}

CResultTrackingReserve::CResultTrackingReserve() { InitDefaults(); }

CResultTrackingReserve::CResultTrackingReserve(CView* pView, const CRect& rect, int nBankPosition)
    : CMetrologyReserve(pView, rect, nBankPosition) {
  InitDefaults();
}

CResultTrackingReserve::~CResultTrackingReserve() = default;

void CResultTrackingReserve::InitDefaults() {
  SetStudyFrameKind(*this, IDR_STAT_SUMMARY_TOOLBAR, IDS_INTERVAL_CHECKING_SECTION, FRAME_ACTIVATABLE);
  SetStudyMargins(*this, 10, 20, 10, 10);
  // -1 is the fallback for a missing entry, so this one font colour decides for both styles:
  // found, both are read from the profile; missing, both get the built-in defaults.
  if (static_cast<int>(ShellGetProfileInt(kMemoSection, u"Correct_FontColor", -1)) != -1) {
    m_OkStyle.ReadFromProfile(kMemoSection, u"Correct");
    m_BadStyle.ReadFromProfile(kMemoSection, u"Incorrect");
  } else {
    SetDefaultStyles();
  }
}

void CResultTrackingReserve::SetDefaultStyles() {
  m_OkStyle.SetDefaults();
  m_BadStyle.SetDefaults();
  m_OkStyle.m_strFontName = LoadStringById(IDS_FONT_FACE_SANS);
  m_BadStyle.m_strFontName = m_OkStyle.m_strFontName;
  m_OkStyle.m_nFontColor = kOkColour;
  m_BadStyle.m_nFontColor = kBadColour;
}

CReserve* CResultTrackingReserve::Clone() const {
  auto* p = new CResultTrackingReserve;
  CopyMetrologyTo(*p);
  p->m_bUseDecoratedName = m_bUseDecoratedName;
  p->m_bDisplayLimits = m_bDisplayLimits;
  p->m_bDisplayMessageBAD = m_bDisplayMessageBAD;
  p->m_bDisplayMessageOK = m_bDisplayMessageOK;
  p->m_bDisplayTrafficLights = m_bDisplayTrafficLights;
  p->m_strMessageBAD = m_strMessageBAD;
  p->m_strMessageOK = m_strMessageOK;
  // The live binding is not copied, as m_bTracking is left out. What goes across is a binding
  // loaded from an archive, pending only until InitReserve has used it and set m_nSavedOwnerId to
  // -1.
  p->m_nSavedOwnerId = m_nSavedOwnerId;
  p->m_strSavedResultName = m_strSavedResultName;
  p->m_nSavedIntervalKind = m_nSavedIntervalKind;
  p->m_dSavedFirst = m_dSavedFirst;
  p->m_dSavedSecond = m_dSavedSecond;
  p->m_strSavedFirstUnit = m_strSavedFirstUnit;
  p->m_strSavedSecondUnit = m_strSavedSecondUnit;
  p->SetDefaultStyles();
  return p;
}

CResultManager* CResultTrackingReserve::GetResultManager() const {
  return m_pDocument ? m_pDocument->m_pResultManager.get() : nullptr;
}

CResultHolder* CResultTrackingReserve::FindTrackedHolder() const {
  const CResultManager* results = GetResultManager();
  return results && m_nReserveId != 0 ? results->FindHolderContaining(m_nReserveId) : nullptr;
}

// Both ends are excluded: with limits 1 and 5 a value of 5 is outside, and with nominal 10 and
// tolerance 0.5 so are 9.5 and 10.5. NO_VALUE is tested first, or the sentinel would be compared
// like a measurement.
BOOL CResultTrackingReserve::IsInside(const CResultHolder& h, double v, BOOL bPrevious) {
  if (v == NO_VALUE) return FALSE;
  if (h.m_nLimitMode == 0) return h.m_dLowerLimit < v && v < h.m_dUpperLimit;
  if (h.m_nLimitMode == 1) return h.m_dNominal - h.m_dTolerance < v && v < h.m_dNominal + h.m_dTolerance;
  return bPrevious;
}

void CResultTrackingReserve::ShowPropertiesBar() { FrameShowStudyToolbar(this); }

// ---- layout ----

void CResultTrackingReserve::GetMargins(int* pLeft, int* pTop, int* pRight, int* pBottom) const {
  CMetrologyReserve::GetMargins(pLeft, pTop, pRight, pBottom);
  if (pLeft) *pLeft = 10;
  if (pTop) *pTop = 10;
  if (pBottom) *pBottom = 10;
  if (pRight && m_bDisplayTrafficLights) *pRight = kLightMargin;
}

// The height follows the filled list, so it is current only after UpdateResultsTable has run;
// without a list it is 25.
int CResultTrackingReserve::GetMinHeight() const {
  return (m_pListText ? m_pListText->GetHeight() : 0) + 25;
}

CRect CResultTrackingReserve::GetTableRect() const {
  // With the light shown and the frame's right edge at 400, the lines end at 300 at the latest.
  // The max keeps the width from going negative in a narrow frame.
  CRect r = GetResultsRect();
  // The light owns the right margin: the lines stop short of it.
  if (m_bDisplayTrafficLights && r.right > m_rect.right - kLightMargin) r.right = std::max(r.left, m_rect.right - kLightMargin);
  return r;
}

// With the light on and a frame from 0 to 300 in X and its top at 0, left becomes 241, deflating
// by 10 gives 251 to 290, and the width of 39 sets the bottom to 49, which makes the light a
// circle.
CRect CResultTrackingReserve::GetLightRect(const CRect& frame) const {
  CRect r = frame;
  if (m_bDisplayTrafficLights) r.left = r.right - kLightWidth;
  r.DeflateRect(10, 10);
  r.bottom = r.top + r.Width();
  return r;
}

// ---- the table ----

void CResultTrackingReserve::GetResultsTableSize(int& nColumns, int& nRows) const {
  // Counts the rows UpdateResultsTable fills, so the conditions in both must stay in step. With
  // both limits set and shown and one message switched on, that is 1 + 2 + 1 = 4 rows.
  nColumns = 1;
  nRows = 1;
  const CResultHolder* h = m_bTracking ? FindTrackedHolder() : nullptr;
  if (!h) return;
  if (m_bDisplayLimits) {
    if (h->m_nLimitMode == 1) {
      if (h->m_dNominal < RESULT_NO_UPPER_LIMIT) nRows += 2;
    } else if (h->m_nLimitMode == 0) {
      if (h->m_dLowerLimit > RESULT_NO_LOWER_LIMIT) ++nRows;
      if (h->m_dUpperLimit < RESULT_NO_UPPER_LIMIT) ++nRows;
    }
  }
  // One row serves both messages, since only one can show at a time. It is reserved whatever the
  // verdict, so the row count does not change when the value crosses a limit.
  if (m_bDisplayMessageBAD || m_bDisplayMessageOK) ++nRows;
}

void CResultTrackingReserve::UpdateResultsTable(int left, int top, int right, int bottom) {
  if (!m_pListText) return;
  // A holder that went away (its publisher deleted) ends the tracking: the plain line shows.
  const CResultHolder* h = m_bTracking ? FindTrackedHolder() : nullptr;
  if (!h) m_bTracking = FALSE;
  int columns = 1, rows = 1;
  GetResultsTableSize(columns, rows);
  CListText& list = *m_pListText;
  list.SetLineCount(columns, rows, FALSE);
  list.ClearTexts();
  if (!h) {
    SetTrackingRow(list, 0, LoadStringById(IDS_NO_RESULT_SELECTED), m_OkStyle);
  } else {
    const double v = h->m_dValue;
    // The previous verdict is the fallback for a limit mode other than 0 or 1. The new one is
    // stored before any row is written, because the row style and the choice of message depend on
    // it.
    m_bCorrect = IsInside(*h, v, m_bCorrect);
    const CString& name = m_bUseDecoratedName ? h->m_strIdentifier : h->m_strLabel;
    const CString value = v == NO_VALUE ? CString(u"****") : FormatNumberInUnitWithPrefs(v, h->m_strUnit);
    CString line;
    line.Format(u"%s = %s %s", name.GetString(), value.GetString(), h->m_strUnit.GetString());
    SetTrackingRow(list, 0, line, m_bCorrect ? m_OkStyle : m_BadStyle);
    int row = 1;
    if (!m_bCorrect && m_bDisplayMessageBAD) SetTrackingRow(list, row++, m_strMessageBAD, m_BadStyle);
    else if (m_bCorrect && m_bDisplayMessageOK) SetTrackingRow(list, row++, m_strMessageOK, m_OkStyle);
    if (m_bDisplayLimits) {
      const CStyleDescriptor plain;
      const CString& unit = h->m_strUnit;
      auto add = [&](const CString& text) {
        // The bound keeps row within the count given to SetLineCount, as a message may already
        // have taken a row.
        if (row < rows) SetTrackingRow(list, row++, text, plain);
      };
      if (h->m_nLimitMode == 1 && h->m_dNominal < RESULT_NO_UPPER_LIMIT) {
        add(LoadStringById(IDS_NOMINAL_VALUE) + u": " + FormatNumberInUnitWithPrefs(h->m_dNominal, unit) + u" " + unit);
        add(LoadStringById(IDS_TOLERANCE_LIMIT) + u" " + FormatNumberInUnitWithPrefs(h->m_dTolerance, unit) + u" " + unit);
      } else if (h->m_nLimitMode == 0) {
        if (h->m_dLowerLimit > RESULT_NO_LOWER_LIMIT)
          add(FormatStringById(IDS_LOW_LIMIT_LINE, FormatNumberInUnitWithPrefs(h->m_dLowerLimit, unit).GetString(), unit.GetString()));
        if (h->m_dUpperLimit < RESULT_NO_UPPER_LIMIT)
          add(FormatStringById(IDS_HIGH_LIMIT_LINE, FormatNumberInUnitWithPrefs(h->m_dUpperLimit, unit).GetString(), unit.GetString()));
      }
    }
  }
  CMetrologyReserve::UpdateResultsTable(left, top, right, bottom);
}

void CResultTrackingReserve::Refresh() {
  const CRect r = GetTableRect();
  UpdateResultsTable(r.left, r.top, r.right, r.bottom);
}

// ---- life ----

BOOL CResultTrackingReserve::InitReserve() {
  if (!CMetrologyReserve::InitReserve()) return FALSE;
  if (m_nSavedOwnerId != -1) {
    CResultManager* results = GetResultManager();
    CResultHolder* h = results ? results->FindResultByName(m_nSavedOwnerId, m_strSavedResultName) : nullptr;
    // Cleared at once, so a second InitReserve does not bind again or overwrite limits changed
    // since.
    m_nSavedOwnerId = -1;
    if (h) {
      h->AddUnique(m_nReserveId);
      // Archives older than schema 3 carry no units. Both limits are then taken to be in the
      // result's own unit, and the conversion leaves them unchanged.
      if (m_strSavedSecondUnit.IsEmpty()) m_strSavedFirstUnit = m_strSavedSecondUnit = h->m_strUnit;
      // Limits saved in another unit of the same kind follow the result's unit.
      const double to = UnitToMillimetreFactor(h->m_strUnit);
      // If the factor is 1 for the saved unit and 0.001 for the result's, k is 1000 and a limit of
      // 0.005 becomes 5. A zero factor on either side, or a product that overflows, returns the
      // number unchanged.
      const auto convert = [&](double v, const CString& unit) {
        const double from = UnitToMillimetreFactor(unit);
        const double k = from / to;
        return to != 0.0 && from != 0.0 && std::isfinite(k) && std::isfinite(v * k) ? v * k : v;
      };
      m_dSavedFirst = convert(m_dSavedFirst, m_strSavedFirstUnit);
      m_dSavedSecond = convert(m_dSavedSecond, m_strSavedSecondUnit);
      // The loaded interval replaces the holder's, since the holder is what IsInside and the table
      // read. The saved pair means nominal and tolerance for kind 1, lower and upper limit
      // otherwise.
      h->m_nLimitMode = m_nSavedIntervalKind;
      if (m_nSavedIntervalKind == 1) {
        h->m_dNominal = m_dSavedFirst;
        h->m_dTolerance = m_dSavedSecond;
      } else {
        h->m_dLowerLimit = m_dSavedFirst;
        h->m_dUpperLimit = m_dSavedSecond;
      }
    } else {
      SpyLogPrintf(u"Tolerance limits frame %d: the result \"%s\" it followed is gone.\n", m_nReserveId,
                   m_strSavedResultName.GetString());
      m_bTracking = FALSE;
    }
  }
  // GetMinHeight reads the list's height, so the list must be filled before the size is enforced.
  // The second Refresh lays the lines out in the rectangle the frame has afterwards.
  Refresh();
  EnforceMinimumSize();
  Refresh();
  return TRUE;
}

void CResultTrackingReserve::UpdateAfterRecompute() {
  const CResultHolder* h = FindTrackedHolder();
  // Tracking follows the present state, so it can come on again when the holder is found after an
  // earlier loss. A RESULT_KIND_KEPT holder does not count, even if it still lists this frame.
  m_bTracking = h && h->m_nKind != RESULT_KIND_KEPT;
  Refresh();
  if (m_pDocument) m_pDocument->UpdateViewsAndBars(nullptr, HINT_RESERVE, this);
}

// A null holder only unbinds. The other holders are all visited so that the id stays in one list
// at most and FindTrackedHolder has a single answer.
void CResultTrackingReserve::BindTo(CResultHolder* pHolder) {
  if (CResultManager* results = GetResultManager()) {
    TResultList& holders = results->GetHolders();
    for (POSITION pos = holders.GetHeadPosition(); pos;) {
      CResultHolder* h = holders.GetNext(pos);
      if (h != pHolder) h->RemoveItem(m_nReserveId);
    }
  }
  if (pHolder) pHolder->AddUnique(m_nReserveId);
}

// ---- drawing ----

void CResultTrackingReserve::DoDrawings(CDC* pDC, int left, int top, int right, int bottom) {
  if (!pDC) return;
  CMetrologyReserve::DoDrawings(pDC, left, top, right, bottom);
  // The publisher may have gone since the last update: the lines say so.
  if (m_bTracking && !FindTrackedHolder()) Refresh();
  CRect frame(left, top, right, bottom);
  CRect results = GetTableRect();
  // The table rectangle is in the coordinates of m_rect, while the caller may draw elsewhere: with
  // m_rect.left at 100 and left at 40 it moves by -60. The light is derived from frame and needs
  // no shift.
  results.OffsetRect(left - m_rect.left, top - m_rect.top);
  CRect light = GetLightRect(frame);
  if (pDC->IsPrinting()) {
    if (!m_bPrintable) return;
    // Scaling comes after the rectangles are worked out, so the fixed margins and the light's size
    // are scaled along with the rest.
    frame = ScaleRectToDeviceDpi(pDC, frame.left, frame.top, frame.right, frame.bottom);
    light = ScaleRectToDeviceDpi(pDC, light.left, light.top, light.right, light.bottom);
    results = ScaleRectToDeviceDpi(pDC, results.left, results.top, results.right, results.bottom);
  }
  if (m_pListText && m_bShowParameters) m_pListText->Draw(pDC, results);
  if (m_bDisplayTrafficLights) {
    const int saved = pDC->SaveDC();
    CBrush brush(GetStandardColor((m_bCorrect ? m_OkStyle : m_BadStyle).m_nFontColor));
    pDC->SelectObject(&brush);
    pDC->SelectStockObject(BLACK_PEN);
    pDC->Ellipse(light);
    // Must run before brush goes out of scope: it takes the brush out of the device context, and a
    // GDI object should not be deleted while selected.
    pDC->RestoreDC(saved);
  }
}

// ---- commands ----

BOOL CResultTrackingReserve::BuildContextMenu() {
  if (!CMetrologyReserve::BuildContextMenu() || !m_pMenu) return FALSE;
  CKXMenu& menu = *m_pMenu;
  DeleteImageScaleCommands(menu);
  AppendMenuItems(menu, {0, ID_STUDY_PARAMETER_LIST});
  RemoveDoubledSeparators(menu);
  return TRUE;
}

BOOL CResultTrackingReserve::OnCommand(UINT nID) {
  CWaitCursor wait;
  if (IsColourPick(nID)) {
    const BOOL taken = CMetrologyReserve::OnCommand(nID);
    InvalidateInViews();
    return taken;
  }
  if (nID != ID_STUDY_PARAMETER_LIST) return CMetrologyReserve::OnCommand(nID);
  if (!m_pDocument || !GetResultManager()) return FALSE;
  CResultHolder* previous = m_bTracking ? FindTrackedHolder() : nullptr;
  CResultManagerDlg dlg(m_pDocument, reinterpret_cast<CWnd*>(m_pView));
  // The dialog gets copies of the switches, messages and styles. They are taken back only after
  // OK, so Cancel leaves these members alone and returns FALSE.
  dlg.m_bDisplayLimits = m_bDisplayLimits;
  dlg.m_bShowIncorrectMessage = m_bDisplayMessageBAD;
  dlg.m_bShowCorrectMessage = m_bDisplayMessageOK;
  dlg.m_bTrafficLights = m_bDisplayTrafficLights;
  dlg.m_bUseDecoratedName = m_bUseDecoratedName;
  dlg.m_strIncorrectMessage = m_strMessageBAD;
  dlg.m_strCorrectMessage = m_strMessageOK;
  dlg.m_CorrectStyle = m_OkStyle;
  dlg.m_IncorrectStyle = m_BadStyle;
  dlg.m_nFrameId = m_nReserveId;
  dlg.m_pSelectedResult = previous;
  CKXDocument* doc = m_pDocument;
  dlg.m_pfnIsToleranceFrame = [doc](int nFrameId) -> BOOL {
    return dynamic_cast<CResultTrackingReserve*>(doc->FindReserveById(nFrameId)) != nullptr;
  };
  if (dlg.DoModal() != IDOK) return FALSE;
  m_bDisplayLimits = dlg.m_bDisplayLimits;
  m_bDisplayMessageBAD = dlg.m_bShowIncorrectMessage;
  m_bDisplayMessageOK = dlg.m_bShowCorrectMessage;
  m_bDisplayTrafficLights = dlg.m_bTrafficLights;
  m_bUseDecoratedName = dlg.m_bUseDecoratedName;
  m_strMessageBAD = dlg.m_strIncorrectMessage;
  m_strMessageOK = dlg.m_strCorrectMessage;
  m_OkStyle = dlg.m_CorrectStyle;
  m_BadStyle = dlg.m_IncorrectStyle;
  // Binding precedes Refresh, because the table finds its holder through the id that BindTo
  // stores. Choosing no result unbinds the frame and brings back the plain line.
  BindTo(dlg.m_pSelectedResult);
  m_bTracking = dlg.m_pSelectedResult != nullptr;
  Refresh();
  EnforceMinimumSize();
  Refresh();
  InvalidateInViews();
  if (m_pDocument) m_pDocument->SetModifiedFlag(TRUE);
  return TRUE;
}

// ---- settings ----

BOOL CResultTrackingReserve::ExchangeSettings(CSettingsExchange& x) {
  // This entry marks a usable section: without it nothing is exchanged, base settings included.
  if (!x.Has(u"m_bUseDecoratedName")) return FALSE;
  if (x.IsSaving()) {
    m_OkStyle.WriteToProfile(x.Key(), u"Correct");
    m_BadStyle.WriteToProfile(x.Key(), u"Incorrect");
  } else {
    m_OkStyle.ReadFromProfile(x.Key(), u"Correct");
    m_BadStyle.ReadFromProfile(x.Key(), u"Incorrect");
  }
  x.String(u"m_strMessageBAD", m_strMessageBAD, m_strMessageBAD);
  x.String(u"m_strMessageOK", m_strMessageOK, m_strMessageOK);
  // a value other than 0 or 1 leaves the switch as it is
  x.Flag(u"m_bUseDecoratedName", m_bUseDecoratedName, m_bUseDecoratedName);
  x.Flag(u"m_bDisplayLimits", m_bDisplayLimits, m_bDisplayLimits);
  x.Flag(u"m_bDisplayTrafficLights", m_bDisplayTrafficLights, m_bDisplayTrafficLights);
  return CMetrologyReserve::ExchangeSettings(x);
}

// ---- archive ----

void CResultTrackingReserve::Serialize(CArchive& ar) {
  const UINT schema = study_archive::SerializeBase<CMetrologyReserve>(ar, *this, kSchema, 1,
                                                                      study_archive::EOldSchema::One);
  if (ar.IsStoring()) {
    const CResultHolder* h = m_bTracking ? FindTrackedHolder() : nullptr;
    // The flag is corrected before it is written, because the reader uses it to decide whether a
    // binding block follows. A lost holder gives FALSE and no block.
    if (!h) m_bTracking = FALSE;
    ar << static_cast<LONG>(m_bTracking);
    if (h) {
      ar << static_cast<LONG>(h->m_nOwnerId) << h->m_strIdentifier << static_cast<LONG>(h->m_nLimitMode);
      const BOOL tolerance = h->m_nLimitMode == 1;
      // The limits come from the holder, not from the saved members, which may be out of date. The
      // unit is written after each limit because the reader takes one unit per limit.
      ar << (tolerance ? h->m_dNominal : h->m_dLowerLimit) << h->m_strUnit;
      ar << (tolerance ? h->m_dTolerance : h->m_dUpperLimit) << h->m_strUnit;
    }
    ar << static_cast<LONG>(m_bUseDecoratedName) << static_cast<LONG>(m_bDisplayLimits)
       << static_cast<LONG>(m_bDisplayMessageBAD) << static_cast<LONG>(m_bDisplayMessageOK)
       << static_cast<LONG>(m_bDisplayTrafficLights);
    ar << m_strMessageBAD << m_strMessageOK;
    ar.WriteObject(&m_OkStyle);
    ar.WriteObject(&m_BadStyle);
    study_archive::SerializeReserved(ar);
    return;
  }
  const int version = ArchiveFormatVersion(ar);
  // Fields are taken by schema. Schema 5, for instance, has this colour index, the flag, owner and
  // key, then two limits with units, but no interval kind, which stays 0 for lower and upper
  // limits.
  if (schema <= 10) m_BkColor = ReadColourIndex(ar, version);
  const BOOL tracking = ReadFlag(ar);
  int owner = -1, kind = 0;
  CString key, firstUnit, secondUnit;
  double first = 0.0, second = 0.0;
  if (tracking) {
    LONG id = 0;
    ar >> id >> key;
    owner = id;
    if (schema >= 10) {
      LONG k = 0;
      ar >> k;
      if (k != 0 && k != 1) Fail(ar, CArchiveException::badIndex);
      kind = k;
    }
    first = ReadFiniteLimit(ar);
    if (schema >= 3) ar >> firstUnit;
    second = ReadFiniteLimit(ar);
    if (schema >= 3) ar >> secondUnit;
  }
  m_bUseDecoratedName = ReadFlag(ar);
  m_bDisplayLimits = ReadFlag(ar);
  m_bDisplayMessageBAD = ReadFlag(ar);
  if (schema >= 2) m_bDisplayMessageOK = ReadFlag(ar);
  m_bDisplayTrafficLights = ReadFlag(ar);
  ar >> m_strMessageBAD;
  if (schema >= 2) ar >> m_strMessageOK;
  ReadTrackingStyle(ar, m_OkStyle);
  ReadTrackingStyle(ar, m_BadStyle);
  study_archive::SerializeReserved(ar);
  m_bTracking = tracking;
  // No holder is looked up here. The binding waits for InitReserve, and -1 tells it that nothing
  // was tracked.
  m_nSavedOwnerId = tracking ? owner : -1;
  m_strSavedResultName = key;
  m_nSavedIntervalKind = kind;
  m_dSavedFirst = first;
  m_dSavedSecond = second;
  m_strSavedFirstUnit = firstUnit;
  m_strSavedSecondUnit = secondUnit;
}
