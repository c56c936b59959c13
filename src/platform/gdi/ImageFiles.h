// Writing a bitmap as a picture file: PNG and JPEG through the image codecs of the toolkit, GIF through
// giflib (BMP is written by the imaging code itself).
#pragma once

#include "WinGdi.h"

class CString;

enum class PictureFormat { Png, Jpeg, Gif };

// FALSE when the bitmap is unknown or the file cannot be written
BOOL SaveBitmapAsPicture(HBITMAP hBitmap, const CString& strPath, PictureFormat format);
