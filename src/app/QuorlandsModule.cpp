/*
 * Keeps a table of two creatable classes, filled in the constructor, and walks it to offer them to
 * the in-process class table or to withdraw them. Start-up switches are handled apart from that
 * table: a COM or registration start is logged and reported as handled, any other start gets
 * FALSE.
 */
#include "QuorlandsModule.h"

#include "AddonParameters.h"
#include "SpyLog.h"

const CLSID CQuorlandsModule::kAppId = {0xC5691E51, 0xD357, 0x488F, {0x89, 0xE9, 0x2C, 0xC4, 0x7B, 0x8A, 0x07, 0x8E}};

CQuorlandsModule g_QuorlandsModule;

CQuorlandsModule::CQuorlandsModule() {
  m_objects.push_back({{0x6D19564C, 0x90F4, 0x41ED, {0xAF, 0xE7, 0xA0, 0x50, 0xB2, 0x5A, 0xAD, 0x02}},
                       u"quorlands.AddonParameterHandler.1", u"quorlands.AddonParameterHandler",
                       u"AddonParameterHandler Class", &CreateAddonParameterHandlerObject});
  m_objects.push_back({{0x4356C4A5, 0x6E7B, 0x4197, {0x81, 0xEC, 0x5E, 0x6A, 0xFD, 0x4E, 0x95, 0xD0}},
                       u"quorlands.AddonParameter.1", u"quorlands.AddonParameter", u"AddonParameter Class", &CreateAddonParameterObject});
}

BOOL CQuorlandsModule::HandleStartSwitches(const CCommandLineInfo& cmdInfo) const {
  if (!cmdInfo.m_bRunEmbedded && !cmdInfo.m_bRunAutomated && cmdInfo.m_nShellCommand != CCommandLineInfo::AppRegister &&
      cmdInfo.m_nShellCommand != CCommandLineInfo::AppUnregister)
    return FALSE;
  SpyLogWrite(CString(u"INFOS: automation server not available on this system\n"));
  return TRUE;
}

void CQuorlandsModule::RegisterClassObjects() const {
  // An entry with an empty factory is skipped; revoking makes the same test, so the two walks
  // cover the same classes.
  for (const TObjectEntry& e : m_objects)
    if (e.factory) CoRegisterClassInTable(e.clsid, e.factory);
}

void CQuorlandsModule::RevokeClassObjects() const {
  for (const TObjectEntry& e : m_objects)
    if (e.factory) CoRevokeClassInTable(e.clsid);
}
