// The picture of the started program's main window (its largest visible top-level window), saved
// beside the test binary under the given name.
#pragma once

#include <QApplication>
#include <QCoreApplication>
#include <QImage>
#include <QTimer>
#include <QWidget>

#include "AppGui.h"
#include "Menu.h"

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
