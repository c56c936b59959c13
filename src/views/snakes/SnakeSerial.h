// The constructors and the archive part of a shape class that adds no field of its own: the kind
// code, then the class reference of its archive base, the base's part and the 64 reserved bytes
// (read from schema 2 on, or always).
#pragma once

#include "Archive.h"

#define SNAKE_CLASS_WITHOUT_FIELDS(Class, Base, Kind, bAlwaysReserved)                                     \
  Class::Class() { m_nKind = Kind; }                                                                        \
  Class::Class(const RECT* pLimits, int bMarkHandles, int bInnerMargin, int nZoomX, int nZoomY,             \
               CRealPoint ptStart)                                                                          \
      : Base(pLimits, bMarkHandles, bInnerMargin, nZoomX, nZoomY, ptStart) {                                \
    m_nKind = Kind;                                                                                         \
  }                                                                                                         \
  void Class::Serialize(CArchive& ar) {                                                                     \
    const UINT nSchema = SerializeArchiveBase(ar, RUNTIME_CLASS(Base));                                     \
    Base::Serialize(ar);                                                                                    \
    SerializeReserved(ar, nSchema, bAlwaysReserved);                                                        \
  }
