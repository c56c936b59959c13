// Levelling steps: which points of a profile or surface take part in a fit, as a replayable list
// of steps (include or exclude the inside of a shape, invert, exclude all, back to a reference
// mask). Shapes are kept in fractions of the extent, so one list serves studiables of any size.
#pragma once

#include "Collections.h"
#include "KXObject.h"
#include "Mask.h"
#include "Snake.h"
#include "UserMessage.h"

enum ELevelOperationMode {
  LEVELOP_NONE = 0,
  LEVELOP_INCLUDE = 1,
  LEVELOP_EXCLUDE = 2,
  LEVELOP_INVERT = 3,
  LEVELOP_EXCLUDE_ALL = 4,
  LEVELOP_REFERENCE = 5,
};

class CLevelOperation : public CObject {
  DECLARE_SERIAL(CLevelOperation)
 public:
  CLevelOperation();
  // Takes the shape, except with the invert mode, which holds none (the shape stays the caller's).
  CLevelOperation(CSnake* pSnake, int nMode);
  CLevelOperation(const CLevelOperation& other);
  CLevelOperation& operator=(const CLevelOperation& other);
  ~CLevelOperation() override;

  // Schema 1: mode (int32), the shape as an object reference (null allowed), 64 reserved bytes.
  void Serialize(CArchive& ar) override;

  int GetMode() const { return m_nMode; }
  const CSnake* GetSnake() const { return m_pSnake; }

  int m_nMode;
  CSnake* m_pSnake;

 private:
  static CSnake* CloneSnake(const CSnake* pSnake);
};

class CLevelOpArray : public CArray<CLevelOperation*, CLevelOperation*> {};

// A new mask of the studiable's size from the steps, or null (no studiable, a null step, an include
// or exclude step without shape, memory exhaustion after message 293 to pfnMessage).
CMask* BuildMaskFromLevelOperations(const CKXObject* pStudiable, const CLevelOpArray& ops, const CMask* pReference,
                                    PFN_USER_MESSAGE pfnMessage);
