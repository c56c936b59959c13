// The first three general preference pages: the magnetic grid of the pages, how frames are drawn
// while they move, and where new frames go and how the view reaches them.
#pragma once

#include "BasePropertyPage.h"
#include "KXHyperLink.h"

class CAutoplacePrefs;
class CDrawingPrefs;
class CMagneticGridPrefs;

class CMagneticGridPrefsTab : public CBasePropertyPage {
 public:
  CMagneticGridPrefsTab();
  void LoadFromPrefs(const CMagneticGridPrefs& prefs);
  void StoreToPrefs(CMagneticGridPrefs& prefs) const;
  BOOL OnInitDialog() override;

  BOOL m_bActivate = 0;
  BOOL m_bDisplayGrid = 0;
  BOOL m_bDisplayPoints = 0;
  CString m_strPointsPerCm;  // as the list shows it

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  CKXHyperLink m_link;
};

class CDrawingPrefsTab : public CBasePropertyPage {
 public:
  CDrawingPrefsTab();
  void LoadFromPrefs(const CDrawingPrefs& prefs);
  void StoreToPrefs(CDrawingPrefs& prefs) const;
  BOOL OnSetActive() override;

  int m_nDrawing = -1;  // 0 complete drawing, 1 a shadow

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL m_bNoteColoured = FALSE;
};

class CAutoplacePrefsTab : public CBasePropertyPage {
 public:
  CAutoplacePrefsTab();
  void LoadFromPrefs(const CAutoplacePrefs& prefs);
  void StoreToPrefs(CAutoplacePrefs& prefs) const;
  BOOL OnInitDialog() override;

  int m_nAutoplace = -1;       // 0 stack, 1 the next free slot
  int m_nAnimatedScroll = -1;  // 0 jump, 1 an animation

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
};
