// GL state put back to known values before drawing and reading pixels, and the names of the GL
// constants that material and shader files write. Each helper checks every call and throws the first
// GL error as a CGLException*.
#pragma once

#include "CString.h"
#include "Map.h"
#include "WinGL.h"

void ResetPixelStore();
void ResetPixelTransfer();
void DisableClientArrays();
// The capabilities, faces, depth, masks, clip planes, lights, render mode and texture environment.
void ResetGLState();

using CGLConstantNames = CMap<UINT, UINT, CString, const CString&>;
// The program-wide table (empty until FillGLConstantNames).
CGLConstantNames& GetGLConstantNames();
// The twelve constants the text files name; filled once at start-up.
void FillGLConstantNames();
// The value of the first name equal to pszName, case ignored; FALSE when none (or the table is empty).
BOOL GLConstantFromName(const WCHAR* pszName, GLenum& nValue);
