// How measured profiles are named and what happens to them afterwards: the settings shared by all
// instruments (profile section "Profilers"), the path of the next profile file, its safe writing,
// the command lines that load it into a document, and the clean-up of a folder of profiles.
#pragma once

#include "CString.h"
#include "List.h"

class CInstrumentInterfaceObject;
class CKXObject;

class CMeasurementIdentity {
 public:
  // Reads the stored values.
  CMeasurementIdentity();
  void SaveToRegistry() const;
  // The post-treatment as the measurement dialogs describe it.
  CString GetDescription() const;
  CString GetPostTreatmentText() const { return GetDescription(); }

  CString m_strFilename;
  CString m_strPath;
  CString m_strDirectory;
  int m_nIncrement = 1;
  int m_nIncrementMode = 0;
  int m_nPostTreatment = 0;
  BOOL m_bDisplayProfile = TRUE;
  BOOL m_bLevelProfile = FALSE;
  BOOL m_bLevelAllowed = TRUE;
  CString m_strTemplateName;
};

// ".prf" for the Form ZolyVelk+ (id 13), ".pro" otherwise (pDriver may be null).
CString MeasuredProfileExtension(const CInstrumentInterfaceObject* pDriver);
// The path of the next measured profile; nothing is written. An empty folder becomes the temporary
// folder; a folder without a final separator gets one.
CString SaveMeasuredProfile(const CInstrumentInterfaceObject* pDriver, CMeasurementIdentity& identity);
// Writes the studiable in the own surface format beside the path and renames it over the path, so
// that a failed write leaves an earlier profile of that name whole.
BOOL WriteMeasuredProfile(const CString& strPath, const CKXObject* pProfile);
void BuildPostMeasurementScript(CStringList& lines, const CMeasurementIdentity& identity);
// Deletes the regular files directly in the folder whose name ends with the extension (never
// through a link); -1 without doing anything when the folder is empty or is no folder.
int CleanUpMeasuredProfiles(const CString& strFolder, const CString& strExtension);
