// The property sheet as the program's export and settings sheets use it: OK and Cancel only, a page
// that ends the sheet from its own OnOK, the sheet ended by the program; and the date and time pickers
// its pages hold.
#include <gtest/gtest.h>

#include <QDateTimeEdit>

#include "AppGui.h"
#include "DateTimeCtrl.h"
#include "MsgMap.h"
#include "PropertySheet.h"
#include "Resources.h"
#include "TestInput.h"
#include "WndImpl.h"

namespace {

constexpr UINT kPageId = 64100, kDate = 201, kTime = 202, kEdit = 203;

const QRcDialogItem kItems[] = {
    {WS_CHILD | WS_VISIBLE | WS_TABSTOP | DTS_SHORTDATEFORMAT, 0, 0, 7, 7, 80, 14, kDate, 0, u"SysDateTimePick32", u"", 0},
    {WS_CHILD | WS_VISIBLE | WS_TABSTOP | DTS_TIMEFORMAT, 0, 0, 7, 25, 80, 14, kTime, 0, u"SysDateTimePick32", u"", 0},
    {WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_BORDER, 0, 0, 7, 43, 80, 14, kEdit, QRC_CLASS_EDIT, u"Edit", u"", 0},
};
const QRcDialog kPage = {kPageId, nullptr, FALSE, WS_CHILD | DS_SETFONT | DS_CONTROL | WS_CAPTION, 0, 0, 0, 0, 150, 70,
                         u"Dates", nullptr, 0, nullptr, 8, FW_NORMAL, 0, DEFAULT_CHARSET, u"MS Shell Dlg",
                         kItems, static_cast<UINT>(std::size(kItems))};

// A page that ends its sheet from its own OnOK (as Enter in one of its edits does) and counts what
// the sheet asked of it; it records the pickers' notifications.
class CEndingPage : public CPropertyPage {
 public:
  CEndingPage() : CPropertyPage(kPageId) {
    m_psp.dwFlags |= PSP_DLGINDIRECT;
    m_psp.pResource = &kPage;
  }
  BOOL OnKillActive() override {
    ++m_nKillActive;
    return TRUE;
  }
  void OnOK() override {
    ++m_nOK;
    if (m_pSheet) m_pSheet->PressButton(PSBTN_OK);
  }
  BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override {
    const auto* nm = reinterpret_cast<const NMDATETIMECHANGE*>(lParam);
    if (nm->nmhdr.code == DTN_DATETIMECHANGE) m_changes.push_back({static_cast<UINT>(nm->nmhdr.idFrom), nm->st});
    return CPropertyPage::OnNotify(wParam, lParam, pResult);
  }
  int m_nKillActive = 0, m_nOK = 0;
  std::vector<std::pair<UINT, SYSTEMTIME>> m_changes;
};

std::function<void(CPropertySheet*)> g_onShown;
void Shown(CPropertySheet* pSheet) {
  if (g_onShown) g_onShown(pSheet);
}

struct ShownHook {
  explicit ShownHook(std::function<void(CPropertySheet*)> f) {
    g_onShown = std::move(f);
    CPropertySheet::s_pfnModalShown = &Shown;
  }
  ~ShownHook() {
    CPropertySheet::s_pfnModalShown = nullptr;
    g_onShown = nullptr;
  }
};

}  // namespace

TEST(PropertySheet, EndsOnceWithTheResultOfThePageOrTheProgram) {
  QEnsureApplication();
  struct Case {
    const char* name;
    std::function<void(CPropertySheet*, CEndingPage*)> act;
    INT_PTR result;
    int killActive, ok;
  } cases[] = {
      {"Enter in a page's edit", [](CPropertySheet*, CEndingPage* p) { QTestKey(p->GetDlgItem(kEdit), VK_RETURN); }, IDOK, 1, 2},
      {"the sheet's OK", [](CPropertySheet* s, CEndingPage*) { QTestClick(s->GetDlgItem(IDOK)); }, IDOK, 1, 1},
      {"the sheet's Cancel", [](CPropertySheet* s, CEndingPage*) { QTestClick(s->GetDlgItem(IDCANCEL)); }, IDCANCEL, 0, 0},
      {"Escape in a page's edit", [](CPropertySheet*, CEndingPage* p) { QTestKey(p->GetDlgItem(kEdit), VK_ESCAPE); }, IDCANCEL, 0, 0},
      {"Escape on the sheet's OK", [](CPropertySheet* s, CEndingPage*) { QTestKey(s->GetDlgItem(IDOK), VK_ESCAPE); }, IDCANCEL, 0, 0},
      {"Escape on the sheet", [](CPropertySheet* s, CEndingPage*) { QTestKey(s, VK_ESCAPE); }, IDCANCEL, 0, 0},
      {"ended by the program", [](CPropertySheet* s, CEndingPage*) { s->EndDialog(IDCANCEL); }, IDCANCEL, 0, 0},
  };
  // Alone, and over an owner window that the sheet disables while it stands.
  CWnd owner;
  ASSERT_TRUE(owner.CreateEx(0, AfxRegisterWndClass(0), u"Owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 400, 300,
                             nullptr, nullptr));
  for (CWnd* pOwner : {static_cast<CWnd*>(nullptr), &owner})
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SCOPED_TRACE(pOwner ? "over an owner" : "alone");
    CEndingPage page;
    CPropertySheet sheet(u"Export", pOwner);
    BOOL ownerEnabled = TRUE;
    sheet.AddPage(&page);
    std::vector<UINT> buttons;
    ShownHook hook([&](CPropertySheet* s) {
      // Only OK and Cancel below the pages: no Help, no Apply.
      for (CWnd* w = s->GetWindow(GW_CHILD); w; w = w->GetWindow(GW_HWNDNEXT))
        if (w->IsKindOf(RUNTIME_CLASS(CButton)))
          buttons.push_back(static_cast<UINT>(w->GetDlgCtrlID()));
      ownerEnabled = owner.IsWindowEnabled();
      page.GetDlgItem(kEdit)->SetFocus();
      c.act(s, &page);
    });
    EXPECT_EQ(sheet.DoModal(), c.result);
    EXPECT_EQ(buttons, (std::vector<UINT>{IDOK, IDCANCEL}));
    EXPECT_EQ(page.m_nKillActive, c.killActive);
    EXPECT_EQ(page.m_nOK, c.ok);
    EXPECT_FALSE(sheet.GetSafeHwnd());
    EXPECT_EQ(ownerEnabled, pOwner == nullptr);
    EXPECT_TRUE(owner.IsWindowEnabled());
  }
  owner.DestroyWindow();
}

TEST(DateTimeCtrl, KeepsTheTimeSetAndTellsTheParentOfTheUsersChange) {
  QEnsureApplication();
  CEndingPage page;
  CPropertySheet sheet(u"Export");
  sheet.AddPage(&page);
  ASSERT_TRUE(sheet.Create());
  auto* date = static_cast<CDateTimeCtrl*>(page.GetDlgItem(kDate));
  auto* time = static_cast<CDateTimeCtrl*>(page.GetDlgItem(kTime));
  ASSERT_TRUE(date && time);
  const CTime values[] = {CTime(2008, 12, 31, 13, 5, 0), CTime(1999, 1, 1, 0, 0, 59), CTime(2026, 7, 4, 23, 59, 30)};
  for (const CTime& t : values) {
    for (CDateTimeCtrl* picker : {date, time}) {
      ASSERT_TRUE(picker->SetTime(t));
      CTime back;
      EXPECT_EQ(picker->GetTime(back), static_cast<DWORD>(GDT_VALID));
      EXPECT_EQ(back.GetTime(), t.GetTime());
    }
  }
  // The program's changes are not the user's.
  EXPECT_TRUE(page.m_changes.empty());
  // Up on the time picker's first field steps the hour.
  time->SetTime(CTime(2008, 12, 31, 13, 5, 0));
  time->SetFocus();
  QTestKey(time, VK_UP);
  ASSERT_EQ(page.m_changes.size(), 1u);
  EXPECT_EQ(page.m_changes[0].first, kTime);
  EXPECT_EQ(page.m_changes[0].second.wHour, 14);
  EXPECT_EQ(page.m_changes[0].second.wMinute, 5);
  // A date picker opens a calendar, a time picker steps; the texts read as set.
  auto* dateEdit = qobject_cast<QDateTimeEdit*>(date->QImpl()->outer.data());
  auto* timeEdit = qobject_cast<QDateTimeEdit*>(time->QImpl()->outer.data());
  ASSERT_TRUE(dateEdit && timeEdit);
  EXPECT_TRUE(dateEdit->calendarPopup());
  EXPECT_FALSE(timeEdit->calendarPopup());
  EXPECT_EQ(dateEdit->text().toStdString(), "04/07/2026");
  EXPECT_EQ(timeEdit->text().toStdString(), "14:05:00");
}
