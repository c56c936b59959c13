// What the page view asks of the program around it: the application's modes and the bank window. The
// program installs its host at start-up; without one the view works in document mode, user mode 1.
#pragma once

#include "WinTypes.h"

class CKXDocument;

class IPageViewHost {
 public:
  virtual ~IPageViewHost() = default;
  virtual int GetUserMode() = 0;
  virtual void SetUserMode(int nMode) = 0;
  virtual BOOL IsScreenMode() = 0;
  virtual void SetScreenMode(BOOL bScreen) = 0;
  virtual BOOL IsCommandAllowed(UINT nID) = 0;
  // The bank window refreshes its list when it shows pDocument.
  virtual void RefreshBank(CKXDocument* pDocument) = 0;
};

void SetPageViewHost(IPageViewHost* pHost);
IPageViewHost* GetPageViewHost();
