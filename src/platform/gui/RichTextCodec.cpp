/*
 * Converts RTF bytes into a QTextDocument and back, and extracts a document's plain text. The
 * reader makes one pass: braces save and restore the formatting state, control words change it,
 * and characters gather in a buffer that goes to the cursor when the format changes or a paragraph
 * begins. The writer walks the document twice, first to collect the fonts and colours, whose
 * tables precede the text, then to emit paragraphs that refer to them by index. Custom properties
 * for character set, pitch and family, protection and tabs in twips link the two directions, so
 * both must use them alike.
 */
#include <QColor>
#include <QFont>
#include <QList>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>

#include <algorithm>
#include <cstdint>
#include <map>
#include <vector>

#include "CString.h"
#include "RichTextImpl.h"
#include "Saturated.h"

namespace {

// ---- reading ----

struct TCharState {
  // The defaults here are also what \plain restores: 24 half points is 12 pt.
  int font = -1;  // index in the font table; -1 the default font
  int halfPoints = 24;
  int color = 0;  // 0: automatic
  bool bold = false, italic = false, underline = false, prot = false;
};

struct TParaState {
  Qt::Alignment align = Qt::AlignLeft;
  QList<int> tabs;  // twips
};

// Where characters go at present. It is part of the group state, so a skipped or table destination
// ends by itself when the closing brace restores the outer group's value.
enum class Dest { Text, FontTable, ColorTable, Skip };

struct TGroup {
  TCharState ch;
  TParaState para;
  Dest dest = Dest::Text;
  int uc = 1;
};

struct TFont {
  QString name;
  int charset = 0;
  int pitchFamily = 0;
};

// The code page of a font's character set; the core converts Windows-1252 and treats the others
// so too, which keeps ASCII right in every set.
WCHAR DecodeByte(unsigned char c, int /*charset*/) { return AnsiCharToUtf16(c); }

// Parser for one document, used for a single Run. It keeps references to the cursor and the bytes,
// so both must outlive it.
class CRtfReader {
 public:
  CRtfReader(QTextCursor& cursor, const QByteArray& rtf) : m_cur(cursor), m_in(rtf) {}

  // Returns true only if the outermost group was closed. Input without the RTF signature is
  // refused before the document is touched; a later failure keeps the text inserted so far. The
  // edit block makes the whole insertion one undo step, and FlushText must come before its end
  // because the last run is still in the buffer.
  bool Run() {
    if (!m_in.startsWith("{\\rtf")) return false;
    m_cur.beginEditBlock();
    m_firstBlockFormat = true;
    const bool ok = Parse();
    FlushText();
    m_cur.endEditBlock();
    return ok && m_stack.empty() && m_closedTop;
  }

 private:
  // Ends with true at the brace that closes the outermost group and ignores any bytes after it.
  // Running out of input first, nesting too deep, a stray '}' or reaching the character limit all
  // give false.
  bool Parse() {
    const qsizetype n = m_in.size();
    while (m_pos < n) {
      const char c = m_in[m_pos];
      if (c == '{') {
        ++m_pos;
        if (static_cast<int>(m_stack.size()) >= kRtfMaxDepth) return false;
        // The new group starts with a copy of the current state, so it inherits the formatting
        // until it changes it.
        m_stack.push_back(m_state);
        m_groupStart = true;
        continue;
      }
      if (c == '}') {
        ++m_pos;
        if (m_stack.empty()) return false;
        // Must run before the state is restored, since it looks at the destination of the group
        // being closed.
        EndGroupDestination();
        m_state = m_stack.back();
        m_stack.pop_back();
        m_groupStart = false;
        if (m_stack.empty()) {
          m_closedTop = true;
          return true;
        }
        continue;
      }
      if (c == '\\') {
        if (!ControlWord()) return false;
        continue;
      }
      ++m_pos;
      m_groupStart = false;
      // Raw line breaks in RTF only lay out the source; paragraphs come from \par or an escaped
      // line break.
      if (c == '\r' || c == '\n' || c == 0) continue;
      Character(static_cast<WCHAR>(static_cast<unsigned char>(c) < 0x80 ? c : DecodeByte(static_cast<unsigned char>(c), CurrentCharset())), true);
      if (m_full) return false;
    }
    return false;
  }

  int CurrentCharset() const {
    const int f = m_state.ch.font >= 0 ? m_state.ch.font : m_defaultFont;
    const auto it = m_fonts.find(f);
    return it == m_fonts.end() ? 0 : it->second.charset;
  }

  // One character of the text (or of a table entry's name). A character standing for the last \u
  // is dropped.
  void Character(WCHAR ch, bool counts) {
    if (counts && m_skipChars > 0) {
      --m_skipChars;
      return;
    }
    switch (m_state.dest) {
      case Dest::Skip: return;
      case Dest::FontTable:
        if (ch == u';') {
          m_fonts[m_tableFont] = m_pendingFont;
          m_pendingFont = TFont{};
        } else if (m_pendingFont.name.size() < 256) {
          m_pendingFont.name += QChar(ch);
        }
        return;
      case Dest::ColorTable:
        if (ch == u';') {
          // A bare ';' stores -1, so the usual empty first entry takes index 0 and the first real
          // colour gets index 1. Entries past the limit are dropped, and a \cf that names one
          // falls back to the automatic colour.
          if (static_cast<int>(m_colors.size()) < kRtfMaxTableEntries) m_colors.push_back(m_pendingColor);
          m_pendingColor = -1;
        }
        return;
      case Dest::Text: break;
    }
    if (m_chars >= kRtfMaxCharacters) {
      m_full = true;
      return;
    }
    ++m_chars;
    // The paragraph announced by an earlier \par is created now that something follows it. This
    // has to happen before ApplyParagraph, which would otherwise put the new paragraph's format on
    // the previous block.
    if (m_pendingPar) {
      m_pendingPar = false;
      NewParagraph();
    }
    ApplyParagraph();
    m_text += QChar(ch);
  }

  // Reads a number parameter: optional '-', at most 10 digits, saturated to the int range.
  bool Number(int& value, bool& has) {
    has = false;
    bool neg = false;
    const qsizetype n = m_in.size();
    if (m_pos < n && m_in[m_pos] == '-') {
      neg = true;
      ++m_pos;
    }
    long long v = 0;
    int digits = 0;
    while (m_pos < n && m_in[m_pos] >= '0' && m_in[m_pos] <= '9') {
      if (digits < 10) v = v * 10 + (m_in[m_pos] - '0');
      ++digits;
      ++m_pos;
    }
    // A '-' without digits is an error and stops the parse; no number at all is fine and leaves
    // has false.
    if (digits == 0) return !neg;
    has = true;
    v = std::min<long long>(v, 2147483647LL);
    value = static_cast<int>(neg ? -v : v);
    return true;
  }

  // Handles everything that starts with a backslash: a single symbol, a hex byte, or a word of
  // letters with an optional number. False stops the parse, either for broken input or because the
  // character limit was reached.
  bool ControlWord() {
    const qsizetype n = m_in.size();
    ++m_pos;  // the backslash
    if (m_pos >= n) return false;
    const char c = m_in[m_pos];
    const bool atGroupStart = m_groupStart;
    m_groupStart = false;
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) {
      ++m_pos;
      switch (c) {
        case '\\':
        case '{':
        case '}': Character(static_cast<WCHAR>(c), true); break;
        case '~': Character(0x00A0, true); break;
        case '_': Character(0x2011, true); break;
        case '-': break;
        case '*':
          // A group opened with \* holds a destination that readers may ignore, so all of it is
          // skipped. Elsewhere in a group the symbol has no effect.
          if (atGroupStart) m_state.dest = Dest::Skip;
          break;
        case '\'': {
          if (m_pos + 2 > n) return false;
          bool ok = false;
          const int v = QByteArray(m_in.constData() + m_pos, 2).toInt(&ok, 16);
          m_pos += 2;
          // A pair that is not hexadecimal is consumed and produces no character.
          if (!ok) return true;
          Character(DecodeByte(static_cast<unsigned char>(v), CurrentCharset()), true);
          break;
        }
        case '\r':
        case '\n': EndParagraph(); break;
        default: break;
      }
      return !m_full;
    }
    QByteArray word;
    while (m_pos < n && ((m_in[m_pos] >= 'a' && m_in[m_pos] <= 'z') || (m_in[m_pos] >= 'A' && m_in[m_pos] <= 'Z'))) {
      // Collects one letter more than the limit, so that the size test below can tell an overlong
      // word from one of exactly the allowed length. Further letters are consumed without being
      // stored.
      if (word.size() <= kRtfMaxWordLength) word += m_in[m_pos];
      ++m_pos;
    }
    int value = 0;
    bool has = false;
    if (!Number(value, has)) return false;
    // One space after a control word is its delimiter and not text; a second space would be kept.
    if (m_pos < n && m_in[m_pos] == ' ') ++m_pos;
    if (word.size() > kRtfMaxWordLength) return true;  // no word is that long: ignored
    Word(word, value, has, atGroupStart);
    return !m_full;
  }

  void Word(const QByteArray& w, int v, bool has, bool atGroupStart) {
    TCharState& ch = m_state.ch;
    // Toggle words count as on without a number: \b and \b1 switch bold on, \b0 switches it off.
    const bool on = !has || v != 0;
    // Destinations.
    if (w == "fonttbl") {
      m_state.dest = Dest::FontTable;
      return;
    }
    if (w == "colortbl") {
      m_state.dest = Dest::ColorTable;
      m_pendingColor = -1;
      return;
    }
    static const char* const kSkipped[] = {"stylesheet", "info", "pict", "object", "header", "footer", "headerl",
                                           "headerr", "headerf", "footerl", "footerr", "footerf", "fldinst",
                                           "listtable", "listoverridetable", "revtbl", "rsidtbl", "generator",
                                           "xmlnstbl", "themedata", "colorschememapping", "latentstyles",
                                           "datastore", "footnote", "bkmkstart", "bkmkend", "pntext", "pntxta",
                                           "pntxtb", "private", "nonshppict", "shppict", "filetbl", "userprops"};
    for (const char* s : kSkipped)
      if (w == s) {
        m_state.dest = Dest::Skip;
        return;
      }
    (void)atGroupStart;
    // Handled ahead of the Skip test because binary data often sits inside skipped pictures, where
    // a raw brace byte would upset the group nesting. The clamp keeps the position within the
    // input for negative or oversized counts.
    if (w == "bin" && has) {
      // Raw bytes follow the word: stepped over whatever they hold.
      m_pos += std::clamp<qsizetype>(v, 0, m_in.size() - m_pos);
      return;
    }
    if (m_state.dest == Dest::Skip) return;
    if (m_state.dest == Dest::FontTable) {
      if (w == "f" && has) {
        m_tableFont = v;
        m_pendingFont = TFont{};
      } else if (w == "fcharset" && has) {
        m_pendingFont.charset = std::clamp(v, 0, 255);
      } else if (w == "fprq" && has) {
        // The pitch takes the low four bits and the family the high four, each leaving the other
        // in place: \froman\fprq2 gives 0x12 in either order.
        m_pendingFont.pitchFamily = (m_pendingFont.pitchFamily & 0xF0) | std::clamp(v, 0, 15);
      } else {
        static const std::pair<const char*, int> kFamilies[] = {{"fnil", 0x00},    {"froman", 0x10}, {"fswiss", 0x20},
                                                                {"fmodern", 0x30}, {"fscript", 0x40}, {"fdecor", 0x50}};
        for (const auto& [name, family] : kFamilies)
          if (w == name) m_pendingFont.pitchFamily = (m_pendingFont.pitchFamily & 0x0F) | family;
      }
      // Once the table is full the rest of the current group is skipped. The test runs on each
      // word of the table, so a following entry group is caught at its first word too.
      if (static_cast<int>(m_fonts.size()) >= kRtfMaxTableEntries) m_state.dest = Dest::Skip;
      return;
    }
    if (m_state.dest == Dest::ColorTable) {
      const int c = std::clamp(v, 0, 255);
      // Any word in an entry turns it from automatic into black, on which the channels are then
      // set: \red255\green128\blue0 gives 0xFF8000.
      if (m_pendingColor < 0) m_pendingColor = 0;
      if (w == "red") m_pendingColor = (m_pendingColor & 0x00FFFF) | (c << 16);
      else if (w == "green") m_pendingColor = (m_pendingColor & 0xFF00FF) | (c << 8);
      else if (w == "blue") m_pendingColor = (m_pendingColor & 0xFFFF00) | c;
      return;
    }
    // Text and its properties.
    if (w == "par") EndParagraph();
    else if (w == "line") Character(0x2028, false);
    else if (w == "tab") Character(u'\t', false);
    else if (w == "emdash") Character(0x2014, false);
    else if (w == "endash") Character(0x2013, false);
    else if (w == "bullet") Character(0x2022, false);
    else if (w == "lquote") Character(0x2018, false);
    else if (w == "rquote") Character(0x2019, false);
    else if (w == "ldblquote") Character(0x201C, false);
    else if (w == "rdblquote") Character(0x201D, false);
    else if (w == "u" && has) {
      Character(static_cast<WCHAR>(v < 0 ? v + 65536 : v), false);
      m_skipChars = m_state.uc;
    } else if (w == "uc" && has) m_state.uc = std::clamp(v, 0, 10);
    else if (w == "deff" && has) m_defaultFont = v;
    else if (w == "pard") {
      m_state.para = TParaState{};
      // Paragraph words only mark the format as changed; ApplyParagraph puts it on the block with
      // the next character or paragraph mark.
      m_paraDirty = true;
    } else if (w == "ql" || w == "qc" || w == "qr" || w == "qj") {
      m_state.para.align = w == "qc" ? Qt::AlignHCenter : w == "qr" ? Qt::AlignRight : w == "qj" ? Qt::AlignJustify : Qt::AlignLeft;
      m_paraDirty = true;
    } else if (w == "tx" && has) {
      if (m_state.para.tabs.size() < 64 && v >= 0) m_state.para.tabs.append(v);
      m_paraDirty = true;
    } else if (w == "plain") {
      ch = TCharState{};
    } else if (w == "f" && has) ch.font = v;
    else if (w == "fs" && has) ch.halfPoints = std::clamp(v, 1, 3276);
    else if (w == "cf" && has) ch.color = std::max(v, 0);
    else if (w == "b") ch.bold = on;
    else if (w == "i") ch.italic = on;
    else if (w == "ul") ch.underline = on;
    else if (w == "ulnone") ch.underline = false;
    else if (w == "protect") ch.prot = on;
  }

  // Called for each '}'. After a ';' the pending name is empty, so a properly ended entry is not
  // stored twice.
  void EndGroupDestination() {
    if (m_state.dest == Dest::FontTable && !m_pendingFont.name.isEmpty()) {
      // An entry closed by its group without ';'.
      m_fonts[m_tableFont] = m_pendingFont;
      m_pendingFont = TFont{};
    }
  }

  // Turns the RTF state into a Qt format. An automatic, unknown or out-of-range colour leaves the
  // foreground unset, which RunOf later reads back as automatic.
  QTextCharFormat CharFormat(const TCharState& s) const {
    QTextCharFormat f;
    const int idx = s.font >= 0 ? s.font : m_defaultFont;
    if (const auto it = m_fonts.find(idx); it != m_fonts.end()) {
      f.setFontFamilies(QStringList{it->second.name.trimmed()});
      f.setProperty(kRtfCharSetProperty, it->second.charset);
      f.setProperty(kRtfPitchFamilyProperty, it->second.pitchFamily);
    }
    f.setFontPointSize(s.halfPoints / 2.0);
    f.setFontWeight(s.bold ? QFont::Bold : QFont::Normal);
    f.setFontItalic(s.italic);
    f.setFontUnderline(s.underline);
    f.setProperty(kRtfProtectedProperty, s.prot);
    if (s.color > 0 && s.color < static_cast<int>(m_colors.size()) && m_colors[static_cast<size_t>(s.color)] >= 0) {
      const int c = m_colors[static_cast<size_t>(s.color)];
      f.setForeground(QColor((c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF));
    }
    return f;
  }

  QTextBlockFormat BlockFormat() const {
    // Starts from the block format at the cursor, so properties that RTF does not set here are
    // kept.
    QTextBlockFormat b = m_cur.blockFormat();
    b.setAlignment(m_state.para.align);
    QList<QTextOption::Tab> tabs;
    QVariantList twips;
    for (int t : m_state.para.tabs) {
      // There are 1440 twips to the inch, so dividing by 15 gives units of 1/96 inch: 720 twips
      // become 48. The exact twips are stored beside them so that writing needs no conversion
      // back.
      tabs.append(QTextOption::Tab(t / 15.0, QTextOption::LeftTab));
      twips.append(t);
    }
    b.setTabPositions(tabs);
    b.setProperty(kRtfTabsProperty, twips);
    return b;
  }

  // Called before each character is buffered. Pending text is flushed with its old format before
  // the new one replaces it; while the format stays the same the buffer grows, so a run is
  // inserted in one call.
  void ApplyParagraph() {
    const QTextCharFormat f = CharFormat(m_state.ch);
    if (!m_text.isEmpty() && f != m_textFormat) FlushText();
    m_textFormat = f;
    // The first block already exists and is not made by NewParagraph, so its format has to be
    // forced once even if no paragraph word was seen.
    if (m_paraDirty || m_firstBlockFormat) {
      FlushText();
      m_cur.setBlockFormat(BlockFormat());
      m_paraDirty = false;
      m_firstBlockFormat = false;
    }
  }

  void FlushText() {
    if (m_text.isEmpty()) return;
    m_cur.insertText(m_text, m_textFormat);
    m_text.clear();
  }

  // A paragraph mark: the next paragraph begins only when something follows, so that the mark
  // closing the last paragraph adds no empty one.
  void EndParagraph() {
    if (m_state.dest != Dest::Text) return;
    if (m_chars >= kRtfMaxCharacters) {
      m_full = true;
      return;
    }
    ++m_chars;
    // Two marks in a row make an empty paragraph: for "a\par\par b" the second mark creates the
    // empty block, and the 'b' creates the third.
    if (m_pendingPar) NewParagraph();
    ApplyParagraph();
    m_pendingPar = true;
  }

  // Text still buffered belongs to the block before, so it is flushed first. The new block gets
  // the state in force now, not the one at the \par, so alignment set between the mark and the
  // text applies to it.
  void NewParagraph() {
    FlushText();
    m_cur.insertBlock(BlockFormat(), CharFormat(m_state.ch));
    m_paraDirty = false;
  }

  QTextCursor& m_cur;
  const QByteArray& m_in;
  qsizetype m_pos = 0;
  TGroup m_state;
  std::vector<TGroup> m_stack;
  bool m_groupStart = false;
  bool m_closedTop = false;
  bool m_full = false;
  bool m_pendingPar = false;
  bool m_paraDirty = false;
  bool m_firstBlockFormat = true;
  int m_skipChars = 0;
  int m_chars = 0;
  int m_defaultFont = 0;
  std::map<int, TFont> m_fonts;
  int m_tableFont = 0;
  TFont m_pendingFont;
  std::vector<int> m_colors;  // -1: automatic
  int m_pendingColor = -1;
  QString m_text;
  QTextCharFormat m_textFormat;
};

// ---- writing ----

struct TRun {
  QString face;
  int charset = 0, pitchFamily = 0;
  int halfPoints = 20;
  int color = -1;  // RGB, -1 automatic
  bool bold = false, italic = false, underline = false, prot = false;
};

// Reduces a Qt format to the values RTF can express. Properties the format does not set come from
// the document's default font, so the output does not depend on the reader's defaults.
TRun RunOf(const QTextCharFormat& f, const QFont& def) {
  TRun r;
  const QStringList families = f.fontFamilies().toStringList();
  r.face = !families.isEmpty() && !families.first().isEmpty() ? families.first() : def.family();
  r.charset = f.hasProperty(kRtfCharSetProperty) ? f.intProperty(kRtfCharSetProperty) : 0;
  r.pitchFamily = f.hasProperty(kRtfPitchFamilyProperty) ? f.intProperty(kRtfPitchFamilyProperty) : 0;
  const double pt = f.hasProperty(QTextFormat::FontPointSize) ? f.fontPointSize() : def.pointSizeF();
  r.halfPoints = std::clamp(SaturatedLong(pt * 2 + 0.5), 1, 3276);
  r.bold = f.hasProperty(QTextFormat::FontWeight) ? f.fontWeight() >= QFont::DemiBold : def.bold();
  r.italic = f.hasProperty(QTextFormat::FontItalic) ? f.fontItalic() : def.italic();
  r.underline = f.hasProperty(QTextFormat::TextUnderlineStyle) || f.hasProperty(QTextFormat::FontUnderline)
                    ? f.fontUnderline()
                    : def.underline();
  r.prot = f.boolProperty(kRtfProtectedProperty);
  if (f.hasProperty(QTextFormat::ForegroundBrush) && f.foreground().style() != Qt::NoBrush)
    r.color = static_cast<int>(f.foreground().color().rgb() & 0xFFFFFF);
  return r;
}

// Prefers the twips kept by the reader; tabs set through Qt alone are converted with the same
// factor of 15.
QList<int> TabsOf(const QTextBlockFormat& b) {
  QList<int> out;
  if (b.hasProperty(kRtfTabsProperty)) {
    for (const QVariant& v : b.property(kRtfTabsProperty).toList()) out.append(v.toInt());
    return out;
  }
  for (const QTextOption::Tab& t : b.tabPositions()) out.append(SaturatedLong(t.position * 15 + 0.5));
  return out;
}

// Writes the range from m_from up to, but not including, m_to; a negative m_to means the end of
// the document.
class CRtfWriter {
 public:
  CRtfWriter(const QTextDocument& doc, int from, int to) : m_doc(doc), m_from(from), m_to(to) {}

  QByteArray Run() {
    const QFont def = m_doc.defaultFont();
    // The first pass collects the tables in order of first use.
    for (QTextBlock b = m_doc.begin(); b.isValid(); b = b.next())
      for (auto it = b.begin(); !it.atEnd(); ++it) {
        const QTextFragment fr = it.fragment();
        if (!Overlaps(fr.position(), fr.position() + fr.length())) continue;
        const TRun r = RunOf(fr.charFormat(), def);
        FontIndex(r);
        ColorIndex(r.color);
      }
    // \deff0 in the header refers to font 0, so a range without text still needs one entry.
    if (m_fonts.empty()) FontIndex(RunOf(QTextCharFormat(), def));
    QByteArray out = "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl";
    for (size_t i = 0; i < m_fonts.size(); ++i) {
      out += "{\\f" + QByteArray::number(static_cast<int>(i)) + FamilyWord(m_fonts[i].pitchFamily);
      if (m_fonts[i].pitchFamily & 0x0F) out += "\\fprq" + QByteArray::number(m_fonts[i].pitchFamily & 0x0F);
      // The space ends the control word, so that a name starting with a digit does not run into
      // the character set number.
      out += "\\fcharset" + QByteArray::number(m_fonts[i].charset) + ' ';
      out += Escaped(m_fonts[i].face) + ";}";
    }
    // The empty entry before the first ';' is colour 0, the automatic one, which is why ColorIndex
    // counts from 1.
    out += "}\r\n{\\colortbl ;";
    for (int c : m_colors)
      out += "\\red" + QByteArray::number((c >> 16) & 0xFF) + "\\green" + QByteArray::number((c >> 8) & 0xFF) +
             "\\blue" + QByteArray::number(c & 0xFF) + ';';
    out += "}\r\n\\uc1";
    m_out = &out;
    for (QTextBlock b = m_doc.begin(); b.isValid(); b = b.next()) {
      const int bStart = b.position(), bEnd = b.position() + b.length();  // the block's mark included
      if (!Overlaps(bStart, bEnd)) continue;
      Paragraph(b.blockFormat());
      for (auto it = b.begin(); !it.atEnd(); ++it) {
        const QTextFragment fr = it.fragment();
        const int s = std::max(fr.position(), m_from);
        const int e = m_to < 0 ? fr.position() + fr.length() : std::min(fr.position() + fr.length(), m_to);
        if (s >= e) continue;
        // The second pass builds the same runs as the first, so the lookups in Props find entries
        // already in the written tables. Any difference between the passes would yield an index
        // the tables do not have.
        Props(RunOf(fr.charFormat(), def));
        Text(fr.text().mid(s - fr.position(), e - s));
      }
      // Every paragraph ends with its mark, the last one too; a selection ending inside the last
      // paragraph it touches leaves that mark out.
      if (m_to < 0 || bEnd <= m_to) Control("\\par");
      out += "\r\n";
    }
    out += "}\r\n";
    return out;
  }

 private:
  // Half-open ranges: one that merely touches the selection's edge, or is empty, does not overlap.
  bool Overlaps(int s, int e) const { return e > m_from && (m_to < 0 || s < m_to) && e > s; }

  static QByteArray FamilyWord(int pitchFamily) {
    switch (pitchFamily & 0xF0) {
      case 0x10: return "\\froman";
      case 0x20: return "\\fswiss";
      case 0x30: return "\\fmodern";
      case 0x40: return "\\fscript";
      case 0x50: return "\\fdecor";
      default: return "\\fnil";
    }
  }

  // Finds or adds the font. Face, character set and pitch and family together make an entry; size
  // and style are ignored, so bold and plain text of one font share it.
  int FontIndex(const TRun& r) {
    for (size_t i = 0; i < m_fonts.size(); ++i)
      if (m_fonts[i].face == r.face && m_fonts[i].charset == r.charset && m_fonts[i].pitchFamily == r.pitchFamily)
        return static_cast<int>(i);
    m_fonts.push_back(r);
    return static_cast<int>(m_fonts.size()) - 1;
  }

  int ColorIndex(int rgb) {
    if (rgb < 0) return 0;
    const auto it = std::find(m_colors.begin(), m_colors.end(), rgb);
    if (it != m_colors.end()) return static_cast<int>(it - m_colors.begin()) + 1;
    m_colors.push_back(rgb);
    return static_cast<int>(m_colors.size());
  }

  static QByteArray Escaped(const QString& s) {
    QByteArray out;
    for (QChar qc : s) {
      const char16_t c = qc.unicode();
      if (c == u'\\' || c == u'{' || c == u'}' || c == u';') {
        // ';' ends a table entry: written as a character reference.
        if (c == u';') out += "\\'3b";
        else out += '\\', out += static_cast<char>(c);
      } else if (c >= 0x20 && c < 0x80) {
        out += static_cast<char>(c);
      } else if (c >= 0x80) {
        // The cast to a signed 16-bit value gives the form RTF expects: U+20AC becomes 8364,
        // U+F0B7 becomes -3913.
        out += "\\u" + QByteArray::number(static_cast<int>(static_cast<int16_t>(c))) + '?';
      }
    }
    return out;
  }

  // Appends a control word and notes that plain text after it needs a separating space. Requires
  // m_out to be set.
  void Control(const QByteArray& word) {
    *m_out += word;
    m_needSpace = true;
  }

  void Paragraph(const QTextBlockFormat& b) {
    Control("\\pard");
    for (int t : TabsOf(b)) Control("\\tx" + QByteArray::number(t));
    const Qt::Alignment a = b.alignment() & Qt::AlignHorizontal_Mask;
    Control(a & Qt::AlignHCenter ? "\\qc" : a & Qt::AlignRight ? "\\qr" : a & Qt::AlignJustify ? "\\qj" : "\\ql");
  }

  // Writes only what differs from the previous run, and everything for the first one. The
  // comparison carries over from one paragraph to the next, because \pard resets paragraph
  // properties but not character ones.
  void Props(const TRun& r) {
    const int f = FontIndex(r), c = ColorIndex(r.color);
    if (!m_hasWritten || f != m_font) Control("\\f" + QByteArray::number(f));
    if (!m_hasWritten || r.halfPoints != m_last.halfPoints) Control("\\fs" + QByteArray::number(r.halfPoints));
    if (!m_hasWritten || c != m_color) Control("\\cf" + QByteArray::number(c));
    if (!m_hasWritten || r.bold != m_last.bold) Control(r.bold ? "\\b" : "\\b0");
    if (!m_hasWritten || r.italic != m_last.italic) Control(r.italic ? "\\i" : "\\i0");
    if (!m_hasWritten || r.underline != m_last.underline) Control(r.underline ? "\\ul" : "\\ulnone");
    if (!m_hasWritten || r.prot != m_last.prot) Control(r.prot ? "\\protect" : "\\protect0");
    m_hasWritten = true;
    m_last = r;
    m_font = f;
    m_color = c;
  }

  void Text(const QString& s) {
    for (QChar qc : s) {
      const char16_t c = qc.unicode();
      if (c == u'\t') {
        Control("\\tab");
      } else if (c == 0x2028 || c == 0x0B) {
        Control("\\line");
      } else if (c == u'\\' || c == u'{' || c == u'}') {
        *m_out += '\\';
        *m_out += static_cast<char>(c);
        m_needSpace = false;
      } else if (c >= 0x20 && c < 0x80) {
        // Without the space, "\b" followed by "ar" would read as the word \bar. It is also needed
        // before a real space, since the reader takes the first one as the delimiter.
        if (m_needSpace) *m_out += ' ';
        m_needSpace = false;
        *m_out += static_cast<char>(c);
      } else if (c >= 0x80 && c != 0x2029 && c != 0xFFFC) {
        *m_out += "\\u" + QByteArray::number(static_cast<int>(static_cast<int16_t>(c))) + '?';
        m_needSpace = false;
      }
    }
  }

  const QTextDocument& m_doc;
  int m_from, m_to;
  std::vector<TRun> m_fonts;
  std::vector<int> m_colors;
  QByteArray* m_out = nullptr;
  bool m_needSpace = false;
  bool m_hasWritten = false;
  TRun m_last;
  int m_font = -1, m_color = -1;
};

}  // namespace

bool QRtfRead(QTextCursor& cursor, const QByteArray& rtf) {
  CRtfReader reader(cursor, rtf);
  return reader.Run();
}

// A negative from is raised to 0, while a negative to is passed on, as it stands for the end.
QByteArray QRtfWrite(const QTextDocument& doc, int from, int to) {
  CRtfWriter writer(doc, std::max(from, 0), to);
  return writer.Run();
}

// Returns the text with '\r' between paragraphs and a vertical tab for line breaks. Each separator
// is replaced by exactly one character, so offsets in the result still match those in the raw
// text.
QString QRichPlainText(const QTextDocument& doc) {
  // The raw text keeps paragraph and line separators apart (U+2029, U+2028).
  QString text = doc.toRawText();
  for (QChar& c : text) {
    if (c == QChar(0x2029)) c = QChar(u'\r');
    else if (c == QChar(0x2028)) c = QChar(0x0B);
  }
  return text;
}
