// What imaging asks of the layers above it: the active document's palettes and format version, and the
// file dialogs. The document and window layers install an implementation; without one, palette lookups
// find no document and dialogs are cancelled.
#pragma once

#include "Array.h"
#include "CString.h"

class CKXPalette;
class CWnd;
typedef CArray<CKXPalette*, CKXPalette*> CKXPaletteArray;

class IImagingHost {
 public:
  virtual ~IImagingHost() = default;
  // the palette list of the active document (null without one)
  virtual CKXPaletteArray* GetActivePaletteList() = 0;
  // the active document's format version (null document: the current version)
  virtual int GetActiveDocumentFormatVersion() = 0;
  // a Save As (bSave) or Open dialog; FALSE when cancelled. Filter in the "text|*.ext|...||" form.
  virtual BOOL AskFileName(BOOL bSave, const CString& strFilter, const CString& strDefaultExt, CString& strInitialDir,
                           int& nFilterIndex, CString& strPath, CWnd* pParent) = 0;
  // the RGB conversion dialog of image import: conversion 0 luminance, 1 to 3 red, green, blue layer;
  // standard 0 NTSC, 1 PAL, 2 component. Returns the dialog's result (IDOK to go on).
  virtual int AskRgbConversion(int& nConversion, int& nStandard, CWnd* pParent) {
    (void)nConversion, (void)nStandard, (void)pParent;
    return 2;  // IDCANCEL
  }
  // the image import dialog: lengths, units, Z mode (0 grey levels, 1 a Z size, 2 a Z resolution) and value
  struct TImageImport {
    double dXLength = 1, dYLength = 1;
    CString strXUnit, strYUnit, strZUnit;
    int nZMode = 0;
    double dZValue = 1;
  };
  virtual int AskImageImport(TImageImport& settings, CWnd* pParent) {
    (void)settings, (void)pParent;
    return 2;  // IDCANCEL
  }
};

// The installed host (null when none); returns the previous one.
IImagingHost* SetImagingHost(IImagingHost* pHost);
IImagingHost* GetImagingHost();
