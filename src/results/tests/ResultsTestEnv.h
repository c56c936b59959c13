// A result manager over a recording owner, in a private temporary folder and registry, with message
// boxes recorded instead of shown.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "ResultManager.h"
#include "ResultOwner.h"
#include "ShellTestEnv.h"

// The document as the manager sees it: frames by id (those that publish results), the bank, and a
// record of what the manager did to them.
class CRecordingOwner : public IResultOwner {
 public:
  CString GetResultsPathName() const override { return m_strPath; }
  void GetBankStudiableInfos(std::vector<TBankStudiableInfo>& items) const override { items = m_bank; }
  BOOL ReservePublishesResults(int nId) const override { return m_publishing.count(nId) != 0; }
  int GetReserveOrder(int nId) const override {
    for (size_t i = 0; i < m_frames.size(); ++i)
      if (m_frames[i] == nId) return static_cast<int>(i);
    return -1;
  }
  void DeliverExternalParameter(int nId, const CString& name, const CString& unit, double value) override {
    CString s;
    s.Format(u"%d %s=%g %s", nId, name.GetString(), value, unit.GetString());
    m_delivered.push_back(s);
  }
  void DeliverExternalTextBlock(int nId, const CString& text) override {
    CString s;
    s.Format(u"%d %s", nId, text.GetString());
    m_delivered.push_back(s);
  }
  void NotifyTrackingReserve(int nId) override { m_notified.push_back(nId); }
  void ReinitPublishingReserves() override { ++m_nReinits; }
  BOOL IsRunningCommandFile() const override { return m_bCommandFile; }
  BOOL IsMasterPageMode() const override { return m_bMasterPage; }
  void ShowTimedInformation(const CString& title, const CString& text, UINT ms) override {
    m_timed.push_back(title + u"|" + text);
    m_nTimedMs = ms;
  }

  CString m_strPath;
  std::vector<TBankStudiableInfo> m_bank;
  std::set<int> m_publishing;
  std::vector<int> m_frames;  // the frames' ids in page order
  std::vector<CString> m_delivered;
  std::vector<int> m_notified;
  std::vector<CString> m_timed;
  UINT m_nTimedMs = 0;
  int m_nReinits = 0;
  BOOL m_bCommandFile = FALSE;
  BOOL m_bMasterPage = FALSE;
};

class ResultsTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    CreateEmptyLog();
    s_boxes.clear();
    SetMessageBoxHook([](const CString& text, UINT, UINT) {
      s_boxes.push_back(text);
      return IDOK;
    });
  }


 public:
  std::filesystem::path Path(const std::string& name) const { return m_root / name; }
  static CString Wide(const std::filesystem::path& p) { return CString::FromUtf8(p.string()); }
  static std::string Narrow(const CString& s) { return s.ToUtf8(); }

  CRecordingOwner m_owner;
  CResultManager m_results{&m_owner};
  static inline std::vector<CString> s_boxes;
};

// The holders in list order as "owner kind identifier=value".
inline std::vector<std::string> Describe(const CResultManager& results) {
  std::vector<std::string> out;
  for (POSITION pos = results.GetHolders().GetHeadPosition(); pos;) {
    const CResultHolder* h = results.GetHolders().GetNext(pos);
    CString s;
    s.Format(u"%d %d %s=%g", h->m_nOwnerId, h->m_nKind, h->m_strIdentifier.GetString(), h->m_dValue);
    out.push_back(s.ToUtf8());
  }
  return out;
}
