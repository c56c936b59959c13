// Display lists: one program-wide pool of ids, generated 256 at a time, and the handle meshes and
// fonts keep.
#pragma once

#include <list>

#include "WinGL.h"

class CGLDisplayListManager {
 public:
  static CGLDisplayListManager& Get();
  // An id from the free ones (a new chunk when none is left); -1 when GL gives none.
  int Allocate();
  // Deletes that one list; the id is not handed out again. 0 or the GL error.
  GLenum Release(int nId);
  // nCount consecutive new ids for the free list; 0 or the GL error.
  GLenum AllocateChunk(int nCount);
  size_t GetFreeCount() const { return m_Free.size(); }
  size_t GetUsedCount() const { return m_Used.size(); }

 private:
  std::list<int> m_Used, m_Free;
};

class CGLDisplayList {
 public:
  // Takes an id first when it has none; then glNewList. 0 or the GL error.
  GLenum BeginList(GLenum nMode);
  // glEndList; the handle becomes valid. 0 or the GL error.
  GLenum EndList();
  void ReleaseList();
  BOOL m_bValid = FALSE;
  int m_nId = -1;
};
