/*
 * Keeps a grid of result texts in two parallel structures: m_pTable has the texts, column widths
 * and line heights, m_Formats the typography, alignment and value binding of the cells.
 * SetLineCount sizes both, the cell setters fill them, MeasureExtent derives widths and heights
 * from fonts and texts, and Draw relies on those sizes, so measuring belongs before drawing. Sizes
 * stay in screen pixels and are scaled only while drawing. Formats travel to and from the profile
 * and the archive; the texts do not.
 */
#include "ListText.h"

#include <algorithm>

#include "Archive.h"
#include "DC.h"
#include "GdiObject.h"
#include "MessageBoxes.h"
#include "ModelArchive.h"
#include "Registry.h"
#include "RegistryHelpers.h"
#include "Resources.h"
#include "ShellState.h"
#include "StandardColors.h"
#include "resource.h"
#include "Utilities.h"

// Storing writes schema 2, whose entries carry alignments but no fixed character count.
// VERSIONABLE_SCHEMA leaves other schemas to Serialize, which branches on the number, instead of
// rejecting them.
IMPLEMENT_SERIAL(CListText, CObject, VERSIONABLE_SCHEMA | 2)

namespace {

constexpr size_t kListReserve = 64;
constexpr int kListScreenDpi = 96;
constexpr int kMinColumnText = 5;   // a column is never narrower than this plus its margins
constexpr int kColumnMargins = 12;  // 6 on each side
constexpr int kLineMargins = 4;
constexpr int kFitMargin = 10;
constexpr double kMaxFitFactor = 1.5;
constexpr int kInterfaceJapanese = 5;
constexpr LONG kMaxFixedChars = 1024;

// Widths, heights and font sizes are screen pixels; a printer page scales them to its resolution.
struct TScale {
  int nNum = kListScreenDpi;
  // Only a printing context changes the factor: at 600 dpi a size of 12 becomes 12 * 600 / 96 = 75
  // device units. Otherwise 96 / 96 leaves values as they are. The vertical resolution serves
  // widths as well.
  explicit TScale(CDC* pDC) {
    if (pDC && pDC->IsPrinting()) nNum = pDC->GetDeviceCaps(LOGPIXELSY);
  }
  int operator()(int v) const { return MulDiv(v, nNum, kListScreenDpi); }
};

// The negative height asks for a character height of nSize, without the internal leading that a
// positive cell height would include.
void MakeEntryFont(CFont& font, const TTabLineEntry& e, int nSize, BYTE nCharSet, BYTE nOutPrecision, BYTE nQuality) {
  font.CreateFont(-nSize, 0, 0, 0, e.bBold ? FW_BOLD : FW_NORMAL, static_cast<BYTE>(e.bItalic),
                  static_cast<BYTE>(e.bUnderlined), 0, nCharSet, nOutPrecision, CLIP_DEFAULT_PRECIS, nQuality, 0,
                  e.strFontName);
}

CString FormatSection(const CString& strSection, int nLine) {
  CString s;
  s.Format(u"%s\\Formats\\Line %d", strSection.GetString(), nLine);
  return s;
}

}  // namespace

// The 1 by 1 table spares callers a null table, but m_nLines is still 0, so Draw and MeasureExtent
// do nothing until SetLineCount has run.
CListText::CListText() : m_pTable(std::make_unique<CTableau>(1, 1)) {}

CListText::~CListText() = default;

// Returns null for a line out of range, which the setters test for. The pointer goes stale once
// SetLineCount, CopyFormatsFrom or Serialize replaces or resizes m_Formats.
CTabLineFormat* CListText::GetFormat(int nLine) {
  return nLine >= 0 && nLine < static_cast<int>(m_Formats.size()) ? &m_Formats[static_cast<size_t>(nLine)] : nullptr;
}

void CListText::SetLineCount(int nColumns, int nLines, BOOL bCopyLast) {
  // Refused counts leave formats, table and texts untouched. Zero lines is accepted and empties
  // the formats.
  if (nColumns <= 0 || nLines < 0) return;
  if (m_Formats.size() > static_cast<size_t>(nLines)) m_Formats.resize(static_cast<size_t>(nLines));
  // Surplus lines are gone by now and new ones are appended afterwards, already built with
  // nColumns. Going from 3 to 5 lines, the first three keep their styles and two start with fresh
  // formats.
  for (CTabLineFormat& f : m_Formats) f.Resize(nColumns, bCopyLast);
  while (m_Formats.size() < static_cast<size_t>(nLines)) m_Formats.emplace_back(nColumns);
  m_pTable = std::make_unique<CTableau>(nColumns, nLines);
  m_nColumns = nColumns;
  m_nLines = nLines;
}

// Rebuilds each line with the first line's column count; texts, widths and heights in the table
// stay.
void CListText::ResetFormats() {
  const int count = m_Formats.empty() ? 0 : m_Formats.front().GetCount();
  for (CTabLineFormat& f : m_Formats) f = CTabLineFormat(count);
}

// Only m_Formats changes, not the table or m_nLines, so the two can differ in line count.
// MeasureExtent therefore takes the smaller count, and DrawLine has a fallback for a line without
// a format.
void CListText::CopyFormatsFrom(const std::vector<CTabLineFormat>& formats) {
  if (&formats == &m_Formats) return;
  m_Formats = formats;
}

void CListText::ClearTexts() {
  if (!m_pTable) return;
  for (int c = 0; c < m_pTable->GetColumnCount(); ++c) {
    CColumn* col = m_pTable->GetColumn(c);
    for (int l = 0; l < col->GetLineCount(); ++l) col->SetText(l, CString());
  }
}

// Column comes before line here, the reverse of SetCellFormat and GetCellText. Typography stays as
// it was; a line without a format receives neither text nor binding.
void CListText::SetCell(int nColumn, int nLine, int nValueId, const CString& strText, int nHorizontal, int nVertical) {
  CTabLineFormat* f = GetFormat(nLine);
  if (!m_pTable || !f) return;
  m_pTable->SetText(nColumn, nLine, strText);
  if (TTabLineEntry* e = f->GetEntry(nColumn)) {
    e->nIndex = nValueId;
    e->nHorizontal = nHorizontal;
    e->nVertical = nVertical;
  }
}

// Sets binding, typography and alignment together; the cell's text and nFixedChars are left alone.
void CListText::SetCellFormat(int nLine, int nColumn, int nValueId, const CString& strFontName, short nSize,
                              short nColour, BOOL bBold, BOOL bItalic, BOOL bUnderlined, int nHorizontal,
                              int nVertical) {
  CTabLineFormat* f = GetFormat(nLine);
  TTabLineEntry* e = f ? f->GetEntry(nColumn) : nullptr;
  if (!e) return;
  e->nIndex = nValueId;
  e->strFontName = strFontName;
  e->nFontSize = nSize;
  e->nFontColor = nColour;
  e->bBold = bBold;
  e->bItalic = bItalic;
  e->bUnderlined = bUnderlined;
  e->nHorizontal = nHorizontal;
  e->nVertical = nVertical;
}

CString CListText::GetCellText(int nLine, int nColumn) const {
  return m_pTable ? m_pTable->GetText(nColumn, nLine) : CString();
}

BOOL CListText::GetCellStyle(int nLine, int nColumn, int& nValueId, CStyleDescriptor& style) const {
  if (nLine < 0 || nLine >= static_cast<int>(m_Formats.size())) return FALSE;
  const CTabLineFormat& f = m_Formats[static_cast<size_t>(nLine)];
  const TTabLineEntry* e = f.GetEntry(nColumn);
  nValueId = e ? e->nIndex : -1;
  style = f.GetLineStyle(nColumn);
  return TRUE;
}

// Writes to the line's first entry; the entries of further columns keep their own style.
void CListText::SetLineStyle(int nLine, const CStyleDescriptor& style) {
  CTabLineFormat* f = GetFormat(nLine);
  TTabLineEntry* e = f ? f->GetEntry(0) : nullptr;
  if (!e) return;
  e->strFontName = style.m_strFontName;
  e->nFontSize = static_cast<short>(style.m_nFontSize);
  e->nFontColor = style.m_nFontColor;
  e->bBold = style.m_bBold;
  e->bItalic = style.m_bItalic;
  e->bUnderlined = style.m_bUnderlined;
}

void CListText::SetCellColour(int nLine, int nColumn, short nColour) {
  CTabLineFormat* f = GetFormat(nLine);
  if (TTabLineEntry* e = f ? f->GetEntry(nColumn) : nullptr) e->nFontColor = nColour;
}

void CListText::ReplaceColour(int nOld, int nNew) {
  for (CTabLineFormat& f : m_Formats)
    for (int c = 0; c < f.GetCount(); ++c) {
      TTabLineEntry* e = f.GetEntry(c);
      if (e->nFontColor == nOld || e->nFontColor == 0) e->nFontColor = nNew;
    }
}

void CListText::SetFirstLineHeight(int nHeight) {
  if (m_pTable) m_pTable->SetRowCells(0, nHeight);
}

void CListText::SetColumnWidth(int nColumn, int nWidth) {
  // The total width follows the change, while m_nNaturalWidth stays as last measured, and with it
  // the overflow test in Draw.
  if (m_pTable) m_nWidth = m_pTable->ReplaceColumnWidth(nColumn, nWidth);
}

int CListText::GetHeight() const {
  if (!m_pTable) return 0;
  int h = 0;
  for (int l = 0; l < m_nLines; ++l) h += m_pTable->GetLineHeight(l);
  return h;
}

// Cells are matched by the id in nIndex, so a value shown in several cells styles all of them. If
// an id occurs twice in values, the later style wins.
void CListText::CopyValueStyles(const std::vector<TValueStyleRef>& values) {
  for (const TValueStyleRef& v : values) {
    if (!v.pStyle) continue;
    for (CTabLineFormat& f : m_Formats)
      for (int c = 0; c < f.GetCount(); ++c) {
        TTabLineEntry* e = f.GetEntry(c);
        if (e->nIndex != v.nValueId) continue;
        e->strFontName = v.pStyle->m_strFontName;
        e->nFontSize = static_cast<short>(v.pStyle->m_nFontSize);
        e->nFontColor = v.pStyle->m_nFontColor;
        e->bBold = v.pStyle->m_bBold;
        e->bItalic = v.pStyle->m_bItalic;
        e->bUnderlined = v.pStyle->m_bUnderlined;
      }
  }
}

// The reverse of CopyValueStyles. Each match overwrites *v.pStyle, so with several cells for one
// value the last in line, then column order decides. The list itself stays unchanged, but the
// caller's styles are written.
void CListText::StoreStylesInValues(const std::vector<TValueStyleRef>& values) const {
  for (const TValueStyleRef& v : values) {
    if (!v.pStyle) continue;
    for (const CTabLineFormat& f : m_Formats)
      for (int c = 0; c < f.GetCount(); ++c)
        if (f.GetEntry(c)->nIndex == v.nValueId) *v.pStyle = f.GetLineStyle(c);
  }
}

// A column is as wide as its widest cell plus 12, a line as high as its tallest cell plus 4.
// Columns are finished one by one, but a line's height is known only after the last column, so
// heights are collected and applied at the end.
CSize CListText::MeasureExtent(CDC* pDC, BOOL bFit, const RECT& rcAvailable) {
  if (!pDC || !m_pTable || m_nColumns <= 0 || m_nLines <= 0) return CSize(0, 0);
  const int columns = std::min(m_nColumns, m_pTable->GetColumnCount());
  const int lines = std::min(m_nLines, static_cast<int>(m_Formats.size()));
  std::vector<int> heights(static_cast<size_t>(lines), 0);
  int total = 0;
  for (int c = 0; c < columns; ++c) {
    int width = kMinColumnText;
    for (int l = 0; l < lines; ++l) {
      const TTabLineEntry* e = m_Formats[static_cast<size_t>(l)].GetEntry(c);
      if (!e) continue;
      CFont font;
      MakeEntryFont(font, *e, e->nFontSize, DEFAULT_CHARSET, OUT_TT_PRECIS, PROOF_QUALITY);
      CFont* old = pDC->SelectObject(&font);
      // With a fixed character count the width comes from that many blanks, so it does not move
      // when the value's text changes.
      CString text = e->nFixedChars > 0 ? CString(u' ', e->nFixedChars) : m_pTable->GetText(c, l);
      // Measuring a letter gives a line of empty cells the height of its font.
      if (text.IsEmpty()) text = u"B";
      const CSize ext = pDC->GetTextExtent(text);
      pDC->SelectObject(old);
      width = std::max(width, static_cast<int>(ext.cx));
      heights[static_cast<size_t>(l)] = std::max(heights[static_cast<size_t>(l)], static_cast<int>(ext.cy));
    }
    m_pTable->GetColumn(c)->SetWidth(width + kColumnMargins);
    total += width + kColumnMargins;
  }
  // Recorded before any widening: Draw compares the rectangle with the width the texts need, not
  // with the fitted one.
  m_nNaturalWidth = total;
  const int room = (rcAvailable.right - rcAvailable.left) - kFitMargin;
  if (bFit && total > 0 && total < room) {
    // With total 200 and an available width of 260, room is 250 and the factor 1.25, so a column
    // of 80 becomes 100. With room 400 the factor 2 is cut to 1.5.
    const double factor = std::min(static_cast<double>(room) / total, kMaxFitFactor);
    for (int c = 0; c < columns; ++c) {
      CColumn* col = m_pTable->GetColumn(c);
      col->SetWidth(SaturatedLong(factor * col->GetWidth()));
    }
    total = room;
  }
  m_nWidth = total;
  int height = 0;
  for (int l = 0; l < lines; ++l) {
    const int h = heights[static_cast<size_t>(l)] + kLineMargins;
    m_pTable->SetRowCells(l, h);
    height += h;
  }
  return CSize(total, height);
}

// Returns 1 after drawing and 0 when there is nothing to draw or the context's state cannot be
// saved. The saved state takes back the clipping at the end.
int CListText::Draw(CDC* pDC, const RECT& rc) {
  if (!pDC || !m_pTable || m_nLines <= 0) return 0;
  const int saved = pDC->SaveDC();
  if (!saved) return 0;
  const TScale scale(pDC);
  pDC->IntersectClipRect(&rc);
  int y = rc.top;
  for (int l = 0; l < m_nLines; ++l) {
    const int h = m_pTable->GetLineHeight(l);
    // DrawLine reads only left and top of this rectangle and works out the scaled height itself;
    // the next line's top comes from the scaled step below.
    const RECT line{rc.left, y, rc.right, y + h};
    DrawLine(pDC, l, line);
    y += scale(h);
  }
  // Drawn before RestoreDC, so the clip still applies and the icon is cut off at the rectangle's
  // edge.
  if (rc.right - rc.left < scale(m_nNaturalWidth)) {
    if (auto icon = static_cast<HICON>(::LoadImage(AfxGetResourceHandle(), MAKEINTRESOURCE(IDI_LIST_OVERFLOW), IMAGE_ICON, 16, 16, 0)))
      pDC->DrawIcon(rc.right - 10, rc.bottom - 6, icon);
  }
  pDC->RestoreDC(saved);
  return 1;
}

int CListText::DrawCentred(CDC* pDC, const RECT& rc) {
  if (!pDC || !m_pTable) return 0;
  const TScale scale(pDC);
  int w = 0, h = 0;
  for (int c = 0; c < m_pTable->GetColumnCount(); ++c) w += m_pTable->GetColumnWidth(c);
  h = GetHeight();
  // Half the free room goes on each side: a block of 200 in a width of 300 starts 50 in. Clamping
  // at 0 makes a larger block start at the top-left, where Draw clips it.
  const int dx = std::max(0, (rc.right - rc.left) - scale(w)) / 2;
  const int dy = std::max(0, (rc.bottom - rc.top) - scale(h)) / 2;
  const RECT inner{rc.left + dx, rc.top + dy, rc.right - dx, rc.bottom - dy};
  return Draw(pDC, inner);
}

// Saves and restores the context itself, so it can be called without Draw; it sets no clip of its
// own.
void CListText::DrawLine(CDC* pDC, int nLine, const RECT& rcLine) {
  if (!pDC || !m_pTable) return;
  const int saved = pDC->SaveDC();
  if (!saved) return;
  const TScale scale(pDC);
  pDC->SetBkMode(TRANSPARENT);
  pDC->SetTextAlign(TA_LEFT | TA_TOP);
  const CTabLineFormat* f = GetFormat(nLine);
  const int h = scale(m_pTable->GetLineHeight(nLine));
  int x = rcLine.left;
  for (int c = 0; c < m_pTable->GetColumnCount(); ++c) {
    const TTabLineEntry* e = f ? f->GetEntry(c) : nullptr;
    CFont font;
    TTabLineEntry shown;
    if (e) {
      // Working on a copy lets a formatted cell and the fallback share the drawing code below.
      shown = *e;
      MakeEntryFont(font, shown, scale(shown.nFontSize), ANSI_CHARSET, OUT_DEFAULT_PRECIS, DEFAULT_QUALITY);
    } else {
      // a line without a format: the interface's sans face at 12
      shown = TTabLineEntry::Default();
      shown.nFontSize = 12;
      font.CreateFont(-scale(shown.nFontSize), 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, OUT_TT_PRECIS,
                      CLIP_DEFAULT_PRECIS, PROOF_QUALITY, FF_SWISS, shown.strFontName);
    }
    CFont* old = pDC->SelectObject(&font);
    const int w = scale(m_pTable->GetColumnWidth(c));
    const CString text = m_pTable->GetText(c, nLine);
    const CSize ext = pDC->GetTextExtent(text);
    const int tw = static_cast<int>(ext.cx), th = static_cast<int>(ext.cy);
    int tx = x + 6;
    if (shown.nHorizontal == 2) tx = x + 6 + (w - tw) / 2;
    else if (shown.nHorizontal == 3) tx = x + w - tw - 6;
    int ty = 0;
    // With h = 20 and th = 14, code 2 puts the text 3 below the line's top and code 5 puts it 6
    // below; other codes stay at the top.
    if (shown.nVertical == 2) ty = (h - th) / 2;
    else if (shown.nVertical == 5) ty = h - th;
    pDC->SetTextColor(GetStandardColor(shown.nFontColor));
    pDC->TextOut(tx, rcLine.top + ty, text);
    // The old font must be back before this pass ends, because the CFont is destroyed there and
    // must not still be selected.
    pDC->SelectObject(old);
    x += w;
  }
  pDC->RestoreDC(saved);
}

void CListText::LoadFormats(const CString& strSection) {
  // Reads as many lines as m_Formats already has, so SetLineCount has to come first.
  for (size_t i = 0; i < m_Formats.size(); ++i) m_Formats[i].LoadFromProfile(FormatSection(strSection, static_cast<int>(i)));
}

void CListText::SaveFormats(const CString& strSection) const {
  for (size_t i = 0; i < m_Formats.size(); ++i) m_Formats[i].SaveToProfile(FormatSection(strSection, static_cast<int>(i)));
}

void CListText::DeleteProfileFormats(const CString& strSection) const {
  HKEY app = nullptr;
  if (!CRegistryHelpers::OpenAppRegistryKey(HKEY_CURRENT_USER, &app, KEY_READ | KEY_WRITE)) return;
  // Deleting the whole subtree also removes lines numbered beyond the present count; the rest of
  // the section stays.
  RegDeleteTree(app, strSection + u"\\Formats");
  RegCloseKey(app);
}

void CListText::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    const LONG lines = static_cast<LONG>(m_Formats.size());
    const LONG columns = m_Formats.empty() ? 0 : m_Formats.front().GetCount();
    // Reading skips the same reserve, so both sides depend on kListReserve.
    model_archive::WriteZeros(ar, kListReserve);
    ar << static_cast<LONG>(m_nFlag) << lines << columns;
    if (!lines || !columns) return;
    for (const CTabLineFormat& f : m_Formats)
      for (int c = 0; c < columns; ++c) {
        // drawing indexes every line by the first line's column count
        const TTabLineEntry e = f.GetEntry(c) ? *f.GetEntry(c) : TTabLineEntry::Default();
        // The read branch takes the fields in this order and these widths. nIndex is not stored,
        // so cells must be bound to their values again after reading.
        ar << e.strFontName << static_cast<SHORT>(e.nFontSize) << static_cast<LONG>(e.bBold)
           << static_cast<LONG>(e.bItalic) << static_cast<LONG>(e.bUnderlined) << static_cast<LONG>(e.nFontColor)
           << static_cast<SHORT>(e.nHorizontal) << static_cast<SHORT>(e.nVertical);
      }
    return;
  }
  // read directly inside an owner's layout: the current schema
  UINT schema = ar.GetObjectSchema();
  if (schema == static_cast<UINT>(-1)) schema = 2;
  model_archive::SkipBytes(ar, kListReserve, CArchiveException::endOfFile);
  LONG flag = 0, lines = 0, columns = 0;
  ar >> flag;
  lines = ar.ReadInRange<LONG>(0, INT32_MAX);
  columns = ar.ReadInRange<LONG>(0, INT32_MAX);
  m_nFlag = flag;
  // An empty list ends here, and m_Formats keeps what it held before.
  if (!lines || !columns) return;
  // An entry holds at least an empty string (1 byte), a short, four longs and, by schema, two more
  // shorts and a long.
  const ULONGLONG entryBytes = 1 + 2 + 16 + (schema > 1 ? 4 : 0) + (schema > 2 ? 4 : 0);
  ar.CheckRemaining(static_cast<ULONGLONG>(lines) * static_cast<ULONGLONG>(columns) * entryBytes);
  // Entries go into a local vector that replaces m_Formats only at the end, so an exception midway
  // leaves the old formats in place, though m_nFlag is already new.
  std::vector<CTabLineFormat> read(static_cast<size_t>(lines), CTabLineFormat(columns));
  const CString localFace = LoadStringById(IDS_FONT_FACE_SANS);
  for (CTabLineFormat& f : read)
    for (int c = 0; c < columns; ++c) {
      TTabLineEntry& e = *f.GetEntry(c);
      SHORT size = 0;
      LONG bold = 0, italic = 0, underlined = 0, colour = 0;
      ar >> e.strFontName >> size >> bold >> italic >> underlined >> colour;
      e.nFontSize = size;
      e.bBold = bold;
      e.bItalic = italic;
      e.bUnderlined = underlined;
      e.nFontColor = colour;
      // Schema 1 has no alignments; its entries keep those they were constructed with.
      if (schema > 1) {
        SHORT h = 1, v = 4;
        ar >> h >> v;
        e.nHorizontal = h;
        e.nVertical = v;
      }
      if (schema > 2) {
        LONG fixed = 0;
        ar >> fixed;
        // measuring makes a text of that many blanks
        if (fixed < 0 || fixed > kMaxFixedChars) AfxThrowArchiveException(CArchiveException::badSchema, ar.m_strFileName);
        e.nFixedChars = fixed;
      }
      // a Japanese interface draws "arial" in its own sans face
      if (g_nInterfaceLanguage == kInterfaceJapanese && e.strFontName.CompareNoCase(u"ARIAL") == 0)
        e.strFontName = localFace;
    }
  m_Formats = std::move(read);
}
