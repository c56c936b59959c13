// What the preference commands ask of a preference sheet: the program's sheet provides it, tests
// their own.
#pragma once

#include "WinTypes.h"

class CPreferences;

enum : int { PREFERENCES_GENERAL = 0, PREFERENCES_METROLOGICAL = 1 };

// The sheet of one set of pages.
class IPreferencesSheet {
 public:
  virtual ~IPreferencesSheet() = default;
  // Fills the pages from the settings.
  virtual void Load(const CPreferences& prefs) = 0;
  virtual INT_PTR DoModal() = 0;
  // The ISO 12085 limits as typed (metrological set), checked before anything is stored.
  virtual void GetIso12085Limits(double& dRLimit, double& dWLimit) const = 0;
  // Copies the pages back into the settings (after OK).
  virtual void Store(CPreferences& prefs) = 0;
  // The statistics page's "write the results file at every save" check (metrological set).
  virtual BOOL GetGenerateStatFiles() const = 0;
};
