/*
 * Shows one moment as text in a format picked among those of the interface language.
 * UpdateDateTexts writes the moment and a sample date in all the formats kept, and
 * ShowSelectedFormat puts the chosen text into the control when m_nFormat differs from
 * m_nShownFormat. Commands, loading and settings therefore only change these numbers, and the next
 * Draw or Activate brings the control up to date. Code that changes the moment under an unchanged
 * format has to set m_nShownFormat to -1, or the old text stays.
 */
#include "DateReserve.h"

#include "Archive.h"
#include "CmdTarget.h"
#include "CmdUI.h"
#include "DateFormat.h"
#include "DateFormats.h"
#include "DocWindows.h"
#include "FrameHost.h"
#include "KXDocument.h"
#include "KXMenu.h"
#include "ModelArchive.h"
#include "ProfileAccess.h"
#include "resource.h"

IMPLEMENT_SERIAL(CDateReserve, CStaticTextReserve, VERSIONABLE_SCHEMA | 2)

const SYSTEMTIME CDateReserve::kSampleDate = {2004, 2, 4, 5, 9, 5, 32, 0};

namespace {
constexpr UINT kFirstDatePick = 54000;

// The limit counts a terminator, so at most 127 characters remain: a text of 127 passes unchanged,
// one of 200 is cut.
CString Slot(const CString& text) {
  return text.GetLength() < CDateReserve::kSlotLength ? text : text.Left(CDateReserve::kSlotLength - 1);
}
}  // namespace

CDateReserve::CDateReserve() {
  m_bLockedDate = FALSE;
  InitDefaults();
  m_bLockedDate = TRUE;
}

CDateReserve::CDateReserve(CView* pView, const CRect& rect, int nBankPosition)
    : CStaticTextReserve(pView, rect, nBankPosition) {
  // Unlocked for the length of the constructor, because UpdateDateTexts takes the current time
  // only then; locked from the start, the date would stay all zero.
  m_bLockedDate = FALSE;
  InitDefaults();
  // The moment of creation, then kept.
  UpdateDateTexts();
  m_bLockedDate = TRUE;
}

void CDateReserve::InitDefaults() {
  m_nToolbarId = IDR_DATE_TOOLBAR;
  m_nSettingsSectionId = IDS_DATE_SECTION;
  m_bZScale = FALSE;
  m_nLocale = InterfaceLocale(DocWindows().GetInterfaceLanguage());
  m_nFormat = 0;
  // Differs from the format 0 set above, so the first ShowSelectedFormat writes the text.
  m_nShownFormat = -1;
  m_nFormatCount = 0;
  SetBackground(7, m_bTransparent);
}

CReserve* CDateReserve::Clone() const {
  auto* p = new CDateReserve;
  CopyStaticTo(*p);
  // Resets the format, locale and background, so the values of the source are copied after it.
  // UpdateDateTexts comes last because it needs the copied date and lock; an unlocked copy takes
  // the current time instead.
  p->InitDefaults();
  p->m_bLockedDate = m_bLockedDate;
  p->m_Date = m_Date;
  p->m_nLocale = m_nLocale;
  p->SetBackground(m_BkColor, m_bTransparent);
  p->m_nFormat = m_nFormat;
  p->UpdateDateTexts();
  return p;
}

void CDateReserve::UpdateDateTexts() {
  m_nLocale = InterfaceLocale(DocWindows().GetInterfaceLanguage());
  if (!m_bLockedDate) GetLocalTime(&m_Date);
  const std::vector<CString> formats = LocaleDateTimeFormats(m_nLocale);
  m_nFormatCount = 0;
  // Formats beyond the 64 slots are dropped. m_nFormatCount ends as the number of slots written,
  // and the getters refuse any index from there on, so texts left from a longer list are not
  // shown.
  for (size_t i = 0; i < formats.size() && i < static_cast<size_t>(kSlots); ++i) {
    m_DateTexts[i] = Slot(FormatMoment(m_nLocale, m_Date, formats[i]));
    m_SampleTexts[i] = Slot(FormatMoment(m_nLocale, kSampleDate, formats[i]));
    ++m_nFormatCount;
  }
}

int CDateReserve::GetShownFormatIndex() const {
  // With 40 formats and m_nFormat 50 the first format is shown, while m_nFormat itself stays 50
  // and is stored as such.
  return m_nFormat >= 0 && m_nFormat < m_nFormatCount ? m_nFormat : 0;
}

void CDateReserve::ShowSelectedFormat() {
  // The control is rewritten only on a change, which lets Draw call this on every drawing.
  if (m_nFormat == m_nShownFormat) return;
  m_nShownFormat = m_nFormat;
  ReplaceWholeText(GetDateText(GetShownFormatIndex()));
}

void CDateReserve::Draw(CDC* pDC, const CRect& rectVisible) {
  ShowSelectedFormat();
  CStaticTextReserve::Draw(pDC, rectVisible);
}

void CDateReserve::Activate(int nState) {
  UpdateDateTexts();
  // An unlocked date shows the time it just took.
  if (!m_bLockedDate) m_nShownFormat = -1;
  ShowSelectedFormat();
  CStaticTextReserve::Activate(nState);
}

// ---- archive ----

void CDateReserve::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    ar.SerializeClass(RUNTIME_CLASS(CStaticTextReserve));
    CStaticTextReserve::Serialize(ar);
    ar << static_cast<LONG>(m_nFormat) << static_cast<LONG>(m_bLockedDate) << static_cast<DWORD>(m_nLocale);
    // The eight words go out in this order and are read back in the same one; changing either side
    // alone would mix up the date.
    for (WORD w : {m_Date.wYear, m_Date.wMonth, m_Date.wDayOfWeek, m_Date.wDay, m_Date.wHour, m_Date.wMinute,
                   m_Date.wSecond, m_Date.wMilliseconds})
      ar << w;
    model_archive::WriteZeros(ar, 64);
    return;
  }
  const UINT schema = ReadSchemaAndBaseTag(ar, kSchema, RUNTIME_CLASS(CStaticTextReserve));
  CStaticTextReserve::Serialize(ar);
  LONG format = 0, locked = 1;
  DWORD locale = 0;
  ar >> format >> locked >> locale;
  SYSTEMTIME date{};
  for (WORD* w : {&date.wYear, &date.wMonth, &date.wDayOfWeek, &date.wDay, &date.wHour, &date.wMinute, &date.wSecond,
                  &date.wMilliseconds})
    ar >> *w;
  // Schema 1 ends with the date and has no reserved bytes to skip.
  if (schema >= 2) model_archive::SkipBytes(ar, 64, CArchiveException::endOfFile);
  // Any index is kept: one beyond the formats of this language shows the first.
  m_nFormat = static_cast<int>(format);
  m_bLockedDate = locked != 0;
  m_nLocale = locale;
  m_Date = date;
  // The base class has loaded some text into the control; -1 makes the next drawing replace it.
  m_nShownFormat = -1;
  // Replaces the locale just read by that of the interface language and, when the date is
  // unlocked, the stored moment by the current time.
  UpdateDateTexts();
}

// ---- commands ----

BOOL CDateReserve::FillFormatMenu(CKXMenu& menu) {
  // The entries show the sample date, not the frame's own. Without formats nothing is built, and
  // the caller deletes its empty menu.
  if (m_nFormatCount < 1) return FALSE;
  std::vector<TPopupDesc> descs(static_cast<size_t>(m_nFormatCount));
  for (int i = 0; i < m_nFormatCount; ++i) {
    descs[static_cast<size_t>(i)].m_nKind = TPopupDesc::kText;
    descs[static_cast<size_t>(i)].m_nValue = i;
    descs[static_cast<size_t>(i)].m_strText = m_SampleTexts[static_cast<size_t>(i)];
  }
  return menu.BuildFromDescs(m_nFormatCount, descs.data(), -1, 0, TRUE, ID_DATE_FORMAT);
}

BOOL CDateReserve::BuildContextMenu() {
  if (!CStaticTextReserve::BuildContextMenu()) return FALSE;
  m_pMenu->AppendTextItem(MF_SEPARATOR);
  auto* formats = new CKXMenu;
  // A filled menu is handed over to m_pMenu; one that could not be filled is deleted here.
  if (FillFormatMenu(*formats)) m_pMenu->AppendPopup(formats, KXMenuTextFromResource(ID_DATE_FORMAT));
  else delete formats;
  m_pMenu->AppendTextItem(0, ID_DATE_LOCK, KXMenuTextFromResource(ID_DATE_LOCK));
  m_pMenu->RemoveExtraSeparators();
  return TRUE;
}

BOOL CDateReserve::OnCommand(UINT nID) {
  CWaitCursor wait;
  SelectAllText();
  if (nID == ID_DATE_FORMAT) {
    // First of two steps: this notes what the next pick is for and drops the submenu. The pick
    // then arrives as a command of its own, for example 54005 for format 5.
    m_nPendingFillInCommand = ID_DATE_FORMAT;
    if (m_pMenu && !m_pMenu->m_hMenu) BuildContextMenu();
    if (CKXMenu* sub = m_pMenu && m_pMenu->m_hMenu ? m_pMenu->GetSubMenuById(ID_DATE_FORMAT) : nullptr)
      FrameTrackMenuUnderToolbarButton(ID_DATE_FORMAT, sub);
    return FALSE;
  }
  if (nID >= kFirstDatePick && nID < kFirstDatePick + kSlots && m_nPendingFillInCommand == ID_DATE_FORMAT) {
    const int pick = static_cast<int>(nID - kFirstDatePick);
    const BOOL changed = pick != m_nFormat;
    if (changed) {
      // The shown format is set to the old selection, which differs from the pick, so the next
      // drawing replaces the text.
      m_nShownFormat = m_nFormat;
      m_nFormat = pick;
    }
    if (m_pDocument) m_pDocument->UpdateViewsAndBars(nullptr, HINT_RESERVE, this);
    return changed;
  }
  if (nID == ID_DATE_LOCK) {
    // Locking keeps the moment as it is; unlocking takes the current time at once.
    m_bLockedDate = !m_bLockedDate;
    if (!m_bLockedDate) {
      UpdateDateTexts();
      // The moment changed under the same format: show it.
      m_nShownFormat = -1;
      if (m_pDocument) m_pDocument->UpdateViewsAndBars(nullptr, HINT_RESERVE, this);
    }
    return TRUE;
  }
  return CStaticTextReserve::OnCommand(nID);
}

void CDateReserve::OnUpdateCommandUI(CCmdUI* pCmdUI) {
  if (!pCmdUI) return;
  const UINT id = pCmdUI->m_nID;
  auto* menu = dynamic_cast<CKXMenu*>(pCmdUI->m_pMenu);
  // The id range alone does not tell which menu an entry belongs to, so the menu's own id is
  // checked as well.
  if (id >= kFirstDatePick && id < kFirstDatePick + kSlots && menu && menu->m_nMenuId == ID_DATE_FORMAT) {
    // Showing the entry is enough to note the format command as pending. A pick from the context
    // menu, which is not preceded by ID_DATE_FORMAT, is accepted for that reason.
    m_nPendingFillInCommand = ID_DATE_FORMAT;
    pCmdUI->Enable(TRUE);
    pCmdUI->SetCheck(static_cast<int>(id - kFirstDatePick) == m_nFormat);
    return;
  }
  if (id == ID_DATE_FORMAT) {
    pCmdUI->Enable(TRUE);
    return;
  }
  if (id == ID_DATE_LOCK) {
    pCmdUI->Enable(TRUE);
    pCmdUI->SetCheck(m_bLockedDate != 0);
    return;
  }
  CStaticTextReserve::OnUpdateCommandUI(pCmdUI);
}

// ---- settings ----

void CDateReserve::SaveSettings(BOOL bFullPath, const CString& strProfile) {
  SaveSettingsOf(*this, TRUE, GetSettingsKey(bFullPath, strProfile));
}

BOOL CDateReserve::LoadSettings(BOOL bFullPath, const CString& strProfile) {
  return LoadSettingsOf(*this, TRUE, GetSettingsKey(bFullPath, strProfile));
}

BOOL CDateReserve::ExchangeSettings(CSettingsExchange& x) {
  // The selection is exchanged with 0 and kSlots - 1 as limits, not the number of formats of the
  // current language; GetShownFormatIndex deals with one beyond that number.
  if (!ExchangeFormatSettings(x, 0, kSlots - 1, 0, m_nFormat)) return FALSE;
  x.Bool(u"m_bLockedDate", m_bLockedDate, 1);
  if (x.IsLoading()) m_nShownFormat = -1;
  return TRUE;
}
