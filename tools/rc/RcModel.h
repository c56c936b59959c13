// What a resource script compiles to, before it is written out as C++ tables.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace rc {

// Win32 values the compiler itself needs: the default styles of dialog statements, menu flags and
// accelerator flags.
namespace win {
constexpr std::uint32_t WS_POPUP = 0x80000000u, WS_CHILD = 0x40000000u, WS_VISIBLE = 0x10000000u,
                        WS_CAPTION = 0x00C00000u, WS_BORDER = 0x00800000u, WS_SYSMENU = 0x00080000u,
                        WS_GROUP = 0x00020000u, WS_TABSTOP = 0x00010000u;
constexpr std::uint32_t DS_SETFONT = 0x40u;
constexpr std::uint32_t SS_LEFT = 0, SS_CENTER = 1, SS_RIGHT = 2, SS_ICON = 3;
constexpr std::uint32_t BS_PUSHBUTTON = 0, BS_DEFPUSHBUTTON = 1, BS_CHECKBOX = 2, BS_AUTOCHECKBOX = 3,
                        BS_RADIOBUTTON = 4, BS_3STATE = 5, BS_AUTO3STATE = 6, BS_GROUPBOX = 7,
                        BS_AUTORADIOBUTTON = 9, BS_PUSHBOX = 10;
constexpr std::uint32_t ES_LEFT = 0, CBS_SIMPLE = 1, LBS_NOTIFY = 1, SBS_HORZ = 0;
constexpr std::uint16_t MF_GRAYED = 0x1, MF_DISABLED = 0x2, MF_CHECKED = 0x8, MF_POPUP = 0x10,
                        MF_MENUBARBREAK = 0x20, MF_MENUBREAK = 0x40, MF_SEPARATOR = 0x800, MF_HELP = 0x4000;
constexpr std::uint32_t MFT_SEPARATOR = 0x800;
constexpr std::uint8_t FVIRTKEY = 0x01, FNOINVERT = 0x02, FSHIFT = 0x04, FCONTROL = 0x08, FALT = 0x10;
// Resource type ordinals.
constexpr std::uint16_t RT_CURSOR = 1, RT_BITMAP = 2, RT_ICON = 3, RT_MENU = 4, RT_DIALOG = 5, RT_STRING = 6,
                        RT_FONT = 8, RT_ACCELERATOR = 9, RT_RCDATA = 10, RT_MESSAGETABLE = 11, RT_HTML = 23,
                        RT_DLGINIT = 240, RT_TOOLBAR = 241;
// Predefined control classes.
constexpr std::uint16_t CLASS_BUTTON = 0x80, CLASS_EDIT = 0x81, CLASS_STATIC = 0x82, CLASS_LISTBOX = 0x83,
                        CLASS_SCROLLBAR = 0x84, CLASS_COMBOBOX = 0x85;
}  // namespace win

// A resource or type is named by a 16-bit ordinal or by an (upper-cased) name.
struct ResourceName {
  bool isOrdinal = true;
  std::uint16_t ordinal = 0;
  std::u16string name;

  static ResourceName Ordinal(std::uint16_t n) { return ResourceName{true, n, {}}; }
  static ResourceName Named(std::u16string s) { return ResourceName{false, 0, std::move(s)}; }
  bool operator<(const ResourceName& o) const {
    if (isOrdinal != o.isOrdinal) return isOrdinal;  // ordinals first
    return isOrdinal ? ordinal < o.ordinal : name < o.name;
  }
  bool operator==(const ResourceName& o) const {
    return isOrdinal == o.isOrdinal && (isOrdinal ? ordinal == o.ordinal : name == o.name);
  }
};

struct DialogControl {
  std::string statement;     // LTEXT, CONTROL, ... (for messages)
  std::uint32_t style = 0, exStyle = 0, helpId = 0;
  std::int16_t x = 0, y = 0, cx = 0, cy = 0;
  std::uint32_t id = 0;      // 16 bits in a DIALOG, 32 in a DIALOGEX
  std::uint16_t classAtom = 0;
  std::u16string className;  // "Button", ... for the predefined classes
  bool textIsOrdinal = false;
  std::uint16_t textOrdinal = 0;
  std::u16string text;       // caption, or resource name of an image
};

struct Dialog {
  ResourceName name;
  bool isEx = false;
  std::uint32_t style = 0, exStyle = 0, helpId = 0;
  std::int16_t x = 0, y = 0, cx = 0, cy = 0;
  bool hasCaption = false;
  std::u16string caption;
  std::u16string className;  // empty: the default dialog class
  bool hasMenu = false;
  ResourceName menu;
  bool hasFont = false;
  std::uint16_t pointSize = 0, weight = 0;
  std::uint8_t italic = 0, charSet = 0;
  std::u16string faceName;
  std::vector<DialogControl> controls;
};

struct MenuItem {
  std::uint16_t depth = 0;   // items of a popup follow it at depth + 1
  std::uint16_t flags = 0;   // MF_* bits (for MENUEX: type | state | MF_POPUP)
  std::uint32_t id = 0;
  std::u16string text;
  std::uint32_t type = 0, state = 0, helpId = 0;  // MENUEX fields
};

struct Menu {
  ResourceName name;
  bool isEx = false;
  std::vector<MenuItem> items;
};

struct Accelerator {
  std::uint8_t flags = 0;  // FVIRTKEY, FNOINVERT, FSHIFT, FCONTROL, FALT
  std::uint16_t key = 0;
  std::uint16_t command = 0;
};

struct AcceleratorTable {
  ResourceName name;
  std::vector<Accelerator> entries;
};

struct ToolBar {
  ResourceName name;
  std::uint16_t width = 0, height = 0;
  std::vector<std::uint32_t> buttons;  // command ids; 0 for a separator
};

// Bitmaps, icons, cursors, RCDATA and resources of other types: the bytes of a file the script names,
// or inline data.
struct RawResource {
  ResourceName type;
  ResourceName name;
  std::string file;  // as named by the script (forward slashes); empty for inline data
  std::vector<std::uint8_t> data;
};

struct Script {
  std::uint16_t language = 0;  // the first LANGUAGE of the script (0 when none)
  std::map<std::uint16_t, std::u16string> strings;
  std::vector<Dialog> dialogs;
  std::vector<Menu> menus;
  std::vector<AcceleratorTable> accelerators;
  std::vector<ToolBar> toolbars;
  std::vector<RawResource> raw;
};

}  // namespace rc
