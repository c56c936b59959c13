/*
 * Stores the texts, widths and line heights of a grid column by column. CTableau finds the column
 * and CColumn checks the line, so a wrong index reads as empty or 0 and a write to it is dropped.
 * A height is kept in each column, but the tableau reads it back from column 0.
 */
#include "Tableau.h"

#include <algorithm>

CColumn::CColumn(int nLines, int nWidth, int nHeight)
    : m_nWidth(nWidth),
      m_Texts(static_cast<size_t>(std::max(0, nLines))),
      m_Heights(static_cast<size_t>(std::max(0, nLines)), nHeight) {}

// Both vectors change together: the line checks compare with the number of texts and then index
// the heights too.
void CColumn::Resize(int nLines) {
  nLines = std::max(0, nLines);
  m_Texts.resize(static_cast<size_t>(nLines));
  m_Heights.resize(static_cast<size_t>(nLines), 0);
}

int CColumn::GetCell(int nLine) const {
  return nLine >= 0 && nLine < GetLineCount() ? m_Heights[static_cast<size_t>(nLine)] : 0;
}

void CColumn::SetCell(int nLine, int nValue) {
  if (nLine >= 0 && nLine < GetLineCount()) m_Heights[static_cast<size_t>(nLine)] = nValue;
}

CString CColumn::GetText(int nLine) const {
  return nLine >= 0 && nLine < GetLineCount() ? m_Texts[static_cast<size_t>(nLine)] : CString();
}

void CColumn::SetText(int nLine, const CString& strText) {
  if (nLine >= 0 && nLine < GetLineCount()) m_Texts[static_cast<size_t>(nLine)] = strText;
}

CTableau::CTableau(int nColumns, int nLines) : m_Columns(static_cast<size_t>(std::max(0, nColumns)), CColumn(nLines, 0, 0)) {}

// Columns are neither added nor removed after construction, so the pointer stays good as long as
// the tableau lives.
CColumn* CTableau::GetColumn(int nColumn) {
  return nColumn >= 0 && nColumn < GetColumnCount() ? &m_Columns[static_cast<size_t>(nColumn)] : nullptr;
}

const CColumn* CTableau::GetColumn(int nColumn) const {
  return nColumn >= 0 && nColumn < GetColumnCount() ? &m_Columns[static_cast<size_t>(nColumn)] : nullptr;
}

CString CTableau::GetText(int nColumn, int nLine) const {
  const CColumn* c = GetColumn(nColumn);
  return c ? c->GetText(nLine) : CString();
}

void CTableau::SetText(int nColumn, int nLine, const CString& strText) {
  if (CColumn* c = GetColumn(nColumn)) c->SetText(nLine, strText);
}

int CTableau::GetColumnWidth(int nColumn) const {
  const CColumn* c = GetColumn(nColumn);
  return c ? c->GetWidth() : 0;
}

int CTableau::GetLineHeight(int nLine) const {
  const CColumn* c = GetColumn(0);
  return c ? c->GetCell(nLine) : 0;
}

// The same height goes into each column because GetLineHeight looks at column 0 alone. The count
// returned includes columns too short to have the line.
int CTableau::SetRowCells(int nLine, int nValue) {
  for (CColumn& c : m_Columns) c.SetCell(nLine, nValue);
  return GetColumnCount();
}

// With widths 50, 80 and 30, setting column 1 to 100 returns 160 + (100 - 80) = 180; an unknown
// column returns 160.
int CTableau::ReplaceColumnWidth(int nColumn, int nWidth) {
  int sum = 0;
  for (const CColumn& c : m_Columns) sum += c.GetWidth();
  CColumn* c = GetColumn(nColumn);
  if (!c) return sum;
  sum += nWidth - c->GetWidth();
  c->SetWidth(nWidth);
  return sum;
}
