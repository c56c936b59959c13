// Text helpers shared by the whole program: copies into fixed or growable buffers, the three 8-bit
// code-page tables, the first argument of a command line, hexadecimal text and password scrambling.
//
// The code-page conversions work on "byte texts": strings whose characters each hold one byte of an
// 8-bit text (0..255), as the file readers build them. Characters above 255 are left alone.
#pragma once

#include <cstring>

#include "CString.h"
#include "WinTypes.h"

// New arrays the caller frees with delete[]. The narrow copy is Windows-1252 ('?' for characters it
// cannot hold).
char* NewAnsiCopy(const CString& strText);
WCHAR* NewWideCopy(const CString& strText);

// First min(n, length) characters, then blanks up to n characters; no terminator.
void CopyToBlankPaddedField(WCHAR* pDest, int n, const CString& strText);
// At most the first n characters and a terminator (pDest holds n + 1 characters).
void CopyLeftToWideBuffer(int n, WCHAR* pDest, const CString& strText);
// At most the first n characters in Windows-1252, and a terminator (pDest holds n + 1 bytes).
void CopyToAnsiBuffer(int n, char* pDest, const CString& strText);

// Growable arrays (CWordArray/CArray<WCHAR>, CByteArray/CArray<char>...): sized to length + 1 and
// filled with the text and its terminator.
template <class TWideArray>
void CopyToWideArray(TWideArray& arr, const CString& strText) {
  const int n = strText.GetLength() + 1;
  arr.SetSize(n);
  CopyLeftToWideBuffer(n - 1, reinterpret_cast<WCHAR*>(arr.GetData()), strText);
}
template <class TByteArray>
void CopyToAnsiArray(TByteArray& arr, const CString& strText) {
  const int n = strText.GetLength() + 1;
  arr.SetSize(n);
  CopyToAnsiBuffer(n - 1, reinterpret_cast<char*>(arr.GetData()), strText);
}

// In place: every character 128..255 replaced by its table entry.
void ConvertOemTextToAnsi(CString& strText);  // DOS code page 437 to Windows ANSI
void ConvertAnsiTextToOem(CString& strText);  // Windows ANSI to DOS code page 437
// The third table (ANSI to DOS) under the name the data model uses.
inline void ConvertTableTextToAnsi(CString& strText) { ConvertAnsiTextToOem(strText); }
// Macintosh Roman to Windows ANSI; every carriage return also becomes a line feed.
void ConvertMacTextToAnsi(CString& strText);

// The 128 entries of each table (index = character AND 127).
const WORD* GetOemToAnsiTable();
const WORD* GetAnsiToOemTable();
const WORD* GetMacToAnsiTable();

// A copy without any blank (U+0020), wherever it stands.
CString TrimTrailingSpaces(const CString& strText);

// Cuts the first argument (double-quoted or up to the first blank) off the front of the line and
// returns it; blanks around it are removed from the line.
CString ExtractFirstArgument(CString& strLine);

// The first token of a command argument, taken off its front with the blanks around it: after the
// leading blanks, a text in double quotes (without them; a missing closing quote takes the rest) or the
// text up to the next blank.
CString PopFirstToken(CString& strText);

// Upper-case hexadecimal digits without prefix, left-padded with "0" to nMinWidth.
CString FormatHexadecimal(DWORD dwValue, int nMinWidth);

// nMode 1: each character c becomes K - c (16 bits), so applying it twice gives the text back; any
// other mode returns the text unchanged. K keeps the scrambled form of ordinary text free of zeros
// and of surrogate halves, so it survives any Unicode store.
CString ScrambleText(const CString& strText, int nMode);
constexpr WORD SCRAMBLE_KEY = 0xD7FF;
