// The main frame's docking windows: sizing bars the user resizes by their inner edge or, floating, by
// their tool window, with one stored size and their visibility kept in the profile; the floating
// operator window and the docked explorer bar in the least form the frame needs.
#pragma once

#include "DocView.h"
#include "KXToolBar.h"
#include "SizingControlBar.h"

// The explorer bar's id.
#define ID_EXPLORER_BAR 0xE822

class CDockingWindow : public CSizingControlBarCF {
  DECLARE_DYNAMIC(CDockingWindow)

 public:
  CDockingWindow() = default;
  ~CDockingWindow() override;

  // A child bar of the frame with the title as its caption; dwStyle holds the window and bar styles.
  BOOL CreateBar(LPCTSTR lpszTitle, CWnd* pParentWnd, CSize size, DWORD dwStyle, UINT nID);

  // The bar's size under its profile section ("cx", "cy"): never below the minimum, never wider
  // than the screen less 100 nor taller than the screen. It is the size across the side it docks on
  // and the floating size alike.
  using CSizingControlBarCF::LoadState;
  using CSizingControlBarCF::SaveState;
  virtual void LoadState();
  virtual void SaveState();
  // "bIsVisible" of the section "<profile section>-SCBar-<id>", written when the window is
  // destroyed; 1 when missing.
  BOOL WasVisibleInProfile() const;
  void SetStateSection(LPCTSTR lpszProfileName) { m_strStateSection = lpszProfileName; }

  // The size of the present state: docked on a side, or floating.
  CSize GetBarSize() const;
  void SetBarSize(CSize size);
  // The area inside the caption and the edge; the first child fills it.
  CRect GetBodyRect() const;
  static CSize MinimumSize() { return CSize(80, 60); }

 protected:
  DECLARE_MESSAGE_MAP()
  void OnDestroy();

  CString m_strStateSection;
};

// "<profile name>-SCBar-<id>".
CString DockingBarSection(LPCTSTR lpszProfileName, UINT nID);

class CFloatingOperatorWnd;

// The strip at the top of the "Current operator" window: a flat toolbar whose button recalls the
// operator through the active page view.
class CMyMiniFrameWnd : public CMiniFrameWnd {
  DECLARE_DYNAMIC(CMyMiniFrameWnd)

 public:
  CKXToolBar m_ToolBar;
  CFloatingOperatorWnd* m_pOperatorWnd = nullptr;

 protected:
  DECLARE_MESSAGE_MAP()
  int OnCreate(LPCREATESTRUCT lpCreateStruct);
  void OnStripCommand(UINT nID);
  void OnUpdateStripCommand(CCmdUI* pCmdUI) { pCmdUI->Enable(TRUE); }
};

// The "Current operator" window; the frame never asks for its window (its flag stays clear).
class CFloatingOperatorWnd : public CDockingWindow {
  DECLARE_DYNAMIC(CFloatingOperatorWnd)

 public:
  // 1 when the bar was created, else 0.
  virtual int Create(const CRect& rect, CWnd* pParentWnd);
  virtual BOOL WasVisible() const { return WasVisibleInProfile(); }
  // The strip's height at the top of the window.
  static constexpr int kStripHeight = 35;

  CMyMiniFrameWnd* m_pMiniFrame = nullptr;  // a frame: its window's destruction deletes it
};
