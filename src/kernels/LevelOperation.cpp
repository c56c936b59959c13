/*
 * Stores the steps that select points for a fit and replays them into a mask. A step owns its
 * shape: copying clones it, the destructor deletes it, and loading replaces it.
 * BuildMaskFromLevelOperations starts with every point measured and applies the steps in array
 * order, each to the mask its predecessors left, so the order of the list matters. An exclude-all
 * step or a usable reference discards the effect of the steps before it.
 */
#include "LevelOperation.h"

#include <cstring>
#include <memory>
#include <new>

#include "Archive.h"
#include "KXBaseMatrix.h"
#include "MaskShapes.h"
#include "resource.h"

IMPLEMENT_SERIAL(CLevelOperation, CObject, VERSIONABLE_SCHEMA | 1)

namespace {
// Part of the stored layout: reading consumes as many bytes as writing produced, so another value
// would misplace whatever follows in archives already written.
constexpr int LEVELOP_RESERVED_BYTES = 64;
}  // namespace

CLevelOperation::CLevelOperation() : m_nMode(LEVELOP_NONE), m_pSnake(nullptr) {}

CLevelOperation::CLevelOperation(CSnake* pSnake, int nMode)
    : m_nMode(nMode), m_pSnake(nMode == LEVELOP_INVERT ? nullptr : pSnake) {}

// A dropped clone leaves the copied step without a shape, and BuildMaskFromLevelOperations returns
// null when such a step includes or excludes.
CSnake* CLevelOperation::CloneSnake(const CSnake* pSnake) {
  if (!pSnake) return nullptr;
  std::unique_ptr<CSnake> p(pSnake->Clone());
  // A clone of another class than the source would change what the step selects: dropped.
  if (!p || p->GetRuntimeClass() != pSnake->GetRuntimeClass()) return nullptr;
  return p.release();
}

CLevelOperation::CLevelOperation(const CLevelOperation& other)
    : CObject(), m_nMode(other.m_nMode), m_pSnake(CloneSnake(other.m_pSnake)) {}

CLevelOperation& CLevelOperation::operator=(const CLevelOperation& other) {
  if (this != &other) {
    // Cloning comes before the delete, so an exception while cloning leaves this step as it was.
    CSnake* p = CloneSnake(other.m_pSnake);
    delete m_pSnake;
    m_pSnake = p;
    m_nMode = other.m_nMode;
  }
  return *this;
}

CLevelOperation::~CLevelOperation() { delete m_pSnake; }

void CLevelOperation::Serialize(CArchive& ar) {
  BYTE reserved[LEVELOP_RESERVED_BYTES];
  if (ar.IsStoring()) {
    ar << static_cast<LONG>(m_nMode);
    ar.WriteObject(m_pSnake);
    std::memset(reserved, 0, sizeof reserved);
    ar.Write(reserved, sizeof reserved);
  } else {
    LONG nMode = 0;
    ar >> nMode;
    // Only a new shape object is accepted, so that no two steps end up owning one shape.
    CSnake* pSnake = static_cast<CSnake*>(ar.ReadOwnedObject(RUNTIME_CLASS(CSnake)));
    // The guard frees the new shape if reading the reserved bytes throws. The members change only
    // after the whole record is read, so a truncated archive leaves the step with its old mode and
    // shape.
    std::unique_ptr<CSnake> guard(pSnake);
    ar.EnsureRead(reserved, sizeof reserved);
    delete m_pSnake;
    m_pSnake = guard.release();
    m_nMode = nMode;
  }
}

namespace {

// Draws the shape on a separate mask and carries over just the cells inside it, so the result
// outside the shape keeps what earlier steps set. An include step alone therefore changes nothing
// on the all-measured start; after an exclude-all step it leaves only its shape measured.
void ApplyShape(CMask& result, const CSnake* pSnake, BYTE value, BYTE other) {
  CMask temp(result.GetNx(), result.GetNy());
  temp.Fill(other);
  RECT rc{0, 0, 0, 0};
  MaskSetFromSnake(temp, pSnake, rc, value, other);
  // The outline counts as inside.
  const UINT n = temp.GetCellCount();
  BYTE* t = temp.GetCells();
  for (UINT k = 0; k < n; ++k)
    if (t[k] == MASK_OUTLINE) t[k] = value;
  result.ReplaceWhereOtherEquals(temp, value, value);
}

}  // namespace

CMask* BuildMaskFromLevelOperations(const CKXObject* pStudiable, const CLevelOpArray& ops, const CMask* pReference,
                                    PFN_USER_MESSAGE pfnMessage) {
  if (!pStudiable) return nullptr;
  const CKXBaseMatrix* pMatrix = dynamic_cast<const CKXBaseMatrix*>(pStudiable);
  const int nx = pStudiable->GetNx();
  // A studiable that is not a matrix is treated as a single row.
  const int ny = pMatrix ? pMatrix->GetNy() : 1;
  if (nx <= 0 || ny <= 0) return nullptr;
  try {
    auto mask = std::make_unique<CMask>(nx, ny);
    mask->Fill(MASK_MEASURED);
    for (INT_PTR k = 0; k < ops.GetSize(); ++k) {
      const CLevelOperation* op = ops[k];
      if (!op) return nullptr;
      switch (op->m_nMode) {
        case LEVELOP_INCLUDE:
        case LEVELOP_EXCLUDE:
          if (!op->m_pSnake) return nullptr;
          if (op->m_nMode == LEVELOP_INCLUDE)
            ApplyShape(*mask, op->m_pSnake, MASK_MEASURED, MASK_NOT_MEASURED);
          else
            ApplyShape(*mask, op->m_pSnake, MASK_NOT_MEASURED, MASK_MEASURED);
          break;
        case LEVELOP_INVERT:
          // Measured and non-measured cells are swapped, with the outline value as a parking
          // place. Two direct replacements would merge both kinds into one.
          mask->ReplaceWhereOtherEquals(*mask, MASK_OUTLINE, MASK_NOT_MEASURED);
          mask->ReplaceWhereOtherEquals(*mask, MASK_NOT_MEASURED, MASK_MEASURED);
          mask->ReplaceWhereOtherEquals(*mask, MASK_MEASURED, MASK_OUTLINE);
          break;
        case LEVELOP_EXCLUDE_ALL:
          mask->Fill(MASK_NOT_MEASURED);
          break;
        // The reference is copied because later steps write into the mask, while pReference stays
        // unchanged for the caller.
        case LEVELOP_REFERENCE:
          // Without a usable reference the mask built so far is kept.
          if (pReference && pReference->GetNx() == nx && pReference->GetNy() == ny)
            mask = std::make_unique<CMask>(*pReference);
          break;
        default:
          break;
      }
    }
    return mask.release();
  } catch (const std::bad_alloc&) {
    TellUser(pfnMessage, IDS_ERR_NOT_ENOUGH_MEMORY, MB_OK, FALSE);
    return nullptr;
  }
}
