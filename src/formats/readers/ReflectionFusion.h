// The fusion of a topography with the reflection image recorded with it, as the readers of files that
// hold both offer it: the settings kept in "Settings\Fusion" and the question that edits them.
#pragma once

#include "WinTypes.h"

class CKXMatrix16;

class CFusionSettings {
 public:
  // The stored values, or the defaults (no fusion, threshold 5, reflection dropped, neighbourhood 5).
  void Load();
  // Threshold written back in tenths.
  void Save() const;

  int m_nMethod = 0;
  double m_dThreshold = 5.0;  // in the reflection's Z length unit
  int m_nInsertReflection = 0;
  int m_nNeighbourhood = 5;
};

// The fusion question over the stored settings, with the topography and the reflection as previews.
// 1 Proceed (settings hold the user's choice), 2 Cancel, -1 when it cannot be asked (no questions
// installed): the settings then stay as stored. Any other value is what the question returned.
int AskFusion(CFusionSettings& settings, const CKXMatrix16& topography, const CKXMatrix16& reflection);
