// How a raw sample becomes the height a frame shows (its display unit and origin). The Z display
// settings of the views implement it; kernels that report heights take it as an argument.
#pragma once

#include "KXMatrix16.h"

class IZDisplayConversion {
 public:
  virtual ~IZDisplayConversion() = default;
  virtual double RawToDisplayValue(const CKXMatrix16& studiable, LONG raw) const = 0;
};

// The height in the studiable's own Z length unit: raw * Z step / Z ratio + Z offset.
class CZLengthUnitConversion : public IZDisplayConversion {
 public:
  double RawToDisplayValue(const CKXMatrix16& studiable, LONG raw) const override {
    return raw * studiable.m_dZStep / studiable.m_dZRatio + studiable.m_dZOffset;
  }
};
