/*
 * Hands out display-list ids from one shared pool and records lists under them. A handle takes its
 * id at the first BeginList, keeps it through later recordings, and gives it up in ReleaseList.
 * The GL calls act on the current context, so one must be current throughout.
 */
#include "GLDisplayList.h"

#include <algorithm>

CGLDisplayListManager& CGLDisplayListManager::Get() {
  static CGLDisplayListManager pool;
  return pool;
}

GLenum CGLDisplayListManager::AllocateChunk(int nCount) {
  if (nCount <= 0) return GL_INVALID_VALUE;
  const GLuint first = glGenLists(nCount);
  const GLenum e = glGetError();
  if (e != GL_NO_ERROR) return e;
  // glGenLists may return 0 without raising an error, so this is checked apart.
  if (first == 0) return GL_OUT_OF_MEMORY;
  for (int i = 0; i < nCount; ++i) m_Free.push_back(static_cast<int>(first) + i);
  return 0;
}

int CGLDisplayListManager::Allocate() {
  if (m_Free.empty() && AllocateChunk(256) != 0) return -1;
  const int id = m_Free.front();
  m_Free.pop_front();
  m_Used.push_back(id);
  return id;
}

GLenum CGLDisplayListManager::Release(int nId) {
  auto it = std::find(m_Used.begin(), m_Used.end(), nId);
  // An id that is not in use is ignored without touching GL.
  if (it == m_Used.end()) return 0;
  m_Used.erase(it);
  glDeleteLists(static_cast<GLuint>(nId), 1);
  return glGetError();
}

GLenum CGLDisplayList::BeginList(GLenum nMode) {
  // A handle that has an id records under it again, which replaces the former contents.
  if (m_nId < 0) m_nId = CGLDisplayListManager::Get().Allocate();
  if (m_nId < 0) return GL_OUT_OF_MEMORY;
  glNewList(static_cast<GLuint>(m_nId), nMode);
  return glGetError();
}

GLenum CGLDisplayList::EndList() {
  glEndList();
  m_bValid = TRUE;
  return glGetError();
}

void CGLDisplayList::ReleaseList() {
  if (!m_bValid) return;
  CGLDisplayListManager::Get().Release(m_nId);
  m_bValid = FALSE;
  m_nId = -1;
}
