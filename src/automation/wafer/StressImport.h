// The wafer profiler's stress measurements turned into analysis documents: a lone stress-data disc
// in the disc template, a calculation (pre-scan, post-scan, film thickness) in the 3-D stress
// template with the wafer and film constants and the flat or notch. The radial scan lines of a disc
// laid over a frame (ComputeDiscRadialLines) are the disc geometry's.
#pragma once

#include <functional>
#include <vector>

#include "CString.h"
#include "DiscGeometry.h"
#include "List.h"
#include "WinTypes.h"

class CKXObject;

// A calculation file's texts; the path is the caller's.
struct TStressCalculation {
  CString FilePath, Version, LastModified, FileType, Prescan, Postscan, FilmThickness;
};

// TRUE when the file parses and holds every one of "Version", "LastModified", "FileType" and
// "StressProperties/Prescan", "Postscan", "FilmThickness" with a text. The record is unchanged
// otherwise.
BOOL LoadStressCalculationXml(TStressCalculation& calculation, const CString& strPath);

// The value of an argument of BuildStress3DImportCommands that is not given.
constexpr double STRESS_NOT_GIVEN = -1.0;

// A constant's text as a number: the leading decimal number, C rules; STRESS_NOT_GIVEN when the text
// holds none or it is not finite.
double ReadStressConstant(const CString& strText);
// An angle's text: as above, but 0 when there is no finite number.
double ReadStressAngle(const CString& strText);

// The command list of a stress measurement: the two scans in the 3-D stress template, then the
// constants that are given (with RECALC_MAPS after them) and, when aligned, the flat or notch and its
// angle. FALSE, the list empty, when a path cannot be written on one command line.
BOOL BuildStress3DImportCommandList(const CString& strPre, const CString& strPost, BOOL bAligned, BOOL bNotch,
                                    double dElasticity, double dWaferThickness, double dFilmThickness, double dAngle,
                                    CStringList& commands);
// That list run on the active document; TRUE when the run succeeded.
BOOL BuildStress3DImportCommands(const CString& strPre, const CString& strPost, BOOL bAligned, BOOL bNotch,
                                 double dElasticity, double dWaferThickness, double dFilmThickness, double dAngle);

// A stress-data file and the ".map" beside it opened in the disc template; with bDelete both go after
// a successful run. FALSE, with nothing run, when the file does not read or has no map.
BOOL ImportStressData3DFile(const CString& strPath, BOOL bDelete);
// A calculation file with its two scans from "STRESSDATA/" beside it; with bDelete the calculation
// and both scans' files go after a successful run. FALSE, with nothing run, when a file does not read
// or a scan's name is not a single file name.
BOOL ImportStressMapFiles(const CString& strPath, BOOL bDelete);

// What runs the imports' command lists (the program's interpreter on the active document unless
// replaced); null puts the interpreter back.
using StressCommandRunner = std::function<BOOL(const CStringList& commands)>;
void SetStressCommandRunner(StressCommandRunner runner);
