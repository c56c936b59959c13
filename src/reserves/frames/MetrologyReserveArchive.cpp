// The archive form of study frames, schema 24, and the forms older documents hold.
#include <memory>
#include <set>

#include "Archive.h"
#include "KXDocument.h"
#include "KXObject.h"
#include "KXPalette.h"
#include "ListText.h"
#include "MetrologyReserve.h"
#include "ModelArchive.h"
#include "NumbersPrefs.h"
#include "ShellState.h"
#include "StandardColors.h"
#include "StudiableAccess.h"
#include "ZAxisDisplayPrefs.h"

namespace {

// Stores a study frame's settings in one fixed layout and reads back both that layout and the
// older ones, with the schema q deciding which fields are present. The base class comes first,
// then the palette, scale settings, Z display, colours, reserve, value descriptors and results
// list. Nothing in the stream names a field, so the reading order must mirror the writing order.
// Palettes are shared between frames, so one read as an object goes through AdoptArchivedPalette,
// which finds it an owner before the frame takes it. Values out of range end the reading with an
// archive exception, which leaves the frame partly loaded.
constexpr size_t kStudyReserve = 48;
constexpr size_t kOldStudyReserve = 64;
constexpr int kStandardPaletteCount = 4;

// Palettes read from archives that no document keeps: they live as long as the program, so that a
// frame sharing one (a later reference in the same archive) never meets a freed one.
std::set<std::unique_ptr<CKXPalette>>& StrayPalettes() {
  static std::set<std::unique_ptr<CKXPalette>> strays;
  return strays;
}

// Compares raw pointers one by one, because a lookup by key would need a unique_ptr that owns, and
// would then delete, the palette asked about.
bool IsStray(const CKXPalette* p) {
  for (const auto& s : StrayPalettes())
    if (s.get() == p) return true;
  return false;
}

CKXDocument* ArchiveDocument(CArchive& ar) { return dynamic_cast<CKXDocument*>(ar.m_pDocument); }

// With a document only its first four slots count as standard, and the global test serves only
// without one. The result -1, also given for null, makes Serialize write the palette as an object.
int StandardIndexOf(const CKXPalette* p, CKXDocument* pDoc) {
  if (!p) return -1;
  if (pDoc) {
    for (int i = 0; i < kStandardPaletteCount && i < pDoc->m_Palettes.GetSize(); ++i)
      if (pDoc->m_Palettes[i] == p) return i;
    return -1;
  }
  return IsStandardPalette(p) ? GetStandardPaletteIndex(p) : -1;
}

LONG ReadLong(CArchive& ar) {
  LONG v = 0;
  ar >> v;
  return v;
}

}  // namespace

void CMetrologyReserve::AdoptArchivedPalette(CKXPalette* p, CArchive& ar) {
  if (!p) return;
  CKXDocument* doc = ArchiveDocument(ar);
  if (!doc) doc = m_pDocument;
  if (doc) {
    CKXPaletteArray& list = doc->m_Palettes;
    // Identity decides here: a later reference in the archive yields the same object, and a
    // palette already kept must not have its use count reset below.
    for (INT_PTR i = 0; i < list.GetSize(); ++i)
      if (list[i] == p) {
        SetPalette(p);
        return;
      }
  }
  if (IsStray(p)) {
    SetPalette(p);
    return;
  }
  // A new object of the archive: the document takes it when it has room, else it is kept aside.
  p->m_nRefCount = 0;
  if (doc) {
    CKXPaletteArray& list = doc->m_Palettes;
    // Only an empty slot is filled, the list never grows. Filling slot 5 raises the palette count
    // to at least 6.
    for (INT_PTR i = 0; i < list.GetSize(); ++i)
      if (!list[i]) {
        list[i] = p;
        doc->m_nPaletteCount = std::max(doc->m_nPaletteCount, static_cast<int>(i) + 1);
        SetPalette(p);
        return;
      }
  }
  StrayPalettes().emplace(p);
  SetPalette(p);
}

void CMetrologyReserve::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    ar.SerializeClass(RUNTIME_CLASS(CRectReserve));
    CRectReserve::Serialize(ar);
    const int standard = StandardIndexOf(m_pPalette, m_pDocument);
    if (standard >= 0) {
      ar << static_cast<LONG>(1) << static_cast<LONG>(standard);
    } else {
      ar << static_cast<LONG>(0);
      ar.WriteObject(m_pPalette);
    }
    // The literal 1 is the flag that tells the reader a normalisation mode follows.
    ar << static_cast<LONG>(m_NbColors) << static_cast<LONG>(m_WithScale) << static_cast<LONG>(m_bShowParameters)
       << static_cast<LONG>(m_bScaleAffectsResults) << static_cast<LONG>(m_nScaleMarkerColor)
       << static_cast<LONG>(m_nScaleMode) << static_cast<LONG>(1) << static_cast<LONG>(m_nNormalizationMode);
    ar.WriteObject(m_pZDisplay.get());
    for (auto colour : kColourBlock) ar << static_cast<LONG>(this->*colour);
    model_archive::WriteZeros(ar, kStudyReserve);
    ar << static_cast<LONG>(m_Descriptors.GetSize());
    for (INT_PTR i = 0; i < m_Descriptors.GetSize(); ++i) ar.WriteObject(m_Descriptors[i]);
    // Without a list both counts are 0 and no object is written; the reader skips the object on
    // the same condition.
    const LONG lines = m_pListText ? static_cast<LONG>(m_pListText->GetFormats().size()) : 0;
    const LONG columns = lines ? m_pListText->GetFormats().front().GetCount() : 0;
    ar << lines << columns;
    if (lines && columns) ar.WriteObject(m_pListText.get());
    return;
  }

  const int version = ArchiveFormatVersion(ar);
  const UINT q = GetPrefsReadSchema(ar, 24);
  if (version >= 2) ar.SerializeClass(RUNTIME_CLASS(CRectReserve));
  CRectReserve::Serialize(ar);
  CKXDocument* doc = ArchiveDocument(ar);
  // The old forms name the studiable's unit and bank entry: the frame reads them in its document.
  if (doc && !m_pDocument) m_pDocument = doc;

  if (q < 21) {
    const LONG bankId = ReadLong(ar);
    if (doc) {
      // The old forms hold an entry's id, so the bank is walked to turn it into a position. An id
      // not found leaves -1; without a document the id is read and dropped.
      m_nBankPosition = -1;
      int index = 0;
      for (POSITION pos = doc->m_Bank.GetHeadPosition(); pos; ++index)
        if (doc->m_Bank.GetNext(pos)->m_nId == bankId) {
          m_nBankPosition = index;
          break;
        }
    }
  }
  const LONG kind = ReadLong(ar);
  if (kind == 0) {
    CObject* p = ar.ReadObject(RUNTIME_CLASS(CKXPalette));
    AdoptArchivedPalette(static_cast<CKXPalette*>(p), ar);
  } else if (kind == 1) {
    const LONG index = ar.ReadInRange<LONG>(0, kStandardPaletteCount - 1, CArchiveException::badSchema);
    // The document's own slot is preferred, so that the frame shares its palette; the global
    // standard one serves when the document is absent or its list is too short.
    CKXPalette* p = doc && index < doc->m_Palettes.GetSize() ? doc->m_Palettes[index] : GetStandardPalette(index);
    if (p) SetPalette(p);
  } else {
    AfxThrowArchiveException(CArchiveException::badSchema, ar.m_strFileName);
  }
  m_NbColors = ReadLong(ar);
  m_WithScale = ReadFlag(ar);
  if (q > 21) m_bShowParameters = ReadFlag(ar);
  // Before schema 23 the Z display was a type, a flag and a height. These become a pending imposed
  // range, to be applied later with its unit.
  if (q < 23) {
    const LONG type = ReadLong(ar);
    const LONG flag = ReadLong(ar);
    double height = 0;
    ar >> height;
    m_pZDisplay->m_nDisplayType = type;
    m_pZDisplay->m_nRangeMode = flag ? 1 : 2;
    CString unit(u"mm");
    if (q < 4) {
      if (!IsMetricSystem()) height *= 25.4;
      if (const CKXObject* studiable = GetStudiable()) unit = StudiableGetLengthUnit(studiable, AXIS_Z);
    }
    m_pZDisplay->m_bImposedRangePending = TRUE;
    m_pZDisplay->m_dImposedRange = height;
    m_pZDisplay->m_strImposedRangeUnit = unit;
    m_pZDisplay->m_bInitialised = TRUE;
  }
  m_bScaleAffectsResults = ReadFlag(ar);
  int marker = ReadLong(ar);
  // Old indices are remapped before the range check, since the check is meant for the present
  // colour table.
  if (version >= 0 && version <= 5) RemapLegacyColorIndex(marker);
  if (marker < 0 || marker > kMaxFrameColorIndex) AfxThrowArchiveException(CArchiveException::badSchema, ar.m_strFileName);
  m_nScaleMarkerColor = marker;
  if (q > 1) m_nScaleMode = ReadLong(ar);
  if (q > 2) {
    // Each branch must consume its own number of fields: two longs before schema 20, then a flag
    // followed by the mode when set or by two longs when clear.
    if (q < 20) {
      ReadLong(ar), ReadLong(ar);
      m_nNormalizationMode = -1;
    } else if (ReadFlag(ar)) {
      m_nNormalizationMode = ReadLong(ar);
    } else {
      ReadLong(ar), ReadLong(ar);
      m_nNormalizationMode = -1;
    }
  }
  if (q > 22) {
    std::unique_ptr<CObject> z(ar.ReadOwnedObject(RUNTIME_CLASS(CZAxisDisplayPrefs)));
    if (!z) AfxThrowArchiveException(CArchiveException::badClass, ar.m_strFileName);
    m_pZDisplay.reset(static_cast<CZAxisDisplayPrefs*>(z.release()));
  }
  if (q > 23) {
    LONG colours[8];
    for (LONG& c : colours) ar >> c;
    for (int i = 0; i < 8; ++i) {
      int c = colours[i];
      if (version >= 0 && version <= 5) RemapLegacyColorIndex(c);
      if (c < 0 || c > kMaxFrameColorIndex) AfxThrowArchiveException(CArchiveException::badSchema, ar.m_strFileName);
      this->*kColourBlock[i] = c;
    }
    ApplyAxisStyle();
  }
  if (q > 4) {
    // Both old forms take 64 bytes: one block before schema 10, then two doubles (16 bytes) ahead
    // of the 48 reserved ones up to schema 22.
    if (q < 10) {
      model_archive::SkipBytes(ar, kOldStudyReserve, CArchiveException::endOfFile);
    } else {
      if (q < 23) {
        double lo = 0, hi = 0;
        ar >> lo >> hi;
        m_pZDisplay->SetUserMin(lo);
        m_pZDisplay->SetUserMax(hi);
      }
      model_archive::SkipBytes(ar, kStudyReserve, CArchiveException::endOfFile);
    }
  }
  // Cleared first, so that an early return or an exception leaves it FALSE; it turns TRUE only
  // after the whole results part was read.
  m_bResultsLoaded = FALSE;
  if (q < 6) return;

  // A descriptor takes at least a tag.
  const LONG count = ar.ReadInRange<LONG>(0, INT32_MAX);
  // Checked before the loop so that a corrupt count fails at once. The product is taken in 64 bits
  // because 2,000,000,000 * 2 would not fit a LONG.
  ar.CheckRemaining(static_cast<ULONGLONG>(count) * 2);
  // A study that gained results since the file was written keeps its newer ones after those read.
  TDisplayedValueDescriptorArray newer;
  // Deep copies, because the originals are deleted next. With 7 descriptors in the frame and 5 in
  // the file, entries 5 and 6 are kept and the array ends with 7 again.
  for (INT_PTR i = count; i < m_Descriptors.GetSize(); ++i)
    newer.Add(m_Descriptors[i] ? new CDisplayedValueDescriptor(*m_Descriptors[i]) : nullptr);
  DeleteObArrayElements(m_Descriptors);
  try {
    for (LONG i = 0; i < count; ++i) {
      CObject* d = ar.ReadOwnedObject(RUNTIME_CLASS(CDisplayedValueDescriptor));
      m_Descriptors.Add(static_cast<CDisplayedValueDescriptor*>(d));
    }
  } catch (...) {
    // The array holds raw pointers, so the copies must be freed by hand when a read throws.
    DeleteObArrayElements(newer);
    throw;
  }
  // Append hands over the pointers; RemoveAll then forgets them without deleting, leaving
  // m_Descriptors the one owner.
  m_Descriptors.Append(newer);
  newer.RemoveAll();

  const LONG lines = ReadLong(ar);
  const LONG columns = ReadLong(ar);
  m_pListText.reset();
  if (lines > 0 && columns > 0) {
    CObject* list = ar.ReadOwnedObject(RUNTIME_CLASS(CListText));
    if (!list) AfxThrowArchiveException(CArchiveException::badClass, ar.m_strFileName);
    m_pListText.reset(static_cast<CListText*>(list));
    // the counts ahead of the list must describe it: drawing indexes its formats by line and column
    const auto& formats = m_pListText->GetFormats();
    // The size is compared first: lines is above 0 here, so an empty list throws before front() is
    // evaluated.
    if (static_cast<LONG>(formats.size()) != lines || formats.front().GetCount() != columns)
      AfxThrowArchiveException(CArchiveException::badIndex, ar.m_strFileName);
  }
  m_bResultsLoaded = TRUE;
}
