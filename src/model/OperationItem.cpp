/*
 * Copies and archives one operation together with the selection shape it owns. Copies clone the
 * shape, so no two items delete the same one, and loading accepts the older, shorter schemas.
 */
#include "OperationItem.h"

#include "Archive.h"
#include "Mask.h"
#include "Snake.h"

IMPLEMENT_SERIAL(COperationItem, CObject, VERSIONABLE_SCHEMA | 3)

COperationItem::COperationItem() = default;
COperationItem::~COperationItem() = default;

COperationItem::COperationItem(const COperationItem& other)
    : CObject(), m_nOperation(other.m_nOperation), m_nParameter(other.m_nParameter),
      m_pShape(other.m_pShape ? other.m_pShape->Clone() : nullptr) {}

COperationItem& COperationItem::operator=(const COperationItem& other) {
  if (this != &other) {
    // The clone is made before reset deletes the old shape and before the other members change, so
    // an exception from Clone leaves this item as it was.
    m_pShape.reset(other.m_pShape ? other.m_pShape->Clone() : nullptr);
    m_nOperation = other.m_nOperation;
    m_nParameter = other.m_nParameter;
  }
  return *this;
}

void COperationItem::SetShape(CSnake* pShape) { m_pShape.reset(pShape); }

void COperationItem::Serialize(CArchive& ar) {
  constexpr UINT kReservedBytes = 64;
  BYTE reserved[kReservedBytes] = {};
  if (ar.IsStoring()) {
    ar.WriteObject(m_pShape.get());
    ar << m_nOperation << m_nParameter;
    ar.Write(reserved, kReservedBytes);
    return;
  }
  UINT nSchema = ar.GetObjectSchema();
  if (nSchema == static_cast<UINT>(-1)) nSchema = 3;  // called outside ReadObject: the current form
  // The item owns its shape: a back-reference to a shape read before is refused.
  m_pShape.reset(static_cast<CSnake*>(ar.ReadOwnedObject(RUNTIME_CLASS(CSnake))));
  ar >> m_nOperation;
  // Schema 1 data has no parameter; m_nParameter then keeps the value it had before the load.
  if (nSchema >= 2) ar >> m_nParameter;
  if (nSchema >= 3) ar.EnsureRead(reserved, kReservedBytes);
}
