// Confocal ".SIP" files: one or more surfaces, each recorded as a topography and a reflection image,
// served by a loader object; the loader offers to fuse each topography with its reflection.
#pragma once

#include "CString.h"
#include "Object.h"
#include "WinTypes.h"

class CObArray;
class CProxyBarGraph;

// A format served by one object: its filter, its id, its extension, its test and its loader.
class IFileFormatLoader : public CObject {
 public:
  ~IFileFormatLoader() override = default;
  virtual CString GetFilter() const = 0;
  virtual BOOL CanLoad(const CString& strPath) const = 0;
  virtual BOOL IsFormatId(int nFormatId) const = 0;
  // The extension with its dot, upper-cased by the caller.
  virtual BOOL HasExtension(const CString& strExtension) const = 0;
  // Appends studiables; 1 success, 0 failure, 2 cancelled by the user.
  virtual int Load(const CString& strPath, CObArray& results, BOOL bQuiet, const CProxyBarGraph& progress,
                   HWND hParent) const = 0;
};

class CFFLoaderSiscan : public IFileFormatLoader {
 public:
  CString GetFilter() const override;
  // A 36-byte header with the signature and at least one surface.
  BOOL CanLoad(const CString& strPath) const override;
  BOOL IsFormatId(int nFormatId) const override { return nFormatId == 431 ? TRUE : FALSE; }
  BOOL HasExtension(const CString& strExtension) const override;
  // Empties the array first. Quiet (a preview): the first topography alone. Otherwise, for each
  // surface, the fusion question, the fusion, the topography and, when the settings ask for it, the
  // reflection after it. A bad file gives 0 and a Cancel 2; surfaces appended before stay.
  int Load(const CString& strPath, CObArray& results, BOOL bQuiet, const CProxyBarGraph& progress,
           HWND hParent) const override;
};
