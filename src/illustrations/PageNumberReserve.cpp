/*
 * Keeps the text of a static text frame equal to the number of the page it is drawn on. Draw finds
 * the page, ShowPageNumber rewrites the text if page, format or page count differ from the last
 * text written, and the base class then paints it. The m_nShown fields hold what that last text
 * was made from, so a page of -1 there forces a rewrite. A menu pick just changes m_nFormat and
 * asks for a view update; the new text comes with the next drawing.
 */
#include "PageNumberReserve.h"

#include <algorithm>

#include "Archive.h"
#include "CmdTarget.h"
#include "CmdUI.h"
#include "DC.h"
#include "FrameHost.h"
#include "KXDocument.h"
#include "KXMenu.h"
#include "ModelArchive.h"
#include "NumbersPrefs.h"
#include "ProfileAccess.h"
#include "resource.h"

// The schema number here and kSchema must rise together, since Serialize compares the archive's
// schema with kSchema.
IMPLEMENT_SERIAL(CPageNumberReserve, CStaticTextReserve, VERSIONABLE_SCHEMA | 2)

namespace {
constexpr UINT kFirstPagePick = 54000;
}  // namespace

CPageNumberReserve::CPageNumberReserve() { InitDefaults(); }

CPageNumberReserve::CPageNumberReserve(CView* pView, const CRect& rect, int nBankPosition)
    : CStaticTextReserve(pView, rect, nBankPosition) {
  InitDefaults();
}

void CPageNumberReserve::InitDefaults() {
  // Format and shown format start equal; the -1 page and count are what make the first drawing
  // write its text.
  m_nFormat = 2;
  m_nShownFormat = 2;
  m_nShownPage = -1;
  m_nShownPageCount = -1;
  m_nToolbarId = IDR_PAGE_NUMBER_TOOLBAR;
  m_nSettingsSectionId = IDS_PAGE_NUMBER_SECTION;
  m_bZScale = FALSE;
  SetBackground(7, m_bTransparent);
}

CReserve* CPageNumberReserve::Clone() const {
  auto* p = new CPageNumberReserve;
  CopyStaticTo(*p);
  // InitDefaults resets the format, the shown values and the background, so it has to run before
  // these are copied; called last it would undo them.
  p->InitDefaults();
  p->m_nFormat = m_nFormat;
  p->m_nShownFormat = m_nShownFormat;
  p->m_nShownPage = m_nShownPage;
  p->m_nShownPageCount = m_nShownPageCount;
  p->SetBackground(m_BkColor, m_bTransparent);
  p->m_nLastFormatParagraph = m_nLastFormatParagraph;
  return p;
}

// For page 3 of 12 with plain digits, format 3 gives "- 3 -", format 4 "3 / 12" and format 6 "- 3
// / 12 -". The word for "page" comes from the resources, so it follows the interface language.
CString CPageNumberReserve::FormatPageText(int nFormat, int nPage, int nPageCount) {
  const CString n = FormatNumberWithPrefs(nPage);
  const CString count = FormatNumberWithPrefs(nPageCount);
  CString page;
  page.LoadString(IDS_STATUS_PAGE);
  switch (nFormat) {
    case 2: return page + u" " + n;
    case 3: return u"- " + n + u" -";
    case 4: return n + u" / " + count;
    case 5: return page + u" " + n + u" / " + count;
    case 6: return u"- " + n + u" / " + count + u" -";
    default: return n;
  }
}

int CPageNumberReserve::PageCount() const { return m_pDocument ? m_pDocument->m_nPageCount : 1; }

int CPageNumberReserve::PageOfDrawing(CDC* pDC, const CRect& rectVisible) const {
  if (pDC && pDC->IsPrinting()) return m_pDocument ? m_pDocument->m_nPrintPage : 1;
  const int top = m_rect.top + rectVisible.top;
  const int height = m_pDocument ? m_pDocument->m_nPageHeight : 0;
  // Before the view knows its page height there is one page.
  if (height <= 0) return 1;
  // With a page height of 1000, a top at 2300 gives 2300 / 1000 + 1 = page 3. A top above the
  // first page would give zero or less, which is raised to 1.
  return std::max(top / height + 1, 1);
}

void CPageNumberReserve::ShowPageNumber(int nPage) {
  const int count = PageCount();
  // Replacing the text at each paint would be wasted work, so an unchanged page, format and count
  // end here.
  if (nPage == m_nShownPage && m_nFormat == m_nShownFormat && count == m_nShownPageCount) return;
  m_nShownPage = nPage;
  m_nShownFormat = m_nFormat;
  m_nShownPageCount = count;
  ReplaceWholeText(FormatPageText(m_nFormat, nPage, count));
}

void CPageNumberReserve::Draw(CDC* pDC, const CRect& rectVisible) {
  const int page = PageOfDrawing(pDC, rectVisible);
  // Printing leaves m_nPage at the last page seen on screen, which the format menu uses for its
  // sample texts.
  if (!pDC || !pDC->IsPrinting()) m_nPage = page;
  ShowPageNumber(page);
  CStaticTextReserve::Draw(pDC, rectVisible);
}

void CPageNumberReserve::Activate(int nState) {
  // The next drawing writes the real page.
  ShowPageNumber(-1);
  CStaticTextReserve::Activate(nState);
}

// ---- archive ----

void CPageNumberReserve::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    // The base class tag precedes the base data because loading reads the schema and this tag
    // together before anything else.
    ar.SerializeClass(RUNTIME_CLASS(CStaticTextReserve));
    CStaticTextReserve::Serialize(ar);
    ar << static_cast<LONG>(m_nFormat);
    model_archive::WriteZeros(ar, 64);
    return;
  }
  const UINT schema = ReadSchemaAndBaseTag(ar, kSchema, RUNTIME_CLASS(CStaticTextReserve));
  CStaticTextReserve::Serialize(ar);
  LONG format = 2;
  ar >> format;
  // Schema 1 archives have no reserved block; skipping 64 bytes there would eat into the next
  // object's data.
  if (schema >= 2) model_archive::SkipBytes(ar, 64, CArchiveException::endOfFile);
  m_nFormat = static_cast<int>(format);
  m_nShownPage = -1;
}

// ---- commands ----

BOOL CPageNumberReserve::FillFormatMenu(CKXMenu& menu) {
  std::vector<TPopupDesc> descs(kFormats);
  for (int i = 0; i < kFormats; ++i) {
    descs[static_cast<size_t>(i)].m_nKind = TPopupDesc::kText;
    descs[static_cast<size_t>(i)].m_nValue = i;
    // Each entry shows the current page in its own format; entry i stands for format i + 1.
    descs[static_cast<size_t>(i)].m_strText = FormatPageText(i + 1, m_nPage, PageCount());
  }
  return menu.BuildFromDescs(kFormats, descs.data(), -1, 0, TRUE, ID_PAGE_NUMBER_FORMAT);
}

BOOL CPageNumberReserve::BuildContextMenu() {
  if (!CStaticTextReserve::BuildContextMenu()) return FALSE;
  m_pMenu->AppendTextItem(MF_SEPARATOR);
  auto* formats = new CKXMenu;
  // A popup that could not be filled is attached to no menu, so it is deleted here.
  if (FillFormatMenu(*formats)) m_pMenu->AppendPopup(formats, KXMenuTextFromResource(ID_PAGE_NUMBER_FORMAT));
  else delete formats;
  m_pMenu->RemoveExtraSeparators();
  return TRUE;
}

BOOL CPageNumberReserve::OnCommand(UINT nID) {
  CWaitCursor wait;
  SelectAllText();
  if (nID == ID_PAGE_NUMBER_FORMAT) {
    // The pick arrives later as a separate command from a shared number range; this field tells
    // which popup it belongs to. FALSE is returned because nothing has changed yet.
    m_nPendingFillInCommand = ID_PAGE_NUMBER_FORMAT;
    CKXMenu menu;
    if (FillFormatMenu(menu)) FrameTrackMenuUnderToolbarButton(ID_PAGE_NUMBER_FORMAT, &menu);
    menu.DestroyAll();
    return FALSE;
  }
  if (nID >= kFirstPagePick && nID < kFirstPagePick + kFormats && m_nPendingFillInCommand == ID_PAGE_NUMBER_FORMAT) {
    // Pick 54003 gives 3 + 1 = format 4.
    const int format = static_cast<int>(nID - kFirstPagePick) + 1;
    const BOOL changed = format != m_nFormat;
    if (changed) {
      // The shown format keeps the old value, so ShowPageNumber sees a difference and rewrites the
      // text.
      m_nShownFormat = m_nFormat;
      m_nFormat = format;
    }
    if (m_pDocument) m_pDocument->UpdateViewsAndBars(nullptr, HINT_RESERVE, this);
    return changed;
  }
  return CStaticTextReserve::OnCommand(nID);
}

void CPageNumberReserve::OnUpdateCommandUI(CCmdUI* pCmdUI) {
  if (!pCmdUI) return;
  const UINT id = pCmdUI->m_nID;
  auto* menu = dynamic_cast<CKXMenu*>(pCmdUI->m_pMenu);
  if (id >= kFirstPagePick && id < kFirstPagePick + kFormats && menu && menu->m_nMenuId == ID_PAGE_NUMBER_FORMAT) {
    // A popup opened from the context menu does not pass through the toolbar command, so the
    // pending command is set here, before the pick arrives.
    m_nPendingFillInCommand = ID_PAGE_NUMBER_FORMAT;
    pCmdUI->Enable(TRUE);
    pCmdUI->SetCheck(static_cast<int>(id - kFirstPagePick) + 1 == m_nFormat);
    return;
  }
  if (id == ID_PAGE_NUMBER_FORMAT) {
    pCmdUI->Enable(TRUE);
    return;
  }
  CStaticTextReserve::OnUpdateCommandUI(pCmdUI);
}

// ---- settings ----

void CPageNumberReserve::SaveSettings(BOOL bFullPath, const CString& strProfile) {
  // The key is already resolved by GetSettingsKey, hence TRUE for a full path; loading builds it
  // the same way.
  SaveSettingsOf(*this, TRUE, GetSettingsKey(bFullPath, strProfile));
}

BOOL CPageNumberReserve::LoadSettings(BOOL bFullPath, const CString& strProfile) {
  return LoadSettingsOf(*this, TRUE, GetSettingsKey(bFullPath, strProfile));
}

BOOL CPageNumberReserve::ExchangeSettings(CSettingsExchange& x) {
  return ExchangeFormatSettings(x, 1, kFormats, 2, m_nFormat);
}
