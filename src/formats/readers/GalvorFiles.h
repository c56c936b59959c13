// Galvorwerke stylus files: a profile as a binary .PIP with its scale in a .MBD companion, a surface as
// a .TOP text header with one file per profile (.PIP files with a .MBD, or .Hwp files with a .HWH),
// and the newer .HWP profiles (a text header, then pairs of doubles). Also the writer of a .PIP set.
#pragma once

#include "CString.h"
#include "WinTypes.h"

class CKXMatrix16;
class CProxyBarGraph;

// What a .TOP header and its companion give.
struct TGalvorTopHeader {
  int nXCount = 1, nYCount = 1;
  double dXStep = 1.0, dYStep = 1.0, dZStep = 1.0;  // µm, µm (or the Y unit), nm
  CString strYUnit;                                 // empty: µm steps of mm lengths
  CString strProfileExtension;                      // ".PI" and the suffix letter, with a .MBD
};

BOOL IsGalvorPipFile(const CString& strPath);
CKXMatrix16* LoadGalvorPipFile(const CString& strPath);
BOOL IsGalvorHwpFile(const CString& strPath);
CKXMatrix16* LoadGalvorHwpFile(const CString& strPath);
BOOL IsGalvorTopFile(const CString& strPath);
// 1 with the header filled (bUsesMbd: the profiles are .PIP files), 0 when it cannot be read.
int ReadGalvorTopHeader(const CString& strPath, TGalvorTopHeader& header, BOOL& bUsesMbd);
CKXMatrix16* LoadGalvorTopFile(const CString& strPath, const CProxyBarGraph& progress);
// Writes base.MBD, base.PAR, base.PNR and base.PIP for a profile (base: the path without its last four
// characters). FALSE, with the previous files left, when any cannot be written or the profile does not
// fit the format.
BOOL SaveGalvorFiles(const CString& strPath, const CKXMatrix16* pProfile);
