/*
 * Serves the Win32 version calls from the raw version resource built into the program. RecordOf
 * accepts only the program's own path, and the size and copy calls both go through it.
 * VerQueryValue then works on the caller's copy alone: it reads the root node, returns the fixed
 * information for an empty path, or descends one level of children per key. The pointers it
 * returns lie inside that block, so they live only as long as the block does.
 */
#include "VersionInfo.h"

#include <algorithm>
#include <cstring>

#include "CString.h"
#include "FileSystem.h"
#include "Resources.h"

namespace {

constexpr UINT kRtVersion = 16;
constexpr UINT kVersionInfoId = 1;
// 6 bytes of header and 16 two-byte characters make 38, padded to the next multiple of 4.
constexpr size_t kFixedOffset = 40;  // header (6 bytes), "VS_VERSION_INFO" and its terminator, padding
constexpr DWORD kSignature = 0xFEEF04BDu;
constexpr DWORD kErrorResourceTypeNotFound = 1813;  // the file has no version record

// The record of the program's own module, or null for any other file.
const QRcRawResource* RecordOf(LPCTSTR lptstrFilename) {
  if (!lptstrFilename) return nullptr;
  WCHAR self[1024] = {};
  if (!GetModuleFileName(nullptr, self, 1024)) return nullptr;
  if (QGetFullPathName(lptstrFilename) != QGetFullPathName(self)) return nullptr;
  const QRcRawResource* r = QFindRawResource(kRtVersion, kVersionInfoId);
  // A record too short for the fixed information counts as absent, so callers need no check of
  // their own for it.
  return r && r->pData && r->nSize >= kFixedOffset + sizeof(VS_FIXEDFILEINFO) ? r : nullptr;
}

}  // namespace

DWORD GetFileVersionInfoSize(LPCTSTR lptstrFilename, LPDWORD lpdwHandle) {
  if (lpdwHandle) *lpdwHandle = 0;
  const QRcRawResource* r = RecordOf(lptstrFilename);
  if (!r) {
    SetLastError(kErrorResourceTypeNotFound);
    return 0;
  }
  return r->nSize;
}

BOOL GetFileVersionInfo(LPCTSTR lptstrFilename, DWORD, DWORD dwLen, LPVOID lpData) {
  const QRcRawResource* r = RecordOf(lptstrFilename);
  if (!r || !lpData) {
    SetLastError(kErrorResourceTypeNotFound);
    return FALSE;
  }
  // A short buffer receives the part that fits, and the result is then FALSE.
  std::memcpy(lpData, r->pData, std::min<size_t>(dwLen, r->nSize));
  return dwLen >= r->nSize;
}

namespace {

// One node of a version record: its key, value and children, all inside [at, at + length).
struct TVersionNode {
  size_t at = 0, length = 0;
  std::u16string key;
  // Offsets from the start of the block, not of the node, since the 4-byte alignment is counted
  // from there.
  size_t valueAt = 0, valueBytes = 0, childrenAt = 0;
  WORD valueLength = 0;
};

size_t Align4(size_t n) { return (n + 3) & ~static_cast<size_t>(3); }

BOOL ReadVersionNode(const BYTE* bytes, size_t at, size_t end, TVersionNode& node) {
  if (at + 6 > end) return FALSE;
  auto word = [&](size_t p) { return static_cast<WORD>(bytes[p] | bytes[p + 1] << 8); };
  node.at = at;
  node.length = word(at);
  node.valueLength = word(at + 2);
  const BOOL bText = word(at + 4) == 1;
  // A length of at least 6 also guarantees that the search through siblings in VerQueryValue moves
  // forward.
  if (node.length < 6 || at + node.length > end) return FALSE;
  const size_t nodeEnd = at + node.length;
  size_t p = at + 6;
  node.key.clear();
  for (;; p += 2) {
    if (p + 2 > nodeEnd) return FALSE;
    const WORD c = word(p);
    if (c == 0) break;
    node.key.push_back(static_cast<char16_t>(c));
  }
  node.valueAt = Align4(p + 2);
  // The length field counts characters for a text value and bytes for a binary one.
  node.valueBytes = bText ? static_cast<size_t>(node.valueLength) * 2 : node.valueLength;
  if (node.valueAt + node.valueBytes > nodeEnd) {
    // Without a value, the padding may point past the end: key "A" ends at 10, aligned to 12, in a
    // node of 10 bytes. The offset is pulled back to the end, which leaves no children to read.
    if (node.valueLength) return FALSE;
    node.valueAt = nodeEnd;
  }
  node.childrenAt = Align4(node.valueAt + node.valueBytes);
  return TRUE;
}

}  // namespace

BOOL VerQueryValue(LPCVOID pBlock, LPCTSTR lpSubBlock, LPVOID* lplpBuffer, UINT* puLen) {
  if (!pBlock || !lpSubBlock || !lplpBuffer) return FALSE;
  const auto* bytes = static_cast<const BYTE*>(pBlock);
  TVersionNode node;
  // No buffer size is passed in, so the block must hold as many bytes as its first word states.
  if (!ReadVersionNode(bytes, 0, static_cast<size_t>(bytes[0] | bytes[1] << 8), node)) return FALSE;
  // The root: the fixed file information.
  CString sub(lpSubBlock);
  sub.Replace(u'/', u'\\');
  sub.Trim(u'\\');
  if (sub.IsEmpty()) {
    if (node.valueBytes < sizeof(VS_FIXEDFILEINFO) || node.valueAt != kFixedOffset) return FALSE;
    DWORD signature = 0;
    std::memcpy(&signature, bytes + kFixedOffset, sizeof signature);
    if (signature != kSignature) return FALSE;
    *lplpBuffer = const_cast<BYTE*>(bytes + kFixedOffset);
    if (puLen) *puLen = sizeof(VS_FIXEDFILEINFO);
    return TRUE;
  }
  // A path of keys (StringFileInfo, 040904b0, CompanyName), compared without regard to case.
  int from = 0;
  while (from <= sub.GetLength()) {
    int cut = sub.Find(u'\\', from);
    if (cut < 0) cut = sub.GetLength();
    const CString key = sub.Mid(from, cut - from);
    // Skips the separator; after the last key this is one past the length, which ends the loop.
    from = cut + 1;
    const size_t end = node.at + node.length;
    BOOL bFound = FALSE;
    for (size_t p = node.childrenAt; p < end; p = Align4(p)) {
      TVersionNode child;
      if (!ReadVersionNode(bytes, p, end, child)) return FALSE;
      if (key.CompareNoCase(CString(child.key.c_str())) == 0) {
        node = child;
        bFound = TRUE;
        break;
      }
      p += child.length;
    }
    if (!bFound) return FALSE;
  }
  *lplpBuffer = const_cast<BYTE*>(bytes + node.valueAt);
  // In the node's own unit: characters for text, bytes for binary.
  if (puLen) *puLen = node.valueLength;
  return TRUE;
}
