/*
 * Shows published results as label and value cells built from a list of keys. Each entry of
 * m_Lines names a result by owner id and identifier and carries a style; RebuildTable looks the
 * results up and fills m_Frame from them. In mode 0 that list is itself refilled from the source
 * study's results, in mode 1 it stays as picked. Cloning, recomputation and an accepted list
 * dialog end in a rebuild, and so does initialisation when a loaded list has no cells yet. The
 * archive therefore holds the keys and grid counts, and results must be reachable through
 * m_pDocument before a rebuild can show values.
 */
#include "SpreadSheetReserve.h"

#include <algorithm>
#include <memory>

#include "AngleFormat.h"
#include "Archive.h"
#include "CmdTarget.h"
#include "DC.h"
#include "DeviceScaling.h"
#include "FrameHost.h"
#include "KXDocument.h"
#include "ModelArchive.h"
#include "NoValue.h"
#include "NumbersPrefs.h"
#include "ResultHolder.h"
#include "ResultManager.h"
#include "ResultsSpreadSheetDlg.h"
#include "StandardColors.h"
#include "StudyFrameArchive.h"
#include "StudyFrameKind.h"
#include "StudyFrameParts.h"
#include "resource.h"
#include "Utilities.h"

IMPLEMENT_SERIAL(CSpreadSheetReserve, CMetrologyReserve, VERSIONABLE_SCHEMA | CSpreadSheetReserve::kSchema)

namespace {

// An archived list entry: owner, an empty name, the style's face and seven integers, its reserve.
constexpr UINT kMinLineBytes = 4 + 1 + 1 + 7 * 4 + 64;

using study_archive::Fail;

// Result name that marks a blank separator row. RebuildTable compares it after the lookup has
// found no result for the line.
constexpr WCHAR kSheetBlankKey[] = u"<br>";

}  // namespace

CReserve* NewSpreadSheetReserve(CView* pView, const CRect& rect, int nBankPosition) {
  return new CSpreadSheetReserve(pView, rect, nBankPosition);
}

CSpreadSheetReserve::CSpreadSheetReserve() { InitDefaults(); }

CSpreadSheetReserve::CSpreadSheetReserve(CView* pView, const CRect& rect, int nBankPosition)
    : CMetrologyReserve(pView, rect, nBankPosition) {
  InitDefaults();
}

CSpreadSheetReserve::~CSpreadSheetReserve() = default;

void CSpreadSheetReserve::InitDefaults() {
  SetStudyFrameKind(*this, IDR_STAT_SUMMARY_TOOLBAR, IDS_INTERVAL_CHECKING_SECTION, FRAME_ACTIVATABLE);
  SetStudyMargins(*this, 10, 20, 10, 10);
}

// The entries are copied one by one because the list owns them. m_pDocument must be set before the
// rebuild, which finds the results through it, and the row count is copied first because the
// rebuild divides the height by it.
CReserve* CSpreadSheetReserve::Clone() const {
  auto* p = new CSpreadSheetReserve;
  CopyMetrologyTo(*p);
  p->m_Frame.m_nColumns = m_Frame.m_nColumns;
  p->m_Frame.m_nRows = m_Frame.m_nRows;
  p->m_Frame.m_bShowGrid = m_Frame.m_bShowGrid;
  for (const auto& line : m_Lines) p->m_Lines.push_back(std::make_unique<CSpreadSheetListInfo>(*line));
  p->m_nSelectionMode = m_nSelectionMode;
  p->m_nSourceStudyId = m_nSourceStudyId;
  p->m_nBackgroundColor = m_nBackgroundColor;
  p->m_pDocument = m_pDocument;
  p->RebuildTable();
  return p;
}

CResultManager* CSpreadSheetReserve::GetResultManager() const {
  return m_pDocument ? m_pDocument->m_pResultManager.get() : nullptr;
}

void CSpreadSheetReserve::ShowPropertiesBar() { FrameShowStudyToolbar(this); }

// Two columns need a width of 60; a grid without columns, whose count may be -1, still asks for
// 30.
int CSpreadSheetReserve::GetMinWidth() const { return m_Frame.m_nColumns > 0 ? 30 * m_Frame.m_nColumns : 30; }

int CSpreadSheetReserve::GetMinHeight() const { return m_Frame.m_nRows > 0 ? 10 * m_Frame.m_nRows : 10; }

// ---- the table ----

void CSpreadSheetReserve::RebuildTable() {
  const CResultManager* results = GetResultManager();
  // Stays 0 when there is no list to measure, and the rectangle is then left as it is. Otherwise
  // the height per row is kept: 5 rows in a height of 100 give 20, so 8 rows ask for 160.
  double rowHeight = 0.0;
  // The rows shown now: the dialog may have changed the list already.
  const int shown = m_Frame.m_nRows > 0 ? m_Frame.m_nRows : static_cast<int>(m_Lines.size());
  if (!m_Lines.empty() && shown > 0) rowHeight = static_cast<double>(m_rect.Height()) / shown;
  m_Frame.Clear();
  // Saved before mode 0 empties the list. Styles return by position, not by result name, so a row
  // keeps its look even when another result moves into it.
  std::vector<CStyleDescriptor> styles;
  styles.reserve(m_Lines.size());
  for (const auto& line : m_Lines) styles.push_back(line->m_Style);
  if (m_nSelectionMode == 0) {
    m_Lines.clear();
    if (results) {
      size_t next = 0;
      const TResultList& holders = results->GetHolders();
      for (POSITION pos = holders.GetHeadPosition(); pos;) {
        CResultHolder* h = holders.GetNext(pos);
        if (h->m_nOwnerId != m_nSourceStudyId) continue;
        // The title gives no row, but registering the table's id with it links the table to the
        // study even when that study publishes no values.
        if (h->m_nKind == RESULT_KIND_FRAME_TITLE) {
          h->AddUnique(m_nReserveId);
        } else if (h->m_nKind == RESULT_KIND_VALUE) {
          auto line = std::make_unique<CSpreadSheetListInfo>();
          line->m_nOwnerId = h->m_nOwnerId;
          line->m_strResultName = h->m_strIdentifier;
          // Rows past the remembered ones take the last; a first build takes the default style.
          if (next < styles.size()) line->m_Style = styles[next++];
          else if (!styles.empty()) line->m_Style = styles.back();
          line->m_Style.m_nHorzAlign = 2;
          line->m_Style.m_nVertAlign = 2;
          m_Lines.push_back(std::move(line));
        }
      }
    }
  }
  const int rows = static_cast<int>(m_Lines.size());
  m_Frame.Init(2, rows);
  for (int j = 0; j < rows; ++j) {
    const CSpreadSheetListInfo& line = *m_Lines[static_cast<size_t>(j)];
    const CResultHolder* h = results ? results->FindResultByName(line.m_nOwnerId, line.m_strResultName) : nullptr;
    // A picked line whose result is not found, and which is no separator, gets no cells, yet its
    // row still counts in the grid.
    if (h) {
      // A result without a value shows the asterisks alone, with no unit after them.
      const CString value = h->m_dValue == NO_VALUE ? CString(u"*****") : FormatNumberInUnitWithPrefs(h->m_dValue, h->m_strUnit) + u" " + h->m_strUnit;
      m_Frame.AddCell(0, j, h->m_strLabel, line.m_Style);
      m_Frame.AddCell(1, j, value, line.m_Style);
    } else if (line.m_strResultName == kSheetBlankKey) {
      m_Frame.AddCell(0, j, CString(), line.m_Style);
      m_Frame.AddCell(1, j, CString(), line.m_Style);
    }
  }
  m_Frame.SetBackColour(-1, -1, m_nBackgroundColor);
  if (rowHeight > 0.0 && rows > 0)
    ResizeToContent(CRect(m_rect.left, m_rect.top, m_rect.right, m_rect.top + SaturatedLong(rowHeight * rows + 0.5)));
}

// ---- life ----

BOOL CSpreadSheetReserve::InitReserve() {
  if (!CMetrologyReserve::InitReserve()) return FALSE;
  // Registers the table's id with the listed results that exist at this moment; lines without a
  // holder are passed over.
  if (CResultManager* results = GetResultManager())
    for (const auto& line : m_Lines)
      if (CResultHolder* h = results->FindResultByName(line->m_nOwnerId, line->m_strResultName)) h->AddUnique(m_nReserveId);
  // A loaded table has its counts only: the cells come back from the results.
  if (m_Frame.GetCellCount() == 0 && !m_Lines.empty()) {
    // The rebuild may resize the rectangle, so the loaded one is put back afterwards. The minimum
    // size is enforced last, since it depends on the row count.
    const CRect kept = m_rect;
    RebuildTable();
    SetRect(kept);
  }
  EnforceMinimumSize();
  return TRUE;
}

// The views are told on both sides of the rebuild because the rectangle may change: once for the
// place the table leaves, once for the one it takes.
void CSpreadSheetReserve::UpdateAfterRecompute() {
  if (m_pDocument) m_pDocument->UpdateViewsAndBars(nullptr, HINT_RESERVE, this);
  RebuildTable();
  if (m_pDocument) m_pDocument->UpdateViewsAndBars(nullptr, HINT_RESERVE, this);
}

void CSpreadSheetReserve::DoDrawings(CDC* pDC, int left, int top, int right, int bottom) {
  if (!pDC) return;
  CRect rect(left, top, right, bottom);
  if (pDC->IsPrinting()) rect = ScaleRectToDeviceDpi(pDC, left, top, right, bottom);
  m_Frame.Draw(pDC, rect);
}

// ---- commands ----

BOOL CSpreadSheetReserve::OnCommand(UINT nID) {
  CWaitCursor wait;
  // Opening the popup changes nothing yet. The pick arrives later as a command of its own, and
  // m_nLastMenuCommand then tells which menu it belongs to.
  if (nID == ID_STUDY_BACKGROUND_COLOR) {
    m_nLastMenuCommand = nID;
    PopupColourChoices(nID, m_nBackgroundColor);
    return FALSE;
  }
  if (IsColourPick(nID)) {
    if (m_nLastMenuCommand != ID_STUDY_BACKGROUND_COLOR) {
      const BOOL taken = CMetrologyReserve::OnCommand(nID);
      InvalidateInViews();
      return taken;
    }
    const int n = static_cast<int>(nID - KX_FIRST_AUTO_COMMAND);
    BOOL taken = FALSE;
    // An index above the limit, or the colour already in use, leaves the table unchanged and is
    // passed on as not taken.
    if (n <= kMaxFrameColorIndex && n != m_nBackgroundColor) {
      m_nBackgroundColor = n;
      m_Frame.SetBackColour(-1, -1, n);
      taken = TRUE;
    }
    return AfterColourPick(taken);
  }
  m_nLastMenuCommand = nID;
  if (nID != ID_STUDY_PARAMETER_LIST) return CMetrologyReserve::OnCommand(nID);
  CResultManager* results = GetResultManager();
  if (!results) return FALSE;
  CResultsSpreadSheetDlg dlg(results, reinterpret_cast<CWnd*>(m_pView));
  // The dialog works on the list itself, not on a copy, so RebuildTable measures the rows by the
  // grid's old count.
  dlg.m_pEntries = &m_Lines;
  dlg.m_nFrameId = m_nReserveId;
  dlg.m_nChosenStudy = m_nSourceStudyId;
  dlg.m_nMode = m_nSelectionMode;
  if (dlg.DoModal() != IDOK) return FALSE;
  m_nSelectionMode = dlg.m_nMode == 1 ? 1 : 0;
  m_nSourceStudyId = dlg.m_nChosenStudy;
  RebuildTable();
  EnforceMinimumSize();
  InvalidateInViews();
  if (m_pDocument) m_pDocument->SetModifiedFlag(TRUE);
  return TRUE;
}

// ---- archive ----

void CSpreadSheetReserve::Serialize(CArchive& ar) {
  const UINT schema = study_archive::SerializeBase<CMetrologyReserve>(ar, *this, kSchema, 1,
                                                                      study_archive::EOldSchema::One);
  if (ar.IsStoring()) {
    ar << static_cast<LONG>(m_nBackgroundColor) << static_cast<LONG>(m_nSelectionMode)
       << static_cast<LONG>(m_nSourceStudyId);
    ar.WriteObject(&m_Frame);
    ar.WriteCount(m_Lines.size());
    for (const auto& line : m_Lines) ar.WriteObject(line.get());
    study_archive::SerializeReserved(ar);
    return;
  }
  const int version = ArchiveFormatVersion(ar);
  // Everything from here on is read into locals. The members are assigned after the last check, so
  // a refused record leaves this class's own fields untouched.
  const int background = ReadColourIndex(ar, version);
  // Tables older than the study mode stored only their rows: they keep them as picked rows, where the
  // study mode would drop them at the first recomputation.
  int mode = schema >= 2 ? 0 : 1, source = 0;
  if (schema >= 2) {
    LONG m = 0, s = 0;
    ar >> m >> s;
    if (m != 0 && m != 1) Fail(ar, CArchiveException::badIndex);
    mode = m;
    source = s;
  }
  int columns = -1, rows = -1, grid = 1;
  {
    std::unique_ptr<CObject> p(ar.ReadOwnedObject(RUNTIME_CLASS(CSpreadSheetFrame)));
    auto* frame = dynamic_cast<CSpreadSheetFrame*>(p.get());
    if (!frame) Fail(ar, CArchiveException::badClass);
    columns = frame->m_nColumns;
    rows = frame->m_nRows;
    grid = frame->m_bShowGrid;
  }
  const DWORD_PTR count = ar.ReadCountChecked(kMinLineBytes);
  TSpreadSheetLines lines;
  lines.reserve(count);
  for (DWORD_PTR i = 0; i < count; ++i) {
    std::unique_ptr<CObject> p(ar.ReadOwnedObject(RUNTIME_CLASS(CSpreadSheetListInfo)));
    auto* line = dynamic_cast<CSpreadSheetListInfo*>(p.get());
    if (!line) Fail(ar, CArchiveException::badClass);
    // Ownership moves after the cast has succeeded; until then p still deletes the object. The
    // room reserved above means that adding the pointer needs no new allocation.
    p.release();
    lines.emplace_back(line);
  }
  study_archive::SerializeReserved(ar);
  // The counts size the grid before its cells come back: they must describe the rows read.
  if (columns < -1 || columns > kMaxColumns || rows < -1 || rows > static_cast<int>(lines.size()))
    Fail(ar, CArchiveException::badIndex);
  m_nBackgroundColor = background;
  m_nSelectionMode = mode;
  m_nSourceStudyId = source;
  m_Lines = std::move(lines);
  m_Frame.Clear();
  m_Frame.Init(columns, rows);
  m_Frame.m_bShowGrid = grid;
  m_Frame.SetBackColour(-1, -1, m_nBackgroundColor);
}
