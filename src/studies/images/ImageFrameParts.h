// What the image-like frames share: the light of the lit renderings with its four popups, the view's
// animation timer, and the guards on settings read back from the profile or a document.
#pragma once

#include <initializer_list>

#include "WinTypes.h"

class CCmdUI;
class CKXMenu;
class CReserve;

// Direction and look of the light of a lit photograph.
struct TLightSettings {
  static constexpr int kAzimuth = 130, kElevation = 30;
  static constexpr double kContrast = 4.0, kIntensity = 1.0;

  int nAzimuth = kAzimuth;      // degrees, kept in 0..359
  int nElevation = kElevation;  // degrees, 0..85
  double dContrast = kContrast;  // 0 to 10 by 0.5
  double dIntensity = kIntensity;  // 0.4 to 1.7 by 0.1

  // Azimuth brought into 0..359; elevation, contrast and intensity outside what the popups offer take
  // their defaults (a stored value past those ranges has no item to show and no sensible picture).
  void Normalise();
  // One step of the turning light: ten degrees more, 350 coming back to 0.
  void Turn();

  // Whether the command is one of the four light popups.
  static bool IsLightPopup(UINT nID);
  // Item k of the popup nPopup applied; FALSE (nothing changed) when it is the current value or no item.
  BOOL ApplyPick(UINT nPopup, int k);
  // The item of the popup that holds the current value (-1 when none does).
  int CurrentItem(UINT nPopup) const;
};

// The popup of a light command ("Alpha" 0..350 by 10, "Beta" 0..85 by 5, "Contrast" 0..20 halves,
// "Intensity" "30%".."160%"), owned by its command; null when it cannot be filled.
CKXMenu* NewLightPopup(UINT nPopup, const TLightSettings& light);
// Menu edits by position: a popup (its text from its command) or an item (0: a separator) after nAt,
// which then points at what was inserted.
void InsertPopupAfter(CKXMenu& menu, int& nAt, CKXMenu* pPopup, UINT nID);
void InsertItemsAfter(CKXMenu& menu, int& nAt, std::initializer_list<UINT> ids);
// Opens the popup of nID from the frame's context menu under its study-toolbar button, and records it
// as the frame's pending popup command.
void TrackFramePopup(CReserve& frame, UINT nID);

// The animation timer (41016) of the frame's page view, at the period given; killing it is harmless
// when it does not run.
void StartFrameTimer(CReserve& frame, UINT nPeriod);
void StopFrameTimer(CReserve& frame);

// A contour frame's level count as read back: -20..-2 (levels) or 1..256; anything else gives -5.
int CheckedLevelCount(int nStored);
