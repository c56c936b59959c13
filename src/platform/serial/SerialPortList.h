// The machine's serial ports with the names a user knows them by.
//
// Every COM number from 1 to 256 whose device exists (see CommPort.h for the device of COM<n>) is a
// port. Its device path is its COM name; a port whose device has a USB parent in the kernel's device
// tree (sysfs) is a USB port named "<product> (COM<n>)", any other one "Communications Port (COM<n>)".
#pragma once

#include "Array.h"
#include "CString.h"
#include "WinTypes.h"

struct SSerInfo {
  CString DevicePath;
  CString PortName;
  CString FriendlyName;
  BOOL IsUsb = FALSE;
  CString Description;
};

using CSerInfoArray = CArray<SSerInfo, const SSerInfo&>;

// Empties the list and fills it. With bProbe, ports that cannot be opened now (exclusively) are left
// out. A failure throws a CString; the list keeps what was found before it.
void FindSerialPortByFriendlyName(CSerInfoArray& list, BOOL bProbe);

// The root of the device tree looked at (the real one is "/sys"); tests point it at a tree of their
// own. Returns the previous root.
CString SetSerialDeviceTreeRoot(const CString& strRoot);
