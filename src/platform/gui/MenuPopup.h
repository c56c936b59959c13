// The layout and drawing of a popup menu, for the popup widget, tests and benchmarks.
#pragma once

#include <QImage>
#include <QRect>

#include <vector>

#include "GuiDefs.h"

class QWidget;

struct QMenuLayoutItem {
  int index = 0;
  QRect rect;  // in the popup's client coordinates
};

struct QMenuLayout {
  HMENU m_hMenu = nullptr;
  HWND m_hOwner = nullptr;
  std::vector<QMenuLayoutItem> items;
  int width = 0;
  int height = 0;

  // Measures every item (owner-drawn ones through WM_MEASUREITEM to the owner) and lays out the
  // columns the breaks ask for.
  void Build(HMENU hMenu, HWND hOwner);
  int HitTest(QPoint pt) const;
  // Draws every item (owner-drawn ones through WM_DRAWITEM) into the image; hot is the selected item.
  void Paint(QImage& image, int hot);
};

// The picture of a popup as it is shown (without its one-pixel border).
QImage QRenderPopupMenu(HMENU hMenu, HWND hOwner, int nHot = -1);

// The popup of the menu being tracked (nullptr when none) and its menu.
QWidget* QTrackedPopupMenu(HMENU* phMenu);

// The menu bar of a frame: its widget, its titles' rectangles and its picture as shown now.
QWidget* QMenuBarWidget(HWND hFrame);
std::vector<QRect> QMenuBarTitleRects(HWND hFrame);
QImage QRenderMenuBar(HWND hFrame);
