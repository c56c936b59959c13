/*
 * Makes CKXMatrixDouble known to the archive under serial schema 1.
 */
#include "KXMatrixDouble.h"

#include "Archive.h"

IMPLEMENT_SERIAL(CKXMatrixDouble, CKXBaseMatrix, VERSIONABLE_SCHEMA | 1)
