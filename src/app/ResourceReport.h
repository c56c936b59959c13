// The translators' report: for each dialog and each study of the program's sources, the string
// resources its code loads and how the user reaches it, written to "RcRepFile.txt".
#pragma once

#include "CString.h"

class CResourcesIDValues;

// Replaces each "#ID#NAME#" of the text by the string NAME names, between double quotes. A name the
// map does not know (or whose string is empty) ends the replacing, leaving that token as it is.
void ReplaceIdTokens(CString& strText, const CResourcesIDValues& ids);

// The report of the sources under a folder (walked without following symbolic links) into a file;
// FALSE when the report cannot be created.
BOOL WriteResourceReportFrom(const CString& strSourceFolder, const CString& strReportPath);

// The program's own: the "src" folder two levels above the program folder, the report beside the program.
void WriteResourceReport();
