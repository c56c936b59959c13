// The binary translation table file: 32-bit little-endian integers, counted UTF-16 strings (count,
// then count + 1 code units with the terminating zero; nothing for a count <= 0).
#include <zlib.h>

#include <string>

#include "Exceptions.h"
#include "File.h"
#include "FileSystem.h"
#include "KXRCManagement.h"
#include "SpyLog.h"

namespace {

// Converts the dialog, string and menu tables to one flat byte image and back. Load pulls the
// whole file into memory and parses it through CTableReader, while Save fills a CTableWriter
// completely before it touches the disk. Records carry no tags or lengths, so the read and write
// sides must handle the same fields in the same order, and a new field needs a higher version
// number and a version test on reading. CheckLngAgainstText reads only as far as the stored CRC to
// decide whether the table is out of date.
const char16_t kHeader[] = u"QUORLANDS_RC_FILE";
// A file with this header has no version integer after it; ReadHeader reports it as version 1.
const char16_t kHeaderV1[] = u"ARVELO_QUINT_RC_FILE";
// Version 2 added the translate flags, version 3 the CRC that follows the language count.
constexpr int kVersion = 3;
// The table file is small (a few MB); anything far larger is not one.
constexpr ULONGLONG kMaxFileSize = 512ull * 1024 * 1024;

// A truncated or inconsistent record: the load stops without a message.
struct CTableFormatError {};

// A cursor over bytes already in memory. Each read checks what is left before it moves, so a
// truncated file ends in CTableFormatError, not in a read past the end.
class CTableReader {
 public:
  // Only a reference is kept, so the byte string must outlive the reader.
  explicit CTableReader(const std::string& bytes) : m_bytes(bytes) {}

  size_t Remaining() const { return m_bytes.size() - m_pos; }

  int32_t Int() {
    if (Remaining() < 4) throw CTableFormatError();
    // Built byte by byte, so neither the alignment of the position nor the byte order of the
    // machine matters: FF FF FF FF gives -1.
    const auto* p = reinterpret_cast<const unsigned char*>(m_bytes.data() + m_pos);
    m_pos += 4;
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                                static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
  }

  CString String() {
    // A count of 3 means 4 + (3 + 1) * 2 = 12 bytes in all, whereas a count of 0 takes just its
    // own 4 bytes. The sum n + 1 is done in 64 bits because the largest count would overflow in
    // 32.
    const int32_t n = Int();
    if (n <= 0) return CString();
    // n characters and the terminator, checked before anything is allocated
    if (static_cast<uint64_t>(n) + 1 > Remaining() / 2) throw CTableFormatError();
    std::u16string s(static_cast<size_t>(n), u'\0');
    const auto* p = reinterpret_cast<const unsigned char*>(m_bytes.data() + m_pos);
    for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<char16_t>(p[2 * i] | p[2 * i + 1] << 8);
    // Steps over the terminator too, without checking that it is zero.
    m_pos += (static_cast<size_t>(n) + 1) * 2;
    return CString(std::move(s));
  }

  // A record count: each record takes at least nMinBytes, so a count past the end is refused at once.
  size_t Count(size_t nMinBytes) {
    // With 100 bytes left and a minimum of 12, a count of 8 passes and 9 throws. The minimum must
    // hold for the oldest version, whose records have no flag, and must not be 0.
    const int32_t n = Int();
    if (n < 0 || static_cast<uint64_t>(n) > Remaining() / nMinBytes) throw CTableFormatError();
    return static_cast<size_t>(n);
  }

 private:
  const std::string& m_bytes;
  size_t m_pos = 0;
};

class CTableWriter {
 public:
  void Int(int32_t v) {
    // Shifting the unsigned value keeps the bit pattern of negative numbers, so an id of -1 comes
    // back as -1.
    const auto u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; ++i) m_bytes.push_back(static_cast<char>((u >> (8 * i)) & 0xFF));
  }
  void String(const CString& s) {
    // An empty text is its zero count alone, with no terminator, exactly as CTableReader::String
    // expects.
    Int(s.GetLength());
    if (s.IsEmpty()) return;
    for (char16_t c : s.str()) {
      m_bytes.push_back(static_cast<char>(c & 0xFF));
      m_bytes.push_back(static_cast<char>(c >> 8));
    }
    m_bytes.append(2, '\0');
  }
  const std::string& Bytes() const { return m_bytes; }

 private:
  std::string m_bytes;
};

// Header and version: 1 for the old header; throws for any other header.
int ReadHeader(CTableReader& r) {
  const CString header = r.String();
  // The old header matches in any letter case, the current one must match exactly.
  if (header.CompareNoCase(kHeaderV1) == 0) return 1;
  if (header != kHeader) throw CTableFormatError();
  const int version = r.Int();
  if (version < 1 || version > kVersion) throw CTableFormatError();
  return version;
}

void ReadTexts(CTableReader& r, std::vector<CString>& texts) {
  // Four bytes is the smallest text, a lone count.
  const size_t n = r.Count(4);
  texts.reserve(n);
  for (size_t i = 0; i < n; ++i) texts.push_back(r.String());
}

void ReadTextRecord(CTableReader& r, int nVersion, CKXTranslatedCString& s) {
  s.m_nID = r.Int();
  s.m_strName = r.String();
  // Version 1 has no flag in the file; such entries count as to be translated.
  s.m_bTranslate = nVersion >= 2 ? r.Int() : 1;
  ReadTexts(r, s.m_astrTexts);
}

// Mirror of ReadTextRecord for version 2 and later; change both together.
void WriteTextRecord(CTableWriter& w, const CKXTranslatedCString& s) {
  w.Int(s.m_nID);
  w.String(s.m_strName);
  w.Int(s.m_bTranslate);
  w.Int(s.GetSlotCount());
  for (const CString& t : s.m_astrTexts) w.String(t);
}

}  // namespace

std::string ReadTranslationFileBytes(const CString& strPath, ULONGLONG nMaxSize) {
  CFile file(strPath, CFile::modeRead | CFile::shareDenyWrite | CFile::typeBinary);
  const ULONGLONG length = file.GetLength();
  // The size is checked before the buffer is allocated.
  if (length > nMaxSize) throw CFileException(CFileException::invalidFile, -1, strPath);
  std::string bytes(static_cast<size_t>(length), '\0');
  size_t done = 0;
  // One Read may deliver less than asked for, so the loop goes on until the buffer is full or
  // nothing more comes; the resize below then cuts off the part that was not filled.
  for (UINT n; done < bytes.size() && (n = file.Read(bytes.data() + done, static_cast<UINT>(bytes.size() - done))) > 0;)
    done += n;
  bytes.resize(done);
  return bytes;
}

BOOL CKXRCManagement::Load() {
  m_aStrings.clear();
  m_aMenus.clear();
  m_aDialogs.clear();
  m_aStatusTexts.clear();
  // The index holds positions in m_aStrings, so it and its counter have to be reset whenever that
  // table is replaced.
  m_stringIndex.clear();
  m_nIndexed = 0;
  std::string bytes;
  try {
    bytes = ReadTranslationFileBytes(m_strLngPath, kMaxFileSize);
  } catch (const CFileException& e) {
    CString text = e.GetErrorText();
    if (text.GetLength() > 1024) text.Truncate(1024);
    SpyLogPrintf(u"ERROR: Initialization of translation system, \"%s\"", text.GetString());
    return FALSE;
  }
  CTableReader r(bytes);
  // Which table is being read: a fault empties that one and keeps those read before it.
  enum { kNone, kDialogs, kStrings, kMenus } reading = kNone;
  try {
    const int version = ReadHeader(r);
    const int languages = r.Int();
    if (languages < 0 || languages > 64) throw CTableFormatError();
    // Set before any table is read, so the count from the file stays even when a later record is
    // faulty.
    m_nLanguages = languages;
    // The value is dropped, but it has to be read to bring the position to the dialog count.
    if (version >= 3) r.Int();  // the source text's CRC: only "/MAKELNG" looks at it

    reading = kDialogs;
    for (size_t n = r.Count(12), i = 0; i < n; ++i) {
      // Each record is built in a local and appended only when complete.
      CKXTranslatedDialog d;
      d.m_nID = r.Int();
      d.m_strName = r.String();
      d.m_bTranslate = version >= 2 ? r.Int() : 1;
      // Not stored per dialog; it comes from the file's language count.
      d.m_nLanguages = m_nLanguages;
      for (size_t nc = r.Count(12), c = 0; c < nc; ++c) {
        CKXTranslatedControl control;
        ReadTextRecord(r, version, control);
        d.m_aControls.push_back(std::move(control));
      }
      m_aDialogs.push_back(std::move(d));
    }
    reading = kStrings;
    for (size_t n = r.Count(12), i = 0; i < n; ++i) {
      CKXTranslatedCString s;
      ReadTextRecord(r, version, s);
      m_aStrings.push_back(std::move(s));
    }
    reading = kMenus;
    for (size_t n = r.Count(12), i = 0; i < n; ++i) {
      CKXTranslatedMenu m;
      m.m_nID = r.Int();
      m.m_strName = r.String();
      m.m_bTranslate = version >= 2 ? r.Int() : 1;
      // Eight bytes is the kind plus the slot count, the least an item takes in version 1. An item
      // of another kind has neither id nor key, and Save writes it the same way.
      for (size_t ni = r.Count(8), k = 0; k < ni; ++k) {
        CKXTranslatedMenuItem item;
        item.m_nKind = r.Int();
        item.m_bTranslate = version >= 2 ? r.Int() : 1;
        if (item.m_nKind == CKXTranslatedMenuItem::kCommand) {
          item.m_nCommandID = r.Int();
          item.m_strName = r.String();
        } else if (item.m_nKind == CKXTranslatedMenuItem::kPopup) {
          item.m_strPopupKey = r.String();
        }
        ReadTexts(r, item.m_astrTexts);
        m.m_aItems.push_back(std::move(item));
      }
      m_aMenus.push_back(std::move(m));
    }
    return TRUE;
  } catch (const CTableFormatError&) {
  } catch (const std::bad_alloc&) {
  }
  // Reached only after a fault. If a string entry is broken, the dialogs stay, the strings are
  // emptied and the menus were never filled. A fault in the header leaves all three empty.
  if (reading == kDialogs) m_aDialogs.clear();
  if (reading == kStrings) m_aStrings.clear();
  if (reading == kMenus) m_aMenus.clear();
  return FALSE;
}

BOOL CKXRCManagement::Save(DWORD nSourceCRC) {
  CTableWriter w;
  w.String(kHeader);
  w.Int(kVersion);
  w.Int(m_nLanguages);
  // The cast keeps all 32 bits, and CheckLngAgainstText casts back before comparing.
  w.Int(static_cast<int32_t>(nSourceCRC));
  w.Int(static_cast<int32_t>(m_aDialogs.size()));
  for (const CKXTranslatedDialog& d : m_aDialogs) {
    w.Int(d.m_nID);
    w.String(d.m_strName);
    w.Int(d.m_bTranslate);
    w.Int(static_cast<int32_t>(d.m_aControls.size()));
    for (const CKXTranslatedControl& c : d.m_aControls) WriteTextRecord(w, c);
  }
  w.Int(static_cast<int32_t>(m_aStrings.size()));
  for (const CKXTranslatedCString& s : m_aStrings) WriteTextRecord(w, s);
  w.Int(static_cast<int32_t>(m_aMenus.size()));
  for (const CKXTranslatedMenu& m : m_aMenus) {
    w.Int(m.m_nID);
    w.String(m.m_strName);
    w.Int(m.m_bTranslate);
    w.Int(static_cast<int32_t>(m.m_aItems.size()));
    for (const CKXTranslatedMenuItem& i : m.m_aItems) {
      w.Int(i.m_nKind);
      w.Int(i.m_bTranslate);
      if (i.m_nKind == CKXTranslatedMenuItem::kCommand) {
        w.Int(i.m_nCommandID);
        w.String(i.m_strName);
      } else if (i.m_nKind == CKXTranslatedMenuItem::kPopup) {
        w.String(i.m_strPopupKey);
      }
      w.Int(i.GetSlotCount());
      for (const CString& t : i.m_astrTexts) w.String(t);
    }
  }
  // A new file beside the table, renamed over it once complete: a failed save keeps the old one.
  const CString temp = m_strLngPath + u".new";
  try {
    {
      CFile file(temp, CFile::modeCreate | CFile::modeWrite | CFile::shareExclusive | CFile::typeBinary);
      const std::string& bytes = w.Bytes();
      file.Write(bytes.data(), static_cast<UINT>(bytes.size()));
      // Closing here lets a failure on close reach the handler below, and the exclusive handle
      // must be gone before the file can be renamed.
      file.Close();
    }
    if (!MoveFileEx(temp, m_strLngPath, MOVEFILE_REPLACE_EXISTING)) {
      // Fetched at once, before another system call can replace the error code.
      const LONG error = static_cast<LONG>(GetLastError());
      throw CFileException(CFileException::OsErrorToException(error), error, m_strLngPath);
    }
  } catch (const CFileException& e) {
    DeleteFile(temp);
    e.ReportError();
    return FALSE;
  }
  return TRUE;
}

BOOL CheckLngAgainstText(const CString& strTextPath, const CString& strTablePath, DWORD& nCRC) {
  nCRC = 0;
  try {
    CFile text(strTextPath, CFile::modeRead | CFile::shareDenyNone | CFile::typeBinary);
    // Calling crc32 with a null buffer yields its start value; feeding the blocks in turn gives
    // the same result as one call over the whole text.
    uLong crc = crc32(0L, Z_NULL, 0);
    unsigned char block[1024];
    for (UINT n; (n = text.Read(block, sizeof block)) > 0;) crc = crc32(crc, block, n);
    // Set before the table is opened, so the caller gets the CRC for a later Save even when the
    // table is missing or unreadable.
    nCRC = static_cast<DWORD>(crc);
    const std::string bytes = ReadTranslationFileBytes(strTablePath, kMaxFileSize);
    CTableReader r(bytes);
    const int version = ReadHeader(r);
    r.Int();  // languages
    // Older tables hold no CRC to compare, so they are rebuilt.
    if (version < 3) return TRUE;
    return static_cast<DWORD>(r.Int()) != nCRC;
  } catch (...) {
    return TRUE;
  }
}
