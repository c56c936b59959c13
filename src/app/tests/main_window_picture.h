// The picture of the started program's main window (its largest visible top-level window), saved
// beside the test binary under the given name.
#pragma once

#include <QApplication>
#include <QCoreApplication>
#include <QImage>
#include <QWidget>

#include "AppGui.h"

inline void SaveMainWindowPicture(const char* name) {
  QProcessPendingMessages();
  QWidget* largest = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible() && (!largest || w->width() * w->height() > largest->width() * largest->height())) largest = w;
  if (largest) largest->grab().toImage().save(QCoreApplication::applicationDirPath() + "/" + name);
}
