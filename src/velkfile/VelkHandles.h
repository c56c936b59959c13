// The library's list of live handles. A handle is an opaque token, never reused, that maps to one
// library object; every exported call looks it up under the table's lock before touching anything,
// so a stale, foreign or wrong-kind handle is refused safely. Calls on one handle are serialised by
// the handle's own lock, and a handle being closed stays alive until the calls in flight are done.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "VelkAPI.h"
#include "VelkClass.h"

class CVelkHandleTable {
 public:
  struct TEntry {
    std::unique_ptr<CVelkClass> pObject;
    std::mutex lock;
  };

  // A handle on the library's objects; the same table serves every thread.
  static CVelkHandleTable& Instance();

  HVELKFILE Add(std::unique_ptr<CVelkClass> pObject);

  // The entry of a live handle whose object is a T; null otherwise.
  template <class T>
  std::shared_ptr<TEntry> Find(HVELKFILE hHandle) {
    std::lock_guard<std::mutex> guard(m_lock);
    auto it = m_entries.find(Key(hHandle));
    if (it == m_entries.end() || dynamic_cast<T*>(it->second->pObject.get()) == nullptr) return nullptr;
    return it->second;
  }

  // Takes a live handle whose object is a T out of the table; null when there is none.
  template <class T>
  std::shared_ptr<TEntry> Remove(HVELKFILE hHandle) {
    std::lock_guard<std::mutex> guard(m_lock);
    auto it = m_entries.find(Key(hHandle));
    if (it == m_entries.end() || dynamic_cast<T*>(it->second->pObject.get()) == nullptr) return nullptr;
    std::shared_ptr<TEntry> pEntry = std::move(it->second);
    m_entries.erase(it);
    return pEntry;
  }

  size_t GetCount();

 private:
  static uintptr_t Key(HVELKFILE h) { return reinterpret_cast<uintptr_t>(h); }

  std::mutex m_lock;
  std::unordered_map<uintptr_t, std::shared_ptr<TEntry>> m_entries;
  uintptr_t m_nNext = 0x10000;
};
