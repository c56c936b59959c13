#include "FormatReaders.h"

#include "Array.h"
#include "KXObject.h"
#include "VelkBridge.h"

namespace {

// The own surface files: the bridge, not a foreign reader.
TLoadResult LoadVelk(TLoadCall& c) {
  CKXObject* p = LoadVelkFile(c.strPath, c.bSilent, 1, 1);
  if (p == nullptr) return {};
  c.results.Add(p);
  return {true, 0};
}

}  // namespace

const TReader& FormatReader(EReader r) {
  static const TReaderTable table = [] {
    TReaderTable t;
    t.fill(TReader{"", nullptr, nullptr});
    t[R_VELK] = {"Velk", IsVelkFile, LoadVelk};
    RegisterFormatReaders(t);
    return t;
  }();
  return table[r];
}
