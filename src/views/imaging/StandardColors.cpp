/*
 * Serves fixed colours by index and finds palettes in the list of the active document, which is
 * fetched from the imaging host at each call and never kept. The first four slots of that list
 * count as the standard palettes, and CreateDefaultPalettes fills exactly these. Lookups by
 * pointer or standard index answer a missing list with -1 or null, while GetPaletteAt throws.
 */
#include "StandardColors.h"

#include "DocumentServices.h"
#include "Exceptions.h"
#include "KXPalette.h"
#include "ProfileAccess.h"
#include "SpyLog.h"
#include "WinGdi.h"

namespace {

// The row number is the colour index, and kLegacy refers to it too, so rows must keep their
// places.
const BYTE kStandard[STANDARD_COLOR_COUNT][3] = {
    {0, 0, 0},       {64, 64, 64},    {132, 132, 132}, {164, 164, 164}, {192, 192, 192}, {232, 232, 232},
    {255, 255, 255}, {255, 255, 255}, {0, 0, 255},     {80, 80, 255},   {0, 130, 255},   {104, 162, 250},
    {148, 148, 255}, {180, 210, 255}, {0, 226, 255},   {0, 0, 140},     {0, 255, 0},     {0, 210, 0},
    {0, 162, 0},     {180, 255, 180}, {150, 220, 180}, {32, 180, 150},  {0, 150, 180},   {0, 100, 0},
    {255, 255, 0},   {255, 255, 132}, {255, 255, 200}, {255, 232, 200}, {232, 196, 180}, {255, 196, 0},
    {255, 128, 0},   {200, 130, 64},  {255, 0, 0},     {255, 132, 132}, {255, 210, 216}, {255, 210, 255},
    {255, 130, 255}, {210, 130, 255}, {200, 0, 216},   {140, 32, 128},  {240, 240, 250}, {128, 128, 255},
    {215, 215, 247}};

// Entry k is the present index of old index k: old 0 becomes 6 (white) and old 4 becomes 0
// (black).
const int kLegacy[24] = {6, 4, 3, 2, 0, 38, 35, 36, 8, 12, 14, 13, 18, 16, 19, 24, 25, 26, 31, 28, 29, 27, 32, 34};

// control-point words: position, red, green, blue from the low byte up
const DWORD kBuiltIn1[] = {0xFF000019, 0xFFFF004B, 0x80FF0064, 0x00FFBF7D, 0x00FFFF96, 0x0040FFC8, 0xBFBFFFE1};
const DWORD kBuiltIn2[] = {0x00000000, 0xFFFFFFFF};
const DWORD kBuiltIn3[] = {0x0093FFC4, 0x00BFFFF9};
const DWORD kBuiltIn4[] = {0x00009110, 0x0000FF80, 0x80FFFFE6};

// The caller owns the result, and n must match the length of the word table. The word 0x0093FFC4
// gives position 196, red 255, green 147, blue 0.
CKXPalette* MakePalette(const DWORD* pWords, int n) {
  auto* p = new CKXPalette;
  for (int k = 0; k < n; ++k)
    p->AddControlPoint(BYTE(pWords[k]), BYTE(pWords[k] >> 8), BYTE(pWords[k] >> 16), BYTE(pWords[k] >> 24));
  return p;
}

CKXPaletteArray* ActiveList() {
  IImagingHost* h = GetImagingHost();
  return h ? h->GetActivePaletteList() : nullptr;
}

}  // namespace

COLORREF GetStandardColor(int nIndex) {
  if (nIndex < 0 || nIndex >= STANDARD_COLOR_COUNT) return 0;
  // PALETTERGB sets the high byte to 2: index 8 gives 0x02FF0000, and black gives 0x02000000,
  // unlike the plain 0 for a bad index.
  return PALETTERGB(kStandard[nIndex][0], kStandard[nIndex][1], kStandard[nIndex][2]);
}

// Works in place and must run once per loaded index: a second pass would turn 0 into 6 and then
// into 35. Indexes of 24 and above stay as they are.
void RemapLegacyColorIndex(int& nIndex) {
  IImagingHost* h = GetImagingHost();
  int nVersion = h ? h->GetActiveDocumentFormatVersion() : CURRENT_DOCUMENT_FORMAT_VERSION;
  if (nVersion <= 5 && nIndex >= 0 && nIndex < 24) nIndex = kLegacy[nIndex];
}

int GetPaletteIndex(const CKXPalette* pPalette) {
  CKXPaletteArray* a = ActiveList();
  if (!a) return -1;
  // Compares addresses, not contents, so an equal copy of a listed palette is not found.
  for (INT_PTR k = 0; k < a->GetSize(); ++k)
    if (a->GetAt(k) == pPalette) return static_cast<int>(k);
  return -1;
}

int GetStandardPaletteIndex(const CKXPalette* pPalette) {
  // Null is ruled out first, as it would otherwise match an empty slot of the list.
  int n = pPalette ? GetPaletteIndex(pPalette) : -1;
  return n >= 0 && n < 4 ? n : -1;
}

BOOL IsStandardPalette(const CKXPalette* pPalette) { return GetStandardPaletteIndex(pPalette) >= 0; }

CKXPalette* GetPaletteAt(int nIndex) {
  CKXPaletteArray* a = ActiveList();
  if (!a) AfxThrowInvalidArgException();
  return a->GetAt(nIndex);  // throws outside the list
}

CKXPalette* GetStandardPalette(int nIndex) {
  if (nIndex < 0 || nIndex > 3) return nullptr;
  CKXPaletteArray* a = ActiveList();
  if (!a || nIndex >= a->GetSize()) return nullptr;
  return a->GetAt(nIndex);
}

void CreateDefaultPalettes(CKXPaletteArray& arr) {
  if (arr.GetSize() < 4) arr.SetSize(4);
  // The order matters: slots 0 and 1 are the fallbacks of the two default palette getters. The
  // counts must match the word tables.
  arr.SetAt(0, MakePalette(kBuiltIn1, 7));
  arr.SetAt(1, MakePalette(kBuiltIn2, 2));
  arr.SetAt(2, MakePalette(kBuiltIn3, 2));
  arr.SetAt(3, MakePalette(kBuiltIn4, 3));
}

namespace {

// The palette of the profile value, or, when the value names no palette of the list, the palette of
// the built-in default index with a log line: a bad setting must not stop a start or a load.
CKXPalette* DefaultPalette(const WCHAR* pszValue, int nDefault) {
  CKXPaletteArray* a = ActiveList();
  if (!a) return nullptr;  // no document: no palette to hand out
  int n = static_cast<int>(ShellGetProfileInt(u"Settings\\Palettes\\Default", pszValue, nDefault));
  // Any slot of the list is accepted, not just the standard four. With 5 palettes a setting of 4
  // is used, while 9 falls back to nDefault.
  if (n < 0 || n >= a->GetSize()) {
    SpyLogPrintf(u"WARNING: default palette \"%s\" %d is not in the list; palette %d used\n", pszValue, n, nDefault);
    n = nDefault;
    // The list may be too short even for the fallback.
    if (n >= a->GetSize()) return nullptr;
  }
  return a->GetAt(n);
}

}  // namespace

CKXPalette* GetDefaultPseudoColorPalette() { return DefaultPalette(u"PseudoColor", 0); }

CKXPalette* GetDefaultPhotoPalette() { return DefaultPalette(u"Photo", 1); }
