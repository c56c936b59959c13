// A bool value that also says which attributes it enables and disables.
#pragma once

#include "AttribDependents.h"
#include "AttribValue.h"

class AMBRULE_API CAttribValueBoolWithDependents : public CAttribValueBool {
 public:
  CAttribValueBoolWithDependents() = default;
  explicit CAttribValueBoolWithDependents(int b) : CAttribValueBool(b) {}
  CAttribValueBoolWithDependents(const CAttribValueBoolWithDependents&) = default;
  void Serialize(CArchive& ar, WORD wOptions) override;
  CAttribValue* Duplicate() const override { return new CAttribValueBoolWithDependents(*this); }
  // The held object is returned by reference, so edits reach this value at once.
  CAttribDependents& Dependents() override { return m_Dependents; }
  EATTRIBUTE_TYPES GetAttribType() const override { return ATTRIB_BOOL_WITH_DEPENDENTS; }
  CAttribValueBoolWithDependents& operator=(int b) {
    // The unforced Set may refuse the number, in which case the old value stays.
    Set(static_cast<LONG>(b), 0);
    return *this;
  }
  operator int() const {
    // Starting from 0 makes a failed Get read as false.
    LONG l = 0;
    Get(l);
    return l;
  }
  using CAttribValueBool::Dependents;

 private:
  // The defaulted copy constructor copies this too, so Duplicate carries the dependents along.
  CAttribDependents m_Dependents;
};
