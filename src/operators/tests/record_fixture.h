// Operator records made by hand for the tests of old schemas and hostile input, a document saved
// and opened again, and operator commands run with a scripted dialog.
#pragma once

#include <functional>
#include <memory>

#include "Archive.h"
#include "KXDocument.h"
#include "ModelArchive.h"
#include "Operator.h"
#include "OperatorCommands.h"
#include "operator_fixture.h"
#include "Snake.h"
#include "objects_fixture.h"

namespace op_test {

// The class records and the object as the archive maps them, then the base record with input id 1.
// The class record carries the current schema; SetRecordSchema puts another one in its place.
inline void WriteOperatorHead(CArchive& ar, CRuntimeClass* pClass) {
  static CSnake s_placeholder;
  ar.WriteClass(pClass);
  ar.MapObject(&s_placeholder);
  ar.WriteClass(RUNTIME_CLASS(COperator));
  ar << DWORD(1) << DWORD(1) << DWORD(0);
  model_archive::WriteZeros(ar, 64);
}

inline void SetOperatorRecordSchema(objects_test::Bytes& bytes, unsigned nSchema) {
  bytes[2] = static_cast<BYTE>(nSchema & 0xFF);
  bytes[3] = static_cast<BYTE>(nSchema >> 8);
}

// The operator read from its record, bound to the document.
template <class T>
std::unique_ptr<T> ReadOperatorRecord(const objects_test::Bytes& bytes, CKXDocument* pDocument) {
  std::unique_ptr<T> op;
  objects_test::Load(bytes, [&](CArchive& ar) {
    ar.m_pDocument = pDocument;
    op.reset(dynamic_cast<T*>(ar.ReadObject(RUNTIME_CLASS(COperator))));
  });
  return op;
}

// The cause of the archive error that reading the record throws (or none).
inline int OperatorRecordCause(const objects_test::Bytes& bytes, CKXDocument* pDocument) {
  return objects_test::ArchiveCause([&] { ReadOperatorRecord<COperator>(bytes, pDocument); });
}

inline objects_test::Bytes StoreOperator(const COperator& op) {
  return objects_test::Store([&](CArchive& ar) { ar.WriteObject(&op); });
}

// The document's bank as saved.
inline objects_test::Bytes SaveBank(CKXDocument& doc) {
  return objects_test::Store([&](CArchive& ar) {
    ar.m_pDocument = &doc;
    doc.m_Bank.Serialize(ar);
  });
}

// Opens a saved bank into the document and rebuilds its operators.
inline BOOL OpenBank(const objects_test::Bytes& bytes, CKXDocument& doc) {
  objects_test::Load(bytes, [&](CArchive& ar) {
    ar.m_pDocument = &doc;
    doc.m_Bank.Serialize(ar);
  });
  BOOL bContinue = TRUE;
  return doc.RebuildOperators(&bContinue);
}

// Runs the command on the document's current studiable, its dialog answered by fill; the first new
// bank entry's studiable, or null.
template <class TRecord>
CKXObject* RunScripted(CKXDocument& doc, CScriptedHost& host, UINT nCommand, const std::function<void(TRecord&)>& fill) {
  host.m_script = [fill](COperatorDialogRecord& r) {
    fill(dynamic_cast<TRecord&>(r));
    return TRUE;
  };
  const INT_PTR before = doc.m_Bank.GetCount();
  if (!RunOperatorCommand(&doc, nCommand, nullptr)) return nullptr;
  return doc.m_Bank.FindStudiableById(static_cast<int>(before) + 1);
}

// Prepares, defines (dialog answered by fill) and runs an operator of the class on a bank input;
// null when a step fails.
template <class TOperator, class TRecord>
std::unique_ptr<TOperator> DefineAndRun(CScriptedHost& host, int nInputId, const std::function<void(TRecord&)>& fill) {
  host.m_script = [fill](COperatorDialogRecord& r) {
    fill(dynamic_cast<TRecord&>(r));
    return TRUE;
  };
  auto op = std::make_unique<TOperator>(static_cast<UINT>(nInputId));
  if (!op->InitOperator(FALSE) || !op->DefineOperator(nullptr) || !op->RunOperator() || op->m_lstResults.GetSize() < 1)
    return nullptr;
  return op;
}

}  // namespace op_test
