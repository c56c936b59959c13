/*
 * Holds the chosen source of a custom texture and turns it into a bitmap on request. Serialize and
 * CopyFrom fill the fields, IsDifferent compares two sets of them, and MakeBitmap reads the fields
 * without changing them. The object owns m_pStudiable, so both ways of replacing it build the new
 * matrix first and delete the old one last. The picture is held through CIPicture and compared by
 * identity, while the studiable is compared by content.
 */
#include "GLCustomTextureParams.h"

#include <algorithm>
#include <memory>

#include "Archive.h"
#include "DC.h"
#include "DIB.h"
#include "KXMatrix16.h"
#include "Picture.h"
#include "StudiableImages.h"
#include "ZAxisDisplayPrefs.h"

IMPLEMENT_SERIAL(CGLCustomTextureParams, CObject, VERSIONABLE_SCHEMA | 2)

CGLCustomTextureParams::~CGLCustomTextureParams() { delete m_pStudiable; }

void CGLCustomTextureParams::Serialize(CArchive& ar) {
  // Stored as zeros. On loading the same 64 bytes are read and dropped, so that the archive stands
  // at the start of whatever follows this object.
  BYTE reserved[64] = {};
  if (ar.IsStoring()) {
    ar << INT32(m_nKind) << INT32(m_nSelection1) << INT32(m_nSelection2) << m_strPath;
    m_Picture.Serialize(ar);
    ar << static_cast<const CObject*>(m_pStudiable);
    ar.Write(reserved, sizeof(reserved));
    return;
  }
  const UINT nSchema = ar.GetObjectSchema();
  if (nSchema != 1 && nSchema != 2) AfxThrowArchiveException(CArchiveException::badSchema);
  // Everything is read into locals and the members are set only after the last read, so an archive
  // exception halfway leaves the object as it was.
  INT32 kind = 0, s1 = 0, s2 = 0;
  CString strPath;
  ar >> kind >> s1 >> s2 >> strPath;
  CIPicture picture;
  picture.Serialize(ar);
  std::unique_ptr<CKXMatrix16> studiable;
  if (nSchema == 2) {
    // The smart pointer holds the object while its class is checked, so one of the wrong class is
    // freed when the exception leaves. A stored null is valid and leaves no studiable.
    std::unique_ptr<CObject> object(ar.ReadOwnedObject(nullptr));
    if (object) {
      if (!object->IsKindOf(RUNTIME_CLASS(CKXMatrix16))) AfxThrowArchiveException(CArchiveException::badClass);
      studiable.reset(static_cast<CKXMatrix16*>(object.release()));
    }
  } else if (kind != 3) {
    // Schema 1 carries no studiable, so kinds 1 and 2 would have nothing to show: a stored 2 loads
    // as 0, a stored 3 stays 3.
    kind = 0;
  }
  ar.EnsureRead(reserved, sizeof(reserved));
  m_nKind = kind;
  m_nSelection1 = s1;
  m_nSelection2 = s2;
  m_strPath = strPath;
  m_Picture = picture;
  delete m_pStudiable;
  m_pStudiable = studiable.release();
}

void CGLCustomTextureParams::CopyFrom(const CGLCustomTextureParams& other) {
  if (&other == this) return;
  m_nKind = other.m_nKind;
  m_nSelection1 = other.m_nSelection1;
  m_nSelection2 = other.m_nSelection2;
  m_strPath = other.m_strPath;
  m_Picture = other.m_Picture;
  CKXMatrix16* copy = nullptr;
  if (other.m_pStudiable) {
    // Cloned before the old matrix is deleted. A clone that is not a CKXMatrix16 is freed by the
    // smart pointer, and this object then ends up without a studiable.
    std::unique_ptr<CKXObject> clone(other.m_pStudiable->Clone());
    copy = dynamic_cast<CKXMatrix16*>(clone.get());
    if (copy) clone.release();
  }
  delete m_pStudiable;
  m_pStudiable = copy;
}

namespace {

// The studiables as textures see them: their grid, steps and heights. A copy is the same source.
bool SameStudiable(const CKXMatrix16* a, const CKXMatrix16* b) {
  // Also covers two null pointers; past this line a single null means different.
  if (a == b) return true;
  if (!a || !b || a->GetNx() != b->GetNx() || a->GetNy() != b->GetNy()) return false;
  // The steps as lengths: the same step may be written in another unit.
  for (SHORT axis : {AXIS_X, AXIS_Y, AXIS_Z})
    if (a->GetStepMm(axis) != b->GetStepMm(axis)) return false;
  return std::equal(a->GetSamples(), a->GetSamples() + a->GetSampleCount(), b->GetSamples());
}

}  // namespace

BOOL CGLCustomTextureParams::IsDifferent(const CGLCustomTextureParams& other) const {
  // The pictures are compared as objects, not by their pixels: a copy made by CopyFrom counts as
  // equal, the same file loaded twice does not.
  return m_nKind != other.m_nKind || m_nSelection1 != other.m_nSelection1 || m_nSelection2 != other.m_nSelection2 ||
         m_strPath != other.m_strPath || m_Picture.GetPicture() != other.m_Picture.GetPicture() ||
         !SameStudiable(m_pStudiable, other.m_pStudiable);
}

BOOL CGLCustomTextureParams::MakeBitmap(CBitmap* pBitmap, const CKXPalette* pPalette) const {
  if (!pBitmap) return FALSE;
  // Emptied first, so every failure below ends with no handle and returns FALSE, and Attach finds
  // the bitmap free.
  pBitmap->DeleteObject();
  // Within 0 to 2 the studiable decides, not the kind: without one the bitmap stays empty.
  if (m_nKind >= 0 && m_nKind <= 2) {
    if (m_pStudiable) {
      CZAxisDisplayPrefs prefs;
      InitZAxisDisplayPrefs(m_pStudiable, prefs);
      std::unique_ptr<CDIB> image(MakeSurfaceImage(&prefs, 1, 1, nullptr, 0, 0, m_pStudiable));
      if (image) {
        ApplyPaletteToDIB(250, pPalette, image.get());
        // Detach passes the handle on, so deleting the CDIB does not destroy the bitmap now held
        // by the caller.
        pBitmap->Attach(image->Detach());
      }
    }
  } else if (m_nKind == 3 && m_Picture.HasPicture()) {
    CDC dc;
    if (dc.CreateCompatibleDC(nullptr)) {
      SIZE size = m_Picture.GetPicture()->GetSize();
      // The picture gives its size in hundredths of a millimetre: 2540 units are one inch, thus 96
      // pixels on a 96 dpi DC.
      dc.HIMETRICtoDP(&size);
      std::unique_ptr<CDIB> dib(size.cx > 0 && size.cy > 0 ? NewDIB(size.cx, size.cy, 32) : nullptr);
      if (dib) {
        CBitmap* old = dc.SelectObject(dib.get());
        const BOOL drawn = m_Picture.GetPicture()->Render(&dc, RECT{0, 0, size.cx, size.cy});
        // The bitmap must leave the DC before it is handed over, as GDI cannot select it into
        // another DC while it is still selected here.
        dc.SelectObject(old);
        if (drawn) pBitmap->Attach(dib->Detach());
      }
    }
  }
  return pBitmap->GetSafeHandle() != nullptr;
}
