// A matrix studiable's header to and from the two header forms of the own surface-file format: the
// object information structure exchanged with the surface-file library (layout 430), and the wide
// object header (the generation-1 object header with 16-bit characters) that foreign-format readers
// fill. Only the header travels; the samples are exchanged by the callers.
#pragma once

#include "KXMatrix.h"
#include "VelkAPI.h"

struct VelkObjectHeader;

// The structure must have been zeroed (and its size set) by the caller. Steps and offsets are
// written in the reference unit of their unit family (the millimetre for lengths) with the family
// code; a unit outside the families goes as its text with code 0. A step unit of another family
// than the length unit of its axis throws CUserException (the object cannot be saved).
void MatrixToVelkInfos(const CKXMatrix<LONG>& matrix, TVelkObjectInfos& infos);
void MatrixToVelkInfos(const CKXMatrix<double>& matrix, TVelkObjectInfos& infos);

// The header from a structure (nx and ny are the caller's, who built the matrix with them). Units
// become the reference unit of their family (or the structure's text for code 0), ratios 1, offsets
// are cut to five decimals, the comment is emptied. A unit code outside 0..14 throws CUserException.
void MatrixFromVelkInfos(CKXMatrix<LONG>& matrix, const TVelkObjectInfos& infos);
void MatrixFromVelkInfos(CKXMatrix<double>& matrix, const TVelkObjectInfos& infos);

// The length unit of an axis read from a structure: the structure's text for code 0, else the reference
// unit of the code's family. A code outside 0..14 throws CUserException.
CString UnitForReading(int32_t nCode, const char* pText, size_t nSize);

// The header reset to its defaults, then filled from the studiable.
void MatrixToWideHeader(const CKXMatrix<LONG>& matrix, VelkObjectHeader& header);
void MatrixToWideHeader(const CKXMatrix<double>& matrix, VelkObjectHeader& header);

// The header from a wide header: texts without their trailing blanks, ratios rounded to whole
// numbers (a ratio below one half is kept as it is), offsets cut to five decimals.
void MatrixFromWideHeader(CKXMatrix<LONG>& matrix, const VelkObjectHeader& header);
void MatrixFromWideHeader(CKXMatrix<double>& matrix, const VelkObjectHeader& header);

// The name a header receives: a chain "A > B > C" becomes "* " + the first 26 characters of its
// root + "*"; any name is then cut to 30 characters.
CString VelkHeaderName(const CKXObject& studiable);

// Five decimals of a float offset: the noise below them is dropped.
double ReduceOffsetToFiveDecimals(float fOffset);
