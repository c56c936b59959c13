// The port listing over a device tree of the test's own: USB ports named by their product, the
// others by their COM name, the description cut before the port, and probing.
#include <gtest/gtest.h>

#include <pty.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "CommPort.h"
#include "SerialPortList.h"

namespace fs = std::filesystem;

namespace {

// A terminal pair whose device side is COM<n>; with a product text it hangs below a USB device of
// the tree.
struct TPort {
  int master = -1, slave = -1;
  std::string path;
  // A null product leaves out the vendor and product files but builds the same folders, so the
  // search climbs the same path and finds no USB device.
  TPort(int n, const fs::path& tree, const char* product) {
    char name[128];
    EXPECT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
    path = name;
    setenv(("QUORLANDS_COM" + std::to_string(n)).c_str(), name, 1);
    // The lister looks up the last part of the resolved device path, so a slave at /dev/pts/5
    // needs the entry class/tty/5.
    const std::string kernelName = fs::path(path).filename();
    const fs::path usb = tree / "devices" / ("usb" + std::to_string(n)) / "1-1";
    // The vendor id lies two folders above this one, so the lister has to climb past the interface
    // to reach it.
    const fs::path iface = usb / "1-1:1.0" / ("tty-" + kernelName);
    fs::create_directories(iface);
    if (product) {
      std::ofstream(usb / "idVendor") << "10c4\n";
      std::ofstream(usb / "product") << product << "\n";
    }
    fs::create_directories(tree / "class" / "tty" / kernelName);
    fs::create_directory_symlink(iface, tree / "class" / "tty" / kernelName / "device");
  }
  ~TPort() {
    close(master);
    close(slave);
  }
};

// Points into the list, so the result holds only while the list is left unchanged.
const SSerInfo* Find(const CSerInfoArray& list, const CString& name) {
  for (INT_PTR i = 0; i < list.GetSize(); ++i)
    if (list[i].PortName == name) return &list[i];
  return nullptr;
}

class PortList : public testing::Test {
 protected:
  // The root is state shared by the whole process, so the previous one is kept and TearDown puts
  // it back.
  void SetUp() override {
    fs::remove_all(m_tree);
    fs::create_directories(m_tree);
    m_previous = SetSerialDeviceTreeRoot(CString::FromUtf8(m_tree.string()));
  }
  void TearDown() override {
    SetSerialDeviceTreeRoot(m_previous);
    fs::remove_all(m_tree);
  }
  // The process id keeps test processes that run at the same time out of each other's tree.
  fs::path m_tree = fs::temp_directory_path() / ("port-tree-" + std::to_string(getpid()));
  CString m_previous;
};

}  // namespace

TEST_F(PortList, NamesAndDescriptions) {
  struct Case {
    int n;
    const char* product;  // null: no USB parent
    const char16_t* friendly;
    const char16_t* description;
  };
  // In "USB Serial (x) (COM9)" the first closing bracket is at index 13, not at the last index 20,
  // so the description stays uncut.
  const Case cases[] = {
      {7, "CP2101 USB to UART Bridge Controller", u"CP2101 USB to UART Bridge Controller (COM7)",
       u"CP2101 USB to UART Bridge Controller"},
      {9, "USB Serial (x)", u"USB Serial (x) (COM9)", u"USB Serial (x) (COM9)"},
      {11, nullptr, u"Communications Port (COM11)", u"Communications Port"},
  };
  // Held by pointer, because a copied TPort would close the same descriptors twice. The pairs must
  // stay open during the listing, or their device nodes vanish.
  std::vector<std::unique_ptr<TPort>> ports;
  for (const Case& c : cases) ports.push_back(std::make_unique<TPort>(c.n, m_tree, c.product));
  CSerInfoArray list;
  // A leftover entry shows that the listing empties the list first.
  list.Add(SSerInfo{u"stale", u"COM99", u"", FALSE, u""});
  FindSerialPortByFriendlyName(list, FALSE);
  EXPECT_EQ(Find(list, u"COM99"), nullptr);
  for (const Case& c : cases) {
    CString name;
    name.Format(u"COM%d", c.n);
    const SSerInfo* info = Find(list, name);
    ASSERT_TRUE(info) << c.n;
    EXPECT_EQ(info->DevicePath, name);
    EXPECT_EQ(info->FriendlyName, CString(c.friendly)) << c.n;
    EXPECT_EQ(info->Description, CString(c.description)) << c.n;
    EXPECT_EQ(info->IsUsb != FALSE, c.product != nullptr) << c.n;
  }
  // The variables belong to the process and would otherwise add ports to later tests.
  for (const Case& c : cases) unsetenv(("QUORLANDS_COM" + std::to_string(c.n)).c_str());
}

TEST_F(PortList, ProbingLeavesOutAPortInUse) {
  // Both devices exist; they differ only in the handle held on COM13, which makes the exclusive
  // open of the probe fail.
  TPort free(12, m_tree, "Bridge"), taken(13, m_tree, "Bridge");
  const HANDLE h = OpenCommPort(u"COM13");
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  CSerInfoArray listed, probed;
  FindSerialPortByFriendlyName(listed, FALSE);
  FindSerialPortByFriendlyName(probed, TRUE);
  EXPECT_TRUE(Find(listed, u"COM13"));
  EXPECT_TRUE(Find(probed, u"COM12"));
  EXPECT_EQ(Find(probed, u"COM13"), nullptr);
  CloseCommPort(h);
  // A device that is not there is no port.
  setenv("QUORLANDS_COM14", (m_tree / "nothing").c_str(), 1);
  FindSerialPortByFriendlyName(listed, FALSE);
  EXPECT_EQ(Find(listed, u"COM14"), nullptr);
  for (const char* v : {"QUORLANDS_COM12", "QUORLANDS_COM13", "QUORLANDS_COM14"}) unsetenv(v);
}
