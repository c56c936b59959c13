// Printer contexts.
#include "DC.h"
#include "DCPrint.h"

using namespace gdi;

BOOL gdi::PrinterBlit(DCData&, const Surface*, int, int, int, int, int, int, int, int, DWORD, bool, COLORREF) {
  return FALSE;
}

int CDC::StartDoc(LPCTSTR lpszDocName) {
  DOCINFO di{};
  di.cbSize = sizeof di;
  di.lpszDocName = lpszDocName;
  return StartDoc(&di);
}
int CDC::StartDoc(DOCINFO*) { return SP_ERROR; }
int CDC::StartPage() { return SP_ERROR; }
int CDC::EndPage() { return SP_ERROR; }
int CDC::EndDoc() { return SP_ERROR; }
int CDC::AbortDoc() { return SP_ERROR; }
