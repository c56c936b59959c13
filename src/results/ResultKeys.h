// Result keys written by earlier versions, read as the keys the frames publish today, so that
// populations, results files and documents made before still find their values.
#pragma once

#include "CString.h"

// A parameter key as the parameter tables publish it now: the cut-off of a filter is in "mm" (it
// was followed by the studiable's length unit, while the number was in millimetres), and the
// settings are separated by single blanks with none before the ")". Any other key is returned as
// it is.
CString CurrentResultKey(const CString& strKey);

// The key a frame publishes today for a value it published under another key before, when a key of
// one frame's values was shared with another frame's; empty when the key was never renamed or the
// frame cannot be told. strNextKey: the key of the value that came next (the next line of a results
// file): the isotropy study publishes its periodicity after its isotropy, the texture-direction study
// its directions.
CString RenamedResultKey(const CString& strKey, const CString& strNextKey);

// The key of the form-removed isotropy of the isotropy study (the texture-direction study's keeps
// "Isotropy").
inline constexpr WCHAR ISOTROPY_FORM_REMOVED_KEY[] = u"Isotropy (form removed)";
