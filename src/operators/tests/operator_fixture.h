// What the operator tests share: a document of their own bound as the active one, a host whose
// dialogs a test scripts, test operators, studiables made to order, and the trace log.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "BankItem.h"
#include "KXDocument.h"
#include "KXMatrix16.h"
#include "KXMatrix16Series.h"
#include "Mask.h"
#include "MessageBoxes.h"
#include "Operator.h"
#include "OperatorHost.h"
#include "ProxyBarGraph.h"
#include "Registry.h"
#include "SpyLog.h"

namespace op_test {

// The host of the tests: a main frame, the test's document, dialogs answered by a script.
class CScriptedHost : public IOperatorHost {
 public:
  BOOL HasMainFrame() override { return m_bMainFrame; }
  CKXDocument* GetActiveDocument() override { return m_pDocument; }
  CView* GetActivePageView(CKXDocument*) override { return nullptr; }
  void BeginWaitCursor() override { ++m_nWaitDepth; }
  void EndWaitCursor() override { --m_nWaitDepth; }
  BOOL IsProgressVisible() override { return m_bProgressVisible; }
  void HoldProgress(BOOL bHold) override { m_nHoldDepth += bHold ? 1 : -1; }
  void ShowProgress(BOOL bShow) override { m_bProgressVisible = bShow; }
  void PostToActivePageView(UINT nMessage, WPARAM, LPARAM) override { m_posted.push_back(nMessage); }
  BOOL AddDefaultStudy(CView*, CKXObject* pResult, int nPosition) override {
    m_studies.push_back({pResult, nPosition});
    return TRUE;
  }
  BOOL RunDialog(COperatorDialogRecord& record) override {
    m_dialogs.push_back(record.m_strDialog);
    return m_script ? m_script(record) : TRUE;
  }
  void SetToolBarFlyout(UINT nButton, UINT nFlyoutBar, UINT nShownCommand) override {
    m_flyouts.push_back({nButton, nFlyoutBar, nShownCommand});
  }
  void CheckToolBarCommand(CCmdUI*, const UINT* pCommands, int nCommands, const UINT* pChecked, int nChecked) override {
    m_toolCommands.assign(pCommands, pCommands + nCommands);
    m_toolChecked.assign(pChecked, pChecked + nChecked);
  }

  CKXDocument* m_pDocument = nullptr;
  BOOL m_bMainFrame = TRUE;
  BOOL m_bProgressVisible = TRUE;
  int m_nWaitDepth = 0, m_nHoldDepth = 0;
  std::function<BOOL(COperatorDialogRecord&)> m_script;
  std::vector<CString> m_dialogs;
  std::vector<UINT> m_posted;
  std::vector<std::pair<CKXObject*, int>> m_studies;
  std::vector<std::array<UINT, 3>> m_flyouts;  // button, flyout tool bar, command shown
  std::vector<UINT> m_toolCommands, m_toolChecked;
};

// An operator whose results are copies of its first input (or profiles of a given size), with the
// behaviour each test sets.
class CTestOperator : public COperator {
  DECLARE_SERIAL(CTestOperator)

 public:
  CTestOperator() { ++s_nLive; }
  explicit CTestOperator(UINT nInputId) : COperator(nInputId) { ++s_nLive; }
  ~CTestOperator() override { --s_nLive; }
  static int s_nLive;
  void Serialize(CArchive& ar) override;
  BOOL InitOperator(BOOL) override { return m_bInitOk; }
  BOOL DefineOperator(CView*) override;
  BOOL RunOperator() override;
  CString GetDescription(int nKind, const CKXObject*) const override {
    return nKind == 1 ? CString(u"Test") : m_strDescription;
  }

  int m_nResults = 1;
  int m_nProfilePoints = 0;  // > 0: the results are flat profiles of that many points
  LONG m_nAdd = 0;           // added to every copied sample
  BOOL m_bInitOk = TRUE, m_bRunOk = TRUE;
  CString m_strDescription = u"Tested";
};

// A progress window that records its depth.
class CDepthBarGraph : public IBarGraph {
 public:
  void PushLevel() override { ++m_nDepth, ++m_nPushes; }
  void PopLevel() override { --m_nDepth; }
  void Reset() override { m_nDepth = 0; }
  void SetStage(double, double) override {}
  int SetProgress(double, double) override { return 1; }
  void SetText(const CString&) override {}
  void SetTextFromResource(UINT) override {}
  BOOL IsSilent() const override { return TRUE; }
  void SetSilent(BOOL) override {}
  int GetDepth() const override { return m_nDepth; }
  int m_nDepth = 0, m_nPushes = 0;
};

// A registry of the test's own, the part of the trace log it wrote, a document that operators bind to.
class OperatorTest : public ::testing::Test {
 public:
  static std::vector<CString> s_boxes;  // texts of the message boxes shown

 protected:
  void SetUp() override;
  void TearDown() override;

  // A surface nx x ny with z = f(x, y) in µm (steps 1 µm in X and Y, Z step 1 nm), named.
  CKXMatrix16* MakeSurface(int nx, int ny, const std::function<double(int, int)>& f, const char16_t* name = u"S");
  CKXMatrix16* MakeProfile(int nx, const std::function<double(int)>& f, const char16_t* name = u"P");
  // Puts the studiable into the bank as a source and makes it current; returns its bank id.
  int AddSource(CKXObject* p);
  // Heights in µm of a matrix.
  static double HeightUm(const CKXMatrix16& m, int x, int y);
  std::string ReadLog() const;

  std::filesystem::path m_root;
  size_t m_nLogStart = 0;
  std::unique_ptr<CKXDocument> m_doc;
  CScriptedHost m_host;
  IOperatorHost* m_pPreviousHost = nullptr;
  PFN_MESSAGE_BOX m_pPreviousBox = nullptr;
};

}  // namespace op_test
