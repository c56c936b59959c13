// The dialog tests' operators: made on a studiable of a document's bank, as the program makes them.
#pragma once

#include <memory>

#include "KXDocument.h"

// Puts the studiable into the document's bank and makes an operator of it bound to that document.
template <class TOperator>
std::unique_ptr<TOperator> OperatorInDocument(CKXDocument& doc, CKXObject* pStudiable) {
  doc.AddToBank(nullptr, pStudiable, FALSE);
  auto op = std::make_unique<TOperator>(static_cast<UINT>(doc.m_Bank.GetIdOfStudiable(pStudiable)));
  op->m_pBank = &doc.m_Bank;
  op->m_pDocument = &doc;
  return op;
}
