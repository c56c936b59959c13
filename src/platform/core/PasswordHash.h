// Salted one-way hashes of passwords kept in the profile: the program only ever compares.
#pragma once

#include "CString.h"

// A fresh salted hash of the text (yescrypt); empty when the system cannot make one.
CString HashPassword(const CString& strPassword);
// Whether the text hashes to the stored value (a value not made by HashPassword never matches).
BOOL VerifyPasswordHash(const CString& strPassword, const CString& strHash);
// Whether the stored value has the form HashPassword gives.
BOOL IsPasswordHash(const CString& strValue);
