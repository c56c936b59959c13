#include "RcParser.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>

#include "RcExpression.h"
#include "RcPreprocessor.h"

namespace rc {

namespace {

constexpr size_t kMaxResourceFileSize = 256u << 20;
constexpr std::uint16_t kMaxMenuDepth = 64;

char16_t AsciiUpper(char16_t c) { return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c; }

std::u16string Upper(std::u16string s) {
  std::transform(s.begin(), s.end(), s.begin(), AsciiUpper);
  return s;
}

std::u16string Widen(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }

struct StyleBits {
  std::uint32_t set = 0;
  std::uint32_t clear = 0;
  std::uint32_t Apply(std::uint32_t defaults) const { return (defaults & ~clear) | set; }
};

struct StaticClass {
  const char* keyword;
  std::uint16_t atom;
  const char16_t* name;
};

const StaticClass kClasses[] = {
    {"BUTTON", win::CLASS_BUTTON, u"Button"},          {"EDIT", win::CLASS_EDIT, u"Edit"},
    {"STATIC", win::CLASS_STATIC, u"Static"},          {"LISTBOX", win::CLASS_LISTBOX, u"ListBox"},
    {"SCROLLBAR", win::CLASS_SCROLLBAR, u"ScrollBar"}, {"COMBOBOX", win::CLASS_COMBOBOX, u"ComboBox"},
};

// The dialog control statements: which arguments they take, their class and their default style
// (WS_CHILD | WS_VISIBLE is added to all).
enum class ControlForm { Generic, Text, NoText, Icon };
struct ControlKind {
  const char* keyword;
  ControlForm form;
  std::uint16_t atom;
  std::uint32_t style;
};

const ControlKind kControls[] = {
    {"CONTROL", ControlForm::Generic, 0, 0},
    {"LTEXT", ControlForm::Text, win::CLASS_STATIC, win::SS_LEFT | win::WS_GROUP},
    {"RTEXT", ControlForm::Text, win::CLASS_STATIC, win::SS_RIGHT | win::WS_GROUP},
    {"CTEXT", ControlForm::Text, win::CLASS_STATIC, win::SS_CENTER | win::WS_GROUP},
    {"PUSHBUTTON", ControlForm::Text, win::CLASS_BUTTON, win::BS_PUSHBUTTON | win::WS_TABSTOP},
    {"DEFPUSHBUTTON", ControlForm::Text, win::CLASS_BUTTON, win::BS_DEFPUSHBUTTON | win::WS_TABSTOP},
    {"PUSHBOX", ControlForm::Text, win::CLASS_BUTTON, win::BS_PUSHBOX | win::WS_TABSTOP},
    {"CHECKBOX", ControlForm::Text, win::CLASS_BUTTON, win::BS_CHECKBOX | win::WS_TABSTOP},
    {"AUTOCHECKBOX", ControlForm::Text, win::CLASS_BUTTON, win::BS_AUTOCHECKBOX | win::WS_TABSTOP},
    {"RADIOBUTTON", ControlForm::Text, win::CLASS_BUTTON, win::BS_RADIOBUTTON | win::WS_TABSTOP},
    {"AUTORADIOBUTTON", ControlForm::Text, win::CLASS_BUTTON, win::BS_AUTORADIOBUTTON | win::WS_TABSTOP},
    {"STATE3", ControlForm::Text, win::CLASS_BUTTON, win::BS_3STATE | win::WS_TABSTOP},
    {"AUTO3STATE", ControlForm::Text, win::CLASS_BUTTON, win::BS_AUTO3STATE | win::WS_TABSTOP},
    {"GROUPBOX", ControlForm::Text, win::CLASS_BUTTON, win::BS_GROUPBOX},
    {"EDITTEXT", ControlForm::NoText, win::CLASS_EDIT, win::ES_LEFT | win::WS_BORDER | win::WS_TABSTOP},
    {"COMBOBOX", ControlForm::NoText, win::CLASS_COMBOBOX, win::CBS_SIMPLE | win::WS_TABSTOP},
    {"LISTBOX", ControlForm::NoText, win::CLASS_LISTBOX, win::LBS_NOTIFY | win::WS_BORDER},
    {"SCROLLBAR", ControlForm::NoText, win::CLASS_SCROLLBAR, win::SBS_HORZ},
    {"ICON", ControlForm::Icon, win::CLASS_STATIC, win::SS_ICON},
};

const char16_t* ClassName(std::uint16_t atom) {
  for (const StaticClass& c : kClasses)
    if (c.atom == atom) return c.name;
  return u"";
}

bool IsMemoryOption(const Token& t) {
  static const std::set<std::string> options = {"DISCARDABLE", "FIXED", "IMPURE", "LOADONCALL", "MOVEABLE",
                                                "NONSHARED", "PRELOAD", "PURE", "SHARED"};
  return t.kind == TokenKind::Identifier && options.count(t.text);
}

class Parser {
 public:
  Parser(const std::vector<Token>& tokens, Diagnostics& diagnostics, const ResourceFileReader& readFile)
      : m_tokens(tokens), m_diagnostics(diagnostics), m_readFile(readFile) {}

  Script Parse() {
    while (m_pos < m_tokens.size()) Statement();
    return std::move(m_script);
  }

 private:
  // ---- token access

  const Token& Peek(size_t ahead = 0) const {
    static const Token end;
    return m_pos + ahead < m_tokens.size() ? m_tokens[m_pos + ahead] : end;
  }
  const Token& Next() {
    const Token& t = Peek();
    if (m_pos >= m_tokens.size()) throw CompileError(Here(), "unexpected end of the script");
    ++m_pos;
    return t;
  }
  Location Here() const {
    if (m_pos < m_tokens.size()) return m_tokens[m_pos].where;
    return m_tokens.empty() ? Location{} : m_tokens.back().where;
  }
  static std::string Describe(const Token& t) {
    switch (t.kind) {
      case TokenKind::String: return "string " + t.text;
      case TokenKind::End: return "end of the script";
      default: return "'" + t.text + "'";
    }
  }
  [[noreturn]] void Expected(const std::string& what) const {
    throw CompileError(Here(), what + " expected, found " + Describe(Peek()));
  }
  bool AcceptPunct(const char* p) {
    if (!Peek().IsPunct(p)) return false;
    ++m_pos;
    return true;
  }
  bool AcceptIdent(const char* word) {
    if (!Peek().IsIdent(word)) return false;
    ++m_pos;
    return true;
  }
  void ExpectComma() {
    if (!AcceptPunct(",")) Expected("','");
  }
  bool AtBegin() const { return Peek().IsIdent("BEGIN") || Peek().IsPunct("{"); }
  // The end of a block; running out of script inside one is an error.
  bool AtEnd() const {
    if (m_pos >= m_tokens.size()) Expected("END");
    return Peek().IsIdent("END") || Peek().IsPunct("}");
  }
  void ExpectBegin() {
    if (!AtBegin()) Expected("BEGIN");
    ++m_pos;
  }
  void ExpectEnd() {
    if (!AtEnd()) Expected("END");
    ++m_pos;
  }
  void SkipMemoryOptions() {
    while (IsMemoryOption(Peek())) ++m_pos;
  }

  // ---- values

  ExprValue Expr(int minLevel = 0) {
    if (!StartsExpression(m_tokens, m_pos)) {
      if (Peek().kind == TokenKind::Identifier && !IsScriptKeyword(Peek().text))
        throw CompileError(Here(), "undefined symbol '" + Peek().text + "'");
      Expected("number");
    }
    return EvaluateExpression(m_tokens, m_pos, false, minLevel);
  }

  std::int64_t Integer(std::int64_t lo, std::int64_t hi, const char* what) {
    const Location where = Here();
    const std::int64_t v = Expr().value;
    if (v < lo || v > hi)
      throw CompileError(where, std::string(what) + " " + std::to_string(v) + " is out of range " + std::to_string(lo) +
                                    ".." + std::to_string(hi));
    return v;
  }
  std::uint32_t Dword(const char* what) {
    return static_cast<std::uint32_t>(Integer(INT32_MIN, UINT32_MAX, what));
  }
  std::uint16_t Word(const char* what) { return static_cast<std::uint16_t>(Integer(-32768, 65535, what)); }
  std::int16_t Coordinate(const char* what) { return static_cast<std::int16_t>(Integer(-32768, 32767, what)); }

  // One string, or adjacent strings joined.
  const Token& StringToken() {
    if (Peek().kind != TokenKind::String) Expected("string");
    return Next();
  }
  std::u16string String() {
    std::u16string s = StringToken().wide;
    while (Peek().kind == TokenKind::String) s += Next().wide;
    return s;
  }

  ResourceName Name(const char* what) {
    const Token& t = Peek();
    if (t.kind == TokenKind::Identifier) {
      if (IsScriptKeyword(t.text)) Expected(what);
      ++m_pos;
      return ResourceName::Named(Upper(Widen(t.text)));
    }
    if (t.kind == TokenKind::String) {
      ++m_pos;
      return ResourceName::Named(Upper(t.wide));
    }
    if (!StartsExpression(m_tokens, m_pos)) Expected(what);
    return ResourceName::Ordinal(static_cast<std::uint16_t>(Integer(0, 65535, what)));
  }

  // A list of flags joined by '|': "NOT x" removes x, also from the defaults of the statement.
  StyleBits Style() {
    StyleBits bits;
    do {
      if (AcceptIdent("NOT")) {
        const std::uint32_t v = static_cast<std::uint32_t>(Expr(kAboveOr).value);
        bits.clear |= v;
        bits.set &= ~v;
      } else {
        const std::uint32_t v = static_cast<std::uint32_t>(Expr(kAboveOr).value);
        bits.set |= v;
        bits.clear &= ~v;
      }
    } while (AcceptPunct("|"));
    return bits;
  }

  void Language() {
    const std::uint32_t primary = Dword("language");
    ExpectComma();
    const std::uint32_t sub = Dword("sub-language");
    if (!m_languageSeen) m_script.language = static_cast<std::uint16_t>((sub << 10) | (primary & 0x3FF));
    m_languageSeen = true;
  }

  // LANGUAGE, CHARACTERISTICS and VERSION may precede the body of most statements.
  bool CommonOptionalStatement() {
    if (AcceptIdent("LANGUAGE")) {
      Language();
      return true;
    }
    if (AcceptIdent("CHARACTERISTICS") || AcceptIdent("VERSION")) {
      Dword("value");
      return true;
    }
    return false;
  }

  void Register(const ResourceName& type, const ResourceName& name, const Location& where) {
    const auto [it, added] = m_defined.emplace(std::make_pair(type, name), where);
    if (!added) {
      const std::string label = name.isOrdinal ? std::to_string(name.ordinal) : Utf16ToUtf8(name.name);
      throw CompileError(where, "resource " + label + " of this type is already defined at " + it->second.ToString());
    }
  }

  // ---- statements

  void Statement() {
    if (AcceptIdent("LANGUAGE")) {
      Language();
      return;
    }
    if (AcceptIdent("STRINGTABLE")) {
      StringTable();
      return;
    }
    const Location where = Here();
    const ResourceName name = Name("resource statement");
    const Token& type = Peek();
    if (type.kind == TokenKind::End) throw CompileError(where, "resource type expected after the name");
    if (type.kind == TokenKind::Identifier) {
      const std::string& kw = type.text;
      ++m_pos;
      if (kw == "DIALOG" || kw == "DIALOGEX") return Dialog(name, kw == "DIALOGEX", where);
      if (kw == "MENU" || kw == "MENUEX") return Menu(name, kw == "MENUEX", where);
      if (kw == "ACCELERATORS") return Accelerators(name, where);
      if (kw == "TOOLBAR") return ToolBar(name, where);
      if (kw == "BITMAP") return FileResource(ResourceName::Ordinal(win::RT_BITMAP), name, where, false);
      if (kw == "ICON") return FileResource(ResourceName::Ordinal(win::RT_ICON), name, where, false);
      if (kw == "CURSOR") return FileResource(ResourceName::Ordinal(win::RT_CURSOR), name, where, false);
      if (kw == "FONT") return FileResource(ResourceName::Ordinal(win::RT_FONT), name, where, false);
      if (kw == "HTML") return FileResource(ResourceName::Ordinal(win::RT_HTML), name, where, true);
      if (kw == "MESSAGETABLE") return FileResource(ResourceName::Ordinal(win::RT_MESSAGETABLE), name, where, false);
      if (kw == "RCDATA") return FileResource(ResourceName::Ordinal(win::RT_RCDATA), name, where, true);
      if (kw == "DLGINIT") return FileResource(ResourceName::Ordinal(win::RT_DLGINIT), name, where, true);
      if (kw == "VERSIONINFO") return VersionInfo(name, where);
      if (kw == "TEXTINCLUDE" || kw == "DESIGNINFO") {
        SkipMemoryOptions();
        while (CommonOptionalStatement()) {
        }
        return SkipBlock();
      }
      if (IsScriptKeyword(kw)) throw CompileError(type.where, "'" + kw + "' cannot be a resource type");
      return FileResource(ResourceName::Named(Upper(Widen(kw))), name, where, true);
    }
    if (type.kind == TokenKind::String) {
      ++m_pos;
      return FileResource(ResourceName::Named(Upper(type.wide)), name, where, true);
    }
    if (StartsExpression(m_tokens, m_pos)) {
      const std::uint16_t ordinal = static_cast<std::uint16_t>(Integer(1, 65535, "resource type"));
      return FileResource(ResourceName::Ordinal(ordinal), name, where, true);
    }
    Expected("resource type");
  }

  void SkipBlock() {
    ExpectBegin();
    int depth = 1;
    while (depth > 0) {
      if (AtBegin()) ++depth;
      else if (AtEnd()) --depth;
      Next();
    }
  }

  void StringTable() {
    SkipMemoryOptions();
    while (CommonOptionalStatement()) {
    }
    ExpectBegin();
    while (!AtEnd()) {
      const Location where = Here();
      const std::uint16_t id = static_cast<std::uint16_t>(Integer(0, 65535, "string id"));
      AcceptPunct(",");
      std::u16string text = String();
      const auto [it, added] = m_stringWhere.emplace(id, where);
      if (!added)
        throw CompileError(where, "string id " + std::to_string(id) + " is already defined at " + it->second.ToString());
      m_script.strings.emplace(id, std::move(text));
    }
    ExpectEnd();
  }

  void Dialog(const ResourceName& name, bool isEx, const Location& where) {
    Register(ResourceName::Ordinal(win::RT_DIALOG), name, where);
    rc::Dialog d;
    d.name = name;
    d.isEx = isEx;
    SkipMemoryOptions();
    d.x = Coordinate("x");
    ExpectComma();
    d.y = Coordinate("y");
    ExpectComma();
    d.cx = Coordinate("width");
    ExpectComma();
    d.cy = Coordinate("height");
    if (AcceptPunct(",")) {
      if (!isEx) throw CompileError(Here(), "a help id needs DIALOGEX");
      d.helpId = Dword("help id");
    }
    bool hasStyle = false;
    StyleBits style;
    for (;;) {
      if (AcceptIdent("STYLE")) {
        style = Style();
        hasStyle = true;
      } else if (AcceptIdent("EXSTYLE")) {
        d.exStyle = Style().Apply(0);
      } else if (AcceptIdent("CAPTION")) {
        d.caption = String();
        d.hasCaption = true;
      } else if (AcceptIdent("FONT")) {
        d.hasFont = true;
        d.pointSize = Word("point size");
        ExpectComma();
        d.faceName = String();
        if (AcceptPunct(",")) {
          d.weight = Word("weight");
          if (AcceptPunct(",")) {
            d.italic = static_cast<std::uint8_t>(Integer(0, 255, "italic flag"));
            if (AcceptPunct(",")) d.charSet = static_cast<std::uint8_t>(Integer(0, 255, "character set"));
          }
        }
      } else if (AcceptIdent("MENU")) {
        d.hasMenu = true;
        d.menu = Name("menu name");
      } else if (AcceptIdent("CLASS")) {
        if (Peek().kind == TokenKind::String) {
          d.className = String();
        } else {
          const ResourceName cls = Name("class name");
          if (cls.isOrdinal) throw CompileError(Here(), "a dialog class must be a name");
          d.className = cls.name;
        }
      } else if (!CommonOptionalStatement()) {
        break;
      }
    }
    // Without STYLE a dialog is a bordered popup with a system menu; CAPTION adds the title bar and
    // FONT tells the template that a font follows.
    const std::uint32_t defaults = win::WS_POPUP | win::WS_BORDER | win::WS_SYSMENU;
    d.style = hasStyle ? style.Apply(0) : defaults;
    if (d.hasCaption) d.style |= win::WS_CAPTION;
    if (d.hasFont) d.style |= win::DS_SETFONT;

    ExpectBegin();
    while (!AtEnd()) d.controls.push_back(Control(isEx));
    ExpectEnd();
    m_script.dialogs.push_back(std::move(d));
  }

  void ControlText(DialogControl& c) {
    if (Peek().kind == TokenKind::String) {
      c.text = String();
      return;
    }
    const ResourceName ref = Name("control text");
    c.textIsOrdinal = ref.isOrdinal;
    c.textOrdinal = ref.ordinal;
    c.text = ref.name;
  }

  void ControlId(DialogControl& c, bool isEx) {
    const Location where = Here();
    const std::int64_t v = isEx ? Integer(INT32_MIN, UINT32_MAX, "control id") : Integer(-32768, 65535, "control id");
    c.id = isEx ? static_cast<std::uint32_t>(v) : static_cast<std::uint16_t>(v);
    (void)where;
  }

  void Rectangle(DialogControl& c, bool withSize) {
    c.x = Coordinate("x");
    ExpectComma();
    c.y = Coordinate("y");
    if (!withSize) return;
    ExpectComma();
    c.cx = Coordinate("width");
    ExpectComma();
    c.cy = Coordinate("height");
  }

  // After the required arguments: [, exstyle [, help id]] (help ids only in DIALOGEX).
  void ExStyleAndHelp(DialogControl& c, bool isEx) {
    if (!AcceptPunct(",")) return;
    c.exStyle = Style().Apply(0);
    if (!AcceptPunct(",")) return;
    if (!isEx) throw CompileError(Here(), "a help id needs DIALOGEX");
    c.helpId = Dword("help id");
  }

  DialogControl Control(bool isEx) {
    const Token& kw = Peek();
    const ControlKind* kind = nullptr;
    if (kw.kind == TokenKind::Identifier)
      for (const ControlKind& k : kControls)
        if (kw.text == k.keyword) kind = &k;
    if (!kind) Expected("control statement");
    ++m_pos;

    DialogControl c;
    c.statement = kind->keyword;
    c.classAtom = kind->atom;
    c.className = ClassName(kind->atom);
    const std::uint32_t always = win::WS_CHILD | win::WS_VISIBLE;
    StyleBits style;

    switch (kind->form) {
      case ControlForm::Generic:
        ControlText(c);
        ExpectComma();
        ControlId(c, isEx);
        ExpectComma();
        ControlClass(c);
        ExpectComma();
        style = Style();
        ExpectComma();
        Rectangle(c, true);
        ExStyleAndHelp(c, isEx);
        break;
      case ControlForm::Text:
      case ControlForm::NoText:
        if (kind->form == ControlForm::Text) {
          ControlText(c);
          ExpectComma();
        }
        ControlId(c, isEx);
        ExpectComma();
        Rectangle(c, true);
        if (AcceptPunct(",")) {
          style = Style();
          ExStyleAndHelp(c, isEx);
        }
        break;
      case ControlForm::Icon:
        ControlText(c);
        ExpectComma();
        ControlId(c, isEx);
        ExpectComma();
        Rectangle(c, false);
        if (AcceptPunct(",")) {
          c.cx = Coordinate("width");
          ExpectComma();
          c.cy = Coordinate("height");
          if (AcceptPunct(",")) {
            style = Style();
            ExStyleAndHelp(c, isEx);
          }
        }
        break;
    }
    c.style = style.Apply(always | kind->style);
    if (isEx && AtBegin()) {
      m_diagnostics.Warn(Here(), "creation data of a control is not compiled");
      SkipBlock();
    }
    return c;
  }

  void ControlClass(DialogControl& c) {
    const Token& t = Peek();
    if (t.kind == TokenKind::String) {
      const std::u16string name = String();
      c.classAtom = 0;
      c.className = name;
      for (const StaticClass& k : kClasses) {
        if (Upper(name) == Widen(k.keyword)) {
          c.classAtom = k.atom;
          c.className = k.name;
        }
      }
      return;
    }
    if (t.kind == TokenKind::Identifier) {
      for (const StaticClass& k : kClasses) {
        if (t.text == k.keyword) {
          ++m_pos;
          c.classAtom = k.atom;
          c.className = k.name;
          return;
        }
      }
    }
    Expected("control class");
  }

  // MENU option words after a MENUITEM or POPUP, with or without commas between them.
  std::uint16_t MenuOptions() {
    std::uint16_t flags = 0;
    for (;;) {
      const size_t save = m_pos;
      AcceptPunct(",");
      const Token& t = Peek();
      std::uint16_t bit = 0;
      if (t.IsIdent("GRAYED")) bit = win::MF_GRAYED;
      else if (t.IsIdent("INACTIVE")) bit = win::MF_DISABLED;
      else if (t.IsIdent("CHECKED")) bit = win::MF_CHECKED;
      else if (t.IsIdent("MENUBARBREAK")) bit = win::MF_MENUBARBREAK;
      else if (t.IsIdent("MENUBREAK")) bit = win::MF_MENUBREAK;
      else if (t.IsIdent("HELP")) bit = win::MF_HELP;
      if (!bit) {
        m_pos = save;
        if (Peek().IsPunct(",")) Expected("menu option");
        return flags;
      }
      ++m_pos;
      flags |= bit;
    }
  }

  static void SplitFlags(MenuItem& item) {
    item.type = item.flags & (win::MF_MENUBARBREAK | win::MF_MENUBREAK | win::MF_SEPARATOR | win::MF_HELP);
    item.state = item.flags & (win::MF_GRAYED | win::MF_DISABLED | win::MF_CHECKED);
  }

  // MENUEX fields after the text: [, [id] [, [type] [, [state] [, [help id]]]]]; empty fields allowed.
  void MenuExFields(MenuItem& item, bool popup) {
    std::uint32_t* fields[] = {&item.id, &item.type, &item.state, &item.helpId};
    const int count = popup ? 4 : 3;
    for (int i = 0; i < count; ++i) {
      if (!AcceptPunct(",")) break;
      if (StartsExpression(m_tokens, m_pos)) *fields[i] = Dword("menu value");
    }
    item.flags = static_cast<std::uint16_t>((item.type | item.state) & 0xFFFF);
    if (popup) item.flags |= win::MF_POPUP;
  }

  void MenuItems(rc::Menu& menu, std::uint16_t depth) {
    if (depth > kMaxMenuDepth) throw CompileError(Here(), "menu nested too deeply");
    ExpectBegin();
    while (!AtEnd()) {
      MenuItem item;
      item.depth = depth;
      if (AcceptIdent("MENUITEM")) {
        if (AcceptIdent("SEPARATOR")) {
          item.flags = win::MF_SEPARATOR;
          item.type = win::MFT_SEPARATOR;
          menu.items.push_back(item);
          continue;
        }
        item.text = String();
        if (menu.isEx) {
          MenuExFields(item, false);
        } else {
          ExpectComma();
          item.id = Word("command id");
          item.flags = MenuOptions();
          SplitFlags(item);
        }
        menu.items.push_back(item);
      } else if (AcceptIdent("POPUP")) {
        item.text = String();
        if (menu.isEx) {
          MenuExFields(item, true);
        } else {
          item.flags = static_cast<std::uint16_t>(MenuOptions() | win::MF_POPUP);
          SplitFlags(item);
        }
        menu.items.push_back(item);
        MenuItems(menu, static_cast<std::uint16_t>(depth + 1));
      } else {
        Expected("MENUITEM or POPUP");
      }
    }
    ExpectEnd();
  }

  void Menu(const ResourceName& name, bool isEx, const Location& where) {
    Register(ResourceName::Ordinal(win::RT_MENU), name, where);
    rc::Menu menu;
    menu.name = name;
    menu.isEx = isEx;
    SkipMemoryOptions();
    while (CommonOptionalStatement()) {
    }
    MenuItems(menu, 0);
    m_script.menus.push_back(std::move(menu));
  }

  void Accelerators(const ResourceName& name, const Location& where) {
    Register(ResourceName::Ordinal(win::RT_ACCELERATOR), name, where);
    AcceleratorTable table;
    table.name = name;
    SkipMemoryOptions();
    while (CommonOptionalStatement()) {
    }
    ExpectBegin();
    while (!AtEnd()) {
      const Location entryWhere = Here();
      Accelerator a;
      bool control = false;
      std::u16string key;
      if (Peek().kind == TokenKind::String) {
        key = String();
        if (key.size() == 2 && key[0] == u'^') {
          const char16_t c = AsciiUpper(key[1]);
          if (c < u'@' || c > u'_') throw CompileError(entryWhere, "invalid control character in accelerator");
          a.key = static_cast<std::uint16_t>(c - 0x40);
          control = true;
        } else if (key.size() == 1) {
          a.key = key[0];
        } else {
          throw CompileError(entryWhere, "an accelerator key is one character or ^ and a letter");
        }
      } else {
        a.key = Word("key code");
      }
      ExpectComma();
      a.command = Word("command id");
      bool ascii = false;
      while (AcceptPunct(",")) {
        const Token& t = Peek();
        if (t.IsIdent("VIRTKEY")) a.flags |= win::FVIRTKEY;
        else if (t.IsIdent("ASCII")) ascii = true;
        else if (t.IsIdent("NOINVERT")) a.flags |= win::FNOINVERT;
        else if (t.IsIdent("SHIFT")) a.flags |= win::FSHIFT;
        else if (t.IsIdent("CONTROL")) a.flags |= win::FCONTROL;
        else if (t.IsIdent("ALT")) a.flags |= win::FALT;
        else Expected("accelerator option");
        ++m_pos;
      }
      const bool virtKey = (a.flags & win::FVIRTKEY) != 0;
      if (virtKey && ascii) throw CompileError(entryWhere, "an accelerator cannot be both ASCII and VIRTKEY");
      if (virtKey && control) throw CompileError(entryWhere, "a ^ key cannot be a VIRTKEY accelerator");
      if (virtKey && !key.empty()) a.key = AsciiUpper(static_cast<char16_t>(a.key));
      if (!virtKey && (a.flags & (win::FSHIFT | win::FCONTROL)))
        m_diagnostics.Warn(entryWhere, "SHIFT or CONTROL on an ASCII accelerator has no effect");
      table.entries.push_back(a);
    }
    ExpectEnd();
    m_script.accelerators.push_back(std::move(table));
  }

  void ToolBar(const ResourceName& name, const Location& where) {
    Register(ResourceName::Ordinal(win::RT_TOOLBAR), name, where);
    rc::ToolBar bar;
    bar.name = name;
    SkipMemoryOptions();
    bar.width = static_cast<std::uint16_t>(Integer(1, 65535, "button width"));
    ExpectComma();
    bar.height = static_cast<std::uint16_t>(Integer(1, 65535, "button height"));
    ExpectBegin();
    while (!AtEnd()) {
      if (AcceptIdent("BUTTON")) {
        bar.buttons.push_back(Word("command id"));
      } else if (AcceptIdent("SEPARATOR")) {
        bar.buttons.push_back(0);
      } else {
        Expected("BUTTON or SEPARATOR");
      }
    }
    ExpectEnd();
    m_script.toolbars.push_back(std::move(bar));
  }

  // VERSIONINFO: a VS_VERSIONINFO record, the fixed file information (file and product versions,
  // flags, system, type) followed by the BLOCK and VALUE nodes of the script: strings as text values
  // (UTF-16 with their terminator), numbers as 16-bit words.
  void VersionInfo(const ResourceName& name, const Location& where) {
    constexpr std::uint16_t kRtVersion = 16;
    Register(ResourceName::Ordinal(kRtVersion), name, where);
    std::uint16_t fileVersion[4] = {0, 0, 0, 0}, productVersion[4] = {0, 0, 0, 0};
    std::uint32_t mask = 0, flags = 0, os = 0, type = 0, subtype = 0;
    auto quad = [&](std::uint16_t (&v)[4]) {
      for (int i = 0; i < 4; ++i) {
        v[i] = Word("version number");
        if (i < 3 && !AcceptPunct(",")) break;
      }
    };
    while (!AtBegin()) {
      if (AcceptIdent("FILEVERSION")) quad(fileVersion);
      else if (AcceptIdent("PRODUCTVERSION")) quad(productVersion);
      else if (AcceptIdent("FILEFLAGSMASK")) mask = Dword("file flags mask");
      else if (AcceptIdent("FILEFLAGS")) flags = Dword("file flags");
      else if (AcceptIdent("FILEOS")) os = Dword("file system");
      else if (AcceptIdent("FILETYPE")) type = Dword("file type");
      else if (AcceptIdent("FILESUBTYPE")) subtype = Dword("file subtype");
      else Expected("a VERSIONINFO statement or BEGIN");
    }
    std::vector<std::uint8_t> fixed;
    auto dword = [&](std::uint32_t v) {
      for (int i = 0; i < 4; ++i) fixed.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    };
    dword(0xFEEF04BDu);
    dword(0x00010000u);
    dword(static_cast<std::uint32_t>(fileVersion[0]) << 16 | fileVersion[1]);
    dword(static_cast<std::uint32_t>(fileVersion[2]) << 16 | fileVersion[3]);
    dword(static_cast<std::uint32_t>(productVersion[0]) << 16 | productVersion[1]);
    dword(static_cast<std::uint32_t>(productVersion[2]) << 16 | productVersion[3]);
    for (std::uint32_t v : {mask, flags, os, type, subtype, 0u, 0u}) dword(v);
    RawResource r;
    r.type = ResourceName::Ordinal(kRtVersion);
    r.name = name;
    r.data = VersionNode(u"VS_VERSION_INFO", fixed, 52, false, VersionChildren());
    m_script.raw.push_back(std::move(r));
  }

  // The nodes of one BEGIN ... END of a version record, each padded to 32 bits.
  std::vector<std::uint8_t> VersionChildren() {
    std::vector<std::uint8_t> out;
    ExpectBegin();
    while (!AtEnd()) {
      const bool block = AcceptIdent("BLOCK");
      if (!block && !AcceptIdent("VALUE")) Expected("BLOCK or VALUE");
      const std::u16string key = String();
      std::vector<std::uint8_t> node;
      if (block) {
        node = VersionNode(key, {}, 0, true, VersionChildren());
      } else {
        std::vector<std::uint8_t> value;
        bool text = false;
        std::uint16_t units = 0;
        while (AcceptPunct(",")) {
          if (Peek().kind == TokenKind::String) {
            text = true;
            for (char16_t c : String()) {
              value.push_back(static_cast<std::uint8_t>(c & 0xFF));
              value.push_back(static_cast<std::uint8_t>(c >> 8));
            }
          } else {
            const std::uint16_t w = Word("version value");
            value.push_back(static_cast<std::uint8_t>(w & 0xFF));
            value.push_back(static_cast<std::uint8_t>(w >> 8));
          }
        }
        if (text) {
          value.push_back(0);
          value.push_back(0);
          units = static_cast<std::uint16_t>(value.size() / 2);  // text: characters with the terminator
        } else {
          units = static_cast<std::uint16_t>(value.size());  // binary: bytes
        }
        node = VersionNode(key, value, units, text, {});
      }
      while (out.size() % 4) out.push_back(0);
      out.insert(out.end(), node.begin(), node.end());
    }
    ExpectEnd();
    return out;
  }

  // wLength, wValueLength, wType, the key with its terminator, padding, the value, padding, children.
  std::vector<std::uint8_t> VersionNode(const std::u16string& key, const std::vector<std::uint8_t>& value,
                                        std::uint16_t valueLength, bool text, const std::vector<std::uint8_t>& children) {
    std::vector<std::uint8_t> n;
    auto word = [&](std::uint32_t v) {
      n.push_back(static_cast<std::uint8_t>(v & 0xFF));
      n.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
    };
    word(0);
    word(valueLength);
    word(text ? 1 : 0);
    for (char16_t c : key) word(c);
    word(0);
    while (n.size() % 4) n.push_back(0);
    n.insert(n.end(), value.begin(), value.end());
    if (!children.empty()) {
      while (n.size() % 4) n.push_back(0);
      n.insert(n.end(), children.begin(), children.end());
    }
    if (n.size() > 0xFFFF) throw CompileError(Here(), "version record is too large");
    n[0] = static_cast<std::uint8_t>(n.size() & 0xFF);
    n[1] = static_cast<std::uint8_t>(n.size() >> 8);
    return n;
  }

  // "file" or, where allowed, BEGIN data END.
  // An icon (kind 1) or cursor (kind 2) file: its directory and every image it lists lie in the file.
  static bool IsIconFile(const std::vector<std::uint8_t>& d, unsigned kind) {
    auto u16 = [&](size_t at) { return static_cast<unsigned>(d[at] | (d[at + 1] << 8)); };
    auto u32 = [&](size_t at) { return static_cast<std::uint32_t>(u16(at)) | (static_cast<std::uint32_t>(u16(at + 2)) << 16); };
    if (d.size() < 6 || u16(0) != 0 || u16(2) != kind || u16(4) == 0) return false;
    const size_t count = u16(4);
    if (6 + count * 16 > d.size()) return false;
    for (size_t i = 0; i < count; ++i) {
      const size_t size = u32(6 + i * 16 + 8), at = u32(6 + i * 16 + 12);
      if (size == 0 || at > d.size() || size > d.size() - at) return false;
    }
    return true;
  }

  void FileResource(const ResourceName& type, const ResourceName& name, const Location& where, bool inlineAllowed) {
    Register(type, name, where);
    RawResource r;
    r.type = type;
    r.name = name;
    SkipMemoryOptions();
    while (CommonOptionalStatement()) {
    }
    if (Peek().kind == TokenKind::String) {
      const Token& t = StringToken();
      std::string file = Utf16ToUtf8(t.wide);
      std::replace(file.begin(), file.end(), '\\', '/');
      r.file = file;
      const std::filesystem::path base = std::filesystem::path(t.where.file ? *t.where.file : "").parent_path();
      const std::string full = (base / file).lexically_normal().generic_string();
      const auto bytes = m_readFile(full);
      if (!bytes) throw CompileError(t.where, "cannot read resource file '" + file + "'");
      if (bytes->size() > kMaxResourceFileSize) throw CompileError(t.where, "resource file '" + file + "' is too large");
      r.data.assign(bytes->begin(), bytes->end());
      if ((type == ResourceName::Ordinal(win::RT_ICON) || type == ResourceName::Ordinal(win::RT_CURSOR)) &&
          !IsIconFile(r.data, type == ResourceName::Ordinal(win::RT_ICON) ? 1 : 2))
        throw CompileError(t.where, "resource file '" + file + "' is not " +
                                        (type == ResourceName::Ordinal(win::RT_ICON) ? "an icon" : "a cursor") + " file");
    } else if (inlineAllowed && AtBegin()) {
      ExpectBegin();
      while (!AtEnd()) {
        if (Peek().kind == TokenKind::String) {
          const Token& t = Next();
          if (t.isWideLiteral) {
            for (char16_t u : t.wide) {
              r.data.push_back(static_cast<std::uint8_t>(u & 0xFF));
              r.data.push_back(static_cast<std::uint8_t>(u >> 8));
            }
          } else {
            r.data.insert(r.data.end(), t.narrow.begin(), t.narrow.end());
          }
        } else {
          const ExprValue v = Expr();
          const int bytes = v.isLong ? 4 : 2;
          for (int i = 0; i < bytes; ++i) r.data.push_back(static_cast<std::uint8_t>((v.value >> (8 * i)) & 0xFF));
        }
        AcceptPunct(",");
      }
      ExpectEnd();
    } else {
      Expected(inlineAllowed ? "file name or BEGIN" : "file name");
    }
    m_script.raw.push_back(std::move(r));
  }

  const std::vector<Token>& m_tokens;
  Diagnostics& m_diagnostics;
  const ResourceFileReader& m_readFile;
  size_t m_pos = 0;
  Script m_script;
  bool m_languageSeen = false;
  std::map<std::uint16_t, Location> m_stringWhere;
  std::map<std::pair<ResourceName, ResourceName>, Location> m_defined;
};

}  // namespace

Script ParseScript(const std::vector<Token>& tokens, Diagnostics& diagnostics, const ResourceFileReader& readFile) {
  Parser parser(tokens, diagnostics, readFile);
  return parser.Parse();
}

}  // namespace rc
