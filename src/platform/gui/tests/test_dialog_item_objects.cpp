// The objects dialog items come with: of the control class their window class stands for, so that the
// dialogs' casts of GetDlgItem hold; replaced by the object that subclasses the item.
#include <gtest/gtest.h>

#include <typeinfo>

#include "AppGui.h"
#include "CommonControls.h"
#include "Controls.h"
#include "DateTimeCtrl.h"
#include "Dialog.h"
#include "Resources.h"
#include "RichEdit.h"
#include "TestTables.h"
#include "WndImpl.h"

namespace {

// Two tests create their dialog from this id, and GetDlgItem then looks the items up by 201 to
// 214.
constexpr UINT kItemsDlg = 9101;

// The first six rows carry a class code as well as a name. From 207 on the code is 0, so the name
// is what tells the control class. The ids must agree with the cases table in the first test,
// which pairs them with the expected types.
const QRcDialogItem kItemObjects[] = {
    {WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 0, 0, 5, 5, 40, 12, 201, QRC_CLASS_BUTTON, u"Button", u"Push", 0},
    {WS_CHILD | WS_VISIBLE | WS_BORDER, 0, 0, 5, 20, 40, 12, 202, QRC_CLASS_EDIT, u"Edit", u"", 0},
    {WS_CHILD | WS_VISIBLE, 0, 0, 5, 35, 40, 8, 203, QRC_CLASS_STATIC, u"Static", u"Label", 0},
    {WS_CHILD | WS_VISIBLE | WS_BORDER, 0, 0, 5, 45, 40, 30, 204, QRC_CLASS_LISTBOX, u"ListBox", u"", 0},
    {WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST, 0, 0, 5, 80, 40, 60, 205, QRC_CLASS_COMBOBOX, u"ComboBox", u"", 0},
    {WS_CHILD | WS_VISIBLE | SBS_HORZ, 0, 0, 5, 95, 40, 10, 206, QRC_CLASS_SCROLLBAR, u"ScrollBar", u"", 0},
    {WS_CHILD | WS_VISIBLE, 0, 0, 60, 5, 40, 12, 207, 0, u"msctls_trackbar32", u"", 0},
    {WS_CHILD | WS_VISIBLE, 0, 0, 60, 20, 10, 12, 208, 0, u"msctls_updown32", u"", 0},
    {WS_CHILD | WS_VISIBLE, 0, 0, 60, 35, 40, 8, 209, 0, u"msctls_progress32", u"", 0},
    {WS_CHILD | WS_VISIBLE, 0, 0, 60, 45, 40, 30, 210, 0, u"SysTabControl32", u"", 0},
    {WS_CHILD | WS_VISIBLE, 0, 0, 110, 5, 40, 30, 211, 0, u"SysListView32", u"", 0},
    {WS_CHILD | WS_VISIBLE, 0, 0, 110, 40, 40, 30, 212, 0, u"SysTreeView32", u"", 0},
    {WS_CHILD | WS_VISIBLE, 0, 0, 110, 75, 40, 12, 213, 0, u"SysDateTimePick32", u"", 0},
    {WS_CHILD | WS_VISIBLE | WS_BORDER, 0, 0, 110, 90, 40, 20, 214, 0, u"RichEdit20W", u"", 0},
};

// The item count comes from std::size, so a row added to kItemObjects reaches the dialog without a
// second edit.
const QRcDialog kItemDialogs[] = {
    {kItemsDlg, nullptr, TRUE, DS_SETFONT | WS_POPUP | WS_CAPTION, 0, 0, 0, 0, 160, 120, u"Items", nullptr, 0, nullptr, 8,
     400, 0, 1, u"MS Shell Dlg", kItemObjects, static_cast<UINT>(std::size(kItemObjects))},
};

// The braces zero the whole struct, so the tables not named here stay empty. nDialogs is written
// by hand and has to follow the length of kItemDialogs.
QResourceTables MakeItemTables() {
  QResourceTables t{};
  t.pDialogs = kItemDialogs;
  t.nDialogs = 1;
  return t;
}
const QResourceTables g_itemTables = MakeItemTables();

// Declare it before the dialog in a test: locals are destroyed in reverse order, so the tables
// then outlast the dialog built from them.
struct ItemResourceScope : QTablesScope {
  ItemResourceScope() : QTablesScope(g_itemTables) {}
};

// typeid on a type builds no object, and the type_info it refers to lives until the program ends,
// so the cases table can hold plain references to it.
template <class T>
const std::type_info& StandInType() {
  return typeid(QStandIn<T>);
}

}  // namespace

TEST(DialogItemObjects, EachItemIsAnObjectOfItsControlClass) {
  ItemResourceScope res;
  CDialog dlg(kItemsDlg);
  ASSERT_TRUE(dlg.Create(kItemsDlg));
  const struct {
    int id;
    const std::type_info& type;
  } cases[] = {
      {201, StandInType<CButton>()},        {202, StandInType<CEdit>()},         {203, StandInType<CStatic>()},
      {204, StandInType<CListBox>()},       {205, StandInType<CComboBox>()},     {206, StandInType<CScrollBar>()},
      {207, StandInType<CSliderCtrl>()},    {208, StandInType<CSpinButtonCtrl>()}, {209, StandInType<CProgressCtrl>()},
      {210, StandInType<CTabCtrl>()},       {211, StandInType<CListCtrl>()},     {212, StandInType<CTreeCtrl>()},
      {213, StandInType<CDateTimeCtrl>()},  {214, StandInType<CRichEditCtrl>()},
  };
  for (const auto& c : cases) {
    CWnd* p = dlg.GetDlgItem(c.id);
    ASSERT_NE(p, nullptr) << c.id;
    // The comparison is exact: typeid of the dereferenced pointer gives the dynamic type, so an
    // object of CButton itself would fail where QStandIn<CButton> is expected, although a
    // dynamic_cast would accept it.
    EXPECT_EQ(typeid(*p), c.type) << c.id << ": " << typeid(*p).name();
    // The same object on every call, and the one the handle maps to.
    EXPECT_EQ(dlg.GetDlgItem(c.id), p) << c.id;
    EXPECT_EQ(CWnd::FromHandle(p->m_hWnd), p) << c.id;
  }
  // The control class's own calls work through it.
  auto* combo = dynamic_cast<CComboBox*>(dlg.GetDlgItem(205));
  // The cast yields null if item 205 were a bare CWnd, so this guards the calls below.
  ASSERT_NE(combo, nullptr);
  combo->AddString(u"one");
  EXPECT_EQ(combo->GetCount(), 1);
  dlg.DestroyWindow();
}

TEST(DialogItemObjects, SubclassingObjectIsReturnedAndGoneWithTheControl) {
  ItemResourceScope res;
  CDialog dlg(kItemsDlg);
  ASSERT_TRUE(dlg.Create(kItemsDlg));
  CListBox list;
  ASSERT_TRUE(list.SubclassDlgItem(204, &dlg));
  EXPECT_EQ(dlg.GetDlgItem(204), &list);
  // The plain CListBox type, not QStandIn<CListBox>, shows that the caller's own object answers.
  EXPECT_EQ(typeid(*dlg.GetDlgItem(204)), typeid(CListBox));
  // Handing the window back gives it a stand-in of its class again.
  const HWND h = list.UnsubclassWindow();
  // The window outlives the detaching, so its handle comes back non-null and the id can still be
  // looked up.
  ASSERT_NE(h, nullptr);
  CWnd* back = dlg.GetDlgItem(204);
  ASSERT_NE(back, nullptr);
  EXPECT_NE(back, &list);
  EXPECT_EQ(typeid(*back), StandInType<CListBox>());
  // A destroyed control leaves no object behind its id.
  dlg.GetDlgItem(201)->DestroyWindow();
  // Item 201 is destroyed while the dialog stands, so the null comes from the lost control and not
  // from a lost parent.
  EXPECT_EQ(dlg.GetDlgItem(201), nullptr);
  dlg.DestroyWindow();
}
