/*
 * Keeps a palette as control points and spreads them into colour ramps of a requested length.
 * BuildColourTable does the interpolation and GetColours copies a slice of its result. The same
 * points travel through document archives, profile settings and palette files, each with its own
 * reader and writer. The count m_nCtrlPoints is held beside the array, and the loops over points
 * are also bounded by the array size or fill in for what it lacks.
 */
#include "KXPalette.h"

#include <unistd.h>

#include "Archive.h"
#include "DocumentServices.h"
#include "File.h"
#include "ImagingHost.h"
#include "MessageBoxes.h"
#include "ModelArchive.h"
#include "ProfileAccess.h"
#include "RegularFile.h"
#include "WinGdi.h"
#include "afxres.h"
#include "Utilities.h"

// The versionable flag lets Serialize receive objects of an older schema and branch on it.
IMPLEMENT_SERIAL(CKXPalette, CObject, VERSIONABLE_SCHEMA | 2)

using namespace model_archive;

namespace {
// Bytes written after the points and skipped on reading; another value would shift whatever
// follows in the archive.
constexpr int kReserve = 64;
}  // namespace

CKXPalette::CKXPalette() : m_nCtrlPoints(0), m_nRefCount(0) {}

CKXPalette::CKXPalette(const CKXPalette& other)
    : CObject(), m_nCtrlPoints(other.m_nCtrlPoints), m_nRefCount(other.m_nRefCount) {
  m_arrCtrlPoints.Copy(other.m_arrCtrlPoints);
}

// Compares the count and the points in order; the reference count plays no part.
BOOL CKXPalette::IsEqual(const CKXPalette* p) const {
  if (!p || p->m_nCtrlPoints != m_nCtrlPoints) return FALSE;
  for (int k = 0; k < m_nCtrlPoints && k < m_arrCtrlPoints.GetSize() && k < p->m_arrCtrlPoints.GetSize(); ++k) {
    const TPaletteCtrlPoint &a = m_arrCtrlPoints[k], &b = p->m_arrCtrlPoints[k];
    if (a.nPosition != b.nPosition || a.nRed != b.nRed || a.nGreen != b.nGreen || a.nBlue != b.nBlue) return FALSE;
  }
  return TRUE;
}

// Copies the colours only: unlike the copy constructor, it leaves this object's reference count
// alone.
void CKXPalette::CopyFrom(const CKXPalette& other) {
  if (&other == this) return;
  m_nCtrlPoints = other.m_nCtrlPoints;
  m_arrCtrlPoints.Copy(other.m_arrCtrlPoints);
}

// Points are appended without sorting, so they must be added by ascending position;
// BuildColourTable skips a pair that runs backwards.
void CKXPalette::AddControlPoint(BYTE nPosition, BYTE nRed, BYTE nGreen, BYTE nBlue) {
  m_arrCtrlPoints.Add(TPaletteCtrlPoint{nPosition, nRed, nGreen, nBlue});
  ++m_nCtrlPoints;
}

// Writes n entries starting at nFirst, so the table must hold nFirst + n of them. The reserved
// byte of an entry is not touched.
BOOL CKXPalette::BuildColourTable(RGBQUAD* pTable, int n, int nFirst) const {
  if (!pTable || n <= 0) return TRUE;
  RGBQUAD* t = pTable + nFirst;
  auto put = [&](int i, double r, double g, double b) {
    t[i].rgbRed = BYTE(SaturatedLong(r));
    t[i].rgbGreen = BYTE(SaturatedLong(g));
    t[i].rgbBlue = BYTE(SaturatedLong(b));
  };
  int nPoints = std::min<int>(m_nCtrlPoints, static_cast<int>(m_arrCtrlPoints.GetSize()));
  if (nPoints <= 0) {
    for (int i = 0; i < n; ++i) {
      // Without points the result is a grey ramp: for 250 entries the grey equals the index, for
      // 256 the last one is 249.
      BYTE v = BYTE(static_cast<unsigned>(i) * 250u / static_cast<unsigned>(n));
      t[i].rgbRed = t[i].rgbGreen = t[i].rgbBlue = v;
    }
    return TRUE;
  }
  auto start = [&](int j) {
    // Scales a position of 0..255 to an entry: with 250 entries, position 128 gives 32000 / 255 =
    // 125, and position 255 gives 250, one past the end.
    return static_cast<int>(static_cast<unsigned>(n) * m_arrCtrlPoints[j].nPosition / 255u);
  };
  const TPaletteCtrlPoint& p0 = m_arrCtrlPoints[0];
  // Entries before the first point rise from black to its colour; if it starts at entry 0 the loop
  // does not run and nothing is divided.
  int e0 = start(0);
  for (int i = 0; i < e0 && i < n; ++i)
    put(i, i * (double(p0.nRed) / e0), i * (double(p0.nGreen) / e0), i * (double(p0.nBlue) / e0));
  for (int j = 0; j + 1 < nPoints; ++j) {
    int a = start(j), b = start(j + 1);
    // Two points on the same entry make a sharp colour edge, the next segment starting from the
    // second; skipping them also avoids a division by zero.
    if (a >= b) continue;
    const TPaletteCtrlPoint &c = m_arrCtrlPoints[j], &d = m_arrCtrlPoints[j + 1];
    for (int i = a; i < b && i < n; ++i) {
      double f = double(i - a) / (b - a);
      // Linear between the two points: red 0 at entry 0 and 255 at entry 250 give 51 at entry 50.
      // Entry b is left to the next segment, which starts with its exact colour.
      put(i, (i - a) * double(d.nRed - c.nRed) / (b - a) + c.nRed, (i - a) * double(d.nGreen - c.nGreen) / (b - a) + c.nGreen,
          (i - a) * double(d.nBlue - c.nBlue) / (b - a) + c.nBlue);
      (void)f;
    }
  }
  const TPaletteCtrlPoint& pl = m_arrCtrlPoints[nPoints - 1];
  // Entries from the last point on fade from its colour towards white. A last point at position
  // 255 starts at n, so there is no fade.
  int tl = start(nPoints - 1);
  for (int i = std::max(tl, 0); i < n; ++i) {
    double k = double(i - tl) / (256 - tl);
    t[i].rgbRed = BYTE(pl.nRed + SaturatedLong((i - tl) * double(255 - pl.nRed) / (256 - tl)));
    t[i].rgbGreen = BYTE(pl.nGreen + SaturatedLong((i - tl) * double(255 - pl.nGreen) / (256 - tl)));
    t[i].rgbBlue = BYTE(pl.nBlue + SaturatedLong((i - tl) * double(255 - pl.nBlue) / (256 - tl)));
    (void)k;
  }
  return TRUE;
}

// Builds the whole ramp even for a small slice, since a colour depends on the ramp length. With a
// ramp of 250, ten colours from 240 are accepted and eleven refused.
BOOL CKXPalette::GetColours(int nRamp, COLORREF* pDest, int nCount, int nFirst) const {
  if (!pDest || nRamp <= 0 || nFirst < 0 || nCount < 0 || nFirst + nCount > nRamp) return FALSE;
  std::vector<RGBQUAD> t;
  try {
    t.assign(static_cast<size_t>(nRamp), RGBQUAD{0, 0, 0, 0});
  } catch (const std::bad_alloc&) {
    return FALSE;
  }
  BuildColourTable(t.data(), nRamp, 0);
  for (int k = 0; k < nCount; ++k) {
    const RGBQUAD& q = t[static_cast<size_t>(nFirst + k)];
    pDest[k] = RGB(q.rgbRed, q.rgbGreen, q.rgbBlue);
  }
  return TRUE;
}

void CKXPalette::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    ar << static_cast<LONG>(m_nCtrlPoints) << static_cast<LONG>(m_nRefCount);
    for (int k = 0; k < m_nCtrlPoints; ++k) {
      // Points the array lacks are written as zeros, so the stored points match the count
      // announced above.
      TPaletteCtrlPoint p = k < m_arrCtrlPoints.GetSize() ? m_arrCtrlPoints[k] : TPaletteCtrlPoint{0, 0, 0, 0};
      BYTE b[4] = {p.nPosition, p.nRed, p.nGreen, p.nBlue};
      ar.Write(b, 4);
    }
    WriteZeros(ar, kReserve);
    return;
  }
  UINT nSchema = 1;
  // Documents before version 2 are read as schema 1 without asking the archive; a schema of -1
  // counts as 2.
  if (GetArchiveDocumentVersion(ar) >= 2) {
    nSchema = ar.GetObjectSchema();
    if (nSchema == static_cast<UINT>(-1)) nSchema = 2;
  }
  LONG n = 0, ref = 0;
  ar >> n >> ref;
  // Checked before SetSize, so that a damaged count cannot ask for a huge array.
  if (n < 0 || n > 0xFFFF) AfxThrowArchiveException(CArchiveException::badIndex, ar.m_strFileName);
  m_arrCtrlPoints.SetSize(n, 10);
  for (LONG k = 0; k < n; ++k) {
    BYTE b[4];
    ar.EnsureRead(b, 4);
    m_arrCtrlPoints[k] = TPaletteCtrlPoint{b[0], b[1], b[2], b[3]};
  }
  m_nCtrlPoints = n;
  m_nRefCount = ref;
  // Schema 1 has no reserve; skipping it there would swallow the data that follows.
  if (nSchema >= 2) SkipBytes(ar, kReserve, CArchiveException::endOfFile);
}

BOOL CKXPalette::SaveToProfile(const CString& strSection) const {
  std::vector<BYTE> bytes;
  for (int k = 0; k < m_nCtrlPoints && k < m_arrCtrlPoints.GetSize(); ++k) {
    const TPaletteCtrlPoint& p = m_arrCtrlPoints[k];
    bytes.insert(bytes.end(), {p.nPosition, p.nRed, p.nGreen, p.nBlue});
  }
  BOOL ok = ShellWriteProfileInt(strSection, u"NbCtrlPoints", m_nCtrlPoints);
  // The call stands before ok, so the points are written even when the count failed.
  ok = ShellWriteProfileBinary(strSection, u"ControlPoints", bytes.data(), static_cast<UINT>(bytes.size())) && ok;
  return ok;
}

BOOL CKXPalette::LoadFromProfile(const CString& strSection) {
  // The default of -1 tells a missing entry from a stored count of 0, which is valid.
  int n = static_cast<int>(ShellGetProfileInt(strSection, u"NbCtrlPoints", -1));
  if (n == -1 || n < 0) return FALSE;
  std::vector<BYTE> data;
  if (!ShellGetProfileBinary(strSection, u"ControlPoints", data)) return FALSE;
  // a value shorter than the count announces gives the points it holds, never more
  int have = static_cast<int>(std::min<size_t>(static_cast<size_t>(n), data.size() / 4));
  // Three points announced but 10 bytes stored give 10 / 4 = 2 points, the spare bytes ignored.
  m_arrCtrlPoints.SetSize(have);
  for (int k = 0; k < have; ++k)
    m_arrCtrlPoints[k] = TPaletteCtrlPoint{data[4 * k], data[4 * k + 1], data[4 * k + 2], data[4 * k + 3]};
  m_nCtrlPoints = have;
  return TRUE;
}

// Saving and loading share this name, so number 3 means Settings\Palettes\Custom3 for both.
static CString CustomSection(int n) {
  CString s;
  s.Format(u"Settings\\Palettes\\Custom%d", n);
  return s;
}

BOOL CKXPalette::SaveCustomPalette(const CKXPalette* p, int n) { return p && p->SaveToProfile(CustomSection(n)); }
BOOL CKXPalette::LoadCustomPalette(CKXPalette* p, int n) { return p && p->LoadFromProfile(CustomSection(n)); }

// The layout is a count byte, then position, red, green and blue per point: two points take 9
// bytes.
BOOL WritePaletteFileBytes(const CKXPalette& palette, std::vector<BYTE>& bytes) {
  int n = std::min<int>(palette.m_nCtrlPoints, static_cast<int>(palette.m_arrCtrlPoints.GetSize()));
  if (n > 255) n = 255;  // the count is one byte
  bytes.clear();
  bytes.push_back(BYTE(std::max(n, 0)));
  for (int k = 0; k < n; ++k) {
    const TPaletteCtrlPoint& p = palette.m_arrCtrlPoints[k];
    bytes.insert(bytes.end(), {p.nPosition, p.nRed, p.nGreen, p.nBlue});
  }
  return TRUE;
}

// The size is checked before the palette is changed, so refused data leaves it as it was. A count
// of 0 is accepted, and BuildColourTable then gives its grey ramp.
BOOL ReadPaletteFileBytes(CKXPalette& palette, const BYTE* pData, size_t nSize) {
  if (!pData || nSize < 1) return FALSE;
  int n = pData[0];
  if (nSize < 1 + 4 * static_cast<size_t>(n)) return FALSE;  // shorter than announced: refused
  if (n > 0) {
    palette.m_arrCtrlPoints.SetSize(n);
    for (int k = 0; k < n; ++k) {
      const BYTE* p = pData + 1 + 4 * k;
      palette.m_arrCtrlPoints[k] = TPaletteCtrlPoint{p[0], p[1], p[2], p[3]};
    }
  }
  palette.m_nCtrlPoints = n;
  return TRUE;
}

static BOOL AskPalettePath(BOOL bSave, CString& strPath, CWnd* pParent) {
  // A path given by the caller is used without a dialog; having no host counts as a cancelled one.
  if (!strPath.IsEmpty()) return TRUE;
  IImagingHost* h = GetImagingHost();
  if (!h) return FALSE;
  CString filter;
  filter.Format(u"Quorlands Palette (*%s)|*%s||", u".qpl", u".qpl");
  CString dir;
  int index = 1;
  return h->AskFileName(bSave, filter, u".qpl", dir, index, strPath, pParent);
}

BOOL CKXPalette::SaveToFile(CString strPath, CWnd* pParent) {
  if (!AskPalettePath(TRUE, strPath, pParent)) return FALSE;
  std::vector<BYTE> bytes;
  WritePaletteFileBytes(*this, bytes);
  try {
    CFile f(strPath, CFile::modeCreate | CFile::modeWrite);
    f.Write(bytes.data(), static_cast<UINT>(bytes.size()));
    f.Close();
  } catch (CException&) {
    MessageBoxById(AFX_IDP_FAILED_INVALID_FORMAT, MB_OK | MB_ICONEXCLAMATION, 0);
    return FALSE;
  }
  return TRUE;
}

BOOL CKXPalette::LoadFromFile(CString strPath, CWnd* pParent) {
  if (!AskPalettePath(FALSE, strPath, pParent)) return FALSE;
  // A FIFO, socket, device or folder is refused by name before any read could wait on it.
  CString error;
  const int fd = QOpenRegularFile(strPath, error);
  if (fd < 0) {
    // The choice of box rests on this wording, which must stay in step with the text
    // QOpenRegularFile reports.
    if (error.Find(u"not a regular file") >= 0)
      ShowMaskableMessageBox(error, MB_OK | MB_ICONEXCLAMATION, TRUE);
    else
      MessageBoxById(AFX_IDP_INVALID_FILENAME, MB_OK | MB_ICONEXCLAMATION, 0);
    return FALSE;
  }
  // Closes the descriptor on each way out. It is declared before f, so f is destroyed first, while
  // the descriptor is still open.
  struct CloseOnExit {
    int fd;
    ~CloseOnExit() { ::close(fd); }
  } closer{fd};
  CFile f(fd);
  try {
    ULONGLONG len = f.GetLength();
    // 1 + 4 * 255 = 1021 bytes is the largest palette a count byte can announce; anything beyond
    // is not read.
    if (len > 1 + 4 * 255) len = 1 + 4 * 255;
    std::vector<BYTE> bytes(static_cast<size_t>(len));
    UINT got = len ? f.Read(bytes.data(), static_cast<UINT>(len)) : 0;
    // Passes the bytes really read, not the file length, so a short read is refused.
    if (!ReadPaletteFileBytes(*this, bytes.data(), got)) {
      MessageBoxById(AFX_IDP_FAILED_INVALID_FORMAT, MB_OK | MB_ICONEXCLAMATION, 0);
      return FALSE;
    }
  } catch (CException&) {
    MessageBoxById(AFX_IDP_FAILED_INVALID_FORMAT, MB_OK | MB_ICONEXCLAMATION, 0);
    return FALSE;
  }
  return TRUE;
}
