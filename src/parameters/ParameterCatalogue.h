// The parameter catalogue: every profile and areal texture parameter the program computes, with its
// group, default filter, cut-off and settings and the kind of its unit. A row's identifier is its
// index in its table; documents store identifiers, so the content and the order never change.
#pragma once

#include "CString.h"
#include "ComputationContext.h"
#include "WinTypes.h"
#include "Saturated.h"

class CKXBaseMatrix;

// Both a catalogue row and an entry of a parameter list; copied byte for byte.
struct TParamEntry {
  LONG id;
  WCHAR name[10];  // zero-terminated, at most 9 characters
  LONG family;
  LONG reserved1;  // copied and archived with the entry
  LONG filterType;
  LONG manageEndEffects;
  double cutoff;   // mm; the limit A for the ISO 12085 group
  double option1;
  double option2;
  double option3;
  LONG multi;
  LONG typeUnit;
  double value;
  LONG ok;
  LONG reserved2;  // neither archived nor kept in the profile
};

constexpr int PROFILE_PARAMETER_COUNT = 164;
constexpr int AREAL_PARAMETER_COUNT = 54;

// Filter codes of parameters and studies.
enum : LONG {
  PARAM_FILTER_NONE = 0,
  PARAM_FILTER_GAUSSIAN = 2,
  PARAM_FILTER_RC_PHASE_CORRECTED = 3,
  PARAM_FILTER_RC = 4,
  PARAM_FILTER_DIN = 5,
  PARAM_FILTER_SPLINE = 7,
  PARAM_FILTER_ROBUST_GAUSSIAN = 9,
};

// A setting used as a mode or a method code: truncated toward zero; 0 for a value that is not a
// number or lies outside the int range (settings come from stored documents).
inline int TruncateSetting(double d) { return d > -2147483648.0 && d < 2147483648.0 ? SaturatedLong(d) : 0; }

// Whether a length setting in mm (a cut-off, a motif limit) is a number the kernels can turn into
// points of the studiable: finite, not negative, below 1e9 steps along X and Y.
BOOL LengthSettingFits(double dMm, const CKXBaseMatrix* pStudiable);

// Lowers an entry's cut-off to what the studiable's length holds with its filter (a profile: half
// its length for the Gaussian filter, a third for the 2RC ones; a surface: half its shorter side).
// TRUE when it changed.
BOOL ClampCutoffToStudiable(TParamEntry& entry, const CKXBaseMatrix* pStudiable);

// The two tables (built once, read-only).
const TParamEntry* ProfileParameterCatalogue();
const TParamEntry* ArealParameterCatalogue();

// The row of an identifier in the profile (b2D) or areal table; null outside the table.
const TParamEntry* GetCatalogueRow(BOOL b2D, LONG id);

// Unit text of a unit kind for a studiable (its X and Z units).
CString GetUnitTextOfKind(LONG nKind, const CKXBaseMatrix* pStudiable, const CComputationContext& context);

// Unit text of the entry on the studiable: the kind comes from the catalogue row of the entry's
// identifier (profile table for a studiable of one row, areal table otherwise), not from the
// entry's own typeUnit. An identifier outside its table gives an empty text.
CString GetParameterUnit(const TParamEntry& entry, const CKXBaseMatrix* pStudiable, const CComputationContext& context);
