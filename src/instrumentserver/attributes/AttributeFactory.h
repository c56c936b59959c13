// Creates an empty value of the kind that a type code or an attribute name's type chain names.
#pragma once

#include "AttribValue.h"

class AMBRULE_API CAttributeFactory {
 public:
  // A plain CAttribValue (type code 0) for a code or a name without a kind.
  static CAttribValue* CreateValueContainer(int nCode);
  static CAttribValue* CreateValueContainer(const CRodizName& name);

 private:
  CAttributeFactory() = default;
};
