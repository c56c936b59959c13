/*
 * Turns system state into readable form for debugging: a global memory block as text, the
 * clipboard's formats as lines, and a clipping region as a painted area. The functions are
 * independent of each other and share no state.
 */
#include "WindowDiagnostics.h"

#include "Clipboard.h"
#include "DC.h"
#include "FileSystem.h"
#include "GdiObject.h"
#include "OleData.h"
#include "Win32Errors.h"

CString DumpGlobalHandle(HGLOBAL hGlobal) {
  const UINT flags = GlobalFlags(hGlobal);
  // Handles are pointers here: all their digits, at least the eight the format shows.
  CString handle;
  // Short values are padded to eight digits: 0x1A2B is shown as 0x00001A2B.
  handle.Format(u"0x%08I64X", static_cast<unsigned long long>(reinterpret_cast<ULONG_PTR>(hGlobal)));
  CString text;
  if (flags == GMEM_INVALID_HANDLE) {
    text.Format(u"INFOS: hGlobal (%s)\n\tGMEM_INVALID_HANDLE - %s", handle.GetString(),
                FormatSystemErrorMessage(GetLastError()).GetString());
    return text;
  }
  CString names;
  const struct {
    UINT bit;
    const char16_t* name;
  } kFlags[] = {{GMEM_DDESHARE, u"GMEM_DDESHARE"}, {GMEM_DISCARDABLE, u"GMEM_DISCARDABLE"}, {GMEM_DISCARDED, u"GMEM_DISCARDED"}};
  for (const auto& f : kFlags) {
    if (!(flags & f.bit)) continue;
    if (!names.IsEmpty()) names += u" | ";
    names += f.name;
  }
  if (names.IsEmpty()) names = u"0x0";
  // GlobalFlags packs the lock count into its low byte, which GMEM_LOCKCOUNT masks out, and the
  // flags into the bits above.
  text.Format(u"INFOS: hGlobal (%s)\n\tLockCount: %d\n\tFlags: %s\n\tSize: %u bytes\n", handle.GetString(),
              static_cast<int>(flags & GMEM_LOCKCOUNT), names.GetString(), static_cast<unsigned>(GlobalSize(hGlobal)));
  return text;
}

std::vector<CString> DescribeClipboardFormats() {
  std::vector<CString> lines;
  COleDataObject data;
  // An unavailable clipboard gives an empty list, the same as one without formats.
  if (!data.AttachClipboard()) return lines;
  data.BeginEnumFormats();
  FORMATETC etc{};
  while (data.GetNextFormat(&etc)) {
    CString name;
    // Predefined formats have fixed numbers and no registered name, so these are named from a
    // table; for other numbers Windows is asked.
    if (etc.cfFormat >= 1 && etc.cfFormat <= 14) {
      name = GetClipboardFormatText(etc.cfFormat);
    } else {
      WCHAR buffer[512] = {};
      name = GetClipboardFormatName(etc.cfFormat, buffer, 512) > 0 ? CString(buffer) : CString(u"unknown format");
    }
    lines.push_back(name + u" (" + GetTymedName(etc.tymed) + u")");
  }
  return lines;
}

void ListClipboardFormats() { (void)DescribeClipboardFormats(); }

void FillClipRegion(CDC* pDC, COLORREF crColour) {
  if (!pDC) return;
  CRgn region;
  CBrush brush;
  // GetClipRgn fills a region that already exists, so an empty one is created first.
  if (!region.CreateRectRgn(0, 0, 0, 0) || !brush.CreateSolidBrush(crColour)) return;
  // The result is 1 only when a clipping region is set; 0 (none) and -1 (error) both fall through
  // to the clip box.
  if (pDC->GetClipRgn(&region) == 1) {
    pDC->FillRgn(&region, &brush);
    // The context takes a copy of the region, so the local one may be destroyed on return.
    pDC->SelectClipRgn(&region);
    return;
  }
  // Without a clip the whole surface is what gets painted; selecting the empty region would hide
  // everything drawn after.
  CRect box;
  pDC->GetClipBox(&box);
  pDC->FillRect(&box, &brush);
}
