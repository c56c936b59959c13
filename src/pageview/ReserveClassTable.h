// Which frame class a creating command makes. The study, illustration and statistics subsystems fill
// these tables with their constructors; the page view owns the sizes and the lookup. A command whose
// class is not registered makes nothing.
#pragma once

#include <vector>

#include "WinTypes.h"

class CReserve;
class CView;
class CRect;

using ReserveFactory = CReserve* (*)(CView* pView, const CRect& rect, int nBankPosition);

// Study kinds: 1 profile, 2 surface, 3 binary image, 4 series of profiles, 5 series of surfaces,
// 6 and 7 discs (one table). The constructor gets the studiable's bank position. Registering a kind's
// default study also makes it the class of that kind's unknown commands.
void RegisterStudyReserve(int nKind, UINT nCommand, ReserveFactory pfn, const char* pszClassName);
// Illustrations (33000-33019) and statistics frames (33051-33055); the bank position passed is that
// of the command's studiable (-1 without one).
void RegisterIllustrationReserve(UINT nCommand, ReserveFactory pfn, const char* pszClassName);
void RegisterStatisticsReserve(UINT nCommand, ReserveFactory pfn, const char* pszClassName);

// A registered row: its constructor and the class name the log shows.
struct TReserveClassRow {
  ReserveFactory pfn = nullptr;
  const char* pszClassName = nullptr;
};
// The registered row of a command, or null. Table 0 illustrations, 1..7 study kinds, 8 statistics.
const TReserveClassRow* FindReserveClassRow(int nTable, UINT nCommand);
// The creating commands registered in a table, in increasing order.
std::vector<UINT> ListReserveClassCommands(int nTable);
// Forgets a registration (tests put the table back as they found it).
void UnregisterReserveClass(int nTable, UINT nCommand);
inline constexpr int kIllustrationTable = 0, kStatisticsTable = 8;

// Before "Save the Studiable..." writes the current studiable, the active frame may put what the user
// typed into it (the comment frame does); the illustrations install the call.
using StudiableSaveHook = void (*)(CReserve* pActive);
void RegisterStudiableSaveHook(StudiableSaveHook pfn);
void RunStudiableSaveHook(CReserve* pActive);
