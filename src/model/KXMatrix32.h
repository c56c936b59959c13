// A matrix of 32-bit integer samples with the behaviour of CKXMatrix<LONG> alone.
#pragma once

#include "KXMatrix.h"

class CKXMatrix32 : public CKXMatrix<LONG> {
  DECLARE_SERIAL(CKXMatrix32)
 public:
  CKXMatrix32(int nx, int ny) : CKXMatrix<LONG>(nx, ny) {}
  CKXMatrix32(const CKXMatrix32& other) : CKXMatrix<LONG>(other) {}
  ~CKXMatrix32() override = default;

  // Serial schema 1: the samples' archive form and nothing more.
  void Serialize(CArchive& ar) override { CKXMatrix<LONG>::Serialize(ar); }
  CKXObject* Clone() const override { return new CKXMatrix32(*this); }

 protected:
  CKXMatrix32() = default;
};
