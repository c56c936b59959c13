#include "UserModes.h"

const TUserModePermission g_UserModePermissions[] = {
    {57601, {1, 1, 0, 1, 1, 1}},  // Open a document
    {57603, {1, 1, 0, 1, 1, 1}},  // Save
    {57604, {1, 1, 0, 1, 1, 1}},  // Save As
    {43104, {1, 1, 0, 0, 0, 1}},  // Apply a Template
    {50134, {1, 1, 0, 0, 0, 1}},  // Substitute the Studiables
    {50140, {1, 1, 0, 0, 0, 1}},  // Apply a Template on a Directory
    {32800, {1, 1, 0, 0, 1, 1}},  // Open a Studiable
    {32801, {1, 1, 0, 0, 1, 1}},  // Save the Studiable
    {43121, {1, 0, 0, 0, 0, 1}},  // Explorer of Studiables
    {57607, {1, 1, 1, 1, 1, 1}},  // Print
    {57609, {1, 1, 1, 1, 1, 1}},  // Print Preview
    {57606, {1, 1, 0, 1, 1, 1}},  // Print Setup
    {50119, {1, 0, 0, 0, 0, 1}},  // Export Results in the current Text File
    {43395, {1, 0, 0, 0, 0, 1}},  // Export Results into a new Text File
    {43113, {1, 0, 0, 0, 0, 1}},  // Master Page
    {43114, {1, 0, 0, 0, 0, 1}},  // Normal Page
    {43303, {1, 1, 0, 1, 1, 1}},  // Make a Measurement
    {43389, {1, 0, 0, 1, 1, 1}},  // Calibrate
    {43397, {1, 1, 0, 0, 0, 1}},  // Download stored profiles
    {33302, {1, 0, 0, 1, 1, 1}},  // General Preferences
    {33303, {1, 0, 0, 1, 1, 1}},  // Metrologic Options
    {33304, {1, 0, 0, 1, 1, 1}},
    {50145, {1, 0, 0, 0, 1, 1}},  // Lock the Document: changing the document
    {57600, {1, 1, 0, 1, 0, 1}},  // New
    {42214, {1, 1, 1, 0, 0, 1}},  // Switch to administrator mode
    {50226, {1, 0, 0, 0, 1, 1}},  // Scan; in-place activation of a frame
    {50227, {1, 0, 0, 0, 1, 1}},  // properties bar of a frame, operator-history frame
    {50228, {1, 0, 0, 0, 0, 1}},  // selecting frames, undo, clicks in the bank list
    {50229, {1, 0, 0, 0, 0, 1}},  // Display menu; moving and sizing a frame
    {50230, {1, 0, 0, 0, 0, 1}},  // Display toolbar; editing text frames
    {50231, {1, 0, 0, 0, 0, 1}},  // Display status bar; copy, cut and paste of frames
    {50232, {0, 0, 0, 0, 0, 0}},  // Display window title
    {50233, {1, 1, 1, 0, 1, 1}},  // context menu of a frame
    {50234, {1, 1, 1, 0, 0, 1}},
    {43116, {1, 0, 0, 0, 0, 1}},  // Palette Manager
    {50236, {1, 1, 1, 1, 0, 0}},  // horizontal scroll bar of the page view
    {50237, {1, 1, 1, 1, 0, 0}},  // vertical scroll bar of the page view
    {50238, {0, 0, 0, 0, 0, 0}},  // activating the frame under a moving mouse
    {50239, {0, 0, 0, 0, 1, 0}},  // a loaded studiable replaces the first of the bank
    {0, {0, 0, 0, 0, 0, 0}},
};

BOOL IsCommandAllowedInMode(UINT nID, int nUserMode) {
  for (const TUserModePermission* p = g_UserModePermissions; p->nID != 0; ++p) {
    if (p->nID != nID) continue;
    if (nUserMode < kUserModeNormal || nUserMode > kUserModeScreenAuthor) return FALSE;
    return p->allowed[nUserMode - 1] ? TRUE : FALSE;
  }
  return FALSE;
}
