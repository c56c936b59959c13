// The records behind HMENU handles. Private to platform/gui.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "GuiDefs.h"

class CMenu;
class CWnd;

struct QMenuItem {
  UINT flags = 0;  // MF_ type and state bits
  UINT type = 0;   // MFT_RADIOCHECK
  UINT id = 0;
  HMENU hSub = nullptr;
  std::u16string text;
  ULONG_PTR data = 0;
};

struct QMenuRec {
  std::vector<QMenuItem> items;
  bool popup = true;
  CMenu* pPermanent = nullptr;
  std::unique_ptr<CMenu> temp;
  ~QMenuRec();
};

QMenuRec* QMenuFromHandle(HMENU hMenu);
int QMenuFindItem(HMENU hMenu, UINT uItem, UINT uFlags, HMENU* pOwner);
HWND QHwndOfWnd(const CWnd* pWnd);
