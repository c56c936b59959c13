// Height maps of a measuring microscope: the headerless 16-bit RAW grid with its position file and
// the folder's "nexiv.ini", and the CSV list of measured points gridded into a surface.
#pragma once

#include <string>

#include "CString.h"
#include "WinTypes.h"

class CKXMatrix16;

// The folder holds "nexiv.ini", and the file and its position file exist.
BOOL IsNexivRawFile(const CString& strPath);
CKXMatrix16* LoadNexivRawFile(const CString& strPath);
// The first line splits into four fields.
BOOL IsNexivCsvFile(const CString& strPath);
CKXMatrix16* LoadNexivCsvFile(const CString& strPath);
// Four fields of a CSV line (double quotes group a field); FALSE when fewer.
bool SplitCsvFields4(const std::string& strLine, std::string fields[4]);
