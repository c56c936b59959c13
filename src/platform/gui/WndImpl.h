// The layer's record of a window and the Qt widgets behind it. Private to platform/gui (Qt inside).
#pragma once

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QRegion>
#include <QWidget>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Wnd.h"

class QScrollBar;
class QTimer;
class QWndMenuBar;

// The kind of Qt widget behind a window: one the program draws, or a standard control.
enum class QWndKind {
  Custom,
  Button,
  Edit,
  Static,
  ListBox,
  ComboBox,
  ScrollBar,
  Slider,
  Spin,
  Progress,
  Tab,
  ListView,
  TreeView,
  DateTime,
};

struct QTimerRec {
  QTimer* timer = nullptr;
  TIMERPROC proc = nullptr;
};

struct QScrollState {
  SCROLLINFO info{sizeof(SCROLLINFO), 0, 0, 0, 0, 0, 0};
  bool shown = false;
  bool enabled = true;
  QScrollBar* bar = nullptr;
};

struct QWndImpl {
  CWnd* pWnd = nullptr;
  HWND hWnd = nullptr;
  QWndKind kind = QWndKind::Custom;
  std::u16string className;
  UINT classStyle = 0;
  HBRUSH hbrBackground = nullptr;
  HCURSOR hCursor = nullptr;
  DWORD style = 0;
  DWORD exStyle = 0;
  UINT id = 0;
  HWND hParent = nullptr;
  HWND hOwner = nullptr;
  // outer: the window rectangle (menu bar and scroll bars inside); client: the client area, where
  // the program draws and where child windows live. A control has one widget for both.
  QPointer<QWidget> outer;
  QPointer<QWidget> client;
  QWndMenuBar* menuBar = nullptr;
  CMenu* pMenu = nullptr;
  // A border of the window outside its client area that the window kind draws itself (a bar's caption).
  QMargins ncMargins;
  QScrollState scroll[2];
  std::map<UINT_PTR, QTimerRec> timers;
  // Painting: the surface image of the client area and what is still to be painted.
  QImage surface;
  QRegion invalid;
  bool eraseNeeded = false;
  bool inPaint = false;
  bool inPaintEvent = false;
  bool redraw = true;
  bool destroying = false;
  bool mouseInside = false;
  bool defaultReached = false;  // DefWindowProc saw the Qt event being translated
  std::vector<std::pair<int, HWND>> dialogOrder;  // children in creation order (tab order)
  void* controlData = nullptr;  // owned by the control kind (item data of list boxes ...)
  void (*freeControlData)(void*) = nullptr;
  WNDPROC subclassProc = nullptr;
  HFONT hFont = nullptr;             // WM_SETFONT's font (not owned); null: the layer's default
  HICON hIcon[2] = {nullptr, nullptr};  // WM_SETICON's small and big icons (not owned)

  ~QWndImpl();

  // The record of a live handle, or null.
  static QWndImpl* FromHandle(HWND hWnd);
  QRect ClientRect() const;  // in client coordinates
  // A top-level window's outer rectangle as the program last set it: Qt sizes the inside of a
  // window and learns its frame only once shown, so the rectangle is applied again then.
  // A dialog sized from its template keeps that size inside its frame (placedClient) until the
  // program gives it another size.
  QRect placed;
  bool placedClient = false;
  // Placed before the window system told the frame: `placed` is applied again once it does.
  bool frameUnknown = false;
  void PlaceTopLevel(const QRect& rect);
  // The window's rectangle in the terms of `placed` (outer, or frame position and inside size).
  QRect CurrentPlacement() const;
  // Lays out the client widget, menu bar and scroll bars inside the outer widget.
  void Layout();
  void EnsureSurface();
  void ShowSurface(const QRegion& rgn);
};

// Marks the layer's own objects of dialog items nobody subclassed: they delete themselves with their
// window and are replaced when a control object subclasses the item.
class QStandInMark {
 public:
  virtual ~QStandInMark() = default;
};

// The stand-in of a window of class T: an object of the control class the item is used as, so that the
// dialogs' casts of GetDlgItem hold.
template <class T>
class QStandIn : public T, public QStandInMark {
 public:
  void PostNcDestroy() override { delete this; }
};
using QStandInWnd = QStandIn<CWnd>;

// A new stand-in of the control class of a window class name ("BUTTON" -> CButton, the common controls
// -> theirs, anything else -> CWnd).
CWnd* QNewStandInFor(LPCTSTR lpszClass);

// A window that the program draws: forwards Qt events as messages to its CWnd.
class QWndWidget : public QWidget {
 public:
  QWndWidget(QWndImpl* pImpl, QWidget* parent, Qt::WindowFlags f);
  QWndImpl* m_pImpl;

 protected:
  bool event(QEvent* e) override;
  void paintEvent(QPaintEvent* e) override;
};

// The outer frame of a window with menu bar or scroll bars.
class QWndFrame : public QWidget {
 public:
  QWndFrame(QWndImpl* pImpl, QWidget* parent, Qt::WindowFlags f);
  QWndImpl* m_pImpl;

 protected:
  bool event(QEvent* e) override;
};

// Translates the Qt events of a widget (a control, or the client of a custom window) into messages.
// Returns true when the message was handled and Qt must not see the event.
bool QTranslateEvent(QWndImpl* pImpl, QObject* watched, QEvent* e);
void QFollowWindowState(QWndImpl* pImpl);
// WM_NOTIFY from a control to its parent, the header filled in.
LRESULT QNotifyParent(QWndImpl* p, NMHDR* hdr, UINT code);
// LVN_ITEMCHANGED for each row whose selection differs between previous and now (previous becomes
// now); false when a handler destroyed the window.
bool QNotifyListSelection(QWndImpl* p, std::set<int>& previous, const std::set<int>& now,
                          const std::function<LPARAM(int)>& paramOf);

// Event filter installed on control widgets.
class QWndFilter : public QObject {
 public:
  explicit QWndFilter(QWndImpl* pImpl) : m_pImpl(pImpl) {}
  QWndImpl* m_pImpl;
  bool eventFilter(QObject* watched, QEvent* e) override;
};

// Makes sure a QApplication exists (tests, tools): Fusion style, system colours, 96 dpi.
void QEnsureApplication();
// The picture of a system icon (IDI_* ordinal) that the drawing layer turns into a shared icon.
QImage QSystemIconImage(UINT nId);
// The window procedure of a standard control kind (its DefWindowProc).
LRESULT QControlProc(QWndImpl* pImpl, UINT message, WPARAM wParam, LPARAM lParam, bool* pHandled);
// Creates the Qt widget of a standard control.
QWidget* QCreateControlWidget(QWndImpl* pImpl, QWidget* parent, LPCTSTR lpszWindowName);
QWndKind QControlKindFromClass(const std::u16string& className);
// The tab, list and tree controls (CommonControls.cpp).
QWidget* QCreateCommonControl(QWndImpl* pImpl, QWidget* parent);
class QTabBar;
// Where a tab control's tab shows, in the bar's coordinates (rows of tabs included).
QRect QTabCellRect(const QTabBar* pTabs, int nTab);
LRESULT QCommonControlProc(QWndImpl* pImpl, UINT message, WPARAM wParam, LPARAM lParam, bool* pHandled);
// The list control's icon view (ListIconView.cpp).
bool QIsIconListView(const QWndImpl* pImpl);
QWidget* QCreateIconList(QWndImpl* pImpl, QWidget* parent);
LRESULT QIconListProc(QWndImpl* pImpl, UINT message, WPARAM wParam, LPARAM lParam, bool* pHandled);
// The rich edit control (RichEditCtrl.cpp).
bool QIsRichEditClass(const std::u16string& className);
bool QIsRichEdit(const QWndImpl* pImpl);
QWidget* QCreateRichEdit(QWndImpl* pImpl, QWidget* parent);
LRESULT QRichEditProc(QWndImpl* pImpl, UINT message, WPARAM wParam, LPARAM lParam, bool* pHandled);
// The date and time picker (DateTimeCtrl.cpp).
QWidget* QCreateDateTimeControl(QWndImpl* pImpl, QWidget* parent);
LRESULT QDateTimeControlProc(QWndImpl* pImpl, UINT message, WPARAM wParam, LPARAM lParam, bool* pHandled);

// Conversions at the edge.
QString QStr(LPCTSTR s);
QString QStr(const CString& s);
CString CStr(const QString& s);
QColor QColorFromRef(COLORREF c);
HWND QHwndOf(QWidget* w);
void QSendNotify(QWndImpl* pImpl, UINT code);  // WM_COMMAND to the parent with the control's id

// The height of a control's widget for a window height (a drop-down combo box keeps one line).
int QControlHeight(const QWndImpl* p, int cy);

// Drag and drop of files (WM_DROPFILES).
bool QTranslateDropEvent(QWndImpl* p, QEvent* e);
// A drop target registered for the window takes the drag events (before WM_DROPFILES).
bool QTranslateOleDropEvent(QWndImpl* p, QEvent* e);
// A drop handle of local files (DragFinish frees it).
HDROP QNewDropHandle(const std::vector<std::u16string>& files, POINT pt);
// Drag data and clipboard contents in clipboard formats: the formats held, and one format's data as
// the clipboard hands it out (freed when the clipboard opens again).
class QMimeData;
std::vector<UINT> QMimeFormats(const QMimeData* m);
// The local files a drag or the clipboard names.
std::vector<std::u16string> QMimeLocalFiles(const QMimeData* m);
// The MIME type a clipboard format travels as (empty for formats without one).
QString QMimeTypeOf(UINT format);
BOOL QMimeHasFormat(const QMimeData* m, UINT format);
HANDLE QMimeGetData(const QMimeData* m, UINT format);
void QSendDropFiles(HWND hWnd, const std::vector<std::u16string>& files, POINT pt);

// Scroll bars of a window: keep the Qt bar in step with the SCROLLINFO, and turn its moves into
// WM_HSCROLL / WM_VSCROLL.
void QScrollBarSync(QWndImpl* p, int bar);

// Copies s into a buffer of cch characters, cut to fit and terminated; the characters copied.
int QCopyText(const QString& s, LPWSTR dst, int cch);
void QScrollBarConnect(QWndImpl* p, int bar);

// Painting: paints what is invalid now (WM_ERASEBKGND, WM_PAINT) into the surface.
void QPaintNow(QWndImpl* p);
// Whether a window's WM_PAINT runs inside Qt's paint event now: Qt must not paint the window again
// before it returns.
bool QInsideQtPaint();
// Fills a rectangle of the surface with the window's class background.
void QEraseBackground(QWndImpl* p, const QRegion& rgn);

// Brings the toolkit's active window in line with the window that has the system's focus (deferred).
void QSyncActiveWindow();
