// The system's icons (IDI_*) from the style's standard pictures, at the system icon size.
#include <QApplication>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QStyle>
#include <QThread>

#include "GdiQt.h"
#include "WndImpl.h"

QImage QSystemIconImage(UINT nId) {
  // The style lives on the toolkit's own thread, with a widget application.
  auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
  if (!app || QThread::currentThread() != app->thread()) return {};
  QStyle::StandardPixmap sp;
  switch (nId) {
    case 32512: sp = QStyle::SP_DesktopIcon; break;  // the application: a generic program window
    case 32513: sp = QStyle::SP_MessageBoxCritical; break;
    case 32514: sp = QStyle::SP_MessageBoxQuestion; break;
    case 32515: sp = QStyle::SP_MessageBoxWarning; break;
    case 32516: sp = QStyle::SP_MessageBoxInformation; break;
    default: return {};
  }
  const int size = GetSystemMetrics(SM_CXICON);
  const QIcon icon = QApplication::style()->standardIcon(sp);
  if (icon.isNull()) return {};
  QImage image = icon.pixmap(QSize(size, size), 1.0).toImage().convertToFormat(QImage::Format_ARGB32);
  if (image.isNull()) return {};
  // An icon is exactly the system size, whatever the style had nearest.
  if (image.size() != QSize(size, size))
    image = image.scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  return image;
}
