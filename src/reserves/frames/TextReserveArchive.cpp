// The archive form of text frames, schema 6, and the forms of older documents. The text travels as
// RTF in chunks of at most 1024 bytes, each after its length; schema 6 puts the length of the whole
// block (chunk headers included) first, so that a reader resumes after it whatever the RTF holds.
#include <string>
#include <vector>

#include "Archive.h"
#include "ModelArchive.h"
#include "KXDocument.h"
#include "ResultManager.h"
#include "RichEditCtrlForTextReserve.h"
#include "StandardColors.h"
#include "TextReserve.h"

namespace {

constexpr UINT kRtfChunk = 1024;
// What an old form may hold before the RTF closes: far beyond any text of a frame.
constexpr size_t kMaxOldFormBytes = 64u * 1024 * 1024;
// The buffer the control offers each request; an old block larger than it cannot be handed over.
constexpr UINT kRtfControlBuffer = 4096;

// The RTF's outermost group is closed: the control asks no more.
class CGroupEnd {
 public:
  // Scans bytes; TRUE once the first group opened has closed.
  bool Feed(const BYTE* p, size_t n) {
    for (size_t i = 0; i < n && !m_done; ++i) {
      const char c = static_cast<char>(p[i]);
      if (m_escape) {
        m_escape = false;
        continue;
      }
      if (c == '\\') m_escape = true;
      else if (c == '{') {
        ++m_depth;
        m_started = true;
      } else if (c == '}' && m_depth > 0) {
        if (--m_depth == 0 && m_started) m_done = true;
      }
    }
    return m_done;
  }

 private:
  int m_depth = 0;
  bool m_started = false, m_escape = false, m_done = false;
};

void BadTextBlock() { AfxThrowArchiveException(CArchiveException::badIndex); }

// Blocks of the older forms, each a length then its bytes, until the RTF closes.
std::string ReadUntilGroupEnd(CArchive& ar, bool bCounted) {
  std::string rtf;
  CGroupEnd end;
  for (;;) {
    DWORD n = 0;
    ar >> n;
    const UINT limit = bCounted ? kRtfControlBuffer : kRtfChunk;
    if (n == 0 || n > limit || rtf.size() + n > kMaxOldFormBytes) BadTextBlock();
    model_archive::RequireRemaining(ar, n, CArchiveException::endOfFile);
    const size_t at = rtf.size();
    rtf.resize(at + n);
    model_archive::ReadBlock(ar, rtf.data() + at, n, CArchiveException::endOfFile);
    if (end.Feed(reinterpret_cast<const BYTE*>(rtf.data() + at), n)) return rtf;
  }
}

// Schema 6: the stored length, then chunks that fill it exactly.
std::string ReadMeasuredBlock(CArchive& ar) {
  DWORD total = 0;
  ar >> total;
  model_archive::RequireRemaining(ar, total, CArchiveException::endOfFile);
  std::string rtf;
  DWORD used = 0;
  while (used < total) {
    if (total - used < 4) BadTextBlock();
    DWORD n = 0;
    ar >> n;
    used += 4;
    if (n == 0 || n > kRtfChunk || n > total - used) BadTextBlock();
    const size_t at = rtf.size();
    rtf.resize(at + n);
    model_archive::ReadBlock(ar, rtf.data() + at, n, CArchiveException::endOfFile);
    used += n;
  }
  return rtf;
}

// The streaming cookie of storing: the archive and the bytes counted so far.
struct TRtfArchiveCookie {
  std::string* pOut;
  DWORD nCount;
};

// Each block the control hands over goes out in chunks of at most 1024 bytes after their length.
DWORD ChunkBlock(DWORD_PTR cookie, LPBYTE buffer, LONG cb, LONG* pcb) {
  auto* c = reinterpret_cast<TRtfArchiveCookie*>(cookie);
  LONG done = 0;
  while (done < cb) {
    const DWORD n = static_cast<DWORD>(std::min<LONG>(kRtfChunk, cb - done));
    const BYTE header[4] = {static_cast<BYTE>(n), static_cast<BYTE>(n >> 8), static_cast<BYTE>(n >> 16),
                            static_cast<BYTE>(n >> 24)};
    c->pOut->append(reinterpret_cast<const char*>(header), 4);
    c->pOut->append(reinterpret_cast<const char*>(buffer + done), n);
    c->nCount += 4 + n;
    done += static_cast<LONG>(n);
  }
  *pcb = cb;
  return 0;
}

int TextColourCode(LONG v, int nDefault) { return v >= 0 && v <= kMaxFrameColorIndex ? static_cast<int>(v) : nDefault; }

}  // namespace

void CTextReserve::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    ar.SerializeClass(RUNTIME_CLASS(CRectReserve));
    CRectReserve::Serialize(ar);
    ar << static_cast<LONG>(m_bTransparent ? -1 : m_BkColor) << static_cast<LONG>(m_LastTextColor)
       << static_cast<LONG>(m_bLocked != 0);
    // The chunks are made in memory and counted there: the length goes first without seeking back.
    std::string chunks;
    TRtfArchiveCookie cookie{&chunks, 0};
    // Text typed into the base text and not yet left is part of it.
    if (m_bEditingBaseText && m_pEdit && m_pEdit->m_hWnd && m_pEdit->GetModify()) SaveBaseText();
    if (KeepsBaseText()) {
      std::vector<BYTE> base(static_cast<size_t>(m_BaseText.GetLength()));
      m_BaseText.SeekToBegin();
      m_BaseText.Read(base.data(), static_cast<UINT>(base.size()));
      LONG taken = 0;
      ChunkBlock(reinterpret_cast<DWORD_PTR>(&cookie), base.data(), static_cast<LONG>(base.size()), &taken);
    } else if (m_pEdit && m_pEdit->m_hWnd) {
      EDITSTREAM es{reinterpret_cast<DWORD_PTR>(&cookie), 0, &ChunkBlock};
      m_pEdit->StreamOut(SF_RTF, es);
    }
    ar << cookie.nCount;
    model_archive::WriteBlock(ar, chunks.data(), chunks.size());
    model_archive::WriteZeros(ar, 64);
    ar << static_cast<LONG>(m_Descriptors.GetSize());
    for (INT_PTR i = 0; i < m_Descriptors.GetSize(); ++i) ar.WriteObject(m_Descriptors[i]);
    ar << static_cast<LONG>(m_bExternalDeclarations != 0);
    ar << static_cast<LONG>(m_ExternalDeclarations.GetSize());
    for (INT_PTR i = 0; i < m_ExternalDeclarations.GetSize(); ++i) {
      const CTextResExternalDeclaration* x = m_ExternalDeclarations[i];
      if (!x) AfxThrowArchiveException(CArchiveException::genericException);
      ar << static_cast<LONG>(x->m_nKind);
      if (x->m_nKind == CTextResExternalDeclaration::kParameter) {
        const auto* p = static_cast<const CTextResExternalParameter*>(x);
        ar << p->m_strName;
        ar << p->m_dValue;
        ar << p->m_strUnit;
      } else if (x->m_nKind == CTextResExternalDeclaration::kTextBlock) {
        ar << x->m_strName;
      }
    }
    return;
  }

  const UINT schema = ReadSchemaAndBaseTag(ar, kSchema, RUNTIME_CLASS(CRectReserve));
  CRectReserve::Serialize(ar);

  LONG bk = 6, colour = 0;
  ar >> bk >> colour;
  const BOOL locked = ReadFlag(ar);
  std::string rtf;
  if (schema <= 3) rtf = ReadUntilGroupEnd(ar, true);
  else if (schema <= 5) rtf = ReadUntilGroupEnd(ar, false);
  else rtf = ReadMeasuredBlock(ar);
  if (schema >= 2) model_archive::SkipBytes(ar, 64, CArchiveException::endOfFile);

  DeleteObArrayElements(m_Descriptors);
  if (schema >= 3) {
    const LONG count = ar.ReadInRange<LONG>(0, INT32_MAX);
    // Each descriptor takes far more than 4 bytes: a count beyond that is not what the file holds.
    model_archive::RequireRemaining(ar, static_cast<ULONGLONG>(count) * 4, CArchiveException::endOfFile);
    for (LONG i = 0; i < count; ++i) {
      CObject* o = ar.ReadOwnedObject(RUNTIME_CLASS(CDisplayedValueDescriptor));
      auto* d = dynamic_cast<CDisplayedValueDescriptor*>(o);
      if (!d) {
        delete o;
        AfxThrowArchiveException(CArchiveException::badClass);
      }
      m_Descriptors.Add(d);
    }
  }
  DeleteExternalDeclarations();
  BOOL external = FALSE;
  if (schema >= 5) {
    external = ReadFlag(ar);
    const LONG count = ar.ReadInRange<LONG>(0, INT32_MAX);
    model_archive::RequireRemaining(ar, static_cast<ULONGLONG>(count) * 4, CArchiveException::endOfFile);
    for (LONG i = 0; i < count; ++i) {
      LONG kind = 0;
      ar >> kind;
      if (kind == CTextResExternalDeclaration::kParameter) {
        auto p = std::make_unique<CTextResExternalParameter>();
        ar >> p->m_strName;
        ar >> p->m_dValue;
        ar >> p->m_strUnit;
        m_ExternalDeclarations.Add(p.release());
      } else if (kind == CTextResExternalDeclaration::kTextBlock) {
        CString text;
        ar >> text;
        m_ExternalDeclarations.Add(new CTextResExternalTextBloc(text));
      }
      // No data follows an unknown kind.
    }
  }

  // The whole record was read: only now does the frame change.
  m_bLocked = locked;
  int background = bk == -1 ? kNoColourEntry : TextColourCode(bk, 6);
  int text = TextColourCode(colour, 0);
  RemapLegacyColorIndex(background);
  RemapLegacyColorIndex(text);
  m_LastTextColor = text;
  m_bExternalDeclarations = external;
  m_bEditingBaseText = FALSE;
  m_BaseText.SetLength(0);
  // Only a Text Block keeps its stored text apart as the base text.
  if (KeepsBaseText()) {
    m_BaseText.Write(rtf.data(), static_cast<UINT>(rtf.size()));
    m_BaseText.SeekToBegin();
  }
  SetRtf(CStringA(rtf.data(), static_cast<int>(rtf.size())));
  RegisterLoadedParameters();
  // The stored text of a Text Block is its base text alone: the declarations follow it. Other frames
  // stored what they showed.
  if (KeepsBaseText() && m_ExternalDeclarations.GetSize() > 0) AppendExternalDeclarations();
  if (m_pEdit && m_pEdit->m_hWnd) m_pEdit->SetModify(FALSE);
  SetBackground(background, bk == -1);
  SetTextColor(m_LastTextColor);
}

void CTextReserve::RegisterLoadedParameters() {
  CResultManager* results = m_pDocument ? m_pDocument->m_pResultManager.get() : nullptr;
  if (!results) return;
  for (INT_PTR i = 0; i < m_ExternalDeclarations.GetSize(); ++i) {
    auto* p = dynamic_cast<CTextResExternalParameter*>(m_ExternalDeclarations[i]);
    if (!p) continue;
    CResultHolder* h = results->FindResultByName(m_nReserveId, p->m_strName);
    if (h && h->m_nKind == RESULT_KIND_PENDING_EXTERNAL) {
      // A value sent while the document was loading wins over the stored one.
      p->m_dValue = h->m_dValue;
      p->m_strUnit = h->m_strUnit;
      h->m_nKind = RESULT_KIND_VALUE;
    } else {
      results->AddResult(m_nReserveId, p->m_strName, p->m_strUnit, p->m_dValue, p->m_strName);
    }
  }
}
