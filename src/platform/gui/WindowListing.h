// The listing of visible windows that scripts driving the program read (QUORLANDS_WINDOW_LIST).
// Private to platform/gui.
#pragma once

// Starts rewriting the listing file when the environment names one; does nothing otherwise.
void QStartWindowListing();
