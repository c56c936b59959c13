/*
 * Keeps two process-wide switches, off at start, behind getter and setter pairs that store any
 * nonzero value as TRUE.
 */
#include "FormFitServices.h"

namespace {
BOOL g_bAbsoluteHeight = FALSE;
BOOL g_bNoResampling = FALSE;
}  // namespace

BOOL GetAbsoluteHeightSwitch() { return g_bAbsoluteHeight; }
void SetAbsoluteHeightSwitch(BOOL bOn) { g_bAbsoluteHeight = bOn ? TRUE : FALSE; }

BOOL GetNoResamplingPreference() { return g_bNoResampling; }
void SetNoResamplingPreference(BOOL bOn) { g_bNoResampling = bOn ? TRUE : FALSE; }
