// The standard controls over Qt widgets: creation, their messages (their window procedure) and the
// notifications they send to their parent.
#include "Controls.h"
#include "RichEdit.h"

#include <algorithm>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QStyleOptionComboBox>
#include <QStyledItemDelegate>
#include <QValidator>

#include "DC.h"
#include "GdiQt.h"
#include "StaticEllipsisImpl.h"
#include "WndImpl.h"

// Builds Qt widgets that behave as Win32 controls. A window class name is mapped to a control
// kind, the kind and the style bits choose the widget, and lambdas on its Qt signals send
// WM_COMMAND, WM_NOTIFY or scroll messages to the parent window. In the other direction
// QControlProc takes the messages sent to a control and hands them to the handler of its kind,
// which reads or changes the widget. Changes made by such handlers are often marked by a "qprog"
// property on the widget, which several signal handlers test so as not to report them as user
// actions. The control classes at the end are thin wrappers that create a window by class name and
// mostly talk to it through messages.
IMPLEMENT_DYNAMIC(CButton, CWnd)
IMPLEMENT_DYNAMIC(CEdit, CWnd)
IMPLEMENT_DYNAMIC(CStatic, CWnd)
IMPLEMENT_DYNAMIC(CListBox, CWnd)
IMPLEMENT_DYNAMIC(CCheckListBox, CListBox)
IMPLEMENT_DYNAMIC(CComboBox, CWnd)
IMPLEMENT_DYNAMIC(CScrollBar, CWnd)
IMPLEMENT_DYNAMIC(CSliderCtrl, CWnd)
IMPLEMENT_DYNAMIC(CSpinButtonCtrl, CWnd)
IMPLEMENT_DYNAMIC(CProgressCtrl, CWnd)

namespace {

// Changes the letters a to z alone, by subtracting 32 (u'a' is 97, u'A' is 65), so the result does
// not depend on the locale. This is enough for comparing window class names without regard to
// case.
std::u16string Upper(std::u16string s) {
  for (auto& c : s)
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
  return s;
}


// Makes a line edit refuse an edit that would leave more than m_limit UTF-16 units. With a limit
// of 3, "abc" is Acceptable and "abcd" is Invalid, and QLineEdit drops an edit whose result is
// Invalid.
class QLengthValidator : public QValidator {
 public:
  QLengthValidator(int limit, QObject* parent) : QValidator(parent), m_limit(limit) {}
  State validate(QString& input, int&) const override { return input.size() <= m_limit ? Acceptable : Invalid; }
  int m_limit;
};

// A check box whose reaction to a click can be switched off, for the styles where the owner sets
// the check itself.
class QWndCheckBox : public QCheckBox {
 public:
  using QCheckBox::QCheckBox;
  // True for the BS_AUTO styles. When false, a click leaves the check as it is and the owner
  // changes it with BM_SETCHECK.
  bool m_bAuto = true;

 protected:
  // Qt calls this on a click before it emits clicked. Skipping the base call suppresses just the
  // change of state: clicked still follows, so the parent gets BN_CLICKED in both modes.
  void nextCheckState() override {
    if (m_bAuto) QCheckBox::nextCheckState();
  }
};

// Draws one item of an owner-drawn combo box through its parent's WM_DRAWITEM (itemID -1: the empty
// face), into an image that is then shown.
void DrawComboItem(QPainter* painter, const QRect& rect, HWND hCombo, int nItem, UINT nState, ULONG_PTR nData) {
  // The window is looked up by its handle at each paint, since a repaint may come when the window
  // record is already gone. Without a parent there is nobody to draw the item.
  QWndImpl* q = QWndImpl::FromHandle(hCombo);
  if (!q || !q->hParent || rect.isEmpty()) return;
  QImage image(rect.size(), QImage::Format_RGB32);
  image.fill(Qt::white);
  {
    // The inner scope ends the device context before the image is painted on the widget, so
    // nothing still draws into the image by then.
    CDC dc;
    if (!dc.CreateOnImage(&image)) return;
    DRAWITEMSTRUCT dis{};
    dis.CtlType = ODT_COMBOBOX;
    dis.CtlID = q->id;
    // An nItem of -1 becomes the largest UINT here, which is how the parent recognises a face
    // without a current item.
    dis.itemID = static_cast<UINT>(nItem);
    dis.itemAction = ODA_DRAWENTIRE;
    dis.itemState = nState;
    dis.hwndItem = hCombo;
    dis.hDC = dc.GetSafeHdc();
    // The device context covers just this image, so the item's rectangle starts at 0,0 and not at
    // its place in the widget. The final drawImage moves the result to rect.topLeft().
    dis.rcItem = RECT{0, 0, rect.width(), rect.height()};
    dis.itemData = nData;
    ::SendMessage(q->hParent, WM_DRAWITEM, q->id, reinterpret_cast<LPARAM>(&dis));
  }
  painter->drawImage(rect.topLeft(), image);
}

// Paints the rows of the drop-down list, while QOwnerDrawCombo paints the closed face. Both go
// through DrawComboItem, so the parent has one drawing routine for the two.
class QOwnerDrawComboDelegate : public QStyledItemDelegate {
 public:
  QOwnerDrawComboDelegate(QObject* parent, HWND hWnd) : QStyledItemDelegate(parent), m_hWnd(hWnd) {}
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const UINT state = (option.state & QStyle::State_Selected) ? ODS_SELECTED : 0;
    // Qt::UserRole is where CB_SETITEMDATA keeps an item's value. An item that was never given one
    // yields 0.
    DrawComboItem(painter, option.rect, m_hWnd, index.row(), state, index.data(Qt::UserRole).value<qulonglong>());
  }

 private:
  HWND m_hWnd;
};

// An item of an owner-drawn list box, drawn by the parent (WM_DRAWITEM) into an image that is then
// shown; its height asked of the parent (WM_MEASUREITEM) once for a fixed-height list.
class QOwnerDrawListDelegate : public QStyledItemDelegate {
 public:
  QOwnerDrawListDelegate(QObject* parent, HWND hWnd) : QStyledItemDelegate(parent), m_hWnd(hWnd) {}
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QWndImpl* q = QWndImpl::FromHandle(m_hWnd);
    const QRect rect = option.rect;
    if (!q || !q->hParent || rect.isEmpty()) return;
    // The parent draws into an image of the row's size instead of the widget, so its drawing
    // cannot spill over into neighbouring rows.
    QImage image(rect.size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    {
      CDC dc;
      if (!dc.CreateOnImage(&image)) return;
      DRAWITEMSTRUCT dis{};
      dis.CtlType = ODT_LISTBOX;
      dis.CtlID = q->id;
      dis.itemID = static_cast<UINT>(index.row());
      dis.itemAction = ODA_DRAWENTIRE;
      // Selection and focus are reported apart, because in a multiple-selection list the focused
      // row need not be a selected one.
      dis.itemState = ((option.state & QStyle::State_Selected) ? ODS_SELECTED : 0) |
                      ((option.state & QStyle::State_HasFocus) ? ODS_FOCUS : 0);
      dis.hwndItem = m_hWnd;
      dis.hDC = dc.GetSafeHdc();
      dis.rcItem = RECT{0, 0, rect.width(), rect.height()};
      // For a list without LBS_HASSTRINGS this is the value that LB_ADDSTRING was given in place
      // of a text, so it is all the parent has to tell what to draw.
      dis.itemData = static_cast<ULONG_PTR>(index.data(Qt::UserRole).value<qulonglong>());
      ::SendMessage(q->hParent, WM_DRAWITEM, q->id, reinterpret_cast<LPARAM>(&dis));
    }
    painter->drawImage(rect.topLeft(), image);
  }
  // Finds the row height. A fixed-height list asks the parent once and reuses the answer; with
  // LBS_OWNERDRAWVARIABLE the parent is asked for each row at each call. If the window is gone,
  // the font height is returned and nothing is kept.
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QWndImpl* q = QWndImpl::FromHandle(m_hWnd);
    const bool fixed = q && !(q->style & LBS_OWNERDRAWVARIABLE);
    if (!fixed || m_nFixedHeight < 0) {
      MEASUREITEMSTRUCT mis{};
      mis.CtlType = ODT_LISTBOX;
      mis.CtlID = q ? q->id : 0;
      mis.itemID = static_cast<UINT>(index.row());
      mis.itemWidth = static_cast<UINT>(std::max(option.rect.width(), 0));
      // Filled in before the message goes out, so a parent that does not answer WM_MEASUREITEM
      // still gives rows as high as the font.
      mis.itemHeight = static_cast<UINT>(option.fontMetrics.height());
      mis.itemData = static_cast<ULONG_PTR>(index.data(Qt::UserRole).value<qulonglong>());
      if (q && q->hParent) ::SendMessage(q->hParent, WM_MEASUREITEM, q->id, reinterpret_cast<LPARAM>(&mis));
      // No width of their own: the items take the list's width, which never scrolls sideways.
      if (!fixed) return QSize(0, static_cast<int>(mis.itemHeight));
      // From here on the parent is not asked again: a different answer to WM_MEASUREITEM later on
      // has no effect on this delegate.
      m_nFixedHeight = static_cast<int>(mis.itemHeight);
    }
    return QSize(0, m_nFixedHeight);
  }

 private:
  HWND m_hWnd;
  // Height kept for a fixed-height list, -1 until the parent has been asked. It is mutable because
  // Qt calls sizeHint on a const delegate.
  mutable int m_nFixedHeight = -1;
};

// A CBS_OWNERDRAWFIXED combo box: the closed box shows its current item as the parent draws it.
class QOwnerDrawCombo : public QComboBox {
 public:
  QOwnerDrawCombo(QWidget* parent, HWND hWnd) : QComboBox(parent), m_hWnd(hWnd) {
    // A view does not take ownership of its delegate, so the combo box is passed as the QObject
    // parent and frees it.
    setItemDelegate(new QOwnerDrawComboDelegate(this, hWnd));
  }

 protected:
  void paintEvent(QPaintEvent* e) override {
    // The base class draws the frame and the arrow first. The parent's image then covers just the
    // edit field part, so the arrow stays visible.
    QComboBox::paintEvent(e);
    QStyleOptionComboBox opt;
    initStyleOption(&opt);
    const QRect face = style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, this);
    QPainter painter(this);
    const int row = currentIndex();
    // ODS_COMBOBOXEDIT tells the parent that it draws the closed face and not a row of the list.
    // Without a current item the row is -1 and the item data 0.
    DrawComboItem(&painter, face, m_hWnd, row, ODS_COMBOBOXEDIT | (hasFocus() ? ODS_FOCUS : 0),
                  row >= 0 ? itemData(row).value<qulonglong>() : 0);
  }

 private:
  HWND m_hWnd;
};

// A BS_OWNERDRAW push button: the parent draws it on WM_DRAWITEM (into an image shown as the button).
class QOwnerDrawButton : public QPushButton {
 public:
  QOwnerDrawButton(QWidget* parent, HWND hWnd) : QPushButton(parent), m_hWnd(hWnd) {}

 protected:
  // The base class is not called: the whole face comes from the parent's drawing over a background
  // in the button colour. If the window or its parent is missing, nothing is painted.
  void paintEvent(QPaintEvent*) override {
    QWndImpl* q = QWndImpl::FromHandle(m_hWnd);
    if (!q || !q->hParent) return;
    QImage image(size(), QImage::Format_RGB32);
    image.fill(palette().color(QPalette::Button));
    {
      CDC dc;
      if (!dc.CreateOnImage(&image)) return;
      // Text that the parent draws with an opaque background then blends with the button face,
      // unless the parent sets a colour of its own.
      dc.SetBkColor(::GetSysColor(COLOR_BTNFACE));
      DRAWITEMSTRUCT dis{};
      dis.CtlType = ODT_BUTTON;
      dis.CtlID = q->id;
      dis.itemAction = ODA_DRAWENTIRE;
      // The three states are independent and may be combined, so a button held down with the focus
      // reports ODS_SELECTED and ODS_FOCUS together.
      dis.itemState = (isDown() ? ODS_SELECTED : 0) | (hasFocus() ? ODS_FOCUS : 0) | (isEnabled() ? 0 : ODS_DISABLED);
      dis.hwndItem = m_hWnd;
      dis.hDC = dc.GetSafeHdc();
      dis.rcItem = RECT{0, 0, width(), height()};
      ::SendMessage(q->hParent, WM_DRAWITEM, q->id, reinterpret_cast<LPARAM>(&dis));
    }
    QPainter(this).drawImage(0, 0, image);
  }

 private:
  HWND m_hWnd;
};

// A radio button that, like QWndCheckBox, can leave its state to the owner. It changes just
// itself; the rest of its group is cleared by UncheckGroup from the clicked handler.
class QWndRadio : public QRadioButton {
 public:
  using QRadioButton::QRadioButton;
  bool m_bAuto = true;

 protected:
  void nextCheckState() override {
    if (!m_bAuto) return;
    // With Qt's own exclusivity switched off, the base class would toggle the button, and a second
    // click on a checked one would leave the group with none checked.
    setChecked(true);
  }
};

// The state of an up-down control. It is kept apart from the QSpinBox, which serves just as a pair
// of arrows and rests at 0. The window record holds it in controlData and frees it through
// freeControlData.
struct QSpinData {
  // The lower bound may be greater than the upper one. The range is then reversed, and the up
  // arrow lowers the position.
  int lower = 0;
  int upper = 100;
  int pos = 0;
  // The window whose text shows the position when UDS_SETBUDDYINT is set. It is a plain handle,
  // not owned, and null until UDM_SETBUDDY.
  HWND buddy = nullptr;
};

struct QSliderData {
  bool programmatic = false;
};

// Reads the style as it is now, which BM_SETSTYLE may have changed since the widget was created.
UINT ButtonType(const QWndImpl* p) { return p->style & BS_TYPEMASK; }

// Tells whether a ProgScope is active on the widget. Qt delivers these signals directly within the
// setter's call, so a handler sees the mark while the change is still going on.
bool Programmatic(QWidget* w) { return w && w->property("qprog").toBool(); }

// Marks a widget for as long as a message handler changes it, so that signal handlers which test
// Programmatic send no notification. The mark is a flag and not a count: the end of an inner scope
// clears it for an outer one on the same widget. A null widget is accepted.
struct ProgScope {
  QWidget* w;
  explicit ProgScope(QWidget* x) : w(x) {
    if (w) w->setProperty("qprog", true);
  }
  ~ProgScope() {
    if (w) w->setProperty("qprog", false);
  }
};

// Sends the parent a scroll message with the code in the low word and the position in the high
// word. The position is cut to 16 bits, so 70000 arrives as 4464; a parent working with larger
// ranges has to ask the control for its position.
void SendScroll(QWndImpl* p, UINT code, int pos) {
  HWND parent = p->hParent;
  if (!parent) return;
  // Scroll bars and trackbars use different style bits for the vertical form, so the kind decides
  // which one to test.
  bool vert = p->kind == QWndKind::ScrollBar ? (p->style & SBS_VERT) != 0 : (p->style & TBS_VERT) != 0;
  ::SendMessage(parent, vert ? WM_VSCROLL : WM_HSCROLL, MAKEWPARAM(code, static_cast<WORD>(pos)),
                reinterpret_cast<LPARAM>(p->hWnd));
}

// Unchecks the other automatic radio buttons of the group (the items between WS_GROUP marks).
void UncheckGroup(QWndImpl* p) {
  QWndImpl* parent = QWndImpl::FromHandle(p->hParent);
  if (!parent) return;
  // Grouping follows the order of the dialog's items and not their place on screen. The second
  // member of each entry is the item's window handle.
  auto& order = parent->dialogOrder;
  size_t self = 0;
  while (self < order.size() && order[self].second != p->hWnd) ++self;
  // A button that is not in its parent's dialog order has no known group, so nothing is unchecked.
  if (self == order.size()) return;
  size_t first = self;
  // Walks back to the item that opens the group, which may be the button itself. Without any
  // WS_GROUP mark the walk ends at index 0. For the order A (WS_GROUP), B, C, D (WS_GROUP) and a
  // click on C, first becomes 0.
  while (first > 0) {
    QWndImpl* q = QWndImpl::FromHandle(order[first].second);
    if (q && (q->style & WS_GROUP)) break;
    --first;
  }
  for (size_t i = first; i < order.size(); ++i) {
    QWndImpl* q = QWndImpl::FromHandle(order[i].second);
    if (!q) continue;
    // The opening item carries the mark as well, so only a mark after it ends the group. In the
    // example above A and B are unchecked and the loop stops at D.
    if (i > first && (q->style & WS_GROUP)) break;
    // Radio buttons without the automatic style are left alone, since their owner manages the
    // check.
    if (q == p || q->kind != QWndKind::Button || ButtonType(q) != BS_AUTORADIOBUTTON) continue;
    // The style alone does not prove the widget's type, as BM_SETSTYLE can change it later without
    // replacing the widget.
    if (auto* r = qobject_cast<QRadioButton*>(q->outer.data())) {
      ProgScope s(r);
      r->setChecked(false);
    }
  }
}

}  // namespace

// Sends WM_COMMAND with the control's id in the low word, the notification code in the high word
// and the control's handle in lParam. The parent handles it before this returns and may destroy
// the control meanwhile, so a caller that goes on must look its window up again.
void QSendNotify(QWndImpl* p, UINT code) {
  if (!p->hParent) return;
  ::SendMessage(p->hParent, WM_COMMAND, MAKEWPARAM(p->id, code), reinterpret_cast<LPARAM>(p->hWnd));
}

// Decides by class name which widget is built and which handler gets the messages. The comparison
// ignores ASCII case, so "Button" and "BUTTON" are the same, and an unknown name gives Custom.
QWndKind QControlKindFromClass(const std::u16string& className) {
  std::u16string c = Upper(className);
  if (c == u"BUTTON") return QWndKind::Button;
  if (c == u"EDIT") return QWndKind::Edit;
  // Rich edits share the Edit kind. Creation and QControlProc tell them apart later by the class,
  // so a message the rich edit code leaves alone can still reach EditMessage.
  if (c == u"RICHEDIT20W" || c == u"RICHEDIT") return QWndKind::Edit;
  if (c == u"STATIC") return QWndKind::Static;
  if (c == u"LISTBOX") return QWndKind::ListBox;
  if (c == u"COMBOBOX") return QWndKind::ComboBox;
  if (c == u"SCROLLBAR") return QWndKind::ScrollBar;
  if (c == u"MSCTLS_TRACKBAR32") return QWndKind::Slider;
  if (c == u"MSCTLS_UPDOWN32") return QWndKind::Spin;
  if (c == u"MSCTLS_PROGRESS32") return QWndKind::Progress;
  if (c == u"SYSTABCONTROL32") return QWndKind::Tab;
  if (c == u"SYSLISTVIEW32") return QWndKind::ListView;
  if (c == u"SYSTREEVIEW32") return QWndKind::TreeView;
  if (c == u"SYSDATETIMEPICK32") return QWndKind::DateTime;
  return QWndKind::Custom;
}

// Creates the widget for a window whose kind, style and handle are already set, and connects its
// signals. The caption is not applied here. A kind without a case below gives nullptr, which the
// caller has to expect.
QWidget* QCreateControlWidget(QWndImpl* p, QWidget* parent, LPCTSTR lpszWindowName) {
  (void)lpszWindowName;
  if (p->kind == QWndKind::Tab || p->kind == QWndKind::ListView || p->kind == QWndKind::TreeView)
    return QCreateCommonControl(p, parent);
  if (p->kind == QWndKind::DateTime) return QCreateDateTimeControl(p, parent);
  DWORD style = p->style;
  // The signal handlers capture this handle and not p. They look it up each time, so a signal that
  // comes after the window record is gone finds null and does nothing.
  HWND h = p->hWnd;
  switch (p->kind) {
    case QWndKind::Button: {
      UINT type = style & BS_TYPEMASK;
      switch (type) {
        case BS_GROUPBOX: {
          auto* g = new QGroupBox(parent);
          // A group box is a frame with a title: it takes no focus and sends no click
          // notification.
          g->setFocusPolicy(Qt::NoFocus);
          return g;
        }
        case BS_CHECKBOX:
        case BS_AUTOCHECKBOX:
        case BS_3STATE:
        case BS_AUTO3STATE: {
          auto* b = new QWndCheckBox(parent);
          b->m_bAuto = type == BS_AUTOCHECKBOX || type == BS_AUTO3STATE;
          b->setTristate(type == BS_3STATE || type == BS_AUTO3STATE);
          // Qt emits clicked for a user's click and for click(), but not for setCheckState, so
          // BM_SETCHECK causes no BN_CLICKED. With b as the context object the connection ends
          // together with the widget.
          QObject::connect(b, &QAbstractButton::clicked, b, [h]() {
            if (QWndImpl* q = QWndImpl::FromHandle(h)) QSendNotify(q, BN_CLICKED);
          });
          return b;
        }
        case BS_RADIOBUTTON:
        case BS_AUTORADIOBUTTON: {
          auto* b = new QWndRadio(parent);
          b->m_bAuto = type == BS_AUTORADIOBUTTON;
          // Qt would treat all radio buttons under one parent as a single group. A dialog may hold
          // several groups there, divided by WS_GROUP, so exclusivity is left to UncheckGroup.
          b->setAutoExclusive(false);
          QObject::connect(b, &QAbstractButton::clicked, b, [h]() {
            QWndImpl* q = QWndImpl::FromHandle(h);
            if (!q) return;
            // The group is cleared before the parent is told, so a BN_CLICKED handler that reads
            // the buttons finds exactly the new choice among the automatic ones.
            if (ButtonType(q) == BS_AUTORADIOBUTTON) UncheckGroup(q);
            QSendNotify(q, BN_CLICKED);
          });
          return b;
        }
        default: {
          auto* b = type == BS_OWNERDRAW ? new QOwnerDrawButton(parent, h) : new QPushButton(parent);
          // In a QDialog, Qt would otherwise make a push button the default one as soon as it gets
          // the focus. Here the default follows the style, set now or by BM_SETSTYLE.
          b->setAutoDefault(false);
          b->setDefault(type == BS_DEFPUSHBUTTON);
          QObject::connect(b, &QAbstractButton::clicked, b, [h]() {
            if (QWndImpl* q = QWndImpl::FromHandle(h)) QSendNotify(q, BN_CLICKED);
          });
          return b;
        }
      }
    }
    case QWndKind::Edit: {
      // This test has to come before the one for ES_MULTILINE: CRichEditCtrl adds that style to
      // each control it creates, and such a control would otherwise become a plain text edit.
      if (QIsRichEditClass(p->className)) return QCreateRichEdit(p, parent);
      if (style & ES_MULTILINE) {
        auto* e = new QPlainTextEdit(parent);
        e->setReadOnly(style & ES_READONLY);
        // textChanged also fires when the program sets the text, and no Programmatic test is made,
        // so WM_SETTEXT leads to EN_CHANGE just as typing does.
        QObject::connect(e, &QPlainTextEdit::textChanged, e, [h]() {
          if (QWndImpl* q = QWndImpl::FromHandle(h)) QSendNotify(q, EN_CHANGE);
        });
        return e;
      }
      auto* e = new QLineEdit(parent);
      e->setReadOnly(style & ES_READONLY);
      e->setFrame((style & WS_BORDER) || (p->exStyle & WS_EX_CLIENTEDGE));
      if (style & ES_PASSWORD) e->setEchoMode(QLineEdit::Password);
      if (style & (ES_LOWERCASE | ES_UPPERCASE)) {
        // Typed letters change case as they arrive; the caret stays where it was.
        const bool lower = style & ES_LOWERCASE;
        // textEdited comes from the user's edits and not from setText, so the setText below does
        // not start this handler again. It would leave the caret at the end of the text, hence the
        // saved position.
        QObject::connect(e, &QLineEdit::textEdited, e, [e, lower](const QString& text) {
          const QString cased = lower ? text.toLower() : text.toUpper();
          if (cased == text) return;
          const int caret = e->cursorPosition();
          e->setText(cased);
          e->setCursorPosition(caret);
        });
      }
      if (style & ES_RIGHT)
        e->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
      else if (style & ES_CENTER)
        e->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
      QObject::connect(e, &QLineEdit::textChanged, e, [h]() {
        if (QWndImpl* q = QWndImpl::FromHandle(h)) QSendNotify(q, EN_CHANGE);
      });
      return e;
    }
    case QWndKind::Static: {
      UINT type = style & SS_TYPEMASK;
      const bool textType = type == SS_LEFT || type == SS_CENTER || type == SS_RIGHT || type == SS_SIMPLE ||
                            type == SS_LEFTNOWORDWRAP;
      // An ellipsis style keeps the text on one line, cut where it does not fit.
      const bool ellipsis = textType && (style & SS_ELLIPSISMASK);
      auto* l = ellipsis ? new QEllipsisLabel(parent, style) : new QLabel(parent);
      // Moves reach the text without a button held: links follow the pointer and set its cursor.
      l->setMouseTracking(true);
      // QLabel otherwise guesses the format, and a text that looks like HTML would be shown as
      // markup.
      l->setTextFormat(Qt::PlainText);
      // SS_SIMPLE and SS_LEFTNOWORDWRAP texts stay unwrapped, as does text with an ellipsis style,
      // which must remain on one line to be cut.
      l->setWordWrap(!ellipsis && (type == SS_LEFT || type == SS_CENTER || type == SS_RIGHT));
      Qt::Alignment a = Qt::AlignTop;
      a |= type == SS_CENTER ? Qt::AlignHCenter : type == SS_RIGHT ? Qt::AlignRight : Qt::AlignLeft;
      // The top flag has to be removed first, since the alignment holds one vertical flag at a
      // time.
      if (style & SS_CENTERIMAGE) a = (a & ~Qt::AlignTop) | Qt::AlignVCenter;
      l->setAlignment(a);
      if (type == SS_ETCHEDHORZ || type == SS_ETCHEDVERT || type == SS_ETCHEDFRAME || (style & SS_SUNKEN))
        l->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
      if (type == SS_BLACKFRAME || type == SS_GRAYFRAME || type == SS_WHITEFRAME) l->setFrameStyle(QFrame::Box | QFrame::Plain);
      return l;
    }
    case QWndKind::ListBox: {
      auto* l = new QListWidget(parent);
      if (style & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE)) {
        // The list is the delegate's QObject parent and so frees it; setItemDelegate itself does
        // not take ownership.
        l->setItemDelegate(new QOwnerDrawListDelegate(l, h));
        // Lets Qt measure one row and use its size for all of them, which is right just for the
        // fixed-height style. With variable heights each row must be measured.
        l->setUniformItemSizes(!(style & LBS_OWNERDRAWVARIABLE));
      }
      // If several of these styles are set, the first test that matches wins: extended, then
      // multiple, then no selection.
      l->setSelectionMode((style & LBS_EXTENDEDSEL)   ? QAbstractItemView::ExtendedSelection
                          : (style & LBS_MULTIPLESEL) ? QAbstractItemView::MultiSelection
                          : (style & LBS_NOSEL)       ? QAbstractItemView::NoSelection
                                                      : QAbstractItemView::SingleSelection);
      // A selection made by a message handler is marked by ProgScope and stays silent. One made by
      // the user is reported, provided the list has LBS_NOTIFY.
      QObject::connect(l, &QListWidget::itemSelectionChanged, l, [h, l]() {
        QWndImpl* q = QWndImpl::FromHandle(h);
        if (q && !Programmatic(l) && (q->style & LBS_NOTIFY)) QSendNotify(q, LBN_SELCHANGE);
      });
      // Qt emits itemChanged for other changes of an item too, so the test for a checkable item
      // keeps lists without check boxes from sending CLBN_CHKCHANGE.
      QObject::connect(l, &QListWidget::itemChanged, l, [h, l](QListWidgetItem* it) {
        QWndImpl* q = QWndImpl::FromHandle(h);
        if (q && !Programmatic(l) && (it->flags() & Qt::ItemIsUserCheckable) && (q->style & LBS_NOTIFY))
          QSendNotify(q, CLBN_CHKCHANGE);
      });
      QObject::connect(l, &QListWidget::itemDoubleClicked, l, [h]() {
        QWndImpl* q = QWndImpl::FromHandle(h);
        if (q && (q->style & LBS_NOTIFY)) QSendNotify(q, LBN_DBLCLK);
      });
      return l;
    }
    case QWndKind::ComboBox: {
      auto* c = (style & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE)) ? new QOwnerDrawCombo(parent, h) : new QComboBox(parent);
      UINT type = style & 3;
      // An editable box covers both styles that have an edit field. CBS_DROPDOWNLIST, the
      // remaining one, just offers its items.
      c->setEditable(type == CBS_DROPDOWN || type == CBS_SIMPLE);
      // Otherwise Qt would add the typed text to the list when the user presses Enter.
      c->setInsertPolicy(QComboBox::NoInsert);
      // Qt emits activated when the user picks an item, even the one already current, and not when
      // setCurrentIndex is called. CB_SETCURSEL therefore causes no notification.
      QObject::connect(c, &QComboBox::activated, c, [h]() {
        if (QWndImpl* q = QWndImpl::FromHandle(h)) {
          QSendNotify(q, CBN_SELCHANGE);
          // The parent may have destroyed the box while handling CBN_SELCHANGE, so the handle is
          // looked up anew before the second notification.
          if (QWndImpl::FromHandle(h)) QSendNotify(q, CBN_SELENDOK);
        }
      });
      if (c->isEditable()) {
        QObject::connect(c, &QComboBox::editTextChanged, c, [h, c]() {
          QWndImpl* q = QWndImpl::FromHandle(h);
          if (q && !Programmatic(c)) QSendNotify(q, CBN_EDITCHANGE);
        });
      }
      return c;
    }
    case QWndKind::ScrollBar: {
      auto* s = new QScrollBar((style & SBS_VERT) ? Qt::Vertical : Qt::Horizontal, parent);
      // Qt emits actionTriggered after it has moved the slider position but before it applies that
      // position as the value. The handler can therefore read where the action leads and still
      // take the move back.
      QObject::connect(s, &QScrollBar::actionTriggered, s, [h, s](int action) {
        QWndImpl* q = QWndImpl::FromHandle(h);
        if (!q) return;
        UINT code;
        switch (action) {
          case QAbstractSlider::SliderSingleStepAdd: code = SB_LINEDOWN; break;
          case QAbstractSlider::SliderSingleStepSub: code = SB_LINEUP; break;
          case QAbstractSlider::SliderPageStepAdd: code = SB_PAGEDOWN; break;
          case QAbstractSlider::SliderPageStepSub: code = SB_PAGEUP; break;
          case QAbstractSlider::SliderToMinimum: code = SB_TOP; break;
          case QAbstractSlider::SliderToMaximum: code = SB_BOTTOM; break;
          case QAbstractSlider::SliderMove: code = SB_THUMBTRACK; break;
          default: return;
        }
        // Must be read before the bar is put back. With the bar at 10 and a page of 5, a page down
        // gives 15 here, the bar returns to 10, and the parent receives SB_PAGEDOWN with 15.
        int pos = s->sliderPosition();
        int keep = q->scroll[0].info.nPos;
        s->setSliderPosition(keep);  // the owner moves the bar (SetScrollPos)
        // Sent last: a parent that answers by setting the position would have its change undone if
        // the bar were put back afterwards.
        SendScroll(q, code, pos);
      });
      return s;
    }
    case QWndKind::Slider: {
      auto* s = new QSlider((style & TBS_VERT) ? Qt::Vertical : Qt::Horizontal, parent);
      s->setRange(0, 100);
      if (style & TBS_AUTOTICKS) s->setTickPosition((style & TBS_VERT) ? QSlider::TicksRight : QSlider::TicksBelow);
      QObject::connect(s, &QSlider::actionTriggered, s, [h, s](int action) {
        QWndImpl* q = QWndImpl::FromHandle(h);
        if (!q) return;
        UINT code;
        switch (action) {
          case QAbstractSlider::SliderSingleStepAdd: code = TB_LINEDOWN; break;
          case QAbstractSlider::SliderSingleStepSub: code = TB_LINEUP; break;
          case QAbstractSlider::SliderPageStepAdd: code = TB_PAGEDOWN; break;
          case QAbstractSlider::SliderPageStepSub: code = TB_PAGEUP; break;
          case QAbstractSlider::SliderToMinimum: code = TB_TOP; break;
          case QAbstractSlider::SliderToMaximum: code = TB_BOTTOM; break;
          case QAbstractSlider::SliderMove: code = TB_THUMBTRACK; break;
          default: return;
        }
        // The position the action leads to is the control's own (a trackbar moves itself).
        QMetaObject::invokeMethod(s, [h, code, s]() {
          // Queued, because at the time of the signal value() is still the old one; Qt applies the
          // new one right after. The call runs later from the event loop, so the window is looked
          // up again, and Qt drops the call if the slider has been destroyed.
          if (QWndImpl* q2 = QWndImpl::FromHandle(h)) SendScroll(q2, code, s->value());
        }, Qt::QueuedConnection);
      });
      QObject::connect(s, &QSlider::sliderReleased, s, [h, s]() {
        if (QWndImpl* q = QWndImpl::FromHandle(h)) SendScroll(q, TB_ENDTRACK, s->value());
      });
      // A trackbar redraws itself after each change of position and tells its parent so.
      QObject::connect(s, &QSlider::valueChanged, s, [h, s](int) {
        QWndImpl* q = QWndImpl::FromHandle(h);
        if (!q || !q->hParent) return;
        NMCUSTOMDRAW nm{};
        nm.hdr = NMHDR{h, static_cast<UINT_PTR>(q->id), static_cast<UINT>(NM_CUSTOMDRAW)};
        // A single prepaint notice is sent for each change, and the parent's answer is not used.
        // There is no Programmatic test here, so a TBM_SETPOS that changes the value is reported
        // as well.
        nm.dwDrawStage = CDDS_PREPAINT;
        nm.rc = RECT{0, 0, s->width(), s->height()};
        ::SendMessage(q->hParent, WM_NOTIFY, q->id, reinterpret_cast<LPARAM>(&nm));
      });
      return s;
    }
    case QWndKind::Spin: {
      auto* d = new QSpinData;
      p->controlData = d;
      // controlData is an untyped pointer, so the record gets the matching delete along with it.
      p->freeControlData = [](void* x) { delete static_cast<QSpinData*>(x); };
      auto* s = new QSpinBox(parent);
      s->setButtonSymbols(QAbstractSpinBox::UpDownArrows);
      // The box rests at 0 between clicks, so the range has to leave room on both sides of it. The
      // position's real range is in QSpinData.
      s->setRange(-2147483647, 2147483647);
      // Only the arrows show: the buddy edit holds the value.
      s->setStyleSheet(u"QSpinBox { color: transparent; background: transparent; border: none; }"_qs);
      s->setValue(0);
      // Turns a click on an arrow into a step of the position. The box moves from 0 to 1 or -1,
      // the sign gives the direction, and the box is set back to 0 for the next click. The parent
      // is asked first, then the position, the buddy's text and the scroll message follow.
      QObject::connect(s, &QSpinBox::valueChanged, s, [h, s](int v) {
        QWndImpl* q = QWndImpl::FromHandle(h);
        // Setting the box back to 0 below raises valueChanged again. The mark stops that second
        // call, which would otherwise count as a step down.
        if (!q || Programmatic(s)) return;
        auto* dd = static_cast<QSpinData*>(q->controlData);
        int delta = v > 0 ? 1 : -1;
        ProgScope ps(s);
        s->setValue(0);
        NMUPDOWN nm{{h, q->id, UDN_DELTAPOS}, dd->pos, delta};
        // A result other than zero from UDN_DELTAPOS refuses the step, and the position stays as
        // it was.
        if (q->hParent && ::SendMessage(q->hParent, WM_NOTIFY, q->id, reinterpret_cast<LPARAM>(&nm))) return;
        // dd belongs to the window record and is freed with it, so it must not be touched until
        // the window is known to exist after the parent's handler.
        q = QWndImpl::FromHandle(h);
        if (!q) return;
        // The step is read back from the message because the parent may have changed it. For the
        // reversed range 10 to 0 at position 4, the up arrow with a step of 1 gives 3.
        int next = dd->pos + nm.iDelta * (dd->lower <= dd->upper ? 1 : -1);
        int lo = std::min(dd->lower, dd->upper), hi = std::max(dd->lower, dd->upper);
        // In the range 0 to 9, a step up from 9 gives 10 and wraps to 0, and a step down from 0
        // gives -1 and wraps to 9. Without UDS_WRAP the clamp below stops the position at the
        // ends.
        if (q->style & UDS_WRAP) {
          if (next > hi) next = lo;
          if (next < lo) next = hi;
        }
        next = std::clamp(next, lo, hi);
        // Stored before the buddy and the parent are told, so a handler that asks with
        // UDM_GETPOS32 gets the new position.
        dd->pos = next;
        if ((q->style & UDS_SETBUDDYINT) && dd->buddy) {
          CString t;
          t.Format(u"%d", next);
          ::SendMessage(dd->buddy, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(t.GetString()));
        }
        bool vert = !(q->style & UDS_HORZ);
        if (q->hParent)
          ::SendMessage(q->hParent, vert ? WM_VSCROLL : WM_HSCROLL, MAKEWPARAM(SB_THUMBPOSITION, static_cast<WORD>(next)),
                        reinterpret_cast<LPARAM>(h));
      });
      return s;
    }
    case QWndKind::Progress: {
      auto* b = new QProgressBar(parent);
      b->setRange(0, 100);
      b->setValue(0);
      b->setTextVisible(false);
      return b;
    }
    default:
      return nullptr;
  }
}

namespace {

// WM_SETTEXT on a control: the text where its kind shows it, and kept for WM_GETTEXT.
void SetControlText(QWndImpl* p, QWidget* w, const QString& s) {
  // Keeps an editable combo box from reporting CBN_EDITCHANGE for a text set by the program. Edit
  // controls do not test the mark and still send EN_CHANGE.
  ProgScope ps(w);
  if (auto* b = qobject_cast<QAbstractButton*>(w)) {
    b->setText(s);
  } else if (auto* g = qobject_cast<QGroupBox*>(w)) {
    g->setTitle(s);
  } else if (auto* e = qobject_cast<QLineEdit*>(w)) {
    e->setText(s);
  } else if (auto* e2 = qobject_cast<QPlainTextEdit*>(w)) {
    QString t = s;
    // QPlainTextEdit separates lines by "\n" alone, while Win32 texts use "\r\n". ControlText
    // converts back when the text is read.
    t.replace(u"\r\n"_qs, u"\n"_qs);
    e2->setPlainText(t);
  } else if (auto* l = qobject_cast<QLabel*>(w)) {
    QString t = s;
    if (!(p->style & SS_NOPREFIX)) {
      // Mnemonic markers: "&&" is one ampersand, a single '&' is dropped.
      QString out;
      for (int i = 0; i < t.size(); ++i) {
        if (t[i] == u'&') {
          // For example "R&&D" is shown as "R&D" and "&File" as "File". A lone ampersand at the
          // end of the text is dropped too.
          if (i + 1 < t.size() && t[i + 1] == u'&') {
            out += u'&';
            ++i;
          }
          continue;
        }
        out += t[i];
      }
      t = out;
    }
    if (auto* el = dynamic_cast<QEllipsisLabel*>(l)) el->SetWholeText(t);
    else l->setText(t);
  } else if (auto* c = qobject_cast<QComboBox*>(w)) {
    // A box without an edit field is left as it is: setting its text does not select an item.
    if (c->isEditable()) c->setEditText(s);
  }
  // The text is kept as it was given, ampersands included, so for labels WM_GETTEXT returns the
  // original and not the shown form.
  w->setProperty("qtext", s);
}

// The text WM_GETTEXT gives: the editor's own, else what WM_SETTEXT kept.
QString ControlText(QWidget* w) {
  if (auto* e = qobject_cast<QLineEdit*>(w)) return e->text();
  if (auto* e2 = qobject_cast<QPlainTextEdit*>(w)) {
    QString t = e2->toPlainText();
    t.replace(u"\n"_qs, u"\r\n"_qs);
    return t;
  }
  if (auto* c = qobject_cast<QComboBox*>(w)) return c->isEditable() ? c->currentText() : c->currentText();
  // Reached for buttons, group boxes and labels. Before any WM_SETTEXT the property is missing and
  // the text is empty.
  return w->property("qtext").toString();
}

// Button messages: check and push state, style, click, image and dialog code.
LRESULT ButtonMessage(QWndImpl* p, QWidget* w, UINT message, WPARAM wParam, LPARAM lParam, bool* pHandled) {
  // Null for a group box, which has the Button kind but is a QGroupBox. The cases below that use b
  // test it first.
  auto* b = qobject_cast<QAbstractButton*>(w);
  UINT type = ButtonType(p);
  switch (message) {
    case BM_GETCHECK:
      if (auto* cb = qobject_cast<QCheckBox*>(w)) {
        Qt::CheckState s = cb->checkState();
        return s == Qt::Checked ? BST_CHECKED : s == Qt::PartiallyChecked ? BST_INDETERMINATE : BST_UNCHECKED;
      }
      return b && b->isCheckable() && b->isChecked() ? BST_CHECKED : BST_UNCHECKED;
    case BM_SETCHECK: {
      ProgScope ps(w);
      if (auto* cb = qobject_cast<QCheckBox*>(w)) {
        // BST_INDETERMINATE on a box with two states falls through to Checked, since the value is
        // not zero.
        cb->setCheckState(wParam == BST_INDETERMINATE && cb->isTristate() ? Qt::PartiallyChecked
                          : wParam                                         ? Qt::Checked
                                                                           : Qt::Unchecked);
      } else if (b && b->isCheckable()) {
        // Just this button changes. The rest of the group is cleared on a click, not here, so a
        // program that sets one radio button must clear the others itself.
        b->setChecked(wParam == BST_CHECKED);
      }
      return 0;
    }
    case BM_GETSTATE: {
      LRESULT s = 0;
      if (b && b->isDown()) s |= BST_PUSHED;
      if (w->hasFocus()) s |= BST_FOCUS;
      // The check state comes from the same code that answers BM_GETCHECK and is combined with the
      // pushed and focus bits.
      return s | QControlProc(p, BM_GETCHECK, 0, 0, pHandled);
    }
    case BM_SETSTATE:
      if (b) b->setDown(wParam != 0);
      return 0;
    case BM_SETSTYLE: {
      UINT nt = static_cast<UINT>(wParam) & BS_TYPEMASK;
      // The stored style changes but the widget's class stays the one chosen at creation. Code
      // that reads ButtonType sees the new type at once.
      p->style = (p->style & ~BS_TYPEMASK) | nt;
      if (auto* pb = qobject_cast<QPushButton*>(w)) pb->setDefault(nt == BS_DEFPUSHBUTTON);
      return 0;
    }
    case BM_CLICK:
      // click() runs the same path as a user's click: the state changes as the type demands and
      // clicked leads to BN_CLICKED.
      if (b && b->isEnabled()) b->click();
      return 0;
    case BM_GETIMAGE:
      if (wParam == IMAGE_ICON) return static_cast<LRESULT>(w->property("q_icon").value<qulonglong>());
      return wParam == IMAGE_BITMAP ? static_cast<LRESULT>(w->property("q_bitmap").value<qulonglong>()) : 0;
    case BM_SETIMAGE: {
      if (wParam != IMAGE_ICON && wParam != IMAGE_BITMAP) return 0;
      const bool icon = wParam == IMAGE_ICON;
      const char* key = icon ? "q_icon" : "q_bitmap";
      // The handle set before is returned, so the caller can dispose of it. The widget keeps just
      // the number in a property, one for icons and one for bitmaps, and nothing is freed here.
      const LRESULT old = static_cast<LRESULT>(w->property(key).value<qulonglong>());
      w->setProperty(key, QVariant::fromValue<qulonglong>(static_cast<qulonglong>(lParam)));
      // A BS_ICON or BS_BITMAP button shows the picture in place of its text.
      if (b && (p->style & (icon ? BS_ICON : BS_BITMAP))) {
        QImage img = !lParam ? QImage()
                     : icon  ? QGdiImageFromIcon(reinterpret_cast<HICON>(lParam))
                             : QGdiImageFromBitmap(reinterpret_cast<HBITMAP>(lParam));
        // Clears the shown text only. The caption kept by SetControlText is untouched, so
        // WM_GETTEXT still gives it while the picture is shown.
        b->setText(img.isNull() ? b->text() : QString());
        b->setIcon(img.isNull() ? QIcon() : QIcon(QPixmap::fromImage(img)));
        // Without this Qt would scale the picture down to its default icon size.
        if (!img.isNull()) b->setIconSize(img.size());
      }
      return old;
    }
    case WM_GETDLGCODE: {
      LRESULT code = DLGC_BUTTON;
      if (type == BS_DEFPUSHBUTTON) code |= DLGC_DEFPUSHBUTTON;
      if (type == BS_PUSHBUTTON || type == BS_OWNERDRAW) code |= DLGC_UNDEFPUSHBUTTON;
      if (type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON) code |= DLGC_RADIOBUTTON;
      // Replaces the code instead of adding to it: a group box answers as a static, since it takes
      // no input.
      if (type == BS_GROUPBOX) code = DLGC_STATIC;
      return code;
    }
    default:
      break;
  }
  *pHandled = false;
  return 0;
}

// Edit messages: selection and its text, limit, read-only and modify flags, clipboard, undo, dialog code.
LRESULT EditMessage(QWndImpl* p, QWidget* w, UINT message, WPARAM wParam, LPARAM lParam, bool* pHandled) {
  // A plain edit control is either a single-line QLineEdit or a multi-line QPlainTextEdit, so one
  // of the two pointers is null and each case tests which one it has.
  auto* e = qobject_cast<QLineEdit*>(w);
  auto* m = qobject_cast<QPlainTextEdit*>(w);
  switch (message) {
    case EM_GETSEL: {
      int s = 0, en = 0;
      if (e) {
        // Without a selection QLineEdit has no selection start to offer, so the caret position
        // serves as both ends.
        s = e->hasSelectedText() ? e->selectionStart() : e->cursorPosition();
        en = e->hasSelectedText() ? e->selectionEnd() : s;
      } else if (m) {
        QTextCursor c = m->textCursor();
        s = c.selectionStart();
        en = c.selectionEnd();
      }
      if (wParam) *reinterpret_cast<DWORD*>(wParam) = static_cast<DWORD>(s);
      if (lParam) *reinterpret_cast<DWORD*>(lParam) = static_cast<DWORD>(en);
      // The packed result holds 16 bits for each end. Positions above 65535 are whole only in the
      // two DWORDs, and either pointer may be null.
      return MAKELONG(s, en);
    }
    case EM_SETSEL: {
      int s = static_cast<int>(wParam), en = static_cast<int>(lParam);
      if (e) {
        int len = static_cast<int>(e->text().size());
        if (s < 0) {
          e->deselect();
          return 0;
        }
        // An end of -1 or one past the text means the end of the text. For a text of 5 units, 2
        // and -1 give an end of 5 and a selection of length 3, and 0 and -1 select everything.
        if (en < 0 || en > len) en = len;
        s = std::min(s, len);
        e->setSelection(s, en - s);
      } else if (m) {
        QTextCursor c = m->textCursor();
        int len = static_cast<int>(m->toPlainText().size());
        if (en < 0 || en > len) en = len;
        c.setPosition(std::clamp(s, 0, len));
        // The first setPosition places the anchor. Moving on with KeepAnchor selects the range
        // between and leaves the caret at its end.
        c.setPosition(en, QTextCursor::KeepAnchor);
        m->setTextCursor(c);
      }
      return 0;
    }
    case EM_GETTEXTLENGTHEX: {
      const auto* g = reinterpret_cast<const GETTEXTLENGTHEX*>(wParam);
      // The byte count is worked out for UTF-16 alone, so another code page is refused when bytes
      // are asked for. A count of characters is accepted with any code page.
      if (!g || (g->codepage != CP_UNICODE_UTF16 && (g->flags & GTL_NUMBYTES))) return E_INVALIDARG;
      const QString text = m ? m->toPlainText() : e ? e->text() : QString();
      LRESULT n = text.size();
      // Adds one unit for each line break, which becomes "\r\n" on reading. The text "a\nb" counts
      // 3 units, 4 with GTL_USECRLF, and 8 when bytes are asked for.
      if (g->flags & GTL_USECRLF) n += text.count(QChar(u'\n'));
      return (g->flags & GTL_NUMBYTES) ? n * 2 : n;
    }
    case EM_GETTEXTEX: {
      // UTF-16 only; the buffer holds cb bytes with the terminator.
      const auto* g = reinterpret_cast<const GETTEXTEX*>(wParam);
      auto* out = reinterpret_cast<WCHAR*>(lParam);
      if (!g || !out || g->cb < sizeof(WCHAR) || g->codepage != CP_UNICODE_UTF16) return 0;
      QString text = m ? m->toPlainText() : e ? e->text() : QString();
      if (g->flags & GT_USECRLF) text.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
      // One unit is set aside for the terminator: a buffer of 8 bytes has room for 3 units of
      // text. The test above has made sure that cb holds at least one unit, so this is never
      // negative.
      const qsizetype room = static_cast<qsizetype>(g->cb / sizeof(WCHAR)) - 1;
      const qsizetype n = std::min(room, text.size());
      for (qsizetype i = 0; i < n; ++i) out[i] = static_cast<WCHAR>(text[i].unicode());
      out[n] = 0;
      return static_cast<LRESULT>(n);
    }
    case EM_REPLACESEL:
      if (e) e->insert(QStr(reinterpret_cast<LPCTSTR>(lParam)));
      if (m) m->insertPlainText(QStr(reinterpret_cast<LPCTSTR>(lParam)));
      return 0;
    case EM_LIMITTEXT:
      // The limit holds for what the user types; WM_SETTEXT may still set a longer text.
      if (e) {
        // Zero means no limit in practice, as the value used is close to the largest int.
        int limit = wParam == 0 ? 0x7FFFFFFE : static_cast<int>(wParam);
        // setValidator does not free the previous validator, so repeated EM_LIMITTEXT messages
        // would pile them up until the edit control is destroyed.
        delete e->validator();
        e->setValidator(new QLengthValidator(limit, e));
      }
      return 0;
    case EM_SETREADONLY:
      if (e) e->setReadOnly(wParam != 0);
      if (m) m->setReadOnly(wParam != 0);
      // The stored style follows the widget, so code that looks at the style bits agrees with what
      // the user can do.
      if (wParam)
        p->style |= ES_READONLY;
      else
        p->style &= ~ES_READONLY;
      return TRUE;
    case EM_GETMODIFY:
      return e ? e->isModified() : (m ? m->document()->isModified() : 0);
    case EM_SETMODIFY:
      if (e) e->setModified(wParam != 0);
      if (m) m->document()->setModified(wParam != 0);
      return 0;
    case WM_CUT:
      if (e) e->cut();
      if (m) m->cut();
      return 0;
    case WM_COPY:
      if (e) e->copy();
      if (m) m->copy();
      return 0;
    case WM_PASTE:
      if (e) e->paste();
      if (m) m->paste();
      return 0;
    case WM_CLEAR:
      if (e) e->del();
      if (m) m->textCursor().removeSelectedText();
      return 0;
    case WM_UNDO:
      if (e) e->undo();
      if (m) m->undo();
      return TRUE;
    case WM_GETDLGCODE:
      // A multi-line edit asks for all keys, so Enter and Tab reach it instead of being taken for
      // dialog navigation.
      return DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS | ((p->style & ES_MULTILINE) ? DLGC_WANTALLKEYS : 0);
    default:
      break;
  }
  *pHandled = false;
  return 0;
}

// Static messages: icon, bitmap and dialog code.
LRESULT StaticMessage(QWndImpl* /*p*/, QWidget* w, UINT message, WPARAM wParam, LPARAM lParam, bool* pHandled) {
  if (message == WM_GETDLGCODE) return DLGC_STATIC;
  if (message == STM_GETICON) return static_cast<LRESULT>(w->property("qhicon").value<quintptr>());
  if (message == STM_SETICON) {
    // As with button images, the handle is kept as a number in a property and the previous one is
    // returned. Nothing is freed here.
    const LRESULT old = static_cast<LRESULT>(w->property("qhicon").value<quintptr>());
    w->setProperty("qhicon", QVariant::fromValue(static_cast<quintptr>(wParam)));
    if (auto* l = qobject_cast<QLabel*>(w)) {
      HICON h = reinterpret_cast<HICON>(wParam);
      if (h)
        l->setPixmap(QPixmap::fromImage(QGdiImageFromIcon(h)));
      else
        l->clear();
    }
    return old;
  }
  if (message == STM_GETIMAGE) return static_cast<LRESULT>(w->property("qhbitmap").value<quintptr>());
  // Other image types fall through and are reported as not handled.
  if (message == STM_SETIMAGE && wParam == 0 /*IMAGE_BITMAP*/) {
    const LRESULT old = static_cast<LRESULT>(w->property("qhbitmap").value<quintptr>());
    w->setProperty("qhbitmap", QVariant::fromValue(static_cast<quintptr>(lParam)));
    if (auto* l = qobject_cast<QLabel*>(w)) {
      HBITMAP h = reinterpret_cast<HBITMAP>(lParam);
      // A bitmap is stretched to the size of the control; setting an icon does not ask for this.
      l->setScaledContents(true);
      if (h)
        l->setPixmap(QPixmap::fromImage(QGdiImageFromBitmap(h)));
      else
        l->clear();
    }
    return old;
  }
  *pHandled = false;
  return 0;
}

// List box messages: items, selection, item data, search, item geometry and scrolling.
LRESULT ListBoxMessage(QWndImpl* p, QWidget* w, UINT message, WPARAM wParam, LPARAM lParam, bool* pHandled) {
  auto* l = qobject_cast<QListWidget*>(w);
  int n = l->count();
  // The index arrives unsigned. The cast to int turns -1 back into a negative number, so it is
  // rejected like any index from n upwards.
  auto valid = [&](WPARAM i) { return static_cast<int>(i) >= 0 && static_cast<int>(i) < n; };
  switch (message) {
    case LB_GETCOUNT:
      return n;
    case LB_ADDSTRING:
    case LB_INSERTSTRING: {
      // An owner-drawn list without LBS_HASSTRINGS is given an arbitrary value in lParam. It must
      // not be read as a string pointer, so the item gets an empty text and the value is stored as
      // its data below.
      QString s = (p->style & LBS_HASSTRINGS) || !(p->style & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE))
                      ? QStr(reinterpret_cast<LPCTSTR>(lParam))
                      : QString();
      auto* item = new QListWidgetItem(s);
      if ((p->style & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE)) && !(p->style & LBS_HASSTRINGS))
        item->setData(Qt::UserRole, QVariant::fromValue<qulonglong>(static_cast<qulonglong>(lParam)));
      int at;
      if (message == LB_ADDSTRING && (p->style & LBS_SORT)) {
        // Looks for the first item that sorts after the new one, ignoring case. Equal texts are
        // passed over, so adding "pear" to "apple", "Pear" gives index 2. LB_INSERTSTRING does not
        // sort, even with LBS_SORT.
        at = 0;
        while (at < n && QString::compare(l->item(at)->text(), s, Qt::CaseInsensitive) <= 0) ++at;
      } else if (message == LB_ADDSTRING || static_cast<int>(wParam) < 0 || static_cast<int>(wParam) > n) {
        at = n;
      } else {
        at = static_cast<int>(wParam);
      }
      ProgScope ps(l);
      l->insertItem(at, item);
      return at;
    }
    case LB_DELETESTRING: {
      if (!valid(wParam)) return LB_ERR;
      ProgScope ps(l);
      // takeItem removes the item from the list and hands over its ownership, so it has to be
      // deleted here.
      delete l->takeItem(static_cast<int>(wParam));
      return l->count();
    }
    case LB_RESETCONTENT: {
      ProgScope ps(l);
      l->clear();
      return 0;
    }
    case LB_GETCURSEL: {
      // In the other selection modes the answer is the current row, selected or not. In single
      // selection an item that is current but not selected does not count, hence the look at
      // selectedItems.
      if (l->selectionMode() != QAbstractItemView::SingleSelection) return l->currentRow();
      auto sel = l->selectedItems();
      return sel.isEmpty() ? LB_ERR : l->row(sel.front());
    }
    case LB_SETCURSEL: {
      ProgScope ps(l);
      // An index of -1 is the usual way to clear the selection. It gives LB_ERR, as does any other
      // index out of range.
      if (!valid(wParam)) {
        l->clearSelection();
        l->setCurrentRow(-1);
        return static_cast<int>(wParam) == -1 ? LB_ERR : LB_ERR;
      }
      l->setCurrentRow(static_cast<int>(wParam));
      return static_cast<LRESULT>(wParam);
    }
    case LB_GETSEL:
      return valid(wParam) ? (l->item(static_cast<int>(wParam))->isSelected() ? 1 : 0) : LB_ERR;
    case LB_SETSEL: {
      ProgScope ps(l);
      // Here wParam is the new state and lParam the index, the reverse of most list messages. An
      // index of -1 applies the state to all items.
      if (static_cast<int>(lParam) == -1) {
        for (int i = 0; i < n; ++i) l->item(i)->setSelected(wParam != 0);
        return 0;
      }
      if (!valid(static_cast<WPARAM>(lParam))) return LB_ERR;
      l->item(static_cast<int>(lParam))->setSelected(wParam != 0);
      return 0;
    }
    case LB_GETTEXTLEN:
      return valid(wParam) ? l->item(static_cast<int>(wParam))->text().size() : LB_ERR;
    case LB_GETTEXT: {
      if (!valid(wParam)) return LB_ERR;
      QString s = l->item(static_cast<int>(wParam))->text();
      auto* dst = reinterpret_cast<LPTSTR>(lParam);
      // The message carries no buffer size. The caller must provide room for the length from
      // LB_GETTEXTLEN plus one unit for the terminator.
      if (dst) {
        for (int i = 0; i < s.size(); ++i) dst[i] = s.at(i).unicode();
        dst[s.size()] = 0;
      }
      return s.size();
    }
    case LB_GETITEMDATA:
      return valid(wParam) ? static_cast<LRESULT>(l->item(static_cast<int>(wParam))->data(Qt::UserRole).toULongLong()) : LB_ERR;
    case LB_SETITEMDATA:
      if (!valid(wParam)) return LB_ERR;
      l->item(static_cast<int>(wParam))->setData(Qt::UserRole, QVariant::fromValue<qulonglong>(static_cast<qulonglong>(lParam)));
      return TRUE;
    case LB_FINDSTRING:
    case LB_FINDSTRINGEXACT: {
      QString s = QStr(reinterpret_cast<LPCTSTR>(lParam));
      int start = static_cast<int>(wParam);
      // The search begins after start, wraps round and tests start itself last. With 5 items and
      // start 3 the order is 4, 0, 1, 2, 3, and with start -1 it begins at 0. An empty list never
      // enters the loop, so there is no division by zero.
      for (int k = 1; k <= n; ++k) {
        int i = ((start < 0 ? -1 : start) + k) % n;
        QString t = l->item(i)->text();
        bool hit = message == LB_FINDSTRING ? t.startsWith(s, Qt::CaseInsensitive)
                                            : QString::compare(t, s, Qt::CaseInsensitive) == 0;
        if (hit) return i;
      }
      return LB_ERR;
    }
    // QRect's right and bottom name the last pixel inside, while those of a RECT lie one past it,
    // hence the + 1. A row 20 wide at left 0 has right() 19 and gives 20.
    case LB_GETITEMRECT: {
      if (!valid(wParam) || !lParam) return LB_ERR;
      // In the control's own coordinates, as the frame's inset puts the rows.
      QRect r = l->visualItemRect(l->item(static_cast<int>(wParam))).translated(l->viewport()->pos());
      *reinterpret_cast<RECT*>(lParam) = RECT{r.left(), r.top(), r.right() + 1, r.bottom() + 1};
      return 0;
    }
    case LB_GETTOPINDEX: {
      if (n == 0) return 0;
      // The item under the top left corner of the viewport, one pixel in. If no item lies there,
      // the answer is 0.
      QListWidgetItem* top = l->itemAt(QPoint(1, 1));
      return top ? l->row(top) : 0;
    }
    case LB_SETTOPINDEX:
      if (!valid(wParam)) return LB_ERR;
      // Qt cannot scroll past the end of the list, so an item among the last rows may end up below
      // the top.
      l->scrollToItem(l->item(static_cast<int>(wParam)), QAbstractItemView::PositionAtTop);
      return 0;
    case WM_GETDLGCODE:
      return DLGC_WANTARROWS | DLGC_WANTCHARS;
    default:
      break;
  }
  *pHandled = false;
  return 0;
}

// Combo box messages: items, selection, item data and search.
LRESULT ComboBoxMessage(QWndImpl* p, QWidget* w, UINT message, WPARAM wParam, LPARAM lParam, bool* pHandled) {
  auto* c = qobject_cast<QComboBox*>(w);
  int n = c->count();
  auto valid = [&](WPARAM i) { return static_cast<int>(i) >= 0 && static_cast<int>(i) < n; };
  switch (message) {
    case CB_GETCOUNT:
      return n;
    case CB_ADDSTRING:
    case CB_INSERTSTRING: {
      QString s = QStr(reinterpret_cast<LPCTSTR>(lParam));
      int at;
      if (message == CB_ADDSTRING && (p->style & CBS_SORT)) {
        // The same ordering as in the list box: case is ignored and a new item goes after those
        // equal to it.
        at = 0;
        while (at < n && QString::compare(c->itemText(at), s, Qt::CaseInsensitive) <= 0) ++at;
      } else if (message == CB_ADDSTRING || static_cast<int>(wParam) < 0 || static_cast<int>(wParam) > n) {
        at = n;
      } else {
        at = static_cast<int>(wParam);
      }
      ProgScope ps(c);
      int cur = c->currentIndex();
      // Qt makes the first item added to an empty box current and puts its text in the edit field.
      // The index and the typed text are saved here and restored after the insertion.
      QString edit = c->isEditable() ? c->currentText() : QString();
      c->insertItem(at, s);
      // Adding items selects nothing, as in Win32.
      if (cur < 0) c->setCurrentIndex(-1);
      if (c->isEditable()) c->setEditText(edit);
      return at;
    }
    case CB_DELETESTRING: {
      if (!valid(wParam)) return CB_ERR;
      ProgScope ps(c);
      c->removeItem(static_cast<int>(wParam));
      return c->count();
    }
    case CB_RESETCONTENT: {
      ProgScope ps(c);
      c->clear();
      return 0;
    }
    case CB_GETCURSEL:
      return c->currentIndex();
    case CB_SETCURSEL: {
      ProgScope ps(c);
      // Any index out of range, -1 included, clears the selection and is answered with CB_ERR.
      c->setCurrentIndex(valid(wParam) ? static_cast<int>(wParam) : -1);
      return valid(wParam) ? static_cast<LRESULT>(wParam) : CB_ERR;
    }
    case CB_GETITEMDATA:
      return valid(wParam) ? static_cast<LRESULT>(c->itemData(static_cast<int>(wParam)).toULongLong()) : CB_ERR;
    case CB_SETITEMDATA:
      if (!valid(wParam)) return CB_ERR;
      c->setItemData(static_cast<int>(wParam), QVariant::fromValue<qulonglong>(static_cast<qulonglong>(lParam)));
      return TRUE;
    case CB_FINDSTRINGEXACT: {
      QString s = QStr(reinterpret_cast<LPCTSTR>(lParam));
      int start = static_cast<int>(wParam);
      // Searches as LB_FINDSTRINGEXACT does: from the item after start, round the end, to start
      // itself.
      for (int k = 1; k <= n; ++k) {
        int i = ((start < 0 ? -1 : start) + k) % n;
        if (QString::compare(c->itemText(i), s, Qt::CaseInsensitive) == 0) return i;
      }
      return CB_ERR;
    }
    case 0x0148 /*CB_GETLBTEXT*/: {
      if (!valid(wParam)) return CB_ERR;
      QString s = c->itemText(static_cast<int>(wParam));
      auto* dst = reinterpret_cast<LPTSTR>(lParam);
      // As with LB_GETTEXT, the caller must have sized the buffer from the text length plus one.
      if (dst) {
        for (int i = 0; i < s.size(); ++i) dst[i] = s.at(i).unicode();
        dst[s.size()] = 0;
      }
      return s.size();
    }
    case 0x0149 /*CB_GETLBTEXTLEN*/:
      return valid(wParam) ? c->itemText(static_cast<int>(wParam)).size() : CB_ERR;
    case WM_GETDLGCODE:
      return DLGC_WANTARROWS | DLGC_WANTCHARS;
    default:
      break;
  }
  *pHandled = false;
  return 0;
}

// Scroll bar messages: scroll info, position and range.
LRESULT ScrollBarMessage(QWndImpl* p, QWidget* w, UINT message, WPARAM wParam, LPARAM lParam, bool* pHandled) {
  auto* s = qobject_cast<QScrollBar*>(w);
  // This record, and not the QScrollBar, holds the position and range that count. The widget
  // mirrors it, and the actionTriggered handler returns the bar to its nPos after each user
  // action.
  SCROLLINFO& si = p->scroll[0].info;
  switch (message) {
    case SBM_SETSCROLLINFO: {
      auto* in = reinterpret_cast<LPSCROLLINFO>(lParam);
      if (!in) return 0;
      // Fields that the mask does not name keep their values, which lets SBM_SETPOS and
      // SBM_SETRANGE pass a structure with a single part filled in.
      if (in->fMask & SIF_RANGE) {
        si.nMin = in->nMin;
        si.nMax = in->nMax;
      }
      if (in->fMask & SIF_PAGE) si.nPage = in->nPage;
      if (in->fMask & SIF_POS) si.nPos = in->nPos;
      // The last position is the one where the page still ends at nMax. For 0 to 99 with a page of
      // 10 that is 90, and with a page of 0 it is 99. A page longer than the range gives nMin, so
      // the clamp below has valid bounds as long as lim is not below nMin.
      int lim = std::max(si.nMin, si.nMax - std::max(static_cast<int>(si.nPage) - 1, 0));
      si.nPos = std::clamp(si.nPos, si.nMin, lim);
      ProgScope ps(s);
      // Qt's maximum is the largest value the bar can take and does not include the page, so it
      // gets lim and not nMax. The range goes before the value, which Qt would otherwise clamp to
      // the old range.
      s->setRange(si.nMin, lim);
      s->setPageStep(std::max(static_cast<int>(si.nPage), 1));
      s->setValue(si.nPos);
      return si.nPos;
    }
    case SBM_GETSCROLLINFO: {
      auto* out = reinterpret_cast<LPSCROLLINFO>(lParam);
      if (!out) return FALSE;
      if (out->fMask & SIF_RANGE) {
        out->nMin = si.nMin;
        out->nMax = si.nMax;
      }
      if (out->fMask & SIF_PAGE) out->nPage = si.nPage;
      if (out->fMask & SIF_POS) out->nPos = si.nPos;
      if (out->fMask & SIF_TRACKPOS) out->nTrackPos = s->sliderPosition();
      return TRUE;
    }
    case SBM_GETPOS:
      return si.nPos;
    case SBM_SETPOS: {
      SCROLLINFO in{sizeof(SCROLLINFO), SIF_POS, 0, 0, 0, static_cast<int>(wParam), 0};
      // Saved first, because si refers to the very record that the nested message changes.
      int old = si.nPos;
      // Going through SBM_SETSCROLLINFO gives the new position the same clamping and brings the
      // widget up to date.
      QControlProc(p, SBM_SETSCROLLINFO, 0, reinterpret_cast<LPARAM>(&in), pHandled);
      return old;
    }
    case SBM_SETRANGE: {
      SCROLLINFO in{sizeof(SCROLLINFO), SIF_RANGE, static_cast<int>(wParam), static_cast<int>(lParam), 0, 0, 0};
      // A narrower range also pulls the current position inside it, since the nested message
      // clamps nPos again.
      QControlProc(p, SBM_SETSCROLLINFO, 0, reinterpret_cast<LPARAM>(&in), pHandled);
      return 0;
    }
    default:
      break;
  }
  *pHandled = false;
  return 0;
}

// Slider messages: position, range, page and line sizes, ticks.
LRESULT SliderMessage(QWndImpl* /*p*/, QWidget* w, UINT message, WPARAM wParam, LPARAM lParam, bool* pHandled) {
  auto* s = qobject_cast<QSlider*>(w);
  ProgScope ps(s);
  switch (message) {
    case TBM_GETPOS: return s->value();
    case TBM_SETPOS: s->setValue(static_cast<int>(lParam)); return 0;
    // Both ends come packed in one value, the minimum in the low word. The cast to SHORT brings
    // back the sign: 0xFFF6 is -10 and not 65526.
    case TBM_SETRANGE: s->setRange(static_cast<SHORT>(LOWORD(lParam)), static_cast<SHORT>(HIWORD(lParam))); return 0;
    case TBM_SETRANGEMIN: s->setMinimum(static_cast<int>(lParam)); return 0;
    case TBM_SETRANGEMAX: s->setMaximum(static_cast<int>(lParam)); return 0;
    case TBM_GETRANGEMIN: return s->minimum();
    case TBM_GETRANGEMAX: return s->maximum();
    case TBM_SETPAGESIZE: { int old = s->pageStep(); s->setPageStep(static_cast<int>(lParam)); return old; }
    case TBM_SETLINESIZE: { int old = s->singleStep(); s->setSingleStep(static_cast<int>(lParam)); return old; }
    case TBM_GETLINESIZE: return s->singleStep();
    case TBM_SETTICFREQ: s->setTickInterval(std::max(1, static_cast<int>(wParam))); return 0;
    case TBM_GETNUMTICS: {
      // The two ends and every tick strictly between them.
      if (s->tickPosition() == QSlider::NoTicks) return 0;
      const int span = s->maximum() - s->minimum();
      const int every = std::max(1, s->tickInterval());
      // For 0 to 100 with a tick at each 10 this gives 2 + 99 / 10 = 11. A tick that falls on the
      // maximum is not counted twice, thanks to the span - 1. An empty range has a single tick.
      return span <= 0 ? 1 : 2 + (span - 1) / every;
    }
    default: break;
  }
  *pHandled = false;
  return 0;
}

// Spin messages: range, position and buddy.
LRESULT SpinMessage(QWndImpl* p, QWidget* /*w*/, UINT message, WPARAM wParam, LPARAM lParam, bool* pHandled) {
  // Spin messages work on this record alone. The QSpinBox is not touched, since it must stay at 0
  // to detect the next click.
  auto* d = static_cast<QSpinData*>(p->controlData);
  switch (message) {
    case UDM_SETRANGE32:
      // The bounds are stored as given, even when reversed, and the position is not moved into the
      // new range here.
      d->lower = static_cast<int>(wParam);
      d->upper = static_cast<int>(lParam);
      return 0;
    case UDM_GETRANGE32:
      if (wParam) *reinterpret_cast<int*>(wParam) = d->lower;
      if (lParam) *reinterpret_cast<int*>(lParam) = d->upper;
      return 0;
    case UDM_SETPOS32: {
      int old = d->pos;
      // The bounds are put in order first, because std::clamp needs the smaller one before the
      // larger and the range may be reversed.
      d->pos = std::clamp(static_cast<int>(lParam), std::min(d->lower, d->upper), std::max(d->lower, d->upper));
      return old;
    }
    case UDM_GETPOS32:
      // The optional flag reports an error in reading the position. There is none to report, as
      // the position comes from the record and not from the buddy's text.
      if (lParam) *reinterpret_cast<BOOL*>(lParam) = FALSE;
      return d->pos;
    case UDM_SETBUDDY: {
      HWND old = d->buddy;
      d->buddy = reinterpret_cast<HWND>(wParam);
      return reinterpret_cast<LRESULT>(old);
    }
    case UDM_GETBUDDY:
      return reinterpret_cast<LRESULT>(d->buddy);
    default:
      break;
  }
  *pHandled = false;
  return 0;
}

// Progress messages: range and position.
LRESULT ProgressMessage(QWndImpl* /*p*/, QWidget* w, UINT message, WPARAM wParam, LPARAM lParam, bool* pHandled) {
  auto* b = qobject_cast<QProgressBar*>(w);
  switch (message) {
    case PBM_SETRANGE32: b->setRange(static_cast<int>(wParam), static_cast<int>(lParam)); return 0;
    case PBM_SETPOS: { int old = b->value(); b->setValue(static_cast<int>(wParam)); return old; }
    // The step is read as a signed int, so a negative one moves the bar back. The position before
    // the step is returned.
    case PBM_DELTAPOS: { int old = b->value(); b->setValue(old + static_cast<int>(wParam)); return old; }
    case PBM_GETPOS: return b->value();
    default: break;
  }
  *pHandled = false;
  return 0;
}

}  // namespace

// Entry point for the messages of a control. The result counts only when *pHandled is true on
// return; false tells the caller that nothing here dealt with the message. The handlers start from
// true and clear it in their fall-through.
LRESULT QControlProc(QWndImpl* p, UINT message, WPARAM wParam, LPARAM lParam, bool* pHandled) {
  *pHandled = true;
  QWidget* w = p->outer;
  if (!w) {
    *pHandled = false;
    return 0;
  }
  // From WM_USER upwards lie the messages that belong to a class of control, so those go to the
  // common control code. Standard ones such as WM_SETTEXT stay with the shared code below.
  if ((p->kind == QWndKind::Tab || p->kind == QWndKind::ListView || p->kind == QWndKind::TreeView) &&
      message >= WM_USER) {
    const LRESULT r = QCommonControlProc(p, message, wParam, lParam, pHandled);
    if (*pHandled) return r;
    *pHandled = true;
  }
  // A rich edit sees each message first, whatever its number. What it leaves alone goes on to the
  // shared text code and then to EditMessage, so the flag is set to true again.
  if (p->kind == QWndKind::Edit && QIsRichEdit(p)) {
    const LRESULT r = QRichEditProc(p, message, wParam, lParam, pHandled);
    if (*pHandled) return r;
    *pHandled = true;
  }
  if (p->kind == QWndKind::DateTime && message >= WM_USER) {
    const LRESULT r = QDateTimeControlProc(p, message, wParam, lParam, pHandled);
    if (*pHandled) return r;
    *pHandled = true;
  }
  switch (message) {
    // Text messages are answered here for all kinds that get this far, before the handler of the
    // kind is chosen.
    case WM_SETTEXT:
      SetControlText(p, w, QStr(reinterpret_cast<LPCTSTR>(lParam)));
      return TRUE;
    case WM_GETTEXTLENGTH:
      // Counts the same text that WM_GETTEXT copies, with "\r\n" line ends for a multi-line edit,
      // so a buffer of this length plus one takes all of it.
      return ControlText(w).size();
    case WM_GETTEXT: {
      if (!lParam || wParam == 0) return 0;
      QString s = ControlText(w);
      return QCopyText(s, reinterpret_cast<LPTSTR>(lParam), static_cast<int>(wParam));
    }
    default:
      break;
  }
  switch (p->kind) {
    case QWndKind::Button: return ButtonMessage(p, w, message, wParam, lParam, pHandled);
    case QWndKind::Edit: return EditMessage(p, w, message, wParam, lParam, pHandled);
    case QWndKind::Static: return StaticMessage(p, w, message, wParam, lParam, pHandled);
    case QWndKind::ListBox: return ListBoxMessage(p, w, message, wParam, lParam, pHandled);
    case QWndKind::ComboBox: return ComboBoxMessage(p, w, message, wParam, lParam, pHandled);
    case QWndKind::ScrollBar: return ScrollBarMessage(p, w, message, wParam, lParam, pHandled);
    case QWndKind::Slider: return SliderMessage(p, w, message, wParam, lParam, pHandled);
    case QWndKind::Spin: return SpinMessage(p, w, message, wParam, lParam, pHandled);
    case QWndKind::Progress: return ProgressMessage(p, w, message, wParam, lParam, pHandled);
    default: break;
  }
  *pHandled = false;
  return 0;
}

// ---------------------------------------------------------------------------------------------
// Control classes

BOOL CButton::Create(LPCTSTR lpszCaption, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
  // The class name is what picks the widget: QControlKindFromClass maps it to the Button kind, and
  // the style then decides between push button, check box, radio button and group box.
  return CWnd::Create(u"BUTTON", lpszCaption, dwStyle, rect, pParentWnd, nID);
}
// Empty on purpose of being overridden: a derived button draws itself here when OnChildNotify
// hands it the WM_DRAWITEM.
void CButton::DrawItem(LPDRAWITEMSTRUCT) {}
// Receives the notification that the control sent to its parent, so that a button class can draw
// itself without help from the parent. TRUE marks the message as dealt with; others go to the base
// class.
BOOL CButton::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
  if (message == WM_DRAWITEM) {
    DrawItem(reinterpret_cast<LPDRAWITEMSTRUCT>(lParam));
    return TRUE;
  }
  return CWnd::OnChildNotify(message, wParam, lParam, pResult);
}

IMPLEMENT_DYNAMIC(CRichEditCtrl, CWnd)

BOOL CRichEditCtrl::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
  return CreateOfClass(u"RICHEDIT", 0, dwStyle, rect, pParentWnd, nID);
}
BOOL CRichEditCtrl::CreateEx(DWORD dwExStyle, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
  return CreateOfClass(u"RICHEDIT", dwExStyle, dwStyle, rect, pParentWnd, nID);
}
BOOL CRichEditCtrl::CreateOfClass(LPCTSTR lpszClass, DWORD dwExStyle, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd,
                                  UINT nID) {
  // The multi-line style is added whatever the caller passes, and the control starts without a
  // caption.
  return CWnd::CreateEx(dwExStyle, lpszClass, nullptr, dwStyle | ES_MULTILINE, rect, pParentWnd, nID);
}

BOOL CEdit::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
  return CWnd::Create(u"EDIT", nullptr, dwStyle, rect, pParentWnd, nID);
}
void CEdit::GetSel(int& nStartChar, int& nEndChar) const {
  DWORD s = 0, e = 0;
  // The message writes both ends through the pointers as full DWORDs, so this form also holds for
  // positions above 65535. The const_cast is needed because SendMessage is not const.
  const_cast<CEdit*>(this)->SendMessage(EM_GETSEL, reinterpret_cast<WPARAM>(&s), reinterpret_cast<LPARAM>(&e));
  nStartChar = static_cast<int>(s);
  nEndChar = static_cast<int>(e);
}
// Without pointers just the packed result is left: the start in the low word and the end in the
// high word, 16 bits each.
DWORD CEdit::GetSel() const { return static_cast<DWORD>(const_cast<CEdit*>(this)->SendMessage(EM_GETSEL)); }
void CEdit::SetSel(int nStartChar, int nEndChar, BOOL) {
  // The -1 conventions of EM_SETSEL apply, so 0 and -1 select the whole text. The third argument
  // is ignored.
  SendMessage(EM_SETSEL, static_cast<WPARAM>(nStartChar), static_cast<LPARAM>(nEndChar));
}
void CEdit::ReplaceSel(LPCTSTR lpszNewText, BOOL bCanUndo) {
  SendMessage(EM_REPLACESEL, bCanUndo, reinterpret_cast<LPARAM>(lpszNewText));
}

BOOL CStatic::Create(LPCTSTR lpszText, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
  return CWnd::Create(u"STATIC", lpszText, dwStyle, rect, pParentWnd, nID);
}

BOOL CListBox::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
  return CWnd::Create(u"LISTBOX", nullptr, dwStyle, rect, pParentWnd, nID);
}
void CListBox::GetText(int nIndex, CString& rString) const {
  int n = GetTextLen(nIndex);
  // LB_ERR is negative, so an index out of range leaves the caller with an empty string and not
  // with its old content.
  if (n < 0) {
    rString.Empty();
    return;
  }
  // One unit more than the text, as LB_GETTEXT also writes a terminator. The resize below removes
  // it again, so that it does not become part of the string.
  std::u16string buf(static_cast<size_t>(n) + 1, u'\0');
  GetText(nIndex, buf.data());
  buf.resize(static_cast<size_t>(n));
  rString = CString(std::move(buf));
}
int CListBox::GetSelCount() const {
  int c = 0;
  // Asks for each item in turn. The comparison with 0 keeps a negative error result from being
  // counted.
  for (int i = 0; i < GetCount(); ++i) c += GetSel(i) > 0 ? 1 : 0;
  return c;
}
void CListBox::DrawItem(LPDRAWITEMSTRUCT) {}
void CListBox::MeasureItem(LPMEASUREITEMSTRUCT) {}
int CListBox::CompareItem(LPCOMPAREITEMSTRUCT) { return 0; }
// Hands the parent's drawing and measuring requests back to the list, where a derived class
// answers them in DrawItem and MeasureItem. MeasureItem fills the structure that sizeHint reads
// afterwards.
BOOL CListBox::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
  switch (message) {
    case WM_DRAWITEM:
      DrawItem(reinterpret_cast<LPDRAWITEMSTRUCT>(lParam));
      return TRUE;
    case WM_MEASUREITEM:
      MeasureItem(reinterpret_cast<LPMEASUREITEMSTRUCT>(lParam));
      return TRUE;
    default:
      return CWnd::OnChildNotify(message, wParam, lParam, pResult);
  }
}

void CCheckListBox::SetCheck(int nIndex, int nCheck) {
  // Check states live in the QListWidget's items, so these methods go to the widget directly and
  // not through messages. Before the window exists the pointer is null and the call does nothing.
  auto* l = QImpl() ? qobject_cast<QListWidget*>(QImpl()->outer.data()) : nullptr;
  if (!l || nIndex < 0 || nIndex >= l->count()) return;
  QListWidgetItem* it = l->item(nIndex);
  // Changing an item's flags or check raises itemChanged. The mark keeps the handler from sending
  // CLBN_CHKCHANGE for a change the program made itself.
  ProgScope quiet(l);
  // An item becomes checkable with its first SetCheck; the itemChanged handler reports user
  // changes for checkable items alone.
  it->setFlags(it->flags() | Qt::ItemIsUserCheckable);
  // The values are 0 for unchecked, 1 for checked and 2 for partly checked, and GetCheck returns
  // the same ones. Any other value unchecks the item.
  it->setCheckState(nCheck == 1 ? Qt::Checked : nCheck == 2 ? Qt::PartiallyChecked : Qt::Unchecked);
}
void CCheckListBox::Enable(int nIndex, BOOL bEnabled) {
  auto* l = QImpl() ? qobject_cast<QListWidget*>(QImpl()->outer.data()) : nullptr;
  if (!l || nIndex < 0 || nIndex >= l->count()) return;
  QListWidgetItem* it = l->item(nIndex);
  ProgScope quiet(l);
  // Just the enabled bit changes, so the item keeps its check state and its other flags.
  it->setFlags(bEnabled ? it->flags() | Qt::ItemIsEnabled : it->flags() & ~Qt::ItemIsEnabled);
}
BOOL CCheckListBox::IsEnabled(int nIndex) {
  auto* l = QImpl() ? qobject_cast<QListWidget*>(QImpl()->outer.data()) : nullptr;
  if (!l || nIndex < 0 || nIndex >= l->count()) return FALSE;
  return (l->item(nIndex)->flags() & Qt::ItemIsEnabled) ? TRUE : FALSE;
}
int CCheckListBox::GetCheck(int nIndex) {
  auto* l = QImpl() ? qobject_cast<QListWidget*>(QImpl()->outer.data()) : nullptr;
  // A missing window or a bad index gives 0, which cannot be told from an unchecked item.
  if (!l || nIndex < 0 || nIndex >= l->count()) return 0;
  Qt::CheckState s = l->item(nIndex)->checkState();
  return s == Qt::Checked ? 1 : s == Qt::PartiallyChecked ? 2 : 0;
}

BOOL CComboBox::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
  return CWnd::Create(u"COMBOBOX", nullptr, dwStyle, rect, pParentWnd, nID);
}
void CComboBox::GetLBText(int nIndex, CString& rString) const {
  int n = GetLBTextLen(nIndex);
  // Same steps as CListBox::GetText: a negative length means a bad index, and the buffer has one
  // extra unit for the terminator, which is cut off afterwards.
  if (n < 0) {
    rString.Empty();
    return;
  }
  std::u16string buf(static_cast<size_t>(n) + 1, u'\0');
  Send(0x0148, static_cast<WPARAM>(nIndex), reinterpret_cast<LPARAM>(buf.data()));
  buf.resize(static_cast<size_t>(n));
  rString = CString(std::move(buf));
}
int CComboBox::GetLBTextLen(int nIndex) const { return static_cast<int>(Send(0x0149, static_cast<WPARAM>(nIndex))); }

BOOL CScrollBar::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
  return CWnd::Create(u"SCROLLBAR", nullptr, dwStyle, rect, pParentWnd, nID);
}
BOOL CSliderCtrl::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
  // The lower-case class name is matched all the same, since QControlKindFromClass raises it to
  // upper case first.
  return CWnd::Create(u"msctls_trackbar32", nullptr, dwStyle, rect, pParentWnd, nID);
}
BOOL CSpinButtonCtrl::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
  return CWnd::Create(u"msctls_updown32", nullptr, dwStyle, rect, pParentWnd, nID);
}
BOOL CProgressCtrl::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
  return CWnd::Create(u"msctls_progress32", nullptr, dwStyle, rect, pParentWnd, nID);
}
