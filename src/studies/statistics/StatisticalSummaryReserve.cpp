/*
 * Keeps a frame that shows statistics as a table, with parameter names as rows and statistic
 * labels or site tags as columns. m_RowList and m_ColumnList say what the table holds; BuildTable
 * turns them into the cells of m_pTable with values from the result manager, and DoDrawings draws
 * those cells. The dialog, the text command and the archive change the lists, so a change shows
 * once BuildTable has run. Serialize restores the lists without cells, and InitReserve drops
 * entries the results don't know before it builds. m_dRowHeight ties the frame's height to the row
 * count: dragging a handle derives it, and RequestTextResize applies it after a build.
 */
#include "StatisticalSummaryReserve.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <vector>

#include "CmdTarget.h"
#include "CmdUI.h"
#include "DC.h"
#include "DeviceScaling.h"
#include "FrameBaseArchive.h"
#include "FrameHost.h"
#include "KXDocument.h"
#include "KXMenu.h"
#include "MessageBoxes.h"
#include "ModelArchive.h"
#include "NoValue.h"
#include "NumbersPrefs.h"
#include "ResultManager.h"
#include "SpreadSheet.h"
#include "StatParametersConfigDlg.h"
#include "StudyFrameArchive.h"
#include "StudyFrameParts.h"
#include "StudyMenus.h"
#include "WinApp.h"
#include "resource.h"
#include "Utilities.h"

// VERSIONABLE_SCHEMA lets objects of older schemas reach Serialize, which sorts them out itself;
// without it MFC refuses any schema but the current one.
IMPLEMENT_SERIAL(CStatisticalSummaryReserve, CStatisticalReserve, VERSIONABLE_SCHEMA | 5)

CReserve* NewStatisticalSummaryReserve(CView* pView, const CRect& rect, int nBankPosition) {
  return new CStatisticalSummaryReserve(pView, rect, nBankPosition);
}

namespace {

// Has to stay equal to the number in IMPLEMENT_SERIAL: one goes into the archive with the class,
// the other is given to the reader.
constexpr UINT kSummarySchema = 5;
// Height at the top of the frame left to the title. MoveHandleTo, RequestTextResize and DoDrawings
// all take it off or add it, so row heights agree between them.
constexpr int kTitleBand = 20;
constexpr WCHAR kSiteTagStart[] = u"[#SITE_DEF#";
// std::size counts the terminating zero, hence the minus one: 11 characters, which is also where
// the first number of a tag begins.
constexpr int kSiteTagStartLength = static_cast<int>(std::size(kSiteTagStart)) - 1;
constexpr WCHAR kDisplayAllParameters[] = u"DISPLAY_ALL_PARAMETERS";

// An optional minus and decimal digits up to the next '#', within an int; the position after the '#'.
bool ReadTagNumber(const CString& s, int& at, int& nValue) {
  const int end = s.Find(u'#', at);
  if (end < 0) return false;
  int i = at;
  const bool negative = i < end && s[i] == u'-';
  if (negative) ++i;
  // Refuses an empty number and a lone minus, as in "#" and "-#".
  if (i == end) return false;
  long long v = 0;
  for (; i < end; ++i) {
    if (s[i] < u'0' || s[i] > u'9') return false;
    v = v * 10 + (s[i] - u'0');
    // Tested after each digit, so v stays far inside a long long however many digits follow. The
    // limit is on the magnitude: 2147483647 passes, 2147483648 fails with either sign.
    if (v > std::numeric_limits<int>::max()) return false;
  }
  // The outputs are written here at the end, so a failed read leaves the position and the number
  // as they were.
  nValue = static_cast<int>(negative ? -v : v);
  at = end + 1;
  return true;
}

bool Contains(const CStringArray& list, const CString& s) {
  for (INT_PTR i = 0; i < list.GetSize(); ++i)
    if (list[i] == s) return true;
  return false;
}

CStyleDescriptor CellStyle(int nSize, BOOL bBold) {
  CStyleDescriptor style;
  style.m_nFontSize = nSize;
  style.m_bBold = bBold;
  style.m_nHorzAlign = 2;
  style.m_nVertAlign = 2;
  return style;
}

}  // namespace

// ---- site tags ----

BOOL CStatisticalSummaryReserve::IsSiteTag(const CString& strText) {
  // Looks at the start alone. A damaged tag still counts as a site tag, and callers therefore
  // don't take it for a statistic's label.
  return strText.Left(kSiteTagStartLength) == kSiteTagStart;
}

// "[#SITE_DEF#7#2#]Left" gives uid 7, index 2 and the text "Left". The caller's tag is assigned
// after all checks, so it keeps its old content on failure.
BOOL CStatisticalSummaryReserve::ParseSiteTagText(const CString& strText, TSiteTag& tag) {
  if (!IsSiteTag(strText) || strText.GetLength() > kMaxSiteTagLength) return FALSE;
  int at = kSiteTagStartLength;
  TSiteTag t;
  if (!ReadTagNumber(strText, at, t.nUid) || !ReadTagNumber(strText, at, t.nIndex)) return FALSE;
  // The second number's '#' has been passed, so the closing bracket must be the next character;
  // the length test comes first because the text may end there.
  if (at >= strText.GetLength() || strText[at] != u']') return FALSE;
  t.strText = strText.Mid(at + 1);
  tag = t;
  return TRUE;
}

// Both outputs are set to -1 first and stay so on failure. The index counts from zero: with 5
// sites, 0 to 4 are accepted.
BOOL CStatisticalSummaryReserve::ParseSiteTag(const CString& strText, int& nUid, int& nIndex) const {
  nUid = nIndex = -1;
  TSiteTag tag;
  const CResultManager* results = GetResultManager();
  if (!results || !ParseSiteTagText(strText, tag)) return FALSE;
  if (!results->FindStatisticsGroupByUid(tag.nUid)) return FALSE;
  if (tag.nIndex < 0 || tag.nIndex >= results->GetGroupSiteCountByUid(tag.nUid)) return FALSE;
  nUid = tag.nUid;
  nIndex = tag.nIndex;
  return TRUE;
}

// ---- the frame ----

CStatisticalSummaryReserve::CStatisticalSummaryReserve() { SetDefaults(); }

CStatisticalSummaryReserve::CStatisticalSummaryReserve(CView* pView, const CRect& rect, int nBankPosition)
    : CStudyFrameOf(pView, rect, nBankPosition) {
  SetDefaults();
}

CStatisticalSummaryReserve::CStatisticalSummaryReserve(const CStatisticalSummaryReserve& o) : CStudyFrameOf() {
  o.CopyStatisticalTo(*this);
  // SetDefaults overwrites the colour, the row height and the lists, so the copies from the source
  // have to follow it. It also makes a fresh table: the copy has no cells until BuildTable runs.
  SetDefaults();
  m_nBkColor = o.m_nBkColor;
  m_dRowHeight = o.m_dRowHeight;
  m_RowList.Copy(o.m_RowList);
  m_ColumnList.Copy(o.m_ColumnList);
}

// Defined here and not in the header, where CSpreadSheetFrame is merely declared: the unique_ptr
// needs the complete type to delete the table.
CStatisticalSummaryReserve::~CStatisticalSummaryReserve() = default;

void CStatisticalSummaryReserve::SetDefaults() {
  m_dRowHeight = kDefaultRowHeight;
  m_bActivatable = TRUE;
  m_bShowTitle = TRUE;
  m_nToolbarId = IDR_STAT_SUMMARY_TOOLBAR;
  m_nBkColor = 6;
  // The constructors all come through here, and the other methods use m_pTable without a null
  // test. A later call would throw away the cells already built.
  m_pTable = std::make_unique<CSpreadSheetFrame>();
  m_pTable->SetBackColour(-1, -1, m_nBkColor);
  FillDefaultLists();
}

void CStatisticalSummaryReserve::FillDefaultLists() {
  const CResultManager* results = GetResultManager();
  if (!results) return;
  results->GetStatisticsNames(m_RowList);
  CStringArray labels;
  results->GetSummaryStatisticNames(labels);
  m_ColumnList.RemoveAll();
  // The three names are compared exactly with the result manager's labels; a label spelt
  // differently would join the default columns.
  for (INT_PTR i = 0; i < labels.GetSize(); ++i)
    if (labels[i] != u"Lower Quartile" && labels[i] != u"Upper Quartile" && labels[i] != u"Median")
      m_ColumnList.Add(labels[i]);
}

CString CStatisticalSummaryReserve::GetTitleText() const {
  CString title;
  if (m_bAllData) title = LoadStringById(IDS_STAT_SUMMARY_ALL_TITLE);
  else title.Format(LoadStringById(IDS_STAT_SUMMARY_GROUP_TITLE).GetString(), GetGroupName().GetString());
  return SubstituteMicroSign(title);
}

int CStatisticalSummaryReserve::GetMinWidth() const {
  if (m_pTable->m_nColumns <= 0 || m_pTable->GetColumnInfos().empty()) return 0;
  // Six tenths of the first column, the one with the parameter names: a width of 100 gives 60.
  return SaturatedLong(0.6 * m_pTable->GetColumnInfos()[0].Width);
}

// Thirteen units per table row, the header row included: five parameters make six rows and 78.
int CStatisticalSummaryReserve::GetMinHeight() const { return m_pTable->m_nRows > 0 ? 13 * m_pTable->m_nRows : 13; }

// The row height is taken anew from the rectangle after the base call; otherwise the next
// RequestTextResize would put the frame back to its former height. A titled frame 240 high with 10
// table rows gets (240 - 20) / 10 = 22.
void CStatisticalSummaryReserve::MoveHandleTo(int nHandle, int x, int y, CView* pView) {
  CStatisticalReserve::MoveHandleTo(nHandle, x, y, pView);
  if (m_pTable->m_nRows > 0)
    m_dRowHeight = static_cast<double>(m_rect.Height() - (GetShowTitle() ? kTitleBand : 0)) / m_pTable->m_nRows;
}

void CStatisticalSummaryReserve::UpdateAfterRecompute() {
  // BuildTable can change the frame's height, so the views are told before it, with the old
  // rectangle, and again after it, with the new one.
  if (m_pDocument) m_pDocument->UpdateViewsAndBars(nullptr, HINT_RESERVE, this);
  BuildTable();
  if (m_pDocument) m_pDocument->UpdateViewsAndBars(nullptr, HINT_RESERVE, this);
}

int CStatisticalSummaryReserve::ExecuteTextCommand(const CString& strCommand) {
  constexpr int n = static_cast<int>(std::size(kDisplayAllParameters)) - 1;
  if (strCommand.Left(n) != kDisplayAllParameters) return 0;
  // A longer word that merely begins with the command is refused. What follows the blank is
  // ignored.
  if (strCommand.GetLength() > n && strCommand[n] != u' ') return 0;
  SelectAllParameters();
  InitReserve();
  return 1;
}

// The columns stay as they are. The rows are emptied before the results are looked up, so without
// results the list ends empty.
void CStatisticalSummaryReserve::SelectAllParameters() {
  m_RowList.RemoveAll();
  if (const CResultManager* results = GetResultManager()) results->GetStatisticsNames(m_RowList);
}

BOOL CStatisticalSummaryReserve::InitReserve() {
  const CResultManager* results = GetResultManager();
  if (!results) return FALSE;
  // A population that has no name here can't be shown, so the frame falls back to all data instead
  // of building against an empty name.
  if (!m_bAllData && GetGroupName().IsEmpty()) {
    m_bAllData = TRUE;
    m_nGroupUid = -1;
  }
  CStringArray parameters, labels, kept;
  results->GetStatisticsNames(parameters);
  results->GetSummaryStatisticNames(labels);
  for (INT_PTR i = 0; i < m_RowList.GetSize(); ++i)
    if (Contains(parameters, m_RowList[i])) kept.Add(m_RowList[i]);
  // The filter drops entries and keeps their order, so equal sizes mean that nothing was dropped
  // and no copy is needed.
  if (kept.GetSize() != m_RowList.GetSize()) m_RowList.Copy(kept);
  kept.RemoveAll();
  for (INT_PTR i = 0; i < m_ColumnList.GetSize(); ++i) {
    const CString& entry = m_ColumnList[i];
    int uid = -1, index = -1;
    // A tag has to resolve to an existing population and site, a label has to be among the summary
    // names. A malformed tag is dropped and not tried as a label.
    if (IsSiteTag(entry) ? ParseSiteTag(entry, uid, index) : Contains(labels, entry)) kept.Add(entry);
  }
  if (kept.GetSize() != m_ColumnList.GetSize()) m_ColumnList.Copy(kept);
  BuildTable();
  return TRUE;
}

void CStatisticalSummaryReserve::BuildTable() {
  const CResultManager* results = GetResultManager();
  // Without results the cells built before stay in place.
  if (!results) return;
  const int rows = static_cast<int>(m_RowList.GetSize()), columns = static_cast<int>(m_ColumnList.GetSize());
  CSpreadSheetFrame& table = *m_pTable;
  table.Clear();
  // Two columns more than the list, for names and units, and one row more for the header: list
  // entry j is table column j + 2, and parameter i is table row i + 1.
  table.Init(columns + 2, rows + 1);
  table.GetColumnInfo(0)->Fixed = 1;
  table.GetColumnInfo(1)->Fixed = 1;
  const CStyleDescriptor value = CellStyle(8, FALSE), header = CellStyle(9, TRUE);
  table.AddCell(0, 0, CString(), value);
  table.AddCell(1, 0, LoadStringById(IDS_STAT_SUMMARY_UNITS), header);
  // Each column read once: a site's population and document, or a statistic's label.
  struct TColumn {
    BOOL bSite = FALSE, bValid = FALSE;
    int nUid = -1, nIndex = -1;
    CString strPopulation;
  };
  std::vector<TColumn> entries(static_cast<size_t>(columns));
  for (int j = 0; j < columns; ++j) {
    TSiteTag tag;
    const CString& entry = m_ColumnList[j];
    TColumn& c = entries[static_cast<size_t>(j)];
    c.bSite = IsSiteTag(entry);
    // A tag that doesn't resolve keeps bValid FALSE; its column remains, filled with stars.
    if (c.bSite && ParseSiteTag(entry, c.nUid, c.nIndex)) {
      c.bValid = TRUE;
      c.strPopulation = results->GetStatisticsGroupNameByUid(c.nUid);
    }
    // The heading needs a well-formed tag, not a valid one, so a column whose population is gone
    // still shows its text. A malformed tag gets an empty heading, and a statistic is headed by
    // its own label.
    table.AddCell(j + 2, 0, ParseSiteTagText(entry, tag) ? tag.strText : c.bSite ? CString() : entry, header);
  }
  const CString group = m_bAllData ? CString() : GetGroupName();
  for (int i = 0; i < rows; ++i) {
    const CString& parameter = m_RowList[i];
    table.AddCell(0, i + 1, parameter, header);
    // The parameter's values of a population are read once for all its sites.
    struct TSiteValues {
      int nUid;
      CArray<double, double> values;
      CString strUnit;
    };
    // Begins empty for each row. Three site columns of one population lead to one read of its
    // values, and columns of another population add a second entry.
    std::vector<std::unique_ptr<TSiteValues>> read;
    for (int j = 0; j < columns; ++j) {
      const TColumn& c = entries[static_cast<size_t>(j)];
      double v = NO_VALUE;
      CString unit;
      if (c.bSite) {
        if (c.bValid) {
          auto it = std::find_if(read.begin(), read.end(), [&](const auto& r) { return r->nUid == c.nUid; });
          if (it == read.end()) {
            auto r = std::make_unique<TSiteValues>();
            r->nUid = c.nUid;
            results->GetParameterSiteValues(c.strPopulation, FALSE, parameter, r->values, r->strUnit);
            read.push_back(std::move(r));
            // push_back may move the vector's storage, which makes the iterator from the search
            // unusable, so it is taken again.
            it = read.end() - 1;
          }
          // ParseSiteTag checked the index against the population's site count, but this array is
          // what came back for one parameter. If it is empty or shorter, v stays NO_VALUE.
          if (c.nIndex < (*it)->values.GetSize()) {
            v = (*it)->values[c.nIndex];
            unit = (*it)->strUnit;
          }
        }
      } else if (!results->GetParameterStatistic(group, m_bAllData, parameter, m_ColumnList[j], v, unit)) {
        // Clears whatever the failed call left in the two outputs, so the cell shows stars and no
        // stray unit.
        v = NO_VALUE;
        unit.Empty();
      }
      table.AddCell(j + 2, i + 1, v == NO_VALUE ? CString(u"*****") : FormatNumberWithPrefs(v), value);
      // The row has one units cell, filled from the first column; with no columns chosen it isn't
      // filled.
      if (j == 0) table.AddCell(1, i + 1, unit, value);
    }
  }
  // Clear and AddCell have made new cells, so the frame's colour is applied after the last of
  // them.
  table.SetBackColour(-1, -1, m_nBkColor);
  // The number of rows may have changed, and the frame's height has to follow it.
  RequestTextResize();
}

int CStatisticalSummaryReserve::RequestTextResize() {
  if (m_dRowHeight <= 0 || m_pTable->m_nRows <= 0) return 0;
  // With the top at 100, a title and 6 rows of 22, the bottom is 100 + 20 + 132 = 252. The sum is
  // a double and is brought into the coordinate range before it becomes an int.
  const int bottom = SaturatedCoordinate(m_rect.top + (GetShowTitle() ? kTitleBand : 0) + m_pTable->m_nRows * m_dRowHeight);
  ResizeToContent(CRect(m_rect.left, m_rect.top, m_rect.right, bottom));
  return m_rect.Height();
}

void CStatisticalSummaryReserve::DoDrawings(CDC* pDC, int left, int top, int right, int bottom) {
  if (!pDC) return;
  CRect rect(left, top + (GetShowTitle() ? kTitleBand : 0), right, bottom);
  // The title band is taken off before the scaling, so it is scaled along with the table.
  if (pDC->IsPrinting()) rect = ScaleRectToDeviceDpi(pDC, rect.left, rect.top, rect.right, rect.bottom);
  m_pTable->Draw(pDC, rect);
}

// ---- commands ----

BOOL CStatisticalSummaryReserve::BuildContextMenu() {
  if (!CStatisticalReserve::BuildContextMenu()) return FALSE;
  CKXMenu& menu = *m_pMenu;
  AppendColourPopups(menu, {ID_STUDY_BACKGROUND_COLOR}, TRUE);
  AppendMenuItems(menu, {0, ID_STUDY_PARAMETER_LIST});
  RemoveDoubledSeparators(menu);
  return TRUE;
}

// A colour change takes two commands: the first opens the popup and returns FALSE since nothing
// has changed yet, the pick then comes as a command of its own.
BOOL CStatisticalSummaryReserve::OnCommand(UINT nID) {
  if (nID == ID_STUDY_BACKGROUND_COLOR) {
    PopupColours(nID, m_nBkColor, TRUE);
    return FALSE;
  }
  if (nID == ID_STUDY_PARAMETER_LIST) {
    CWaitCursor wait;
    return EditLists();
  }
  // Picks share one range of ids, so the pending command tells whether this one was meant for the
  // background.
  if (!IsColourPick(nID) || m_nPendingFillInCommand != ID_STUDY_BACKGROUND_COLOR) return FALSE;
  // The offset into the range is the colour index: KX_FIRST_AUTO_COMMAND + 12 picks colour 12.
  const int n = static_cast<int>(nID - KX_FIRST_AUTO_COMMAND);
  BOOL taken = FALSE;
  if (n <= kMaxFrameColorIndex && n != m_nBkColor) {
    m_nBkColor = n;
    m_pTable->SetBackColour(-1, -1, n);
    taken = TRUE;
  }
  return AfterColourPick(taken);
}

void CStatisticalSummaryReserve::OnUpdateCommandUI(CCmdUI* pCmdUI) {
  if (!pCmdUI) return;
  int index = -1;
  const UINT id = CommandOfUpdate(*pCmdUI, index);
  // An index of zero or more stands for an entry of a colour popup, and the current colour gets
  // the check mark; otherwise the id is a plain menu command.
  if (index >= 0) {
    if (id != ID_STUDY_BACKGROUND_COLOR) return;
    pCmdUI->Enable(TRUE);
    pCmdUI->SetCheck(index == m_nBkColor);
    return;
  }
  if (id == ID_STUDY_BACKGROUND_COLOR || id == ID_STUDY_PARAMETER_LIST) pCmdUI->Enable(TRUE);
}

BOOL CStatisticalSummaryReserve::EditLists() {
  CResultManager* results = GetResultManager();
  if (!results) return FALSE;
  CStatParametersConfigDlg dlg(results, reinterpret_cast<CWnd*>(m_pView));
  dlg.m_bSingleChoice = FALSE;
  dlg.m_bTwoParameters = TRUE;
  dlg.m_bSites = TRUE;
  dlg.m_SelectedParameters.Copy(m_RowList);
  dlg.m_SelectedSites.Copy(m_ColumnList);
  dlg.SetPopulationMode(m_bAllData);
  const CString group = GetGroupName();
  if (!group.IsEmpty()) dlg.SetPopulationName(group);
  // The dialog works on copies of the lists, so leaving it without OK changes nothing in the
  // frame.
  if (dlg.DoModal() != IDOK) return FALSE;
  m_RowList.Copy(dlg.m_SelectedParameters);
  m_ColumnList.Copy(dlg.m_SelectedSites);
  m_bAllData = dlg.m_nPopulationMode == 0;
  if (!m_bAllData) {
    m_nGroupUid = dlg.GetSelectedPopulationUid();
    // The same fallback as in InitReserve, for a chosen population that yields no name.
    if (GetGroupName().IsEmpty()) m_bAllData = TRUE;
  }
  BuildTable();
  InvalidateInViews();
  return TRUE;
}

// ---- archive ----

void CStatisticalSummaryReserve::Serialize(CArchive& ar) {
  // Writes the count and then the strings, the layout that readList expects below.
  auto writeList = [&](const CStringArray& list) {
    ar << static_cast<LONG>(list.GetSize());
    for (INT_PTR i = 0; i < list.GetSize(); ++i) ar << list[i];
  };
  if (ar.IsStoring()) {
    SerializeFrameBase<CStatisticalReserve>(ar, *this);
    ar << static_cast<LONG>(m_nBkColor);
    ar << m_dRowHeight;
    writeList(m_RowList);
    writeList(m_ColumnList);
    study_archive::SerializeReserved(ar);
    return;
  }
  const int version = ArchiveFormatVersion(ar);
  const UINT schema = ReadSchemaAndBase(ar, kSummarySchema, 5);
  // The oldest frames stored nothing else: they show the defaults.
  if (schema == 1) {
    FillDefaultLists();
    return;
  }
  const int background = ReadColourIndex(ar, version);
  // Schema 2 stores no population here, and schema 5 leaves it to the base part, so neither may
  // read these fields.
  if (schema == 3 || schema == 4) {
    m_bAllData = ReadFlag(ar);
    if (!m_bAllData && schema == 3) {
      ReadPopulationName(ar);
    } else if (!m_bAllData) {
      LONG uid = -1;
      ar >> uid;
      m_nGroupUid = uid;
      // A uid of -1 names no population, so the frame shows all data.
      if (m_nGroupUid == -1) m_bAllData = TRUE;
    }
  }
  double rowHeight = 0;
  ar >> rowHeight;
  // a row taller than a document is no layout
  if (!std::isfinite(rowHeight) || rowHeight < 1 || rowHeight > kMaxDocumentCoordinate)
    study_archive::Fail(ar, CArchiveException::badIndex);
  auto readList = [&](CStringArray& list) {
    // Every string takes a byte at least: a count past what remains is no list.
    const LONG count = ar.ReadInRange<LONG>(0, INT32_MAX);
    model_archive::RequireRemaining(ar, static_cast<ULONGLONG>(count), CArchiveException::endOfFile);
    list.RemoveAll();
    for (LONG i = 0; i < count; ++i) {
      CString s;
      ar >> s;
      list.Add(s);
    }
  };
  // Lists, colour and row height are read into locals and assigned after the last read, so an
  // archive that fails halfway leaves these members untouched.
  CStringArray rows, columns;
  readList(rows);
  readList(columns);
  study_archive::SerializeReserved(ar);
  m_nBkColor = background;
  m_dRowHeight = rowHeight;
  m_RowList.Copy(rows);
  m_ColumnList.Copy(columns);
  // Only the colour reaches the table here. The lists may name parameters or sites the results
  // lack, which InitReserve filters out before it builds the cells.
  m_pTable->SetBackColour(-1, -1, m_nBkColor);
}
