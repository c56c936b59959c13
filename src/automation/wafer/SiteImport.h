// The wafer profiler's dropped files turned into analysis documents: a lone site file, and the
// import folder's files by their type.
#pragma once

#include "CString.h"
#include "WinTypes.h"

// Reads the site, builds its analysis document, writes the sequence index file beside the profiler's
// scan data and, with bDelete, deletes the site file (its map kept as ".map.bak"). Each failure shows
// its own message and returns FALSE.
BOOL ImportSiteFile(const CString& strPath, BOOL bDelete);

class IBarGraph;
namespace Z42 {
class Sequence;
}

// Reads the sequence header and the site files of the folder named after it beside it, builds every
// site's document and the statistics per recipe under the progress window, writes the index file and,
// with bDelete, deletes the header and the site files read. Each failure shows its own message.
BOOL ImportSequenceFile(const CString& strPath, BOOL bDelete, IBarGraph* pProgress);
// Reads an index file this program wrote (or the user picked) and hands its sequence to the toolbar;
// FALSE when it does not read or holds no slot.
BOOL LoadSequenceIntoToolBar(const CString& strPath);

// Where an imported or reopened sequence goes: the main frame's sequence toolbar.
using PFN_SEQUENCE_SINK = void (*)(const Z42::Sequence& sequence);
void SetSequenceSink(PFN_SEQUENCE_SINK pfn);

// The import of one scan-file type (the path, the delete flag): TRUE when it worked.
using PFN_XML_SCAN_IMPORT = BOOL (*)(const CString& strPath, BOOL bDelete);
// Installs the import of a type (1 to 4); site files (2) are imported by ImportSiteFile from the start.
void SetXmlScanImporter(int nType, PFN_XML_SCAN_IMPORT pfn);

// One file of the import folder imported by its type, with the delete flag set. A file that is left
// afterwards goes when its import worked; a file of an unknown type, or whose import failed, is kept
// in "failed/" (never tried again). FALSE when the file was kept aside.
BOOL ImportXmlScanFile(const CString& strPath);
