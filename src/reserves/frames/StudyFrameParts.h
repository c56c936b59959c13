// What the study frame classes share: their archives and copies (the base part, the four axes of
// their graphs, colour indexes), the caption in the graph's margin, colour picks from the standard
// colour popups.
#pragma once

#include <memory>

#include "CString.h"
#include "WinTypes.h"

class CArchive;
class CAxis;
class CCmdUI;
class CDC;
class CRect;
class CKXMatrix16;
class CMetrologyReserve;
class CZAxisDisplayPrefs;

using TAxisOwners = std::unique_ptr<CAxis>* const[4];
using TConstAxisOwners = const std::unique_ptr<CAxis>* const[4];

// The class's schema (1 to nLatest; another is the bad-schema archive error), then the study frame
// base's class record (documents of format version 2 on) and its part.
UINT ReadStudyFrameBase(CArchive& ar, CMetrologyReserve& frame, UINT nLatest);
// Four axes in order; a null object read keeps the axis there.
void ReadAxes(CArchive& ar, TAxisOwners& owners);
// Each axis that exists on both sides takes the other's settings.
void CopyAxes(TConstAxisOwners& from, TAxisOwners& to);
// A colour index, renumbered for documents of format version 5 or lower; outside 0..40 it is the
// bad-index archive error.
int ReadColourIndex(CArchive& ar, int nVersion);
// The four axes of a profile graph: both Z axes from the display settings, the right one plain;
// with a profile, the X unit and range on both X axes, the top or bottom one plain, sides by the
// display type. FALSE without a profile (the X axes then keep what they had).
BOOL UpdateProfileGraphAxes(const CZAxisDisplayPrefs& prefs, const CKXMatrix16* pProfile, CAxis& x, CAxis& xFrame,
                            CAxis& z, CAxis& zFrame);

// ---- colour picks ----

// A swatch of a standard-colour popup sends KX_FIRST_AUTO_COMMAND + its colour index; the swatch
// commands run to that base + nSpan (some frames take one more than the popups send).
bool IsColourPick(UINT nID, UINT nSpan = 999);
// The span of the profile and image frames' own swatch handling.
inline constexpr UINT kWideColourPickSpan = 1000;
// The command an update stands for: a swatch in a popup stands for the popup's command, with its
// colour index in nIndex; any other item for itself, nIndex -1.
UINT CommandOfUpdate(const CCmdUI& ui, int& nIndex, UINT nSpan = 999);
// The swatch's colour into nColour: refused (FALSE) when it is the colour already, past nMax, or
// white where white stands for no colour (bWhiteIsNone: lines and curves must show).
BOOL TakeColourPick(UINT nID, int& nColour, int nMax, BOOL bWhiteIsNone);

// ---- the caption ----

// The caption's character height before scaling: 10, 11 for the interface languages 5 and 6.
int StudyCaptionHeight();
// The caption in the sans face (nHeight device pixels; 0: StudyCaptionHeight scaled to the device),
// transparent, centred on the graph, 2 pixels inside the top of the frame (its bottom with bBelow),
// clipped to the frame. Font and alignment are put back; text colour and background mode stay set.
// Nothing for an empty text.
void DrawStudyCaption(CDC* pDC, const CString& strText, int nColour, const CRect& frame, const CRect& graph,
                      BOOL bBelow, int nHeight = 0);
