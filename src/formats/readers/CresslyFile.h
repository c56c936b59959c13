// Scanning-probe images: the binary ".IMG" surface (a fixed header, an optional title and comment,
// signed 16-bit heights) and the ".BII" bitmap of heights; the family's composite pair also takes the MicroMap surfaces.
#pragma once

#include "CString.h"
#include "WinTypes.h"

class CKXMatrix16;

BOOL IsCresslyImgFile(const CString& strPath);
CKXMatrix16* LoadCresslyImgFile(const CString& strPath);
// The ".BII" kind: a bitmap whose pixels are the heights, then a trailer with the counts and steps (µm).
struct TCresslyBiiTrailer {
  int nx = 0, ny = 0;
  double dXStep = 0, dYStep = 0, dZStep = 0;
};
BOOL IsCresslyBiiFile(const CString& strPath);
BOOL ReadCresslyBiiTrailer(const CString& strPath, TCresslyBiiTrailer& trailer);
CKXMatrix16* LoadCresslyBiiFile(const CString& strPath);
// The ".IMG" kind, else the MicroMap kind, else the ".BII" kind; the first detector that accepts
// chooses the loader.
BOOL IsCresslyImageFile(const CString& strPath);
CKXMatrix16* LoadCresslyImageFile(const CString& strPath);
