/*
 * Fills, copies, renders and archives the parameters of a coded text. Format passes through
 * FormatVa_ to FormatV, which expands the conversions alone and lets SetParamsFromFormattedString
 * cut the result into string parameters; StreamParameter and AttribParameter instead create a
 * container for the caller to fill. PerformSubstitution then writes the parameter texts into the
 * text in place of their "$" marks. The formatted string owns its containers through raw pointers,
 * so each path that replaces one goes through a delete.
 */
#include "FormattedString.h"

#include <sstream>
#include <string>

#include "Archive.h"

namespace {
// Levels of formatted strings inside each other that one thread may load before Serialize refuses.
const int kMaxNesting = 32;
}  // namespace

// ---- containers ------------------------------------------------------------------------------------

void CStringContainer::Serialize(CArchive& ar) {
  if (ar.IsStoring())
    ar << m_str;
  else
    ar >> m_str;
}

// Kept out of the header, which then needs only the stream declarations of iosfwd.
struct CStreamContainer::Impl {
  std::ostringstream stream;
};

CStreamContainer::CStreamContainer() : m_pImpl(std::make_unique<Impl>()) {}

CStreamContainer::CStreamContainer(const CStreamContainer& other) : CStreamContainer() {
  // Only the text is taken over; precision, flags and other stream state start at their defaults.
  m_pImpl->stream << other.m_pImpl->stream.str();
}

CStreamContainer& CStreamContainer::operator=(const CStreamContainer& other) {
  if (this != &other) {
    std::string text = other.m_pImpl->stream.str();
    // The old stream is destroyed here, so a reference obtained earlier from GetStream is no
    // longer valid.
    m_pImpl = std::make_unique<Impl>();
    m_pImpl->stream << text;
  }
  return *this;
}

CStreamContainer::~CStreamContainer() = default;

std::ostream& CStreamContainer::GetStream() { return m_pImpl->stream; }

CString CStreamContainer::GetString() {
  std::string text = m_pImpl->stream.str();
  // Text ends at the first NUL, as in a C string: "ab", NUL, "cd" gives "ab". The stream itself
  // keeps all of it.
  const size_t nul = text.find('\0');
  if (nul != std::string::npos) text.resize(nul);
  return CString(text.c_str());  // narrow text is ANSI
}

// A stream travels as the text GetString gives. Loading replaces the stream object, so earlier
// references from GetStream end here too.
void CStreamContainer::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    ar << GetString();
  } else {
    CString str;
    ar >> str;
    m_pImpl = std::make_unique<Impl>();
    CStringA ansi(str);
    m_pImpl->stream << ansi.GetString();
  }
}

// ---- formatted string ------------------------------------------------------------------------------

CFormattedString::CFormattedString(const CUuid& uuid) : CRodizStringRef(uuid) {}

// Takes only the string reference part; the parameters start empty even if ref is itself a
// formatted string.
CFormattedString::CFormattedString(const CRodizStringRef& ref) : CRodizStringRef(ref) {}

// The slots are already null through their initializer, so the assignment can free them without
// harm.
CFormattedString::CFormattedString(const CFormattedString& other) : CRodizStringRef() { *this = other; }

CFormattedString::~CFormattedString() {
  for (int n = 1; n <= NO_PARAMS; ++n) FreeSlot(n);
}

// Takes the parameter number 1 to 9, not the array index, and does not check it. The slot is set
// to null so that it can be freed again.
void CFormattedString::FreeSlot(int n) {
  delete m_pParams[n - 1];
  m_pParams[n - 1] = nullptr;
}

CFormattedString& CFormattedString::operator=(const CFormattedString& other) {
  if (this == &other) return *this;
  CRodizStringRef::operator=(other);
  for (int n = 1; n <= NO_PARAMS; ++n) {
    CValueContainer* pOther = other.m_pParams[n - 1];
    CValueContainer* pCopy = nullptr;
    // copies never hold streams: a stream's text becomes a string parameter
    if (pOther && (pOther->GetType() == CValueContainer::VALUE_STRING ||
                   pOther->GetType() == CValueContainer::VALUE_STREAM))
      pCopy = new CStringContainer(pOther->GetString());
    else if (pOther && pOther->GetType() == CValueContainer::VALUE_ATTRIB)
      pCopy = new CAttribContainer(*static_cast<CAttribContainer*>(pOther));
    // The old container goes only after its replacement exists, so a failed allocation leaves this
    // slot as it was.
    FreeSlot(n);
    m_pParams[n - 1] = pCopy;
  }
  return *this;
}

CValueContainer* CFormattedString::GetParameter(int n) const {
  return (n >= 1 && n <= NO_PARAMS) ? m_pParams[n - 1] : nullptr;
}

CString CFormattedString::GetParameterString(int n) {
  CValueContainer* p = GetParameter(n);
  return p ? p->GetString() : CString();
}

std::ostream& CFormattedString::StreamParameter(int n) {
  if (n < 1 || n > NO_PARAMS) {
    static std::ostringstream* s_pOrphan = new std::ostringstream;  // belongs to no message
    return *s_pOrphan;
  }
  // Repeated calls with the same n return the same stream and so append to it; a parameter of
  // another type is discarded first. The reference lasts until the slot is replaced.
  CValueContainer*& slot = m_pParams[n - 1];
  if (!slot || slot->GetType() != CValueContainer::VALUE_STREAM) {
    delete slot;
    slot = new CStreamContainer();
  }
  return static_cast<CStreamContainer*>(slot)->GetStream();
}

CAttribContainer& CFormattedString::AttribParameter(int n) {
  if (n < 1 || n > NO_PARAMS) {
    static CAttribContainer* s_pOrphan = new CAttribContainer;  // belongs to no message
    return *s_pOrphan;
  }
  CValueContainer*& slot = m_pParams[n - 1];
  if (!slot || slot->GetType() != CValueContainer::VALUE_ATTRIB) {
    delete slot;
    slot = new CAttribContainer();
  }
  return *static_cast<CAttribContainer*>(slot);
}

void CFormattedString::FormatVa_(const WCHAR* pszFormat, ...) {
  va_list args;
  va_start(args, pszFormat);
  FormatV(pszFormat, args);
  va_end(args);
}

// Turns each conversion into one parameter. With "Level %d of %s", 37 and "A", the reduced format
// is "%d", marker, "%s", marker; the expansion is "37", marker, "A", marker; parameters 1 and 2
// become "37" and "A".
void CFormattedString::FormatV(const WCHAR* pszFormat, va_list args) {
  if (!pszFormat) return;
  // Keep the conversions only, each followed by the marker 27.
  static const char16_t kConversionEnds[] = u"cCdiouxXeEfgGnpsS";
  CString strReduced;
  for (const WCHAR* p = pszFormat; *p;) {
    if (*p != u'%') {
      ++p;
      continue;
    }
    // A doubled percent sign consumes no argument, so dropping it keeps the remaining arguments in
    // step.
    if (p[1] == u'%') {
      p += 2;
      continue;
    }
    // Runs over flags, width, precision and length up to the conversion letter: "%08lX" ends at X.
    // The search length 17 counts the letters without the closing NUL.
    const WCHAR* q = p + 1;
    while (*q && !std::char_traits<char16_t>::find(kConversionEnds, 17, *q)) ++q;
    if (!*q) break;  // no conversion letter: the rest is dropped
    for (const WCHAR* r = p; r <= q; ++r) strReduced += *r;
    strReduced += static_cast<WCHAR>(27);
    p = q + 1;
  }
  // A format without conversions leaves the existing parameters alone.
  if (strReduced.IsEmpty()) return;
  CString strExpanded;
  strExpanded.FormatV(strReduced, args);
  // the expansion is bounded like the fixed buffer it replaces (2048 characters with the NUL)
  if (strExpanded.GetLength() > 2047) strExpanded = strExpanded.Left(2047);
  SetParamsFromFormattedString(strExpanded);
}

void CFormattedString::SetParamsFromFormattedString(const CString& strExpanded) {
  int n = 1;
  CString strPiece;
  // A piece is stored only when its marker arrives, so a tail without one is dropped. An empty
  // piece still makes a string parameter, pieces after the ninth are ignored, and slots not
  // reached keep their old content.
  for (int i = 0; i < strExpanded.GetLength() && n <= NO_PARAMS; ++i) {
    const WCHAR c = strExpanded[i];
    if (c != 27) {
      strPiece += c;
      continue;
    }
    FreeSlot(n);
    m_pParams[n - 1] = new CStringContainer(strPiece);
    strPiece.Empty();
    ++n;
  }
}

void CFormattedString::PerformPremapSubstitution(CRodizContext* pContext) {
  for (CValueContainer* p : m_pParams)
    if (p) p->PerformPremapSubstitution(pContext);
}

// Parameters are substituted first, since their own texts go into this one. "Level $1 of $$5" with
// "High" as parameter 1 becomes "Level High of $5".
void CFormattedString::PerformSubstitution() {
  for (CValueContainer* p : m_pParams)
    if (p) p->PerformSubstitution();
  const CString strText = CRodizStringRef::GetString();
  CString strResult;
  const int nLen = strText.GetLength();
  for (int i = 0; i < nLen; ++i) {
    const WCHAR c = strText[i];
    if (c != u'$') {
      strResult += c;
      continue;
    }
    // A single "$" at the very end is dropped.
    if (i + 1 >= nLen) break;
    const WCHAR d = strText[++i];
    if (d == u'$') {
      strResult += u'$';
    } else {
      // One digit is read, so "$12" is parameter 1 followed by "2". Any other character counts as
      // 0, which names no slot. Inserted text is not scanned again in this pass.
      const int n = (d >= u'0' && d <= u'9') ? d - u'0' : 0;
      strResult += GetParameterString(n);
    }
  }
  SetString(strResult, GetLanguage());
}

void CFormattedString::Serialize(CArchive& ar) {
  CRodizStringRef::Serialize(ar);
  if (ar.IsStoring()) {
    // The layout is the count, then for each slot a type code and, unless the slot is empty, the
    // container's data. The code comes first because the loader needs it to create the container.
    ar << static_cast<DWORD>(NO_PARAMS);
    for (CValueContainer* p : m_pParams) {
      const DWORD code = p ? static_cast<DWORD>(p->GetType()) : 0;
      ar << code;
      if (p) p->Serialize(ar);
    }
    return;
  }
  // Parameters may hold formatted strings in turn: images from other processes are bounded in
  // depth so that a hostile one cannot exhaust the stack.
  static thread_local int t_nDepth = 0;
  if (t_nDepth >= kMaxNesting) AfxThrowArchiveException(CArchiveException::badIndex);
  // The destructor lowers the depth on every way out, exceptions included; otherwise failed loads
  // would use up the thread's limit.
  struct CDepth {
    CDepth() { ++t_nDepth; }
    ~CDepth() { --t_nDepth; }
  } depth;
  DWORD nCount;
  ar >> nCount;
  // Checked before the loop, so that a false count fails at once; the product is formed in 64 bits
  // and cannot wrap.
  ar.CheckRemaining(static_cast<ULONGLONG>(nCount) * sizeof(DWORD));  // one type code per entry
  for (DWORD i = 0; i < nCount; ++i) {
    DWORD code;
    ar >> code;
    CValueContainer* pNew = nullptr;
    switch (code) {
      case CValueContainer::VALUE_NONE:
        break;
      case CValueContainer::VALUE_STRING:
        pNew = new CStringContainer();
        break;
      case CValueContainer::VALUE_STREAM:
        pNew = new CStreamContainer();
        break;
      case CValueContainer::VALUE_ATTRIB:
        pNew = new CAttribContainer();
        break;
      default:  // not a parameter: the bytes that follow cannot be interpreted
        AfxThrowArchiveException(CArchiveException::badClass);
    }
    // Frees the new container if its own loading throws, before a slot owns it.
    std::unique_ptr<CValueContainer> guard(pNew);
    if (pNew) pNew->Serialize(ar);
    // Extra entries must still be read, or whatever follows in the archive would be read from the
    // wrong place. With fewer than nine entries, the remaining slots keep their content.
    if (i < NO_PARAMS) {
      FreeSlot(static_cast<int>(i) + 1);
      m_pParams[i] = guard.release();
    }  // entries beyond the ninth are read and dropped
  }
}

// Assigns element by element because each string owns its containers; copying the raw memory would
// have two strings delete the same ones.
void CopyElements(CFormattedString* pDest, const CFormattedString* pSrc, INT_PTR nCount) {
  for (INT_PTR i = 0; i < nCount; ++i) pDest[i] = pSrc[i];
}

void SerializeElements(CArchive& ar, CFormattedString* pItems, INT_PTR nCount) {
  for (INT_PTR i = 0; i < nCount; ++i) pItems[i].Serialize(ar);
}
