// Microscope images in two files: a tab-separated ".ics" text header of dimensions and an ".ids" data
// file of raw samples. Each channel becomes a surface, or a series of surfaces over the Z planes.
#pragma once

#include "Array.h"
#include "CString.h"
#include "WinTypes.h"

// A line begins with "ics_version" and the data file exists.
BOOL IsIcsFile(const CString& strPath);
// Appends a surface (or a series) per channel: 1, or 0 with nothing appended.
int LoadIcsFile(const CString& strPath, CObArray& studiables);
