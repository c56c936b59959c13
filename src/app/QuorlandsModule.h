// The program's automation module. No COM server exists on this system: the registration switches
// and a start by COM end start-up with a log line, and the creatable classes of the object map are
// only offered for creation inside the process (through the class table) once they are built.
#pragma once

#include <vector>

#include "Com.h"
#include "CommandLineInfo.h"

class CQuorlandsModule {
 public:
  struct TObjectEntry {
    CLSID clsid;
    const char16_t* pszProgId;
    const char16_t* pszVersionIndependentProgId;
    const char16_t* pszDescription;
    ComClassFactory factory;  // empty until the class is built
  };
  static const CLSID kAppId;

  CQuorlandsModule();
  // "/Regserver", "/Unregserver", "/Embedding", "/Automation" (and their synonyms): TRUE after the
  // log line, and start-up ends.
  BOOL HandleStartSwitches(const CCommandLineInfo& cmdInfo) const;
  // Offers the built classes of the object map in the class table; revoked by RevokeClassObjects.
  void RegisterClassObjects() const;
  void RevokeClassObjects() const;
  const std::vector<TObjectEntry>& GetObjectMap() const { return m_objects; }

 private:
  std::vector<TObjectEntry> m_objects;
};

extern CQuorlandsModule g_QuorlandsModule;
