// Ids of the round-trip fixture. Non-directive lines of a header are C++ and ignored by the compiler.
#pragma once
#define IDS_BASE 0x100
#define IDS_PLAIN (IDS_BASE + 1)
#define IDS_ESCAPES (IDS_BASE | 0x02)
#define IDS_UNICODE (IDS_PLAIN + 2)
#define IDS_HEXDIGIT 0x104
#define IDS_EMPTY 0x105
#define IDS_LONGEST 65535
#define IDD_SAMPLE 100
#define IDM_SAMPLE 101
#define IDR_ACCEL 102
#define IDR_TOOLBAR 103
#define IDB_MARKER 104
#define IDC_NAME 1000
#define IDC_OK_BUTTON (IDC_NAME + 1)
#define ID_CMD_FIRST 0x8000
#define ID_CMD_SECOND (ID_CMD_FIRST + 1)
struct NotForTheCompiler { int x; };  // C++ only: skipped
