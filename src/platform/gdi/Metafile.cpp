// Metafile contexts: recording, replay and enhanced-metafile bytes.
#include "DC.h"
#include "DCPaint.h"

using namespace gdi;

namespace gdi {
class Recorder {};
void RecorderDeleter::operator()(Recorder* r) const { delete r; }
void RecordSelect(DCData&, const ObjPtr&) {}
void RecordSimple(DCData&, DWORD, std::initializer_list<LONG>) {}
void RecordClip(DCData&) {}
BOOL RecordPoly(DCData&, DWORD, const POINT*, int) { return TRUE; }
BOOL RecordPolyPolygon(DCData&, const POINT*, const INT*, int) { return TRUE; }
BOOL RecordRect(DCData&, DWORD, const RECT&) { return TRUE; }
BOOL RecordArc(DCData&, DWORD, const RECT&, POINT, POINT) { return TRUE; }
void RecordFillRect(DCData&, const RECT&, const std::shared_ptr<BrushData>&) {}
void RecordText(DCData&, int, int, UINT, const RECT*, const WCHAR*, int, const INT*) {}
void RecordBlit(DCData&, const RECT&, DCData&, const RECT&, DWORD) {}
}  // namespace gdi

BOOL CDC::PlayMetaFile(HENHMETAFILE, LPCRECT) { return FALSE; }
BOOL CMetaFileDC::CreateEnhanced(CDC*, LPCTSTR, LPCRECT, LPCTSTR) { return FALSE; }
HENHMETAFILE CMetaFileDC::CloseEnhanced() { return nullptr; }
