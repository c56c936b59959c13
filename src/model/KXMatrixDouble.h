// A matrix of double samples.
#pragma once

#include "KXMatrix.h"

class CKXMatrixDouble : public CKXMatrix<double> {
  DECLARE_SERIAL(CKXMatrixDouble)
 public:
  CKXMatrixDouble(int nx, int ny) : CKXMatrix<double>(nx, ny) {}
  CKXMatrixDouble(const CKXMatrixDouble& other) : CKXMatrix<double>(other) {}
  ~CKXMatrixDouble() override = default;

  // Serial schema 1: the samples' archive form and nothing more.
  void Serialize(CArchive& ar) override { CKXMatrix<double>::Serialize(ar); }
  CKXObject* Clone() const override { return new CKXMatrixDouble(*this); }

 protected:
  CKXMatrixDouble() = default;
};
