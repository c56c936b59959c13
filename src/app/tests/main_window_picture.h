// The picture of the started program's main window (its largest visible top-level window), saved
// beside the test binary under the given name.
#pragma once

#include <cstdio>

#include <QApplication>
#include <QCoreApplication>
#include <QImage>
#include <QTimer>
#include <QWidget>

#include "AppGui.h"
#include "Menu.h"
#include "WndImpl.h"

inline void SaveMainWindowPicture(const char* name) {
  QProcessPendingMessages();
  QWidget* largest = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible() && (!largest || w->width() * w->height() > largest->width() * largest->height())) largest = w;
  if (largest) largest->grab().toImage().save(QCoreApplication::applicationDirPath() + "/" + name);
}

// Keeps the picture of the next popup menu that opens under the given name, then closes it.
inline void SaveNextPopupPicture(const char* name) {
  QTimer::singleShot(50, [name] {
    if (QWidget* popup = QApplication::activePopupWidget())
      popup->grab().toImage().save(QCoreApplication::applicationDirPath() + "/" + name);
    EndMenu();
  });
}

// The picture of the top-level window that holds the window.
inline void SaveWindowPicture(CWnd* pWnd, const char* name) {
  QProcessPendingMessages();
  if (!pWnd || !pWnd->QImpl() || !pWnd->QImpl()->outer) {
    std::fprintf(stderr, "no picture of %s: the window has no widget\n", name);
    return;
  }
  QWidget* w = pWnd->QImpl()->outer;
  if (w->window()->isVisible()) w = w->window();
  if (!w->grab().toImage().save(QCoreApplication::applicationDirPath() + "/" + name))
    std::fprintf(stderr, "no picture of %s: %dx%d\n", name, w->width(), w->height());
}
