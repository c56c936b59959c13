// The clipboard: memory handles (GlobalAlloc), registered formats, text, and private formats carried
// as MIME types of their own. What comes from the clipboard is outside input: sizes are what the
// data holds, nothing more.
#pragma once

#include "Wnd.h"

typedef HANDLE HGLOBAL;
#define GMEM_FIXED 0x0000
#define GMEM_MOVEABLE 0x0002
#define GMEM_ZEROINIT 0x0040
#define GHND (GMEM_MOVEABLE | GMEM_ZEROINIT)
#define GMEM_DISCARDABLE 0x0100
#define GMEM_DDESHARE 0x2000
#define GMEM_DISCARDED 0x4000
#define GMEM_INVALID_HANDLE 0x8000
#define GMEM_LOCKCOUNT 0x00FF

HGLOBAL GlobalAlloc(UINT uFlags, SIZE_T dwBytes);
LPVOID GlobalLock(HGLOBAL hMem);
BOOL GlobalUnlock(HGLOBAL hMem);
SIZE_T GlobalSize(HGLOBAL hMem);
HGLOBAL GlobalFree(HGLOBAL hMem);
// The block's lock count (low byte) and its GMEM_DDESHARE / GMEM_DISCARDABLE flags; GMEM_INVALID_HANDLE
// with ERROR_INVALID_HANDLE as the last error for a handle that is no block.
UINT GlobalFlags(HGLOBAL hMem);

#define CF_TEXT 1
#define CF_BITMAP 2
#define CF_METAFILEPICT 3
#define CF_DIB 8
#define CF_UNICODETEXT 13
#define CF_ENHMETAFILE 14
#define CF_HDROP 15

// Registered formats get ids from 0xC000, one per name (names compare without case).
UINT RegisterClipboardFormat(LPCTSTR lpszFormat);
int GetClipboardFormatName(UINT format, LPTSTR lpszFormatName, int cchMaxCount);

BOOL OpenClipboard(HWND hWndNewOwner);
BOOL CloseClipboard();
BOOL EmptyClipboard();
// The clipboard takes the handle; what is set is published when the clipboard closes. CF_BITMAP takes
// a bitmap and CF_ENHMETAFILE an enhanced metafile (published as PNG and EMF bytes), CF_DIB global
// memory holding a packed DIB (published as PNG too); every other format global memory.
HANDLE SetClipboardData(UINT uFormat, HANDLE hMem);
// A handle owned by the clipboard (valid until it is opened again), or null: a bitmap for CF_BITMAP,
// an enhanced metafile for CF_ENHMETAFILE, a packed 32-bit DIB for CF_DIB, global memory otherwise.
// Data that does not decode gives null.
HANDLE GetClipboardData(UINT uFormat);
BOOL IsClipboardFormatAvailable(UINT format);
// The formats the clipboard holds, one after the other (0 starts, 0 ends), as Win32 lists them.
UINT EnumClipboardFormats(UINT format);
// The data the clipboard published last (compare with QClipboardCurrent: still ours when equal).
const void* QClipboardPublished();
const void* QClipboardCurrent();
