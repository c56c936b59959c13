#include "SerialPortList.h"

#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>

#include "CommPort.h"

namespace {

constexpr int kLastComNumber = 256;

std::mutex& RootLock() {
  static std::mutex m;
  return m;
}
std::string& Root() {
  static std::string root = "/sys";
  return root;
}

std::string DeviceTreeRoot() {
  std::lock_guard<std::mutex> lock(RootLock());
  return Root();
}

bool IsFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string Canonical(const std::string& path) {
  char resolved[PATH_MAX];
  return ::realpath(path.c_str(), resolved) ? std::string(resolved) : std::string();
}

// The first line of a small attribute file, without its line end.
std::string Attribute(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n' || line.back() == ' ')) line.pop_back();
  return line;
}

// The product text of the USB device above the terminal device, or false when it has none. The
// terminal's kernel name is the last part of its resolved path (ttyUSB0 for /dev/ttyUSB0).
bool UsbProductOf(const std::string& devicePath, std::string& product) {
  const std::string device = Canonical(devicePath);
  const size_t slash = device.rfind('/');
  if (device.empty() || slash == std::string::npos) return false;
  const std::string root = Canonical(DeviceTreeRoot());
  if (root.empty()) return false;
  std::string dir = Canonical(root + "/class/tty/" + device.substr(slash + 1) + "/device");
  // Up the parents, never above the tree's root: the first with a vendor id is the USB device.
  while (dir.size() > root.size() && dir.compare(0, root.size() + 1, root + "/") == 0) {
    if (IsFile(dir + "/idVendor")) {
      product = Attribute(dir + "/product");
      return true;
    }
    dir = dir.substr(0, dir.rfind('/'));
  }
  return false;
}

}  // namespace

CString SetSerialDeviceTreeRoot(const CString& strRoot) {
  std::lock_guard<std::mutex> lock(RootLock());
  const CString previous = CString::FromUtf8(Root());
  Root() = strRoot.ToUtf8();
  return previous;
}

void FindSerialPortByFriendlyName(CSerInfoArray& list, BOOL bProbe) {
  list.RemoveAll();
  for (int n = 1; n <= kLastComNumber; ++n) {
    CString name;
    name.Format(u"COM%d", n);
    std::string path;
    struct stat st {};
    if (!QCommDevicePath(name, path) || ::stat(path.c_str(), &st) != 0) continue;
    SSerInfo info;
    info.DevicePath = name;
    info.PortName = name;
    std::string product;
    info.IsUsb = UsbProductOf(path, product);
    info.FriendlyName = (info.IsUsb ? CString::FromUtf8(product) : CString(u"Communications Port")) + u" (" + name + u")";
    list.Add(info);
  }
  for (INT_PTR i = 0; i < list.GetSize();) {
    SSerInfo& info = list[i];
    if (bProbe) {
      const HANDLE h = OpenCommPort(info.DevicePath);
      if (h == INVALID_HANDLE_VALUE) {
        list.RemoveAt(i);
        continue;
      }
      CloseCommPort(h);
    }
    if (info.FriendlyName.IsEmpty()) info.FriendlyName = info.PortName;
    if (info.Description.IsEmpty()) {
      info.Description = info.FriendlyName;
      const int open = info.Description.Find(u" (");
      const int close = info.Description.Find(u')');
      if (open > 0 && close == info.Description.GetLength() - 1) info.Description = info.Description.Left(open);
    }
    ++i;
  }
}
