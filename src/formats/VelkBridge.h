// The bridge to the program's own surface files (first generation), through the function table of
// the surface-file library that each operation binds for the length of its call.
#pragma once

#include "CString.h"
#include "VelkAPI.h"
#include "WinTypes.h"

class CFile;
class CKXObject;
struct VelkObjectHeader;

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
// A new studiable of any kind the files hold; null on failure. A load that is not silent moves the
// "name = value" parameter lines of the comment into measurement parameters.
CKXObject* LoadVelkFile(const CString& strPath, BOOL bSilent, BOOL bNameFromFile, BOOL bCompactZ);
// Writes a studiable of any kind (a series as one object per member); the caller's studiable is left
// as it was.
BOOL SaveVelkObject(const CString& strPath, const CKXObject* pStudiable);
// Reads the first object's 512-byte header from the file (opened on the path and closed again when
// bOpen), widens it into the in-memory header and checks it: FALSE for a wrong code, version, count
// or step; a wrong point total and offsets beyond +-1e6 are repaired. Messages go to the trace log.
BOOL CheckAndRepairVelkHeader(const CString& strPath, VelkObjectHeader* pHeader, CFile& file, BOOL bOpen);
BOOL IsDocumentFileName(const CString& strPath);
BOOL IsMasterPageFileName(const CString& strPath);
