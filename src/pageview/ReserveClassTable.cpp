/*
 * Keeps the frame constructors in one map keyed by table and command. Registration, lookup,
 * listing and removal all pass the table number through TableOf, so kinds 6 and 7 share their
 * rows. A single save hook is held apart from the map.
 */
#include "ReserveClassTable.h"

#include <map>
#include <utility>

namespace {
using TKey = std::pair<int, UINT>;

// Built on the first call, so registrations made during static initialisation find it ready.
std::map<TKey, TReserveClassRow>& Rows() {
  static std::map<TKey, TReserveClassRow> rows;
  return rows;
}

// Both disc kinds share one table.
int TableOf(int nTable) { return nTable == 7 ? 6 : nTable; }

// A repeated command replaces its row. Only the name's pointer is kept, so the text must outlive
// the row.
void Register(int nTable, UINT nCommand, ReserveFactory pfn, const char* pszClassName) {
  if (!pfn) return;
  Rows()[{TableOf(nTable), nCommand}] = TReserveClassRow{pfn, pszClassName ? pszClassName : "CReserve"};
}
}  // namespace

void RegisterStudyReserve(int nKind, UINT nCommand, ReserveFactory pfn, const char* pszClassName) {
  if (nKind < 1 || nKind > 7) return;
  Register(nKind, nCommand, pfn, pszClassName);
}

void RegisterIllustrationReserve(UINT nCommand, ReserveFactory pfn, const char* pszClassName) {
  Register(kIllustrationTable, nCommand, pfn, pszClassName);
}

void RegisterStatisticsReserve(UINT nCommand, ReserveFactory pfn, const char* pszClassName) {
  Register(kStatisticsTable, nCommand, pfn, pszClassName);
}

const TReserveClassRow* FindReserveClassRow(int nTable, UINT nCommand) {
  const auto it = Rows().find({TableOf(nTable), nCommand});
  return it == Rows().end() ? nullptr : &it->second;
}

void UnregisterReserveClass(int nTable, UINT nCommand) { Rows().erase({TableOf(nTable), nCommand}); }

namespace {
StudiableSaveHook g_studiableSaveHook = nullptr;
}  // namespace

// One hook at a time: a later registration replaces it, and null removes it.
void RegisterStudiableSaveHook(StudiableSaveHook pfn) { g_studiableSaveHook = pfn; }

void RunStudiableSaveHook(CReserve* pActive) {
  if (pActive && g_studiableSaveHook) g_studiableSaveHook(pActive);
}

std::vector<UINT> ListReserveClassCommands(int nTable) {
  std::vector<UINT> commands;
  for (const auto& [key, row] : Rows())
    if (key.first == TableOf(nTable)) commands.push_back(key.second);
  return commands;
}
