/*
 * Maps a calibration state to one of three icons and shows it on the lamp, loading each icon
 * through a cache that a mutex guards.
 */
#include "StaticLight.h"

#include <map>
#include <mutex>

#include "WinGdi.h"
#include "resource.h"

UINT StatusLampIcon(int nState) {
  return nState == 1 ? IDI_LAMP_CALIBRATED : nState == 2 ? IDI_LAMP_NOT_CALIBRATED : IDI_LAMP_UNKNOWN;
}

HICON LoadSharedIcon(UINT nID) {
  static std::mutex lock;
  static std::map<UINT, HICON> icons;
  std::lock_guard<std::mutex> guard(lock);
  // A new id starts as null, so a load that failed is tried again at the next call.
  HICON& icon = icons[nID];
  if (!icon) icon = static_cast<HICON>(::LoadImage(nullptr, MAKEINTRESOURCE(nID), IMAGE_ICON, 0, 0, LR_SHARED));
  return icon;
}

void SetStatusLamp(CStaticLight& lamp, int nState) {
  if (lamp.m_hWnd) lamp.SetIcon(LoadSharedIcon(StatusLampIcon(nState)));
}
