// Every driver keeps one law for its time bounds: a step may take twice the time its answer takes at
// the line's configured speed, plus the silence time-out (a gauge's scan, twice its travel's time). Each
// driver's test of its largest answer on the slowest line or speed it offers names the drivers it runs
// here, by their ids; the check of the registered drivers refuses a driver without one.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

struct TSlowLineRow {
  int nDriverId;
  std::string strTest;  // the test that runs it: its suite and name, joined by a dot
};

inline std::vector<TSlowLineRow>& SlowLineRows() {
  static std::vector<TSlowLineRow> rows;
  return rows;
}

struct CSlowLineRow {
  CSlowLineRow(std::initializer_list<int> ids, const char* pszTest) {
    for (int id : ids) SlowLineRows().push_back({id, pszTest});
  }
};
