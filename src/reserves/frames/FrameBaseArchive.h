// A frame's base part in its archive, stored or read: the base class's record, then the base's own
// fields, which come before the class's own fields.
#pragma once

#include "Archive.h"

template <class TBase>
void SerializeFrameBase(CArchive& ar, TBase& frame) {
  ar.SerializeClass(frame.TBase::GetRuntimeClass());
  frame.TBase::Serialize(ar);
}
