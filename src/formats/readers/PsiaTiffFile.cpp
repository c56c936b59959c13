// PSIA TIFF surfaces: private tags of the first IFD hold a 580-byte image header, a comment and the
// data layers (signed 16-bit, little-endian in both container orders).
#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "Array.h"
#include "ByteStream.h"
#include "KXMatrix16.h"
#include "ReaderCore.h"
#include "SpyLog.h"
#include "TiffContainer.h"
#include "TiffFile.h"

namespace {

constexpr WORD PSIA_TAG_MARK = 50432;
constexpr WORD PSIA_TAG_VERSION = 50433;
constexpr WORD PSIA_TAG_DATA = 50434;
constexpr WORD PSIA_TAG_HEADER = 50435;
constexpr WORD PSIA_TAG_COMMENT = 50436;
constexpr WORD PSIA_TAG_PROFILE_HEADER = 50437;
// ParseTag copies exactly this many bytes from the tag's offset, whatever count the entry
// declares, so the fixed field offsets used in ReadPsiaLayers all fall inside the buffer.
constexpr size_t PSIA_HEADER_BYTES = 580;
constexpr size_t PSIA_PROFILE_HEADER_BYTES = 636;

// What the private tags say, gathered before the layers are decoded. The headers start zeroed and
// a refused header tag leaves them so; the grid size then reads as 0 x 0 and ReadPsiaLayers
// returns without adding a surface.
struct PSIA {
  std::vector<BYTE> header = std::vector<BYTE>(PSIA_HEADER_BYTES, 0);
  std::vector<BYTE> profileHeader = std::vector<BYTE>(PSIA_PROFILE_HEADER_BYTES, 0);
  std::string strComment;
  // A file without a version tag counts as version 1, the one whose samples are read.
  DWORD nVersion = 1;

  // Reads the private data of one entry; 1 when handled.
  int ParseTag(const TTiffEntry& e, std::span<const BYTE> file);
};

int PSIA::ParseTag(const TTiffEntry& e, std::span<const BYTE> file) {
  switch (e.nTag) {
    case PSIA_TAG_VERSION:
      nVersion = e.Element(0);
      return 1;
    case PSIA_TAG_MARK:
    case PSIA_TAG_DATA:
      return 1;
    case PSIA_TAG_HEADER:
    case PSIA_TAG_PROFILE_HEADER: {
      std::vector<BYTE>& out = e.nTag == PSIA_TAG_HEADER ? header : profileHeader;
      // The offset is compared first so that the subtraction cannot wrap. In a 1000-byte file, a
      // 580-byte header at offset 500 has only 500 bytes left and is refused with nothing copied.
      if (e.nValueOffset > file.size() || out.size() > file.size() - e.nValueOffset) {
        SpyLogPrintf(e.nTag == PSIA_TAG_HEADER ? u"ERROR: unable to read PSIA header tag.\n"
                                               : u"ERROR: unable to read PSIA profile header tag.\n");
        return 0;
      }
      std::copy_n(file.begin() + e.nValueOffset, out.size(), out.begin());
      return 1;
    }
    case PSIA_TAG_COMMENT: {
      // The container already fetched the value bytes (in place or at their offset).
      const std::vector<BYTE>& bytes = e.value;
      // The text ends at the first zero byte, or at the end of the value when it has none.
      size_t n = 0;
      while (n < bytes.size() && bytes[n] != 0) ++n;
      strComment.assign(reinterpret_cast<const char*>(bytes.data()), n);
      return 1;
    }
    default:
      // Ordinary TIFF tags such as the image width (256) come here too, since the caller passes on
      // every entry but the data one. The 0 returned is no failure of the load.
      SpyLogPrintf(u"INFOS: PSIA::ParseTag(), unknow PSIA TIFF tag: %d.\n", static_cast<int>(e.nTag));
      return 0;
  }
}

// Decodes up to nMaxChars little-endian 16-bit units from byte offset at, stopping at a zero unit
// or the end of h. The limit keeps an unterminated field out of the next one: 32 units from 4 end
// at 68, where the mode begins.
CString Utf16Field(const std::vector<BYTE>& h, size_t at, size_t nMaxChars) {
  std::u16string s;
  for (size_t k = 0; k < nMaxChars && at + 2 * k + 2 <= h.size(); ++k) {
    const char16_t c = qbytes::LoadLE<uint16_t>(&h[at + 2 * k]);
    if (c == 0) break;
    s += c;
  }
  return CString(s);
}

// The file name up to its first dot.
CString PsiaBaseName(const CString& strPath) {
  // Either separator may come last. With neither, both searches give -1 and the name starts at 0;
  // "C:\a\scan.01.tif" gives "scan".
  const int slash = std::max(strPath.ReverseFind(u'/'), strPath.ReverseFind(u'\\'));
  CString file = strPath.Mid(slash + 1);
  const int dot = file.Find(u'.');
  return dot >= 0 ? file.Left(dot) : file;
}

void ReadPsiaLayers(const PSIA& psia, const TTiffEntry& data, std::span<const BYTE> file, const CString& strPath,
                    CObArray& results) {
  CByteReader h(psia.header);
  h.Seek(100);
  const int32_t nx = h.ReadI32LE();
  const int32_t ny = h.ReadI32LE();
  if (nx <= 0 || ny <= 0) return;
  h.Seek(140);
  const double dXScan = h.ReadF64LE(), dYScan = h.ReadF64LE();
  const double dXOffset = h.ReadF64LE(), dYOffset = h.ReadF64LE();
  h.Seek(220);
  const double dZStep = h.ReadF64LE();
  h.Seek(236);
  const double dZOffset = h.ReadF64LE();
  // The seek has to come before the read, hence the lambda; nMax then follows directly at 264.
  const int32_t nMin = [&] { h.Seek(260); return h.ReadI32LE(); }();
  const int32_t nMax = h.ReadI32LE();
  for (double d : {dXScan, dYScan, dXOffset, dYOffset, dZStep, dZOffset})
    if (!std::isfinite(d)) ReaderFailBadValue("PSIA header");

  const uint64_t nSize = GetTiffTagDataSize(data.nType, data.nCount);
  CheckSpan(data.nValueOffset, nSize, file.size(), "PSIA data");
  CheckGridSize(nx, ny, 2, nSize, "PSIA layer");
  // The layers of 16-bit samples are those of version 1; a later version holds other samples (4-byte
  // reals in the files seen), which read as 16-bit layers would show noise as heights.
  if ((psia.nVersion & 0xFFFF) != 1) {
    SpyLogPrintf(u"ERROR: ReadPsiaLayers(), unknown PSIA version: 0x%08X.\n", static_cast<unsigned>(psia.nVersion));
    if (nSize == uint64_t(4) * nx * ny) ReaderFailUnsupported("PSIA sample size of 4 bytes");
    ReaderFailUnsupported("PSIA version");
  }
  // The widening to 64 bits comes first, so the product is not computed in 32 bits. The division
  // drops an incomplete last layer: a 256 x 256 layer takes 131072 bytes, so 300000 bytes hold 2
  // layers.
  const uint64_t nLayerBytes = uint64_t(2) * nx * ny;
  const uint64_t nLayers = nSize / nLayerBytes;

  CString strComment;
  strComment.Format(u"Source : %s\nMode : %s%d %d", Utf16Field(psia.header, 4, 32).GetString(),
                    Utf16Field(psia.header, 68, 16).GetString(), nMin, nMax);
  if (!psia.strComment.empty()) strComment += u"\nCommentaires :\n   " + CString(psia.strComment.c_str());
  const CString strZUnit = Utf16Field(psia.header, 244, 8);
  const CString strBase = PsiaBaseName(strPath);

  for (uint64_t k = 0; k < nLayers; ++k) {
    CByteReader r(file.data() + data.nValueOffset + k * nLayerBytes, nLayerBytes);
    auto m = std::make_unique<CKXMatrix16>(nx, ny);
    // The file's first line is the surface's last row.
    for (int j = ny - 1; j >= 0; --j)
      for (int i = 0; i < nx; ++i) m->At(i, j) = r.ReadI16LE();
    CString name = strBase;
    if (nLayers >= 2) name.AppendFormat(u" - layer %d", static_cast<int>(k));
    m->SetName(name);
    m->SetComment(strComment);
    m->SetAxisOffset(1, dXOffset);
    m->SetAxisOffset(2, dYOffset);
    m->SetAxisOffset(3, dZOffset);
    for (SHORT axis : {SHORT(1), SHORT(2), SHORT(3)}) {
      const CString unit = axis == 3 ? strZUnit : CString(u"um");
      m->SetStepUnit(axis, unit);
      m->SetLengthUnit(axis, unit);
      m->SetUnitRatio(axis, 1.0);
    }
    // The scan length is divided by the number of points, not of intervals: 10 um over 256 points
    // gives 0.0390625.
    m->SetStep(1, dXScan / nx);
    m->SetStep(2, dYScan / ny);
    m->SetStep(3, dZStep);
    FinishMatrix(*m, strPath);
    // The matrix leaves its unique_ptr only once finished, so a failure before this point frees
    // it.
    results.Add(m.release());
  }
}

}  // namespace

void LoadPsiaTiffFile(const CString& strPath, CObArray& results) {
  GuardLoad("LoadPsiaTiffFile", strPath, [&] {
    const std::vector<BYTE> file = ReadWholeFile(strPath);
    const TTiffDirectory dir = ReadTiffDirectory(file);
    PSIA psia;
    // The data entry is only remembered here, because the header, version and comment it depends
    // on may come later in the directory. It points into dir, which must outlive it. If the tag is
    // repeated the last one wins; without it results stays unchanged.
    const TTiffEntry* pData = nullptr;
    for (const TTiffEntry& e : dir.entries) {
      if (e.nTag == PSIA_TAG_DATA) pData = &e;
      else psia.ParseTag(e, file);
    }
    if (pData) ReadPsiaLayers(psia, *pData, file, strPath, results);
    return 0;
  });
}
