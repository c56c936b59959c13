/*
 * Instantiates the pointer and string lists once and supplies their runtime class data.
 */
#include "List.h"

#include "Archive.h"

template class CList<CObject*, CObject*>;
template class CList<void*, void*>;
template class CList<CString, const CString&>;

IMPLEMENT_SERIAL(CObList, CObject, 0)
IMPLEMENT_DYNAMIC(CPtrList, CObject)
IMPLEMENT_SERIAL(CStringList, CObject, 0)
