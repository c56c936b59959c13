// What the Korvane dialogs' tests share: the document windows that collect the queued commands, the
// texts and lists of a dialog's controls, and the trace log.
#pragma once

#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Controls.h"
#include "Dialog.h"
#include "DocWindows.h"
#include "ProfileAccess.h"
#include "RegistryHelpers.h"
#include "SpyLog.h"

class CKorvaneQueueWindows : public IDocumentWindows {
 public:
  void QueueCommands(const CStringList& lines) override {
    for (POSITION pos = lines.GetHeadPosition(); pos;) m_lines.push_back(lines.GetNext(pos));
  }
  std::vector<CString> m_lines;
};

struct TKorvaneWindowsScope {
  explicit TKorvaneWindowsScope(IDocumentWindows* p) : m_pPrevious(SetDocumentWindows(p)) {}
  ~TKorvaneWindowsScope() { SetDocumentWindows(m_pPrevious); }
  IDocumentWindows* m_pPrevious;
};

inline CString KorvaneText(CDialog* p, UINT nID) {
  CString s;
  p->GetDlgItemText(static_cast<int>(nID), s);
  return s;
}

inline std::vector<CString> KorvaneItems(CDialog* p, UINT nID) {
  auto* combo = static_cast<CComboBox*>(p->GetDlgItem(static_cast<int>(nID)));
  std::vector<CString> out;
  for (int i = 0; i < combo->GetCount(); ++i) {
    CString t;
    combo->GetLBText(i, t);
    out.push_back(t);
  }
  return out;
}

inline int KorvaneSelection(CDialog* p, UINT nID) {
  return static_cast<CComboBox*>(p->GetDlgItem(static_cast<int>(nID)))->GetCurSel();
}

inline std::string KorvaneFirst(const std::vector<std::string>& problems) {
  return problems.empty() ? std::string() : problems.front();
}

inline std::string KorvaneSpyLog() {
  std::ifstream log(GetSpyLogPath().ToUtf8());
  return std::string((std::istreambuf_iterator<char>(log)), {});
}

// Profiles validated into the folder as "Profile", the section's full dialog at norm ISO & DIN, and a
// probe of today that found ISO 12085: the dialogs do not ask the instrument again.
inline void KorvaneDialogSettings(const std::filesystem::path& folder, const CString& section) {
  ShellWriteProfileString(u"Profilers", u"Directory", (CString::FromUtf8(folder.string()) + u"/").GetString());
  ShellWriteProfileString(u"Profilers", u"Filename", u"Profile");
  ShellWriteProfileInt(u"Profilers", u"IncrementMode", 0);
  ShellWriteProfileInt(u"Profilers", u"PostTreatment", 0);
  ShellWriteProfileInt(u"Profilers", u"bLevelProfile", 0);
  ShellWriteProfileInt(section, u"Simplified", 0);
  ShellWriteProfileInt(section, u"Norm", 0);
  CRegistryHelpers::WriteProfileInt64(section, u"Last ISO12085 detection", static_cast<__int64>(std::time(nullptr)));
  CRegistryHelpers::WriteRegistryInt(HKEY_CURRENT_USER, section, u"Can ISO12085", 1);
}
