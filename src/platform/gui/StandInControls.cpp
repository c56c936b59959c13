// The objects the layer gives to dialog items: one of the control class the window class stands for.
#include <string>
#include "CommonControls.h"
#include "Controls.h"
#include "DateTimeCtrl.h"
#include "RichEdit.h"
#include "WndImpl.h"

// Rich edit names are tried before the general class lookup, so they never reach the switch. The
// object is made with new and handed over as a CWnd pointer.
CWnd* QNewStandInFor(LPCTSTR lpszClass) {
  // A null name has to be answered here, because building a std::u16string from a null pointer is
  // undefined.
  if (!lpszClass) return new QStandIn<CWnd>;
  const std::u16string name(lpszClass);
  if (QIsRichEditClass(name)) return new QStandIn<CRichEditCtrl>;
  switch (QControlKindFromClass(name)) {
    case QWndKind::Button: return new QStandIn<CButton>;
    case QWndKind::Edit: return new QStandIn<CEdit>;
    case QWndKind::Static: return new QStandIn<CStatic>;
    case QWndKind::ListBox: return new QStandIn<CListBox>;
    case QWndKind::ComboBox: return new QStandIn<CComboBox>;
    case QWndKind::ScrollBar: return new QStandIn<CScrollBar>;
    case QWndKind::Slider: return new QStandIn<CSliderCtrl>;
    case QWndKind::Spin: return new QStandIn<CSpinButtonCtrl>;
    case QWndKind::Progress: return new QStandIn<CProgressCtrl>;
    case QWndKind::Tab: return new QStandIn<CTabCtrl>;
    case QWndKind::ListView: return new QStandIn<CListCtrl>;
    case QWndKind::TreeView: return new QStandIn<CTreeCtrl>;
    case QWndKind::DateTime: return new QStandIn<CDateTimeCtrl>;
    case QWndKind::Custom: break;
  }
  return new QStandIn<CWnd>;
}
