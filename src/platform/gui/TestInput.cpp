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

bool QTestPumpUntil(const std::function<bool()>& done, int nTimeoutMs) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() >= nTimeoutMs) return false;
    QProcessPendingMessages();
  }
  return true;
}
