// One step of a list of local operations on a studiable: a selection shape and the operation (with
// its parameter) to apply inside it. The operator that owns the list gives the codes their meaning.
#pragma once

#include <memory>

#include "Object.h"
#include "WinTypes.h"

class CArchive;
class CSnake;

class COperationItem : public CObject {
  DECLARE_SERIAL(COperationItem)
 public:
  COperationItem();
  // Copies hold their own clone of the shape.
  COperationItem(const COperationItem& other);
  COperationItem& operator=(const COperationItem& other);
  ~COperationItem() override;

  // Serial schema 3: the shape as a CSnake object reference (null allowed), operation, parameter
  // (schema 2 on), 64 reserved bytes (schema 3 on).
  void Serialize(CArchive& ar) override;

  CSnake* GetShape() const { return m_pShape.get(); }
  // Takes ownership; the shape held before is deleted.
  void SetShape(CSnake* pShape);

  LONG m_nOperation = 0;
  LONG m_nParameter = 0;

 private:
  std::unique_ptr<CSnake> m_pShape;
};
