/*
 * Formats error and warning texts, reads files from disk and converts between UTF-8 and UTF-16.
 * Errors and warnings both take their "path:line" prefix from Location::ToString. Utf8ToUtf16
 * calls DecodeUtf8 in a loop, letting it move the position on success, and hands each code point
 * to AppendCodePoint; Utf16ToUtf8 does the reverse in a loop of its own.
 */
#include "RcSupport.h"

#include <fstream>
#include <sstream>

namespace rc {

std::string Location::ToString() const {
  return (file ? *file : std::string("<input>")) + ":" + std::to_string(line);
}

CompileError::CompileError(const Location& where, const std::string& message)
    : std::runtime_error(where.ToString() + ": error: " + message) {}

void Diagnostics::Warn(const Location& where, const std::string& message) {
  m_warnings.push_back(where.ToString() + ": warning: " + message);
}

FileReader DiskFileReader() {
  return [](const std::string& path) -> std::optional<std::string> {
    // Binary mode keeps Windows from turning CR LF into LF, so the bytes come back as stored.
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream buffer;
    buffer << in.rdbuf();
    if (in.bad()) return std::nullopt;
    return buffer.str();
  };
}

void AppendCodePoint(std::u16string& out, char32_t cp) {
  if (cp < 0x10000) {
    out.push_back(static_cast<char16_t>(cp));
  } else {
    // U+1F600 less 0x10000 is 0xF600: its top bits 0x3D give 0xD83D, its low ten bits 0x200 give
    // 0xDE00.
    cp -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
  }
}

std::optional<char32_t> DecodeUtf8(std::string_view text, size_t& pos) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  // The lead byte is read at once, so pos must be below text.size().
  const unsigned char lead = byte(pos);
  if (lead < 0x80) {
    ++pos;
    return lead;
  }
  int extra = 0;
  char32_t cp = 0;
  // The smallest value that needs this length; a smaller result is an overlong form, such as C0 80
  // for zero.
  char32_t minimum = 0;
  if ((lead & 0xE0) == 0xC0) {
    extra = 1, cp = lead & 0x1F, minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    extra = 2, cp = lead & 0x0F, minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    extra = 3, cp = lead & 0x07, minimum = 0x10000;
  } else {
    return std::nullopt;
  }
  // pos + extra is the index of the sequence's last byte, so a sequence cut short by the end of
  // the text fails here.
  if (pos + extra >= text.size()) return std::nullopt;
  for (int i = 1; i <= extra; ++i) {
    const unsigned char c = byte(pos + i);
    if ((c & 0xC0) != 0x80) return std::nullopt;
    cp = (cp << 6) | (c & 0x3F);
  }
  if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
  // A failed decode leaves pos at the lead byte, so the caller must step on itself.
  pos += extra + 1;
  return cp;
}

std::string Utf16ToUtf8(std::u16string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t cp = text[i];
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    }
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
  return out;
}

std::u16string Utf8ToUtf16(std::string_view text) {
  std::u16string out;
  size_t pos = 0;
  while (pos < text.size()) {
    const auto cp = DecodeUtf8(text, pos);
    if (cp) {
      AppendCodePoint(out, *cp);
    } else {
      out.push_back(u'\uFFFD');
      // Skipping a single byte lets decoding resume at the next character: C3 28 becomes U+FFFD
      // and then "(".
      ++pos;
    }
  }
  return out;
}

}  // namespace rc
