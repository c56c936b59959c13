// The bridge to the program's own surface files (first generation), through the function table of
// the surface-file library that each operation binds for the length of its call.
#pragma once

#include "CString.h"
#include "VelkAPI.h"
#include "WinTypes.h"

class CKXObject;

class CVelkAPIState {
 public:
  CVelkAPIState();
  virtual ~CVelkAPIState();
  CVelkAPIState(const CVelkAPIState&) = delete;
  CVelkAPIState& operator=(const CVelkAPIState&) = delete;

  // Binds the table; on failure the message of string 7652 goes to pMessage and the trace log.
  BOOL LoadAPI(CString* pMessage);
  const TVelkFunctionTable& Table() const { return m_table; }

 private:
  int m_nReserved = 0;
  TVelkFunctionTable m_table;
};

BOOL IsVelkFile(const CString& strPath);
// A new profile or surface; null on failure. Series, discs and binary images are not read yet.
CKXObject* LoadVelkFile(const CString& strPath, BOOL bSilent, BOOL bNameFromFile, BOOL bCompactZ);
// Writes a profile or a surface; the caller's studiable is left as it was.
BOOL SaveVelkObject(const CString& strPath, const CKXObject* pStudiable);
BOOL IsDocumentFileName(const CString& strPath);
BOOL IsMasterPageFileName(const CString& strPath);
