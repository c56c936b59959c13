/*
 * Feeds windows with Qt mouse, key and drag events built by hand, and pumps messages until a
 * condition holds. The events go through QApplication::sendEvent, so they have been handled by the
 * time a call returns. Moves, single button events and drags go to the window's client widget and
 * a click to its outer widget, while plain keys go to whichever widget has the focus. Where a
 * press may destroy its widget, a QPointer is checked before the next event is sent.
 */
#include "TestInput.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>
#include <QUrl>

#include "WndImpl.h"

// The event reports no button as held, so this is a hover and not a step of a drag.
void QTestMouseMove(CWnd* pWnd, CPoint ptClient) {
  if (!pWnd || !pWnd->QImpl()) return;
  QWidget* w = pWnd->QImpl()->client;
  const QPointF p(ptClient.x, ptClient.y);
  QMouseEvent move(QEvent::MouseMove, p, w->mapToGlobal(p), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(w, &move);
}

void QTestMouseButton(CWnd* pWnd, CPoint ptClient, int nQtButton, bool bDown) {
  if (!pWnd || !pWnd->QImpl()) return;
  QWidget* w = pWnd->QImpl()->client;
  const QPointF p(ptClient.x, ptClient.y);
  const auto button = static_cast<Qt::MouseButton>(nQtButton);
  // The held buttons are those after the event: a press lists its button, a release lists none.
  QMouseEvent e(bDown ? QEvent::MouseButtonPress : QEvent::MouseButtonRelease, p, w->mapToGlobal(p), button,
                bDown ? Qt::MouseButtons(button) : Qt::MouseButtons(Qt::NoButton), Qt::NoModifier);
  QApplication::sendEvent(w, &e);
}

// The condition is tested before the clock, so one that already holds succeeds even with a timeout
// of 0. The time is looked at only between two pumps, so a slow handler can overrun it.
bool QTestPumpUntil(const std::function<bool()>& done, int nTimeoutMs) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() >= nTimeoutMs) return false;
    QProcessPendingMessages();
  }
  return true;
}

bool QTestPumpWhileProgressing(const std::function<bool()>& done, const std::function<std::uint64_t()>& progress,
                               int nStallMs) {
  QElapsedTimer still;
  still.start();
  std::uint64_t last = progress();
  for (;;) {
    if (done()) return true;
    // Messages first: a test thread the machine held off finds what moved meanwhile (a timer due)
    // before it counts the time as a stall.
    QProcessPendingMessages();
    const std::uint64_t now = progress();
    // Any change restarts the clock, so there is no limit on the total time: with a stall of 15000
    // ms, a value that moves every 10 s keeps the wait going.
    if (now != last) {
      last = now;
      still.restart();
    } else if (still.elapsed() >= nStallMs) {
      // The messages just processed may have met the condition, so it is asked once more.
      return done();
    }
  }
}

namespace {

// The focus widget wins even when it belongs to another window than pWnd.
QWidget* TargetOf(CWnd* pWnd) {
  QWidget* f = QApplication::focusWidget();
  if (f) return f;
  return pWnd && pWnd->QImpl() ? pWnd->QImpl()->client.data() : nullptr;
}

Qt::Key QtKeyOf(UINT vk) {
  switch (vk) {
    case VK_RETURN: return Qt::Key_Return;
    case VK_ESCAPE: return Qt::Key_Escape;
    case VK_TAB: return Qt::Key_Tab;
    case VK_F1: return Qt::Key_F1;
    case VK_LEFT: return Qt::Key_Left;
    case VK_RIGHT: return Qt::Key_Right;
    case VK_UP: return Qt::Key_Up;
    case VK_DOWN: return Qt::Key_Down;
    case VK_BACK: return Qt::Key_Backspace;
    case VK_DELETE: return Qt::Key_Delete;
    case VK_HOME: return Qt::Key_Home;
    case VK_END: return Qt::Key_End;
    default: break;
  }
  // Digits and capital letters have the same codes as virtual keys and as Qt keys, so the value is
  // only cast.
  if ((vk >= '0' && vk <= '9') || (vk >= 'A' && vk <= 'Z')) return static_cast<Qt::Key>(vk);
  return Qt::Key_unknown;
}

void SendKey(QWidget* w, Qt::Key key, const QString& text) {
  if (!w) return;
  QPointer<QWidget> guard(w);
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
  QApplication::sendEvent(w, &press);
  // The press may have closed and deleted the widget, for instance Return in a dialog; the release
  // is then dropped.
  if (!guard) return;
  QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
  QApplication::sendEvent(w, &release);
}

}  // namespace

void QTestClick(CWnd* pWnd, CPoint ptClient) {
  if (!pWnd || !pWnd->QImpl()) return;
  QWidget* w = pWnd->QImpl()->outer;
  if (!w) return;
  // A negative x alone selects the centre; y is not looked at.
  const QPointF p = ptClient.x < 0 ? QPointF(w->width() / 2, w->height() / 2) : QPointF(ptClient.x, ptClient.y);
  QPointer<QWidget> guard(w);
  QMouseEvent press(QEvent::MouseButtonPress, p, w->mapToGlobal(p), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(w, &press);
  if (!guard) return;
  QMouseEvent release(QEvent::MouseButtonRelease, p, w->mapToGlobal(p), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(w, &release);
}

void QTestKey(CWnd* pWnd, UINT nVirtualKey) {
  const Qt::Key key = QtKeyOf(nVirtualKey);
  QString text;
  // Return, Escape and Tab carry their control character; other keys go with an empty text, so
  // letters that must enter text belong in QTestType.
  if (key == Qt::Key_Return) text = u"\r"_qs;
  else if (key == Qt::Key_Escape) text = QString(QChar(0x1B));
  else if (key == Qt::Key_Tab) text = u"\t"_qs;
  SendKey(TargetOf(pWnd), key, text);
}

void QTestCtrlKey(CWnd* pWnd, UINT nVirtualKey) {
  // Sent straight to the window: the keyboard focus may lie elsewhere on an offscreen display.
  QWidget* w = pWnd && pWnd->QImpl() ? pWnd->QImpl()->client.data() : nullptr;
  if (!w) return;
  QPointer<QWidget> guard(w);
  QKeyEvent ctrl(QEvent::KeyPress, Qt::Key_Control, Qt::ControlModifier);
  QApplication::sendEvent(w, &ctrl);
  // For 'C' the text is character 3 ('C' - 'A' + 1); a digit or an arrow goes without text.
  const Qt::Key key = QtKeyOf(nVirtualKey);
  // A letter with Control types its control character, as the keyboard does.
  const QString text = nVirtualKey >= 'A' && nVirtualKey <= 'Z' ? QString(QChar(static_cast<char16_t>(nVirtualKey - 'A' + 1)))
                                                                 : QString();
  if (guard) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::ControlModifier, text);
    QApplication::sendEvent(w, &press);
  }
  if (guard) {
    QKeyEvent release(QEvent::KeyRelease, key, Qt::ControlModifier, text);
    QApplication::sendEvent(w, &release);
  }
  if (guard) {
    QKeyEvent up(QEvent::KeyRelease, Qt::Key_Control, Qt::NoModifier);
    QApplication::sendEvent(w, &up);
  }
}

void QTestType(CWnd* pWnd, const CString& strText) {
  for (int i = 0; i < strText.GetLength(); ++i) {
    const char16_t c = strText[i];
    Qt::Key key = Qt::Key_unknown;
    // Both cases of a letter give the same key and no Shift is reported; the case is carried by
    // the text. A character without a branch goes as Key_unknown with its text.
    if (c >= u'0' && c <= u'9') key = static_cast<Qt::Key>(Qt::Key_0 + (c - u'0'));
    else if (c >= u'a' && c <= u'z') key = static_cast<Qt::Key>(Qt::Key_A + (c - u'a'));
    else if (c >= u'A' && c <= u'Z') key = static_cast<Qt::Key>(Qt::Key_A + (c - u'A'));
    else if (c == u'.') key = Qt::Key_Period;
    else if (c == u'-') key = Qt::Key_Minus;
    else if (c == u' ') key = Qt::Key_Space;
    // The target is looked up for each character, so when one of them moves the focus the next
    // goes to the new widget.
    SendKey(TargetOf(pWnd), key, QString(QChar(c)));
  }
}

bool QTestDragFiles(CWnd* pWnd, const std::vector<CString>& files, const std::vector<CPoint>& path, bool bDrop) {
  if (!pWnd || !pWnd->QImpl() || path.empty()) return false;
  QWidget* w = pWnd->QImpl()->client;
  QMimeData data;
  QList<QUrl> urls;
  for (const CString& f : files) urls.append(QUrl::fromLocalFile(QString::fromUtf16(f.GetString(), f.GetLength())));
  data.setUrls(urls);
  const Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction;
  bool accepted = false;
  for (size_t i = 0; i < path.size(); ++i) {
    const QPoint pt(path[i].x, path[i].y);
    // The first point gets an enter and then a move, so a path of one point still sends both. The
    // answer to the last move is the one that counts.
    if (i == 0) {
      QDragEnterEvent e(pt, actions, &data, Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(w, &e);
      accepted = e.isAccepted();
    }
    QDragMoveEvent e(pt, actions, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
    accepted = e.isAccepted();
  }
  if (!bDrop) {
    QDragLeaveEvent e;
    QApplication::sendEvent(w, &e);
    return accepted;
  }
  // A refused last move ends in a leave instead of a drop, so the window can clear its drag
  // feedback.
  if (!accepted) {
    QDragLeaveEvent e;
    QApplication::sendEvent(w, &e);
    return false;
  }
  QDropEvent e(QPointF(path.back().x, path.back().y), actions, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(w, &e);
  return e.isAccepted();
}
