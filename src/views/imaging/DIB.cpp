/*
 * Wraps a GDI bitmap whose pixels can be reached directly, and builds, copies, archives, saves,
 * recolours and draws it. New bitmaps come from NewSection, and a handle taken over replaces the
 * one held and refreshes m_bm, the cached description of size and pixels. Colour table access goes
 * through Holder, which selects the bitmap into a memory context for the length of a call. Loading
 * checks a record's lengths against its header before making the bitmap. The drawing calls narrow
 * down to BlitDIB or a transparent copy, and the free functions at the end set palette ranges and
 * draw by table index.
 */
#include "DIB.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <new>

#include "Archive.h"
#include "BmpFile.h"
#include "DocumentServices.h"
#include "File.h"
#include "ImageFiles.h"
#include "ImagingHost.h"
#include "KXPalette.h"
#include "MessageBoxes.h"
#include "ModelArchive.h"
#include "ProfileAccess.h"
#include "SpyLog.h"
#include "StandardColors.h"
#include "Utilities.h"
#include "afxres.h"
#include "resource.h"

IMPLEMENT_SERIAL(CDIB, CBitmap, VERSIONABLE_SCHEMA | 2)

using namespace model_archive;

namespace {

// Zero bytes that end each stored record; loading skips them from schema 2 on.
constexpr int kReserve = 64;

int TableSize(int bpp) { return bpp == 1 ? 2 : bpp == 4 ? 16 : bpp == 8 ? 256 : 0; }
// Bytes in a row, rounded up to a multiple of 4 as DIB rows require: 5 pixels of 24 bits need 15
// bytes and take 16.
int StrideOf(int bpp, int w) { return (((bpp * w + 7) / 8 + 3) / 4) * 4; }

void NotEnoughMemory() { MessageBoxById(IDS_ERR_NOT_ENOUGH_MEMORY, MB_OK | MB_ICONEXCLAMATION, 0); }

// a memory context holding the bitmap for the duration of a call
struct Holder {
  CDC dc;
  CBitmap* old = nullptr;
  bool ok = false;
  // Any failure leaves ok false, and callers must test it before using dc. A null ref gives a
  // context compatible with the screen.
  explicit Holder(CDIB* p, CDC* ref = nullptr) {
    if (!p || !p->m_hObject || !dc.CreateCompatibleDC(ref)) return;
    old = dc.SelectObject(p);
    ok = old != nullptr;
  }
  // Runs before the member dc is destroyed, so the bitmap is out of the context by then.
  ~Holder() {
    if (ok) dc.SelectObject(old);
  }
};

// The section Create makes; null when it cannot be made, bNoMemory set when its size is the cause.
HBITMAP NewSection(int w, int h, int bpp, bool& bNoMemory) {
  if (w <= 0 || h <= 0) return nullptr;
  int n = TableSize(bpp);
  // Room for 256 colours whatever the depth, zeroed so that entries not set below are black.
  std::vector<BYTE> info(sizeof(BITMAPINFOHEADER) + 256 * sizeof(RGBQUAD), 0);
  auto* bmi = reinterpret_cast<BITMAPINFO*>(info.data());
  bmi->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bmi->bmiHeader.biWidth = w;
  // A positive height makes the rows bottom-up: the first row in memory is the lowest of the
  // picture.
  bmi->bmiHeader.biHeight = h;
  bmi->bmiHeader.biPlanes = 1;
  bmi->bmiHeader.biBitCount = static_cast<WORD>(bpp);
  bmi->bmiHeader.biCompression = BI_RGB;
  bmi->bmiHeader.biSizeImage = static_cast<DWORD>(StrideOf(bpp, w)) * static_cast<DWORD>(h);
  // A 256-entry table starts as a grey ramp in 0 to 249, while 250 to 255 stay black and outside
  // the ramp.
  if (n == 256)
    for (int i = 0; i < 250; ++i) bmi->bmiColors[i] = RGBQUAD{BYTE(i), BYTE(i), BYTE(i), 0};
  // This pointer is not kept; RefreshDescription gets the pixel address from GetObject.
  void* bits = nullptr;
  HBITMAP hb = ::CreateDIBSection(nullptr, bmi, DIB_RGB_COLORS, &bits, nullptr, 0);
  // Failure is put down to memory only above 268,435,456 bytes. A 20000 by 20000 bitmap of 8 bits,
  // 400,000,000 bytes, counts; a smaller one fails without the flag.
  if (!hb) bNoMemory = static_cast<long long>(StrideOf(bpp, w)) * h > (1LL << 28);
  return hb;
}

// The colour table (GetColorTableSize entries, or the three colour masks of 16 bits and more) into t.
void ReadColorTable(const CDIB& dib, RGBQUAD* t) {
  // When the read fails t is left untouched, so callers pass a zeroed array.
  if (const int n = dib.GetColorTableSize()) {
    Holder h(const_cast<CDIB*>(&dib));
    if (h.ok) ::GetDIBColorTable(h.dc.m_hDC, 0, static_cast<UINT>(n), t);
  } else {
    DIBSECTION ds{};
    // GetObject fills a whole DIBSECTION only for a DIB section; the size test keeps other bitmaps
    // out. The three DWORD masks take the space of three RGBQUADs.
    if (::GetObject(dib.m_hObject, sizeof ds, &ds) == sizeof ds) std::memcpy(t, ds.dsBitfields, sizeof ds.dsBitfields);
  }
}

}  // namespace

CDIB::CDIB() : m_bm{} {}

CDIB::CDIB(HBITMAP hBitmap) : m_bm{} { Attach(hBitmap); }

// A deep copy: a new section of the same size and depth, then the pixels and the colour table.
// When the source is empty or the section cannot be made, the copy holds no bitmap.
CDIB::CDIB(const CDIB& other) : CBitmap(), m_bm{} {
  if (!other.m_hObject || !Create(other.Width(), other.Height(), other.BitsPerPixel())) return;
  std::memcpy(Bits(), other.Bits(), static_cast<size_t>(Stride()) * Height());
  CopyColorTable(&other, this);
}

CDIB::~CDIB() = default;

BOOL CDIB::RefreshDescription() {
  if (!m_hObject || !::GetObject(m_hObject, sizeof(BITMAP), &m_bm)) return FALSE;
  // A BITMAP's row length may be aligned to only 2 bytes, so it is worked out again with the
  // 4-byte alignment the pixel code counts on.
  m_bm.bmWidthBytes = StrideOf(m_bm.bmBitsPixel, m_bm.bmWidth);
  return TRUE;
}

// The object takes the handle over and deletes the bitmap it held. A null handle is refused before
// that, so the old bitmap stays.
BOOL CDIB::Attach(HGDIOBJ hBitmap) {
  if (!hBitmap) return FALSE;
  if (m_hObject) CBitmap::DeleteObject();
  if (!CGdiObject::Attach(hBitmap)) return FALSE;
  return RefreshDescription();
}

BOOL CDIB::DeleteObject() {
  // Cleared before the handle goes, so no size or pixel address outlives the bitmap.
  ClearDescription();
  if (!m_hObject) return FALSE;
  return CGdiObject::DeleteObject();
}

void CDIB::ClearDescription() { m_bm = BITMAP{}; }

// The new section is made before the old bitmap is given up, so a failed call leaves the object as
// it was. Here a lack of memory is shown in a message box.
BOOL CDIB::Create(int w, int h, int bpp) {
  bool bNoMemory = false;
  if (AttachSection(NewSection(w, h, bpp, bNoMemory))) return TRUE;
  if (bNoMemory) NotEnoughMemory();
  return FALSE;
}

// As above, but the lack of memory is reported through the caller's pfnMessage.
BOOL CDIB::Create(int w, int h, int bpp, PFN_USER_MESSAGE pfnMessage) {
  bool bNoMemory = false;
  if (AttachSection(NewSection(w, h, bpp, bNoMemory))) return TRUE;
  if (bNoMemory) TellUser(pfnMessage, IDS_ERR_NOT_ENOUGH_MEMORY, MB_OK | MB_ICONEXCLAMATION, FALSE);
  return FALSE;
}

BOOL CDIB::AttachSection(HBITMAP hb) {
  if (!hb) return FALSE;
  if (m_hObject) CGdiObject::DeleteObject();
  CGdiObject::Attach(hb);
  RefreshDescription();
  return TRUE;
}

// Sets bytes, not pixels, row padding included: v is a pixel value at 8 bits, but covers eight
// pixels at 1 bit.
void CDIB::Fill(BYTE v) {
  if (Bits()) std::memset(Bits(), v, static_cast<size_t>(Stride()) * Height());
}

BOOL CDIB::LoadBitmapResource(UINT nID, UINT) {
  CBitmap b;
  if (!b.LoadBitmap(nID)) return FALSE;
  // Detach gives the handle up, so b's destructor does not delete it.
  return Attach(b.Detach());
}

// Rows are counted in memory order, so y = 0 is the bottom line of a section made here. Below 8
// bits the result is the byte that holds the pixel: x = 10 at 1 bit is byte 1 of the row. x and y
// must lie inside the bitmap.
BYTE* CDIB::GetPixelAddress(int x, int y) const {
  if (!Bits()) return nullptr;
  return Bits() + static_cast<std::ptrdiff_t>(y) * Stride() + static_cast<std::ptrdiff_t>(x) * BitsPerPixel() / 8;
}

int CDIB::GetColorTableSize() const { return TableSize(BitsPerPixel()); }

// Succeeds if at least one entry was set; a shortfall is only logged. Asking for zero entries
// returns FALSE without a log line.
BOOL CDIB::SetColorTable(int nFirst, int nCount, const RGBQUAD* p) {
  UINT n = 0;
  {
    Holder h(this);
    if (h.ok && p && nFirst >= 0 && nCount > 0)
      n = ::SetDIBColorTable(h.dc.m_hDC, static_cast<UINT>(nFirst), static_cast<UINT>(nCount), p);
  }
  if (static_cast<int>(n) < nCount) {
    SpyLogPrintf(u"%s: CDIB::SetColorTable(), nResult=%d != nbValue=%d, %s\n", n ? u"WARNING" : u"ERROR", n, nCount,
                 u"the colour table has fewer entries");
  }
  return n > 0;
}

BOOL CDIB::SetColorTableEntry(int nEntry, int nStandardColor) {
  COLORREF c = GetStandardColor(nStandardColor);
  // RGBQUAD stores blue first, the reverse of COLORREF, so the channels are placed one by one.
  RGBQUAD q{GetBValue(c), GetGValue(c), GetRValue(c), 0};
  return SetColorTable(nEntry, 1, &q);
}

// The caller owns the array and frees it with delete[]. It is null only when memory runs out.
RGBQUAD* CDIB::GetColorTable() const {
  int n = GetColorTableSize();
  RGBQUAD* t = nullptr;
  try {
    // Depths without a table get three elements for the colour masks. The trailing () zeroes the
    // array, which matters if the read fails.
    t = new RGBQUAD[n ? n : 3]();
  } catch (const std::bad_alloc&) {
    NotEnoughMemory();
    return nullptr;
  }
  ReadColorTable(*this, t);
  return t;
}

BOOL CopyColorTable(const CDIB* pSource, CDIB* pDest) {
  if (!pSource || !pDest) return FALSE;
  std::unique_ptr<RGBQUAD[]> t(pSource->GetColorTable());
  if (!t) return FALSE;
  int n = pSource->GetColorTableSize();
  if (!n) return TRUE;  // masks live with the bitmap's format
  return pDest->SetColorTable(0, n, t.get());
}

// ---- archive ----

void CDIB::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    int colours = TableSize(BitsPerPixel());
    // Counts header, table and pixels, but neither itself nor the reserve. A 10 by 10 bitmap of 8
    // bits has rows of 12 bytes and gives 40 + 1024 + 120 = 1184.
    LONG size = static_cast<LONG>(40 + 4 * colours + Height() * Stride());
    ar << size;
    BITMAPINFOHEADER h{40, Width(), Height(), 1, static_cast<WORD>(BitsPerPixel()), BI_RGB,
                       static_cast<DWORD>(Height() * Stride()), 0, 0, 0, 0};
    // Written field by field, these add up to the same 40 bytes that loading reads as one block.
    ar << static_cast<DWORD>(h.biSize) << h.biWidth << h.biHeight << h.biPlanes << h.biBitCount << h.biCompression
       << h.biSizeImage << h.biXPelsPerMeter << h.biYPelsPerMeter << h.biClrUsed << h.biClrImportant;
    if (colours) {
      // Read into the stack: a store allocates nothing it could run out of.
      RGBQUAD t[256] = {};
      ReadColorTable(*this, t);
      for (int k = 0; k < colours; ++k) {
        BYTE b[4] = {t[k].rgbBlue, t[k].rgbGreen, t[k].rgbRed, 0};
        ar.Write(b, 4);
      }
    }
    if (Bits()) ar.Write(Bits(), static_cast<UINT>(Height() * Stride()));
    WriteZeros(ar, kReserve);
    return;
  }
  // Documents before version 2 count as schema 1, whose records have no reserve at the end.
  UINT nSchema = 1;
  if (GetArchiveDocumentVersion(ar) >= 2) {
    nSchema = ar.GetObjectSchema();
    // -1 means the archive does not know the schema; the record is then read in the current
    // layout.
    if (nSchema == static_cast<UINT>(-1)) nSchema = 2;
  }
  LONG n = 0;
  ar >> n;
  BYTE head[40];
  // Ensures that n - 40, used as a length below, cannot be negative.
  if (n < 40) AfxThrowArchiveException(CArchiveException::badIndex, ar.m_strFileName);
  ar.EnsureRead(head, 40);
  // Builds little-endian values from bytes, so the alignment of head does not matter.
  auto u32 = [&](int o) { return DWORD(head[o]) | DWORD(head[o + 1]) << 8 | DWORD(head[o + 2]) << 16 | DWORD(head[o + 3]) << 24; };
  LONG w = static_cast<LONG>(u32(4)), h = static_cast<LONG>(u32(8));
  WORD bpp = static_cast<WORD>(head[14] | head[15] << 8);
  // the record's size must match its header before anything is allocated
  bool okBpp = bpp == 1 || bpp == 4 || bpp == 8 || bpp == 16 || bpp == 24 || bpp == 32;
  if (u32(0) != 40 || w <= 0 || h <= 0 || !okBpp) AfxThrowArchiveException(CArchiveException::badIndex, ar.m_strFileName);
  // Held in 64 bits so that the product with h cannot wrap before it is compared with n.
  long long stride = StrideOf(bpp, w);
  long long expect = 40 + 4LL * TableSize(bpp) + stride * h;
  // Exact equality is what makes the copies below fit: rest holds the full colour table followed
  // by exactly stride * h bytes of pixels.
  if (expect != n) AfxThrowArchiveException(CArchiveException::badIndex, ar.m_strFileName);
  // A stored length is outside input: the archive must hold it, and the load have room for it, before
  // anything is allocated.
  model_archive::RequireRemaining(ar, static_cast<ULONGLONG>(n - 40), CArchiveException::endOfFile);
  model_archive::ChargeUnpacked(ar, static_cast<ULONGLONG>(n - 40));
  std::vector<BYTE> rest(static_cast<size_t>(n - 40));
  ar.EnsureRead(rest.data(), static_cast<UINT>(rest.size()));
  bool bNoMemory = false, bMade = false;
  // The record has already been read, so when no section can be made the load goes on and what
  // follows in the archive is still found in its place.
  if (HBITMAP hb = NewSection(w, h, bpp, bNoMemory)) {
    bMade = Attach(hb);
  } else {
    // Told to the receiver of the archive's document: the reader is below the boxes.
    if (bNoMemory) TellUser(GetArchiveMessageReceiver(ar), IDS_ERR_NOT_ENOUGH_MEMORY, MB_OK | MB_ICONEXCLAMATION, FALSE);
    SpyLogPrintf(u"ERROR: CDIB::Serialize() failed to recreate DIB\n");
  }
  if (bMade) {
    int colours = DIBNumColors(head);
    // The count can come from the header's own field, so it is capped to what the depth allows.
    // That keeps the read within the table bytes, and gives 0 from 16 bits up.
    if (colours > TableSize(bpp)) colours = TableSize(bpp);
    if (colours) SetColorTable(0, colours, reinterpret_cast<const RGBQUAD*>(rest.data()));
    size_t img = static_cast<size_t>(stride * h);
    std::memcpy(Bits(), rest.data() + rest.size() - img, img);
  }
  if (nSchema >= 2) SkipBytes(ar, kReserve, CArchiveException::endOfFile);
}

// ---- packed headers ----

int DIBNumColors(const void* p) {
  if (!p) return 0;
  const BYTE* b = static_cast<const BYTE*>(p);
  DWORD size = DWORD(b[0]) | DWORD(b[1]) << 8 | DWORD(b[2]) << 16 | DWORD(b[3]) << 24;
  WORD bits;
  if (size != 12) {
    DWORD used = DWORD(b[32]) | DWORD(b[33]) << 8 | DWORD(b[34]) << 16 | DWORD(b[35]) << 24;
    if (used) return static_cast<int>(used);
    bits = static_cast<WORD>(b[14] | b[15] << 8);
  } else {
    // The 12-byte core header has no colour count and keeps its depth at offset 10.
    bits = static_cast<WORD>(b[10] | b[11] << 8);
  }
  return TableSize(bits);
}

// Whatever does not start with the core header's size of 12 counts as an info header.
BOOL IsInfoHeader(const void* p) {
  if (!p) return FALSE;
  const BYTE* b = static_cast<const BYTE*>(p);
  return !(b[0] == 12 && b[1] == 0 && b[2] == 0 && b[3] == 0);
}

// ---- BMP files ----

BOOL CDIB::ReadBitmapFile(CFile& file) {
  // Reads from the file's current position to its end, so a bitmap may follow other data. Except
  // for a compressed bitmap, each failure before Attach shows a message.
  auto bad = [] {
    MessageBoxById(AFX_IDP_FAILED_INVALID_FORMAT, MB_OK | MB_ICONEXCLAMATION, 0);
    return FALSE;
  };
  bool memFile = dynamic_cast<CMemFile*>(&file) != nullptr;
  std::vector<BYTE> bytes;
  try {
    ULONGLONG p = file.GetPosition(), len = file.GetLength();
    // Testing p > len first keeps the unsigned subtraction from wrapping. More than 2 GB is
    // refused before the buffer is sized.
    if (p > len || len - p > (1ULL << 31)) return bad();
    bytes.resize(static_cast<size_t>(len - p));
    if (!bytes.empty() && file.Read(bytes.data(), static_cast<UINT>(bytes.size())) != bytes.size()) return bad();
  } catch (CException&) {
    return bad();
  } catch (const std::bad_alloc&) {
    NotEnoughMemory();
    return FALSE;
  }
  HBITMAP h = nullptr;
  switch (CreateDIBFromBmpBytes(bytes.data(), bytes.size(), memFile, h)) {
    // Attach takes over the section the parser made.
    case BmpResult::Ok: return Attach(h);
    case BmpResult::Compressed: return FALSE;  // run-length files are refused silently
    case BmpResult::NoMemory: NotEnoughMemory(); return FALSE;
    default: return bad();
  }
}

BOOL CDIB::LoadBitmapFile(const CString& strPath) {
  CFile f;
  if (!f.Open(strPath, CFile::modeRead | CFile::shareDenyWrite)) {
    MessageBoxById(AFX_IDP_FAILED_TO_OPEN_DOC, MB_OK | MB_ICONEXCLAMATION, 0);
    return FALSE;
  }
  return ReadBitmapFile(f);
}

// Lays out a whole BMP file in memory: 14 bytes of file header, 40 of info header, the table, then
// the pixels. out is cleared first, but not when the bitmap has no pixels.
BOOL WriteBmpBytes(const CDIB& dib, std::vector<BYTE>& out) {
  if (!dib.Bits()) return FALSE;
  int colours = TableSize(dib.BitsPerPixel());
  DWORD image = static_cast<DWORD>(dib.Stride() * dib.Height());
  // Offset of the pixels in the file: 14 + 40 + 1024 = 1078 at 8 bits.
  DWORD off = 14 + 40 + 4 * static_cast<DWORD>(colours);
  out.clear();
  auto w16 = [&](DWORD v) { out.insert(out.end(), {BYTE(v), BYTE(v >> 8)}); };
  auto w32 = [&](DWORD v) { out.insert(out.end(), {BYTE(v), BYTE(v >> 8), BYTE(v >> 16), BYTE(v >> 24)}); };
  // Low byte first, this writes the letters BM that open a BMP file.
  w16(0x4D42);
  w32(off + image);
  w16(0);
  w16(0);
  w32(off);
  w32(40);
  w32(static_cast<DWORD>(dib.Width()));
  w32(static_cast<DWORD>(dib.Height()));
  w16(1);
  w16(static_cast<DWORD>(dib.BitsPerPixel()));
  w32(BI_RGB);
  w32(image);
  w32(0);
  w32(0);
  w32(0);
  w32(0);
  if (colours) {
    std::unique_ptr<RGBQUAD[]> t(dib.GetColorTable());
    for (int k = 0; k < colours; ++k) out.insert(out.end(), {t[k].rgbBlue, t[k].rgbGreen, t[k].rgbRed, 0});
  }
  // Rows go out as they lie in memory, since BMP uses the same 4-byte padding and, with a positive
  // height, the same bottom-up order.
  out.insert(out.end(), dib.Bits(), dib.Bits() + image);
  return TRUE;
}

// Formats are numbered like the filters in SaveWithDialog: 2 is BMP, 3 GIF, 4 PNG, and any other
// number JPEG.
BOOL CDIB::SaveToFile(const CString& strPath, int nFormat) const {
  if (!m_hObject) return FALSE;
  switch (nFormat) {
    case 2: {
      std::vector<BYTE> bytes;
      if (!WriteBmpBytes(*this, bytes)) return FALSE;
      try {
        CFile f(strPath, CFile::modeCreate | CFile::modeWrite);
        f.Write(bytes.data(), static_cast<UINT>(bytes.size()));
        // Closed inside the try so that an error raised on closing also returns FALSE.
        f.Close();
        return TRUE;
      } catch (CException&) {
        return FALSE;
      }
    }
    case 3: return SaveBitmapAsPicture(*this, strPath, PictureFormat::Gif);
    case 4: return SaveBitmapAsPicture(*this, strPath, PictureFormat::Png);
    default: return SaveBitmapAsPicture(*this, strPath, PictureFormat::Jpeg);
  }
}

BOOL CDIB::SaveWithDialog(CWnd* pParent) {
  IImagingHost* host = GetImagingHost();
  if (!host) return FALSE;
  CString filter = LoadStringById(IDS_FILTER_JPG) + LoadStringById(IDS_FILTER_BMP) + LoadStringById(IDS_FILTER_GIF) +
                   LoadStringById(IDS_FILTER_PNG) + u"|";
  CString dir = ShellGetProfileString(u"DIB_SaveDialog", u"SavePathBmp", u"");
  int index = static_cast<int>(ShellGetProfileInt(u"DIB_SaveDialog", u"SaveIndexBmp", 1));
  CString path;
  if (!host->AskFileName(TRUE, filter, u"", dir, index, path, pParent)) return FALSE;
  // Indexed by the 1-based filter number, so row 0 is only a filler. The first extension in a row
  // is the one appended.
  static const WCHAR* const exts[5][2] = {{u".jpg", u".jpeg"}, {u".jpg", u".jpeg"}, {u".bmp", nullptr}, {u".gif", nullptr}, {u".png", nullptr}};
  int f = (index >= 2 && index <= 4) ? index : 1;
  CString lower = path;
  lower.MakeLower();
  bool has = false;
  for (const WCHAR* e : exts[f])
    if (e && lower.GetLength() >= CString(e).GetLength() && lower.Right(CString(e).GetLength()) == e) has = true;
  // With the JPEG filter "a.jpeg" is kept, while "a.png" becomes "a.png.jpg": the filter decides
  // the format, not the typed name.
  if (!has) path += exts[f][0];
  // Folder and filter are remembered before the save, so they are kept even if writing fails.
  ShellWriteProfileString(u"DIB_SaveDialog", u"SavePathBmp", dir);
  ShellWriteProfileInt(u"DIB_SaveDialog", u"SaveIndexBmp", index);
  if (!SaveToFile(path, f)) {
    SpyLogPrintf(u"ERROR:  CDIB::SaveWithDialog() failed to save bitmap to file \"%s\".\n", path.GetString());
    return FALSE;
  }
  return TRUE;
}

// ---- drawing ----

void DrawErrorBox(LPCRECT lpRect, CDC* pDC, const CString& strText) {
  if (!lpRect || !pDC) return;
  // One screen pixel at 96 dpi: 600 dpi gives 6, so borders and offsets keep their size on paper.
  int u = std::max(1, pDC->GetDeviceCaps(LOGPIXELSY) / 96);
  CRect r(lpRect);
  pDC->FillSolidRect(&r, RGB(192, 192, 192));
  r.DeflateRect(10 * u, 10 * u);
  pDC->DrawEdge(&r, EDGE_SUNKEN, BF_RECT);
  r.DeflateRect(2 * u, 2 * u);
  int saved = pDC->SaveDC();
  pDC->IntersectClipRect(&r);
  pDC->SelectStockObject(DEVICE_DEFAULT_FONT);
  pDC->SetBkMode(TRANSPARENT);
  // DT_CALCRECT alters the rectangle it is given, so a copy is measured. The height it returns
  // centres the text by hand, as DT_VCENTER works only for single lines.
  CRect calc = r;
  int h = pDC->DrawText(strText, &calc, DT_CENTER | DT_WORDBREAK | DT_CALCRECT);
  CRect t = r;
  t.top = r.top + (r.Height() - h) / 2;
  pDC->SetTextColor(RGB(0, 0, 0));
  pDC->DrawText(strText, &t, DT_CENTER | DT_WORDBREAK);
  // White text one unit down and to the right over the black gives a relief effect.
  t.OffsetRect(u, u);
  pDC->SetTextColor(RGB(255, 255, 255));
  pDC->DrawText(strText, &t, DT_CENTER | DT_WORDBREAK);
  pDC->RestoreDC(saved);
}

// pMemDC must already hold pDIB, as both blits read from it. On failure an error box fills the
// destination, and the result is still FALSE.
BOOL BlitDIB(CDIB* pDIB, CDC* pDC, CDC* pMemDC, LPCRECT lpDest, DWORD dwRop) {
  if (!pDIB || !pDC || !pMemDC || !lpDest) return FALSE;
  CRect d(lpDest);
  BOOL ok;
  // For a printer the pixels and table are passed directly from memory, without pMemDC.
  if (pDC->IsPrinting()) {
    int colours = pDIB->GetColorTableSize();
    std::vector<BYTE> info(sizeof(BITMAPINFOHEADER) + sizeof(RGBQUAD) * std::max(colours, 1), 0);
    auto* bmi = reinterpret_cast<BITMAPINFO*>(info.data());
    bmi->bmiHeader = BITMAPINFOHEADER{40, pDIB->Width(), pDIB->Height(), 1, static_cast<WORD>(pDIB->BitsPerPixel()),
                                      BI_RGB, static_cast<DWORD>(pDIB->Height() * pDIB->Stride()), 0, 0, 0, 0};
    if (colours) {
      std::unique_ptr<RGBQUAD[]> t(pDIB->GetColorTable());
      if (t) std::memcpy(bmi->bmiColors, t.get(), sizeof(RGBQUAD) * colours);
    }
    ok = ::StretchDIBits(pDC->m_hDC, d.left, d.top, d.Width(), d.Height(), 0, 0, pDIB->Width(), pDIB->Height(),
                         pDIB->Bits(), bmi, DIB_RGB_COLORS, dwRop) != 0;
  } else if (d.Width() == pDIB->Width() && d.Height() == pDIB->Height()) {
    ok = pDC->BitBlt(d.left, d.top, d.Width(), d.Height(), pMemDC, 0, 0, dwRop);
  } else {
    ok = pDC->StretchBlt(d.left, d.top, d.Width(), d.Height(), pMemDC, 0, 0, pDIB->Width(), pDIB->Height(), dwRop);
  }
  if (!ok) DrawErrorBox(d, pDC, u"Unable to display the DIB");
  return ok;
}

namespace {

// a colour no entry of the table uses, so that one index can stand out for a masked copy
RGBQUAD UniqueColour(const RGBQUAD* t, int n, int skip) {
  // The grid has 37 reds and 23 greens with blue fixed at 1, which is 851 colours. A table of 256
  // cannot use them all, so the search succeeds before the last return.
  for (int r = 1; r < 256; r += 7)
    for (int g = 3; g < 256; g += 11) {
      bool used = false;
      for (int k = 0; k < n && !used; ++k)
        used = k != skip && t[k].rgbRed == r && t[k].rgbGreen == g && t[k].rgbBlue == 1;
      if (!used) return RGBQUAD{1, BYTE(g), BYTE(r), 0};
    }
  return RGBQUAD{1, 2, 3, 0};
}

BOOL TransparentDraw(CDIB* pDIB, CDC* pDC, CDC* pMem, const CRect& d, int t) {
  int n = pDIB->GetColorTableSize();
  // Transparency needs a 256-entry table and an index within it; otherwise the bitmap is drawn
  // opaque.
  if (n != 256 || t < 0 || t > 255) return BlitDIB(pDIB, pDC, pMem, d, SRCCOPY);
  std::unique_ptr<RGBQUAD[]> saved(pDIB->GetColorTable());
  if (!saved) return FALSE;
  BOOL ok;
  // The XOR method is limited to 24 bits and more because on indexed targets raster operations
  // combine palette indexes, not colours.
  bool trueColourRaster = !pDC->IsPrinting() && pDC->GetDeviceCaps(TECHNOLOGY) == DT_RASDISPLAY &&
                          pDC->GetDeviceCaps(BITSPIXEL) >= 24;
  if (trueColourRaster) {
    // XOR the colours (index t white), AND a mask (white at t only), XOR again: t leaves the background
    std::vector<RGBQUAD> first(saved.get(), saved.get() + 256), mask(256, RGBQUAD{0, 0, 0, 0});
    first[static_cast<size_t>(t)] = RGBQUAD{255, 255, 255, 0};
    mask[static_cast<size_t>(t)] = RGBQUAD{255, 255, 255, 0};
    pDIB->SetColorTable(0, 256, first.data());
    // Traced on one channel: background C0 and pixel 35 give F5, the mask makes it 00, and the
    // second XOR gives 35. At index t, C0 becomes 3F, stays 3F under the white mask, and returns
    // to C0.
    ok = BlitDIB(pDIB, pDC, pMem, d, SRCINVERT);
    pDIB->SetColorTable(0, 256, mask.data());
    // With ok last, the blit runs even when an earlier one failed.
    ok = BlitDIB(pDIB, pDC, pMem, d, SRCAND) && ok;
    pDIB->SetColorTable(0, 256, first.data());
    ok = BlitDIB(pDIB, pDC, pMem, d, SRCINVERT) && ok;
  } else {
    // printers, metafiles and indexed targets: a masked copy with the same result
    std::vector<RGBQUAD> marked(saved.get(), saved.get() + 256);
    RGBQUAD u = UniqueColour(saved.get(), 256, t);
    marked[static_cast<size_t>(t)] = u;
    pDIB->SetColorTable(0, 256, marked.data());
    ok = pDC->TransparentBlt(d.left, d.top, d.Width(), d.Height(), pMem, 0, 0, pDIB->Width(), pDIB->Height(),
                             RGB(u.rgbRed, u.rgbGreen, u.rgbBlue));
  }
  pDIB->SetColorTable(0, 256, saved.get());
  return ok;
}

}  // namespace

BOOL CDIB::DrawInRect(CDC* pDC, int nLeft, int nTop, int nRight, int nBottom, int nLevels, const double* pZoom,
                      BOOL bTransparent, int nTransparentIndex, DWORD dwRop, int nStretchMode) {
  if (!pDC || !m_hObject) return FALSE;
  int saved = pDC->SaveDC();
  int oldMode = pDC->SetStretchBltMode(nStretchMode);
  CRect d(nLeft, nTop, nRight, nBottom);
  // pZoom holds left, right, top and bottom as fractions of the rectangle. For a width of 200 from
  // 0, fractions -0.5 and 1.5 give -100 to 300: twice the size, clipped to the original rectangle.
  if (pZoom) {
    double W = d.Width(), H = d.Height();
    CRect z(RoundToLong(W * pZoom[0] + nLeft), RoundToLong(H * pZoom[2] + nTop), RoundToLong(W * pZoom[1] + nLeft),
            RoundToLong(H * pZoom[3] + nTop));
    pDC->IntersectClipRect(nLeft, nTop, nRight, nBottom);
    d = z;
  }
  CDC mem;
  BOOL ok = FALSE;
  if (!mem.CreateCompatibleDC(pDC)) {
    SpyLogPrintf(u"WARNING: CDIB::DrawInRect() failed to create a compatible DC.\n");
  } else {
    CBitmap* old = mem.SelectObject(this);
    if (!old) {
      SpyLogPrintf(u"ERROR: CDIB::DrawInRect(),  failed to select a new bitmap.\n");
    } else {
      if (nLevels > 1 && GetColorTableSize() == 256) {
        std::unique_ptr<RGBQUAD[]> t(GetColorTable());
        std::vector<RGBQUAD> poster(t.get(), t.get() + 250);
        // Width of one colour band in the 250-entry ramp. With 5 levels it is 50, and entry 120
        // takes its colour from 50 / 2 + 50 * 2 = 125, the middle of its band.
        double x = 250.0 / nLevels;
        for (int i = 0; i < 250; ++i) {
          int src = SaturatedLong(x) / 2 + SaturatedLong(x * SaturatedLong(i / x));
          poster[static_cast<size_t>(i)] = t[std::clamp(src, 0, 249)];
        }
        SetColorTable(0, 250, poster.data());
        ok = bTransparent ? TransparentDraw(this, pDC, &mem, d, nTransparentIndex) : BlitDIB(this, pDC, &mem, d, dwRop);
        SetColorTable(0, 250, t.get());
      } else if (bTransparent) {
        ok = TransparentDraw(this, pDC, &mem, d, nTransparentIndex);
      } else {
        ok = BlitDIB(this, pDC, &mem, d, dwRop);
      }
      // The bitmap leaves the context before mem is destroyed.
      mem.SelectObject(old);
    }
  }
  pDC->SetStretchBltMode(oldMode);
  pDC->RestoreDC(saved);  // puts the previous clipping back
  return ok;
}

// ---- free operations ----

BOOL ApplyPaletteToDIB(int n, const CKXPalette* pPalette, CDIB* pDIB, int nRamp, int nFirstRamp, int nFirstEntry) {
  // At most 250 colours are accepted. Zero is a success tested before the pointers, so an empty
  // request may come with null ones.
  if (n > 250) return FALSE;
  if (n == 0) return TRUE;
  if (!pPalette || !pDIB || n < 0 || nRamp <= 0) return FALSE;
  Holder h(pDIB);
  if (!h.ok) return FALSE;
  std::vector<RGBQUAD> t(static_cast<size_t>(std::max(nRamp, n)), RGBQUAD{0, 0, 0, 0});
  // A request for the whole ramp is built directly; a part of it, n colours from nFirstRamp on, is
  // fetched as COLORREFs and reordered to blue first.
  if (nFirstRamp == 0 && n == nRamp) {
    pPalette->BuildColourTable(t.data(), nRamp, 0);
  } else {
    std::vector<COLORREF> c(static_cast<size_t>(n));
    if (!pPalette->GetColours(nRamp, c.data(), n, nFirstRamp)) return FALSE;
    for (int k = 0; k < n; ++k) t[static_cast<size_t>(k)] = RGBQUAD{GetBValue(c[k]), GetGValue(c[k]), GetRValue(c[k]), 0};
  }
  return ::SetDIBColorTable(h.dc.m_hDC, static_cast<UINT>(nFirstEntry), static_cast<UINT>(n), t.data()) > 0;
}

// L is the last ramp colour used, out of a ramp of 250. Entries nFirst to nLast change and the
// others are written back as read.
BOOL SetPaletteRangeInDIB(CDIB* pDIB, const CKXPalette* pPalette, int L, int nFirst, int nLast, BOOL bReversed) {
  if (!pDIB || !pPalette || L < 0 || L > 249 || nFirst < 0 || nLast < nFirst) return FALSE;
  std::vector<RGBQUAD> ramp(250);
  pPalette->BuildColourTable(ramp.data(), 250, 0);
  std::unique_ptr<RGBQUAD[]> t(pDIB->GetColorTable());
  if (!t || pDIB->GetColorTableSize() != 256) return FALSE;
  int d = L + 1, c = nLast - nFirst + 1;
  for (int i = 0; i < c; ++i) {
    int e = nFirst + i;
    if (e >= 250) break;  // entries from 250 on are not the ramp's
    // Reversed, the L + 1 colours are spread over the whole range: with L = 99 and 50 entries, i =
    // 0 takes 99, i = 25 takes 49 and i = 49 takes 1. Forward, they go in one to one, and entries
    // past the last colour keep what they had.
    if (bReversed) t[e] = ramp[static_cast<size_t>(L - static_cast<int>(static_cast<long long>(i) * d / c))];
    else if (i < d) t[e] = ramp[static_cast<size_t>(i)];
  }
  return pDIB->SetColorTable(0, 256, t.get());
}

BOOL DrawDIBLineOnDC(int nIndex, CDC* pDC, CDIB* pDIB, int x0, int y0, int x1, int y1) {
  if (!pDC || !pDIB) return FALSE;
  // DIBINDEX names a table entry rather than a colour, so the index itself is drawn even if two
  // entries look alike. pDC must have the bitmap selected.
  CPen pen(PS_SOLID, 1, DIBINDEX(nIndex));
  CPen* old = pDC->SelectObject(&pen);
  int h = pDIB->Height();
  // y counts from the bottom, the context from the top: with a height of 100, y = 0 is drawn on
  // row 99. LineTo leaves out the end pixel.
  pDC->MoveTo(x0, h - y0 - 1);
  pDC->LineTo(x1, h - y1 - 1);
  pDC->SelectObject(old);
  return TRUE;
}

BOOL DrawDIBLine(CDIB* pDIB, int x0, int y0, int x1, int y1, int nIndex) {
  Holder h(pDIB);
  if (!h.ok) return FALSE;
  return DrawDIBLineOnDC(nIndex, &h.dc, pDIB, x0, y0, x1, y1);
}

// Unlike the line functions, this takes the context's own coordinates, with y from the top.
BOOL DrawIndexedEllipse(CDC* pDC, int l, int t, int r, int b, int nPen, int nBrush) {
  if (!pDC) return FALSE;
  CPen pen(PS_SOLID, 1, DIBINDEX(nPen));
  CBrush brush(DIBINDEX(nBrush));
  CPen* op = pDC->SelectObject(&pen);
  CBrush* ob = pDC->SelectObject(&brush);
  pDC->Ellipse(l, t, r, b);
  // Pen and brush are deselected before their destructors delete them.
  pDC->SelectObject(op);
  pDC->SelectObject(ob);
  return TRUE;
}

BOOL DrawDIBEllipse(CDIB* pDIB, int l, int t, int r, int b, int nPen, int nBrush) {
  Holder h(pDIB);
  if (!h.ok) return FALSE;
  return DrawIndexedEllipse(&h.dc, l, t, r, b, nPen, nBrush);
}

// Makes a black bitmap in the format of pDC, not a section with reachable pixels. The caller owns
// the handle.
HBITMAP CreateBitmapFromDIB(int w, int h, CDC* pDC) {
  if (!pDC || w <= 0 || h <= 0) return nullptr;
  BITMAPINFO bmi{};
  bmi.bmiHeader = BITMAPINFOHEADER{40, w, h, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
  std::vector<BYTE> black(static_cast<size_t>(StrideOf(24, w)) * h, 0);
  return ::CreateDIBitmap(pDC->m_hDC, &bmi.bmiHeader, CBM_INIT, black.data(), &bmi, DIB_RGB_COLORS);
}

// The caller owns the result. If Create fails the unique_ptr frees the object and null is
// returned.
CDIB* NewDIB(int nWidth, int nHeight, int nBitsPerPixel) {
  try {
    auto d = std::make_unique<CDIB>();
    if (!d->Create(nWidth, nHeight, nBitsPerPixel)) return nullptr;
    return d.release();
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

CDIB* NewDIB(int nWidth, int nHeight, int nBitsPerPixel, PFN_USER_MESSAGE pfnMessage) {
  try {
    auto d = std::make_unique<CDIB>();
    if (!d->Create(nWidth, nHeight, nBitsPerPixel, pfnMessage)) return nullptr;
    return d.release();
  } catch (const std::bad_alloc&) {
    // Covers running out of memory for the object itself; Create reports an oversized section
    // through the same function.
    TellUser(pfnMessage, IDS_ERR_NOT_ENOUGH_MEMORY, MB_OK | MB_ICONEXCLAMATION, FALSE);
    return nullptr;
  }
}
