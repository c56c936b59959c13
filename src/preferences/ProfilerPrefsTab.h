// The general preference page "Profilers": which instruments the Bank menu offers.
#pragma once

#include "Array.h"
#include "BasePropertyPage.h"
#include "Controls.h"

class CProfilersPrefs;

class CProfilerPrefsTab : public CBasePropertyPage {
 public:
  CProfilerPrefsTab();
  // Every instrument of the profiler table is available; the displayed list is the settings' one.
  void LoadFromPrefs(const CProfilersPrefs& prefs);
  void StoreToPrefs(CProfilersPrefs& prefs) const;
  BOOL OnInitDialog() override;
  BOOL OnSetActive() override;
  BOOL OnKillActive() override;
  // The name of an instrument of the profiler table; empty for any other id.
  static CString GetProfilerName(LONG nProfilerId);

  CArray<LONG, LONG> m_arrAvailable;
  CArray<LONG, LONG> m_arrDisplayed;

 protected:
  CCheckListBox m_list;
};
