#include "TestInput.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>

#include "WndImpl.h"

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
  QMouseEvent e(bDown ? QEvent::MouseButtonPress : QEvent::MouseButtonRelease, p, w->mapToGlobal(p), button,
                bDown ? Qt::MouseButtons(button) : Qt::MouseButtons(Qt::NoButton), Qt::NoModifier);
  QApplication::sendEvent(w, &e);
}

bool QTestPumpUntil(const std::function<bool()>& done, int nTimeoutMs) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() >= nTimeoutMs) return false;
    QProcessPendingMessages();
  }
  return true;
}
