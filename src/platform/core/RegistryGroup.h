// Several changes written as one: while a group lives on a thread, the changes of that thread (values,
// keys made, deletions) apply to the process's view of the stores at once, and Commit (or the end of
// the scope) applies them with one replacement of each store's file, so that a crash leaves either
// all the old values or all the new ones.
#pragma once

#include <string>

#include "WinTypes.h"

class CRegistryWriteGroup {
 public:
  CRegistryWriteGroup();
  ~CRegistryWriteGroup();
  CRegistryWriteGroup(const CRegistryWriteGroup&) = delete;
  CRegistryWriteGroup& operator=(const CRegistryWriteGroup&) = delete;
  // ERROR_SUCCESS, or the code of the first failure (nothing of that store was then written).
  LONG Commit();

 private:
  bool m_bDone = false;
  CRegistryWriteGroup* m_pOuter = nullptr;
};

// Several reads as one look at the stores: while a batch lives on a thread, each store's file is
// checked for changes once, at the first read, and that thread's later reads answer from the tree
// then found (with what this process writes meanwhile). For work that reads many values and must
// not pay a look at the file for each; a change made by another process shows after the batch.
class CRegistryReadBatch {
 public:
  CRegistryReadBatch();
  ~CRegistryReadBatch();
  CRegistryReadBatch(const CRegistryReadBatch&) = delete;
  CRegistryReadBatch& operator=(const CRegistryReadBatch&) = delete;
};

// Writes outside a group held for one later replacement of the store: while deferring, what this
// thread changes outside a write group applies to the process's view of the stores at once and
// reaches their files at QRegistryCommitDeferred, which the message loop calls before it waits
// (so each turn of the loop, a user's action, replaces a store's file once at most); RegFlushKey,
// the end of the deferring, the thread's end and the program's normal end commit too. A crash loses
// what was held since the last commit, never the store.
void QRegistryDeferWrites(BOOL bDefer);
BOOL QRegistryWritesDeferred();
// ERROR_SUCCESS, or the code of the first failure; nothing while a group of the thread is open (its
// commit writes what the thread holds).
LONG QRegistryCommitDeferred();

// For tests: called before each store file is replaced; a result other than ERROR_SUCCESS fails the
// write as a full disk would. Null restores plain writing.
using RegistryStoreHook = LONG (*)(const std::string& strPath);
void QRegistrySetStoreHook(RegistryStoreHook pfnHook);
