/*
 * Makes CKXMatrix32 known to the archive under serial schema 1.
 */
#include "KXMatrix32.h"

#include "Archive.h"

IMPLEMENT_SERIAL(CKXMatrix32, CKXBaseMatrix, VERSIONABLE_SCHEMA | 1)
