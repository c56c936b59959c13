/*
 * Turns popup item numbers into light settings and back, and gives image frames their menu, timer
 * and level-count helpers. Item numbers are the common key: NewLightPopup builds a popup whose
 * checked item comes from CurrentItem, and ApplyPick converts the chosen item into a value, so the
 * two conversions and the popup ranges must change together. The menu helpers move a running
 * position, which lets callers chain insertions in reading order.
 */
#include "ImageFrameParts.h"

#include <cmath>

#include "FrameHost.h"
#include "KXFillinMenus.h"
#include "KXMenu.h"
#include "Reserve.h"
#include "Saturated.h"
#include "Wnd.h"
#include "resource.h"

namespace {

// Number of items in each popup: 36 steps of 10 degrees, 18 of 5 degrees, 21 half units from 0 to
// 10, and 14 intensities. They must agree with the ranges given to Fill in NewLightPopup.
constexpr int kAzimuthItems = 36, kElevationItems = 18, kContrastItems = 21, kIntensityItems = 14;

// Intensity of item k: "30%" is the brightest picture.
double IntensityOfItem(int k) { return 2 - (0.3 + 0.1 * k); }

}  // namespace

void TLightSettings::Normalise() {
  // The second modulo handles negative angles: -30 stays -30, becomes 330, and remains 330.
  nAzimuth = ((nAzimuth % 360) + 360) % 360;
  if (nElevation < 0 || nElevation > 85) nElevation = kElevation;
  // Written as a negated range so that a NaN, which fails every comparison, also takes the
  // default.
  if (!(dContrast >= 0 && dContrast <= 10)) dContrast = kContrast;
  if (!(dIntensity >= 0.4 - 1e-9 && dIntensity <= 1.7 + 1e-9)) dIntensity = kIntensity;
}

// Brings the angle into range before adding, so -10 counts as 350 and turns to 0.
void TLightSettings::Turn() { nAzimuth = ((nAzimuth % 360 + 360) % 360 + 10) % 360; }

bool TLightSettings::IsLightPopup(UINT nID) {
  return nID == ID_SURFACE_ALPHA || nID == ID_SURFACE_BETA || nID == ID_SURFACE_CONTRAST ||
         nID == ID_SURFACE_INTENSITY;
}

int TLightSettings::CurrentItem(UINT nPopup) const {
  switch (nPopup) {
    case ID_SURFACE_ALPHA: return nAzimuth % 10 == 0 ? nAzimuth / 10 : -1;
    case ID_SURFACE_BETA: return nElevation % 5 == 0 ? nElevation / 5 : -1;
    // Gives the nearest item, where the other popups want a match: 4.3 doubles to 8.6 and checks
    // item 9, which stands for 4.5.
    case ID_SURFACE_CONTRAST: return SaturatedRound(dContrast * 2);
    case ID_SURFACE_INTENSITY:
      // Intensities are sums of tenths that a double cannot hold exactly, hence the tolerance. An
      // intensity of 1.0 is item 7: 2 - (0.3 + 0.7).
      for (int k = 0; k < kIntensityItems; ++k)
        if (std::fabs(IntensityOfItem(k) - dIntensity) < 1e-9) return k;
      return -1;
    default: return -1;
  }
}

BOOL TLightSettings::ApplyPick(UINT nPopup, int k) {
  if (k < 0) return FALSE;
  switch (nPopup) {
    case ID_SURFACE_ALPHA:
      if (k >= kAzimuthItems || nAzimuth == 10 * k) return FALSE;
      nAzimuth = 10 * k;
      return TRUE;
    case ID_SURFACE_BETA:
      if (k >= kElevationItems || nElevation == 5 * k) return FALSE;
      nElevation = 5 * k;
      return TRUE;
    case ID_SURFACE_CONTRAST:
      // Halves are exact in a double, so plain equality is enough here.
      if (k >= kContrastItems || dContrast == k * 0.5) return FALSE;
      dContrast = k * 0.5;
      return TRUE;
    case ID_SURFACE_INTENSITY:
      if (k >= kIntensityItems || std::fabs(IntensityOfItem(k) - dIntensity) < 1e-9) return FALSE;
      dIntensity = IntensityOfItem(k);
      return TRUE;
    default: return FALSE;
  }
}

CKXMenu* NewLightPopup(UINT nPopup, const TLightSettings& light) {
  const int checked = light.CurrentItem(nPopup);
  BOOL filled = FALSE;
  CKXMenu* menu = nullptr;
  if (nPopup == ID_SURFACE_INTENSITY) {
    auto* m = new CKXPercentMenu;
    filled = m->Fill(30, 160, 10, checked, 7, TRUE, nPopup);
    menu = m;
  } else {
    auto* m = new CKXAngleMenu;
    if (nPopup == ID_SURFACE_ALPHA) filled = m->Fill(0, 360, 10, checked, 9, TRUE, nPopup);
    else if (nPopup == ID_SURFACE_BETA) filled = m->Fill(0, 90, 5, checked, 9, TRUE, nPopup);
    else filled = m->Fill(0, kContrastItems, 1, checked, 7, TRUE, nPopup);
    menu = m;
  }
  if (filled) return menu;
  delete menu;
  return nullptr;
}

// Takes ownership of the popup: the menu has it after a successful insert, otherwise it is deleted
// here. A null popup is skipped, so the result of NewLightPopup can be passed on unchecked.
void InsertPopupAfter(CKXMenu& menu, int& nAt, CKXMenu* pPopup, UINT nID) {
  if (!pPopup) return;
  if (menu.InsertPopup(static_cast<UINT>(nAt + 1), MF_BYPOSITION, pPopup, KXMenuTextFromResource(nID))) ++nAt;
  else delete pPopup;
}

void InsertItemsAfter(CKXMenu& menu, int& nAt, std::initializer_list<UINT> ids) {
  for (UINT id : ids)
    if (menu.InsertTextItem(static_cast<UINT>(nAt + 1), MF_BYPOSITION | (id ? 0 : MF_SEPARATOR), id)) ++nAt;
}

void TrackFramePopup(CReserve& frame, UINT nID) {
  // Recorded before the menu opens, because the pick that follows is understood through this
  // value.
  frame.m_nPendingFillInCommand = nID;
  if (CKXMenu* sub = frame.m_pMenu && frame.m_pMenu->m_hMenu ? frame.m_pMenu->GetSubMenuById(nID) : nullptr)
    FrameTrackMenuUnderToolbarButton(nID, sub);
}

void StartFrameTimer(CReserve& frame, UINT nPeriod) {
  // This cast does not adjust the pointer, so it relies on the CWnd part standing at the start of
  // the view object.
  auto* w = reinterpret_cast<CWnd*>(frame.m_pView);
  if (w && w->m_hWnd) w->SetTimer(ID_VIEW_ANIMATION_TIMER, nPeriod);
}

void StopFrameTimer(CReserve& frame) {
  auto* w = reinterpret_cast<CWnd*>(frame.m_pView);
  if (w && w->m_hWnd) w->KillTimer(ID_VIEW_ANIMATION_TIMER);
}

int CheckedLevelCount(int nStored) {
  // Neither -1 nor 0 is accepted: both give -5, as 300 does.
  return (nStored >= -20 && nStored <= -2) || (nStored >= 1 && nStored <= 256) ? nStored : -5;
}
