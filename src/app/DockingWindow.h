// The main frame's docking windows: a resizable-bar stand-in (a control bar with a caption, one
// size for docked and floating use, and its visibility kept in the profile), the floating operator
// window and the docked explorer bar in the least form the frame needs.
#pragma once

#include "ControlBar.h"

// The explorer bar's id.
#define ID_EXPLORER_BAR 0xE822

class CFileFiltersPrefs;

class CDockingWindow : public CControlBar {
  DECLARE_DYNAMIC(CDockingWindow)

 public:
  static constexpr int kCaptionHeight = 18;

  CDockingWindow() = default;
  ~CDockingWindow() override;

  // A child bar of the frame with the title as its caption; dwStyle holds the window and bar styles.
  BOOL CreateBar(LPCTSTR lpszTitle, CWnd* pParentWnd, CSize size, DWORD dwStyle, UINT nID);

  void OnUpdateCmdUI(CFrameWnd* pTarget, BOOL bDisableIfNoHndler) override;
  CSize CalcFixedLayout(BOOL bStretch, BOOL bHorz) override;

  // The bar's size under its profile section ("cx", "cy"): never below the minimum, never wider
  // than the screen less 100 nor taller than the screen.
  virtual void LoadState();
  virtual void SaveState();
  // "bIsVisible" of the section "<profile section>-SCBar-<id>", written when the window is
  // destroyed; 1 when missing.
  BOOL WasVisibleInProfile() const;
  void SetStateSection(LPCTSTR lpszProfileName) { m_strStateSection = lpszProfileName; }

  CSize GetBarSize() const { return m_size; }
  void SetBarSize(CSize size) { m_size = size; }
  // The area below the caption.
  CRect GetBodyRect() const;
  static CSize MinimumSize() { return CSize(80, 60); }

 protected:
  DECLARE_MESSAGE_MAP()
  void OnPaint();
  void OnDestroy();
  void OnSize(UINT nType, int cx, int cy);

  CSize m_size{200, 400};
  CString m_strStateSection;
};

// "<profile name>-SCBar-<id>".
CString DockingBarSection(LPCTSTR lpszProfileName, UINT nID);

// The "Current operator" window; the frame never asks for its window (its flag stays clear).
class CFloatingOperatorWnd : public CDockingWindow {
  DECLARE_DYNAMIC(CFloatingOperatorWnd)

 public:
  // 1 when the bar was created, else 0.
  virtual int Create(const CRect& rect, CWnd* pParentWnd);
  virtual BOOL WasVisible() const { return WasVisibleInProfile(); }
};

// The docked explorer of studiable files; the frame creates it only from major version 5 on.
class CKXExplorer2 : public CDockingWindow {
  DECLARE_DYNAMIC(CKXExplorer2)

 public:
  // The width and height are not used: the bar keeps its own size.
  virtual BOOL Create(UINT nID, int cx, int cy, CWnd* pParentWnd);
  BOOL IsVisibleInProfile() const { return WasVisibleInProfile(); }
  // Takes the file formats the filter list offers; the bar has no filter list or folder tree yet.
  void LoadSettings(const CFileFiltersPrefs& prefs) { m_pFileFormats = &prefs; }
  const CFileFiltersPrefs* GetFileFormats() const { return m_pFileFormats; }

 private:
  const CFileFiltersPrefs* m_pFileFormats = nullptr;
};
