/*
 * Issues handle values and stores the objects behind them, guarding the table with one mutex.
 */
#include "VelkHandles.h"

CVelkHandleTable& CVelkHandleTable::Instance() {
  static CVelkHandleTable table;
  return table;
}

HVELKFILE CVelkHandleTable::Add(std::unique_ptr<CVelkClass> pObject) {
  auto pEntry = std::make_shared<TEntry>();
  pEntry->pObject = std::move(pObject);
  std::lock_guard<std::mutex> guard(m_lock);
  // Stepped before use: the first handle is 0x10010.
  m_nNext += 0x10;
  m_entries.emplace(m_nNext, std::move(pEntry));
  return reinterpret_cast<HVELKFILE>(m_nNext);
}

size_t CVelkHandleTable::GetCount() {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_entries.size();
}
