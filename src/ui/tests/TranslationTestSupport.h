// What the translation tests share: scripted answers to the tools' boxes, file bytes, and a manager
// with a small table.
#pragma once

#include <deque>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "KXRCManagement.h"
#include "MessageBoxes.h"
#include "ShellState.h"

constexpr int kFrench = 0, kGerman = 2, kJapanese = 5;

// Records every box and answers from a script; an exhausted script declines (No, or OK alone).
class CBoxScript {
 public:
  explicit CBoxScript(std::deque<int> answers = {}) : m_old(SetMessageBoxHook(&Hook)) {
    Current() = this;
    m_answers = std::move(answers);
  }
  ~CBoxScript() {
    SetMessageBoxHook(m_old);
    Current() = nullptr;
  }
  std::vector<CString> m_texts;
  std::deque<int> m_answers;

 private:
  static CBoxScript*& Current() {
    static CBoxScript* p = nullptr;
    return p;
  }
  static int Hook(const CString& strText, UINT nType, UINT) {
    CBoxScript* s = Current();
    s->m_texts.push_back(strText);
    if (!s->m_answers.empty()) {
      const int a = s->m_answers.front();
      s->m_answers.pop_front();
      return a;
    }
    return (nType & MB_TYPEMASK) == MB_OK ? IDOK : IDNO;
  }
  PFN_MESSAGE_BOX m_old;
};

// The interface language for the duration of a scope.
class CLanguageScope {
 public:
  explicit CLanguageScope(int n) : m_old(g_nInterfaceLanguage) { g_nInterfaceLanguage = n; }
  ~CLanguageScope() { g_nInterfaceLanguage = m_old; }

 private:
  int m_old;
};

inline std::string ReadFileBytes(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

inline void WriteFileBytes(const std::filesystem::path& p, const std::string& bytes) {
  std::ofstream f(p, std::ios::binary | std::ios::trunc);
  f << bytes;
}

inline CString PathText(const std::filesystem::path& p) { return CString::FromUtf8(p.string()); }

// A string with slots: English in slot 0, then the given translations from slot 1.
inline CKXTranslatedCString MakeString(int nID, const CString& strName, std::vector<CString> texts, int nFlag = 1) {
  CKXTranslatedCString s;
  s.m_nID = nID;
  s.m_strName = strName;
  s.m_astrTexts = std::move(texts);
  s.m_astrTexts.resize(kTranslationLanguages + 1);
  s.m_bTranslate = nFlag;
  return s;
}
