// The document's side of command files (text blocks, parameters, modify commands, the population
// file) and of the result manager it owns (bank infos, frames found by id).
#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>

#include "DocWindows.h"
#include "KXDocument.h"
#include "KXObject.h"
#include "Operator.h"
#include "SpyLog.h"

namespace {

constexpr WCHAR kTextReservePrefix[] = u"TEXTRES=";
constexpr int kTextReservePrefixLength = 8;

BOOL HasTextReservePrefix(const CString& strText) {
  return strText.Left(kTextReservePrefixLength).CompareNoCase(kTextReservePrefix) == 0;
}

// A frame id no frame has: what a number outside the int range names.
constexpr int kNoSuchFrame = INT_MIN;

// The leading integer as wtol reads it (white space, sign, digits); 0 when there is none, and
// kNoSuchFrame when it does not fit an int.
int LeadingInteger(const CString& strText) {
  const std::string a = strText.ToUtf8();
  errno = 0;
  const long long v = std::strtoll(a.c_str(), nullptr, 10);
  if (errno == ERANGE || v < INT_MIN || v > INT_MAX) return kNoSuchFrame;
  return static_cast<int>(v);
}

// The number at the head of the text with C conventions; 0 when it is none.
double LeadingDouble(const CString& strText) {
  const std::string a = strText.ToUtf8();
  return std::strtod(a.c_str(), nullptr);
}

// Splits at the first blank. Without one the head is empty and the tail is the whole text.
void CutAtBlank(const CString& strText, CString& strHead, CString& strTail) {
  const int blank = strText.Find(u' ');
  strHead = blank < 0 ? CString() : strText.Left(blank);
  strTail = strText.Mid(blank + 1);
}

}  // namespace

// ---- command-file hooks --------------------------------------------------------------------------

BOOL CKXDocument::ApplyTextBlock(const CString& strText) {
  CString text = strText;
  text.TrimLeft();
  if (!HasTextReservePrefix(text)) return FALSE;
  text = text.Mid(kTextReservePrefixLength);
  const int blank = text.Find(u' ');
  if (blank < 0) return FALSE;
  const int id = LeadingInteger(text.Left(blank));
  if (id == 0) return FALSE;
  m_pResultManager->AddExternalTextBlock(text.Mid(blank + 1), id);
  return TRUE;
}

BOOL CKXDocument::ApplyParameterCommand(const CString& strText) {
  CString text = strText;
  text.TrimLeft();
  CString name, rest, valueText, tail;
  CutAtBlank(text, name, rest);
  CutAtBlank(rest, valueText, tail);
  CString unit = tail, target;
  const int blank = tail.Find(u' ');
  if (blank >= 0) {
    unit = tail.Left(blank);
    target = tail.Mid(blank + 1);
  }
  unit.MakeLower();
  int id = -1;
  if (!target.IsEmpty() && HasTextReservePrefix(target)) id = LeadingInteger(target.Mid(kTextReservePrefixLength));
  // No frame has the id 0; and a value that is no finite number would spoil every table it enters.
  const double value = LeadingDouble(valueText);
  if (id == 0 || !std::isfinite(value)) return FALSE;
  m_pResultManager->SetExternalParameter(name, unit, value, id);
  return TRUE;
}

int CKXDocument::ModifyBankItemOperator(int nPosition, const CString& strSettings) {
  int n = 0;
  for (POSITION pos = m_Bank.GetHeadPosition(); pos;) {
    CBankItem* item = m_Bank.GetNext(pos);
    if (++n != nPosition) continue;
    return item->m_pOperator ? item->m_pOperator->ExecuteModifyCommand(strSettings) : 0;
  }
  return 0;
}

int CKXDocument::ModifyReserve(int nReserveId, const CString& strSettings) {
  for (POSITION pos = m_Reserves.GetTailPosition(); pos;) {
    CReserve* r = m_Reserves.GetPrev(pos);
    if (r->m_nReserveId == nReserveId) return r->ExecuteTextCommand(strSettings);
  }
  return 0;
}

void CKXDocument::SetStatPopulationFile(const CString& strPath) {
  if (strPath == m_strStatPopulationFile) return;
  m_strStatPopulationFile = strPath;
  SetModifiedFlag(TRUE);
}

// ---- owner of the result manager -----------------------------------------------------------------

void CKXDocument::GetBankStudiableInfos(std::vector<TBankStudiableInfo>& items) const {
  items.clear();
  for (POSITION pos = m_Bank.GetHeadPosition(); pos;) {
    const CBankItem* item = m_Bank.GetNext(pos);
    TBankStudiableInfo info;
    if (item->m_pStudiable) {
      info.bLoaded = TRUE;
      info.strName = item->m_pStudiable->GetName();
      info.strComment = item->m_pStudiable->GetComment();
    }
    items.push_back(info);
  }
}

BOOL CKXDocument::ReservePublishesResults(int nReserveId) const {
  const CReserve* r = FindReserveById(nReserveId);
  return r && r->PublishesResults();
}

int CKXDocument::GetReserveOrder(int nReserveId) const {
  int n = 0;
  for (POSITION pos = m_Reserves.GetHeadPosition(); pos; ++n)
    if (m_Reserves.GetNext(pos)->m_nReserveId == nReserveId) return n;
  return -1;
}

void CKXDocument::DeliverExternalParameter(int nReserveId, const CString& strName, const CString& strUnit,
                                           double dValue) {
  if (CReserve* r = FindReserveById(nReserveId)) r->SetExternalParameter(strName, strUnit, dValue);
}

void CKXDocument::DeliverExternalTextBlock(int nReserveId, const CString& strText) {
  if (CReserve* r = FindReserveById(nReserveId)) r->AddExternalTextBlock(strText);
}

void CKXDocument::NotifyTrackingReserve(int nReserveId) {
  if (CReserve* r = FindReserveById(nReserveId)) r->UpdateAfterRecompute();
}

void CKXDocument::ReinitPublishingReserves() {
  for (POSITION pos = m_Reserves.GetHeadPosition(); pos;) {
    CReserve* r = m_Reserves.GetNext(pos);
    if (!r->PublishesResults()) continue;
    // Frames of a list being read are not yet bound to their document.
    r->m_pDocument = this;
    r->InitReserve();
  }
}

void CKXDocument::ShowTimedInformation(const CString& strTitle, const CString& strText, UINT nMilliseconds) {
  // Logged too: the window closes by itself, and a run without windows has only the log.
  SpyLogWrite(u"INFOS: " + strTitle + u": " + strText + u"\n");
  IDocumentWindows& w = DocWindows();
  if (w.HasMainFrame()) w.ShowTimedInfo(strTitle, strText, nMilliseconds);
}
