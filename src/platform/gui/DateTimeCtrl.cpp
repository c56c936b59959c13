/*
 * Runs a date or time picker on a QDateTimeEdit that is driven by window messages. One function
 * builds the Qt widget and reports its changes to the parent, another answers the messages that
 * read and set the value, and the class's getters and setters and the dialog exchange work by
 * sending those messages. The setter and the change report share the widget's "qprog" property, so
 * that a value set by the program is not reported as the user's.
 */
#include "DateTimeCtrl.h"

#include <QDateTimeEdit>

#include "Dialog.h"
#include "WndImpl.h"

IMPLEMENT_DYNAMIC(CDateTimeCtrl, CWnd)

namespace {

QDateTime FromSystemTime(const SYSTEMTIME& st) {
  return QDateTime(QDate(st.wYear, st.wMonth, st.wDay), QTime(st.wHour, st.wMinute, st.wSecond));
}

SYSTEMTIME ToSystemTime(const QDateTime& t) {
  SYSTEMTIME st{};
  st.wYear = static_cast<WORD>(t.date().year());
  st.wMonth = static_cast<WORD>(t.date().month());
  // Qt numbers Monday 1 to Sunday 7, SYSTEMTIME Sunday 0 to Saturday 6: 7 % 7 gives 0 for Sunday
  // and the other days keep their number.
  st.wDayOfWeek = static_cast<WORD>(t.date().dayOfWeek() % 7);
  st.wDay = static_cast<WORD>(t.date().day());
  st.wHour = static_cast<WORD>(t.time().hour());
  st.wMinute = static_cast<WORD>(t.time().minute());
  st.wSecond = static_cast<WORD>(t.time().second());
  return st;
}

}  // namespace

QWidget* QCreateDateTimeControl(QWndImpl* p, QWidget* parent) {
  auto* edit = new QDateTimeEdit(QDateTime::currentDateTime(), parent);
  // DTS_TIMEFORMAT (0x0009) contains the DTS_UPDOWN bit (0x0001), so the whole mask is compared; a
  // plain nonzero test would take an up-down date picker for a time picker.
  const bool bTime = (p->style & DTS_TIMEFORMAT) == DTS_TIMEFORMAT;
  edit->setDisplayFormat(bTime ? u"HH:mm:ss"_qs : (p->style & DTS_LONGDATEFORMAT) ? u"dddd d MMMM yyyy"_qs : u"dd/MM/yyyy"_qs);
  edit->setCalendarPopup(!bTime && !(p->style & DTS_UPDOWN));
  // The signal handler keeps the handle, not p, and looks it up at each change, so a signal that
  // comes after the window's record is gone finds nothing and is dropped.
  const HWND h = p->hWnd;
  QObject::connect(edit, &QDateTimeEdit::dateTimeChanged, edit, [h](const QDateTime& t) {
    QWndImpl* q = QWndImpl::FromHandle(h);
    if (!q || !q->hParent || q->outer->property("qprog").toBool()) return;
    NMDATETIMECHANGE nm{};
    nm.nmhdr.hwndFrom = q->hWnd;
    nm.nmhdr.idFrom = q->id;
    nm.nmhdr.code = DTN_DATETIMECHANGE;
    nm.dwFlags = GDT_VALID;
    nm.st = ToSystemTime(t);
    ::SendMessage(q->hParent, WM_NOTIFY, q->id, reinterpret_cast<LPARAM>(&nm));
  });
  return edit;
}

LRESULT QDateTimeControlProc(QWndImpl* p, UINT message, WPARAM, LPARAM lParam, bool* pHandled) {
  auto* edit = qobject_cast<QDateTimeEdit*>(p->outer.data());
  *pHandled = edit != nullptr && (message == DTM_GETSYSTEMTIME || message == DTM_SETSYSTEMTIME);
  if (!*pHandled) return 0;
  auto* st = reinterpret_cast<SYSTEMTIME*>(lParam);
  if (message == DTM_GETSYSTEMTIME) {
    if (!st) return GDT_ERROR;
    *st = ToSystemTime(edit->dateTime());
    return GDT_VALID;
  }
  if (!st) return FALSE;
  const QDateTime t = FromSystemTime(*st);
  // An impossible date, such as 31 February, is refused and the shown value stays.
  if (!t.isValid()) return FALSE;
  edit->setProperty("qprog", true);
  edit->setDateTime(t);
  edit->setProperty("qprog", false);
  return TRUE;
}

BOOL CDateTimeCtrl::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
  return CWnd::Create(u"SysDateTimePick32", nullptr, dwStyle | WS_CHILD, rect, pParentWnd, nID);
}

DWORD CDateTimeCtrl::GetTime(LPSYSTEMTIME pTimeDest) const {
  return static_cast<DWORD>(const_cast<CDateTimeCtrl*>(this)->SendMessage(DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(pTimeDest)));
}

DWORD CDateTimeCtrl::GetTime(CTime& timeDest) const {
  SYSTEMTIME st{};
  const DWORD r = GetTime(&st);
  // On an error timeDest keeps its old value.
  if (r == GDT_VALID) timeDest = CTime(st);
  return r;
}

BOOL CDateTimeCtrl::SetTime(const SYSTEMTIME* pTimeNew) {
  return static_cast<BOOL>(SendMessage(DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(pTimeNew)));
}

BOOL CDateTimeCtrl::SetTime(const CTime& timeNew) {
  SYSTEMTIME st{};
  return timeNew.GetAsSystemTime(st) && SetTime(&st);
}

void DDX_DateTimeCtrl(CDataExchange* pDX, int nIDC, CTime& value) {
  const HWND h = pDX->PrepareCtrl(nIDC);
  SYSTEMTIME st{};
  if (pDX->m_bSaveAndValidate) {
    if (::SendMessage(h, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&st)) == GDT_VALID) value = CTime(st);
  } else if (value.GetAsSystemTime(st)) {
    ::SendMessage(h, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&st));
  }
}
