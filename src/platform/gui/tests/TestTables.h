// Makes a test's own resource tables current for a scope.
#pragma once

#include "Resources.h"

class QTablesScope {
 public:
  explicit QTablesScope(const QResourceTables& tables) { AfxSetResourceHandle(QResourceHandleFromTables(&tables)); }
  ~QTablesScope() { AfxSetResourceHandle(nullptr); }
  QTablesScope(const QTablesScope&) = delete;
  QTablesScope& operator=(const QTablesScope&) = delete;
};
