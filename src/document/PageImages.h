// Pages written as image files: the formats, the page list the profile keeps, and the files' names.
#pragma once

#include <vector>

#include "CString.h"

enum : int { PAGE_IMAGE_JPEG = 1, PAGE_IMAGE_EMF = 2 };

// The page numbers of a "Last Printed Pages" value: blank-separated decimal numbers, those outside
// 1..nPageCount (or not numbers) dropped.
std::vector<int> ParsePrintedPages(const CString& strValue, int nPageCount);
// The profile's form of a page list: the numbers separated by single blanks.
CString FormatPrintedPages(const std::vector<int>& pages);
// The files written for the pages: the base name, the page number when there are several pages,
// and the format's extension.
std::vector<CString> PageImageFileNames(const CString& strBase, const std::vector<int>& pages, int nFormat);
