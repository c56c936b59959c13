/*
 * Builds studiables and masks that stand for missing data, converts between masks, labelled
 * matrices and two-level images, and cuts margins off matrices and masks. A placeholder matrix
 * combines zero samples, a mask with every point non-measured and a flag for no usable heights;
 * the empty studiables other than the binary image are built from it. Both matrix crops share one
 * row copier, which can give back the source's memory as it goes. The point array owns the points
 * it holds through untyped pointers.
 */
#include "Placeholders.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "DiscMatrix.h"
#include "Exceptions.h"

namespace {

template <class M = CKXMatrix16>
std::unique_ptr<M> NewPlaceholderMatrix(int nx, int ny) {
  auto p = std::make_unique<M>(nx, ny);
  std::fill(p->GetSamples(), p->GetSamples() + p->GetSampleCount(), 0);
  auto pMask = std::make_unique<CMask>(nx, ny);
  pMask->Fill(MASK_NOT_MEASURED);
  p->SetMask(pMask.release());
  p->FillNonMeasuredWithMinimum();
  // Set last: filling with the minimum clears the flag.
  p->SetNoUsableHeights(TRUE);
  return p;
}

// The sum is done in 64 bits so that huge margins cannot wrap. Of 10 points, margins 4 and 5 leave
// one and pass, while 5 and 5 are refused.
bool MarginsLeaveSomething(int n, int a, int b) { return a >= 0 && b >= 0 && static_cast<long long>(n) - a - b >= 1; }

}  // namespace

std::unique_ptr<CKXObject> CreateEmptyStudiable(int nKind) {
  try {
    switch (nKind) {
      case STUDIABLE_PROFILE: return NewPlaceholderMatrix(PLACEHOLDER_NX, 1);
      case STUDIABLE_SURFACE: return NewPlaceholderMatrix(PLACEHOLDER_NX, PLACEHOLDER_NY);
      case STUDIABLE_DISC: {
        // Radius along X, the angle along Y: eight angles over a turn.
        auto p = NewPlaceholderMatrix<CDiscMatrix>(PLACEHOLDER_NX, PLACEHOLDER_NY);
        p->SetStepUnit(AXIS_Y, u"\u00B0");
        p->SetLengthUnit(AXIS_Y, u"\u00B0");
        p->SetUnitRatio(AXIS_Y, 1.0);
        // Eight rows are 45 degrees apart, so the last is at 315 and the turn does not repeat its
        // first angle.
        p->SetStep(AXIS_Y, 360.0 / PLACEHOLDER_NY);
        return p;
      }
      // No mask is attached here: the flag alone marks the image as empty.
      case STUDIABLE_BINARY_IMAGE: {
        auto p = std::make_unique<CBinaryMatrix>(PLACEHOLDER_NX, PLACEHOLDER_NY);
        std::fill(p->GetSamples(), p->GetSamples() + p->GetSampleCount(), BINARY_CLEARED);
        p->RecomputeZRange();
        p->SetNoUsableHeights(TRUE);
        return p;
      }
      case STUDIABLE_PROFILE_SERIES:
      case STUDIABLE_SURFACE_SERIES: {
        const int ny = nKind == STUDIABLE_PROFILE_SERIES ? 1 : PLACEHOLDER_NY;
        auto pSeries = std::make_unique<CKXMatrix16Series>(2);
        for (int i = 0; i < 2; ++i) pSeries->SetMember(i, NewPlaceholderMatrix(PLACEHOLDER_NX, ny).release());
        pSeries->SetNoUsableHeights(TRUE);
        return pSeries;
      }
      default: return nullptr;
    }
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

std::unique_ptr<CKXObject> CloneForNonMeasuredPoints(const CKXObject* pStudiable, BOOL bClone) {
  if (pStudiable == nullptr) return nullptr;
  // Without bClone only the type of the source counts: the result has the fixed placeholder size
  // and none of the source's data.
  if (!bClone) return CreateEmptyStudiable(pStudiable->GetStudiableType());
  try {
    std::unique_ptr<CKXObject> pClone(pStudiable->Clone());
    if (pClone) pClone->SetNoUsableHeights(TRUE);
    return pClone;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

// Unlike in CreateEmptyStudiable, the members get the caller's size but no mask or fill here, and
// exhausted memory is thrown to the caller. A negative count gives an empty series.
std::unique_ptr<CKXMatrix16Series> NewPlaceholderSeries(int nCount, int nx, int ny) {
  auto pSeries = std::make_unique<CKXMatrix16Series>(std::max(nCount, 0));
  for (int i = 0; i < nCount; ++i) {
    auto p = std::make_unique<CKXMatrix16>(nx, ny);
    p->SetNoUsableHeights(TRUE);
    pSeries->SetMember(i, p.release());
  }
  pSeries->SetNoUsableHeights(TRUE);
  return pSeries;
}

std::unique_ptr<CBinaryMatrix> LabelMaskRegions(const CMask* pMask, BYTE value) {
  if (pMask == nullptr) return nullptr;
  auto p = std::make_unique<CBinaryMatrix>(pMask->GetNx(), pMask->GetNy());
  for (int y = 0; y < pMask->GetNy(); ++y)
    for (int x = 0; x < pMask->GetNx(); ++x) p->At(x, y) = pMask->Cell(x, y) == value ? BINARY_SET : BINARY_CLEARED;
  p->LabelRegions();
  return p;
}

// The cleared border surrounds a region that touches the edge: a 5 x 4 matrix with border 2
// becomes 9 x 8, and its point (0, 0) moves to (2, 2).
std::unique_ptr<CBinaryMatrix> LabelToBinary(const CKXMatrix<LONG>* pMatrix, LONG value, int nBorder) {
  if (pMatrix == nullptr) return nullptr;
  nBorder = std::max(nBorder, 0);
  auto p = std::make_unique<CBinaryMatrix>(pMatrix->m_nx + 2 * nBorder, pMatrix->m_ny + 2 * nBorder);
  std::fill(p->GetSamples(), p->GetSamples() + p->GetSampleCount(), BINARY_CLEARED);
  for (int y = 0; y < pMatrix->m_ny; ++y)
    for (int x = 0; x < pMatrix->m_nx; ++x)
      if (pMatrix->At(x, y) == value) p->At(x + nBorder, y + nBorder) = BINARY_SET;
  p->RecomputeZRange();
  return p;
}

std::unique_ptr<CMask> MaskFromLabel(const CKXMatrix<LONG>* pMatrix, LONG value) {
  if (pMatrix == nullptr) return nullptr;
  auto pMask = std::make_unique<CMask>(pMatrix->m_nx, pMatrix->m_ny);
  pMask->Fill(MASK_MEASURED);
  for (int y = 0; y < pMatrix->m_ny; ++y) {
    // A mask has a frame of one cell around its points, so its row starts are found apart from
    // those of the matrix.
    BYTE* cells = pMask->GetCells() + pMask->CellIndex(0, y);
    const LONG* row = pMatrix->GetSamples() + static_cast<std::size_t>(y) * pMatrix->m_nx;
    for (int x = 0; x < pMatrix->m_nx; ++x)
      if (row[x] == value) cells[x] = MASK_NOT_MEASURED;
  }
  return pMask;
}

void FillSamplesWithByte(CKXMatrix<LONG>* pMatrix, BYTE value) {
  if (pMatrix == nullptr) return;
  // Repeats the byte four times: 1 gives 0x01010101, or 16843009. Values from 128 set the sign
  // bit, and memcpy keeps the bits as they are.
  const DWORD dw = 0x01010101u * value;
  LONG v;
  std::memcpy(&v, &dw, sizeof v);
  std::fill(pMatrix->GetSamples(), pMatrix->GetSamples() + pMatrix->GetSampleCount(), v);
}

namespace {

// The copy of both crops; with bRelease, the source's rows are handed back once copied.
std::unique_ptr<CKXMatrix16> CropRows(CKXMatrix16* pMatrix, int nLeft, int nRight, int nTop, int nBottom,
                                      bool bRelease) {
  if (pMatrix == nullptr) return nullptr;
  if (!MarginsLeaveSomething(pMatrix->m_nx, nLeft, nRight) || !MarginsLeaveSomething(pMatrix->m_ny, nTop, nBottom))
    return nullptr;
  const int nx = pMatrix->m_nx - nLeft - nRight;
  const int ny = pMatrix->m_ny - nTop - nBottom;
  auto p = std::make_unique<CKXMatrix16>(nx, ny);
  p->CopyHeader(pMatrix, FALSE);
  LONG* samples = pMatrix->GetSamples();
  const std::size_t nRow = static_cast<std::size_t>(pMatrix->m_nx);
  constexpr int kRows = 64;  // rows copied between two releases
  for (int y0 = 0; y0 < ny; y0 += kRows) {
    const int y1 = std::min(ny, y0 + kRows);
    for (int y = y0; y < y1; ++y) {
      const LONG* src = samples + static_cast<std::size_t>(y + nTop) * nRow + nLeft;
      std::copy(src, src + nx, p->GetSamples() + static_cast<std::size_t>(y) * nx);
    }
    // Everything above the next row to copy is no longer read (the top margin included).
    if (bRelease) {
      // With a top margin of 10, the first full block releases rows 0 to 73 and the next starts at
      // row 74; released rows must not be read again.
      const std::size_t nFrom = y0 == 0 ? 0 : static_cast<std::size_t>(y0 + nTop) * nRow;
      ReleaseSampleStoragePages(samples + nFrom, (static_cast<std::size_t>(y1 + nTop) * nRow - nFrom) * sizeof(LONG));
    }
  }
  p->RecomputeZRange();
  return p;
}

}  // namespace

// The cast only serves the shared copier, which does not write to the source when bRelease is
// false.
std::unique_ptr<CKXMatrix16> CropMatrix16(const CKXMatrix16* pMatrix, int nLeft, int nRight, int nTop, int nBottom) {
  return CropRows(const_cast<CKXMatrix16*>(pMatrix), nLeft, nRight, nTop, nBottom, false);
}

// The source is consumed even when the margins are refused and null comes back.
std::unique_ptr<CKXMatrix16> CropMatrix16(std::unique_ptr<CKXMatrix16> pMatrix, int nLeft, int nRight, int nTop,
                                          int nBottom) {
  return CropRows(pMatrix.get(), nLeft, nRight, nTop, nBottom, true);
}

std::unique_ptr<CMask> CropMask(const CMask* pMask, int nLeft, int nRight, int nTop, int nBottom) {
  if (pMask == nullptr) return nullptr;
  if (!MarginsLeaveSomething(pMask->GetNx(), nLeft, nRight) || !MarginsLeaveSomething(pMask->GetNy(), nTop, nBottom))
    return nullptr;
  const int nx = pMask->GetNx() - nLeft - nRight;
  const int ny = pMask->GetNy() - nTop - nBottom;
  auto p = std::make_unique<CMask>(nx, ny);
  // Runs from -1 to nx and ny to fill the frame too, which takes the source cells just outside the
  // cut.
  for (int y = -1; y <= ny; ++y)
    for (int x = -1; x <= nx; ++x) p->Cell(x, y) = pMask->Cell(x + nLeft, y + nTop);
  return p;
}

CPointArray::~CPointArray() { DeleteAll(); }

// The cast gives delete the real type, so each entry must be a CPoint made with new.
void CPointArray::DeleteAll() {
  for (INT_PTR i = 0; i < GetSize(); ++i) delete static_cast<CPoint*>(GetAt(i));
  RemoveAll();
}

void CPointArray::RemoveAndDelete(INT_PTR nIndex) {
  if (nIndex < 0 || nIndex >= GetSize()) AfxThrowInvalidArgException();
  CPoint* p = static_cast<CPoint*>(GetAt(nIndex));
  // Removed before the delete, so that the array never holds a dead pointer.
  RemoveAt(nIndex);
  delete p;
}

void CPointArray::PopLast(CPoint& point) {
  if (GetSize() == 0) AfxThrowInvalidArgException();
  CPoint* p = static_cast<CPoint*>(GetAt(GetSize() - 1));
  point = *p;
  RemoveAt(GetSize() - 1);
  delete p;
}

// The caller owns the raw pointer. Unlike the placeholders above, the matrix is not given the flag
// for no usable heights here.
CKXMatrix16* NewNonMeasuredMatrix(int nx, int ny) {
  if (nx <= 0 || ny <= 0) return nullptr;
  auto* m = new CKXMatrix16(nx, ny);
  std::fill(m->GetSamples(), m->GetSamples() + m->GetSampleCount(), 0);
  m->SetZRange(0, 0);
  auto* mask = new CMask(nx, ny);
  mask->Fill(MASK_NOT_MEASURED);
  m->SetMask(mask);
  return m;
}
