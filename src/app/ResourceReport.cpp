/*
 * Reads C++ sources as plain text, line by line, to list the string ids used by each dialog or
 * study. The id map and the study table are loaded first, then each header is paired with the .cpp
 * of the same path: ReadHeader fills a THeaderReport and ReadSource completes it. That order
 * matters, because ReadSource looks for a study's class name only once the header has marked a
 * study. The report is gathered in memory and written in one go at the end.
 */
#include "ResourceReport.h"
#include "FileSystem.h"
#include "OutputFiles.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Application.h"
#include "MainFrame.h"
#include "MessageBoxes.h"
#include "ResourceFileParsing.h"

namespace {
namespace fs = std::filesystem;

struct TStudyEntry {
  std::string strLabel, strClass, strKind;
};

const char* const kKinds[] = {"Profile", "Surface", "Series", "Binary", "Disc"};

bool Contains(const std::string& line, const char* what) { return line.find(what) != std::string::npos; }

std::string TrimLeft(std::string s, const char* blanks) {
  // A string made of blanks gives npos, which min turns into the full length, so the whole string
  // is erased.
  s.erase(0, std::min(s.size(), s.find_first_not_of(blanks)));
  return s;
}

std::string TrimRight(std::string s, const char* blanks) {
  const size_t end = s.find_last_not_of(blanks);
  s.erase(end == std::string::npos ? 0 : end + 1);
  return s;
}

// A missing file or a symbolic link gives an empty list, so a header without a .cpp needs no
// special case. A trailing carriage return is dropped, so Windows line ends do not reach the
// parsed names.
std::vector<std::string> ReadLines(const fs::path& path) {
  std::vector<std::string> lines;
  std::error_code ec;
  if (fs::is_symlink(fs::symlink_status(path, ec)) || !fs::is_regular_file(fs::symlink_status(path, ec))) return lines;
  std::ifstream in(path, std::ios::binary);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
  }
  return lines;
}

// The class between " new " and the next "(" of a line, empty when there is none.
std::string NewClassOf(const std::string& line) {
  // The 5 is the length of " new ": "p = new CFoo(this)" gives "CFoo".
  const size_t at = line.find(" new ");
  if (at == std::string::npos) return {};
  const size_t open = line.find('(', at + 5);
  return open == std::string::npos ? std::string() : line.substr(at + 5, open - at - 5);
}

// The page view's study creation, kind by kind: the case labels and the frame classes they create.
std::vector<TStudyEntry> ReadStudyTable(const fs::path& viewSource) {
  std::vector<TStudyEntry> table;
  const std::vector<std::string> lines = ReadLines(viewSource);
  // Each kind searches from the top of the file, so the order of the functions there does not
  // matter.
  for (const char* kind : kKinds) {
    const std::string start = std::string("::New") + kind + "Reserve";
    size_t i = 0;
    while (i < lines.size() && !Contains(lines[i], start.c_str())) ++i;
    // Steps past the line that names the function. When it was not found, i is already past the
    // end and the kind adds nothing.
    for (++i; i < lines.size();) {
      const std::string& line = lines[i];
      if (!Contains(line, "case")) {
        ++i;
        if (Contains(line, "return;")) break;
        continue;
      }
      // "  case IDS_A: {" gives "IDS_A": the text after "case" loses its blanks, colon and brace.
      const std::string label = TrimRight(TrimLeft(line.substr(line.find("case") + 4), " \t:"), " \t:{");
      std::string last = line;
      ++i;
      // Reads at most four lines after the label, fewer when "break;" comes first; each line
      // creating a class adds an entry under this label.
      for (int k = 0; k < 4 && i < lines.size(); ++k, ++i) {
        last = lines[i];
        const std::string cls = NewClassOf(last);
        if (!cls.empty()) table.push_back({label, cls, kind});
        if (Contains(last, "break;")) {
          ++i;
          break;
        }
      }
      if (Contains(last, "return;")) break;
    }
  }
  return table;
}

// The argument of a call, up to the first of the given closing characters.
bool CallArgument(const std::string& line, const char* call, const char* closers, std::string& arg) {
  const size_t at = line.find(call);
  if (at == std::string::npos) return false;
  // For "LoadStringT(IDS_A)" the argument starts after the parenthesis and ends before the closer,
  // giving "IDS_A". Without a closer it runs to the end of the line, as when a call continues on
  // the next one.
  const size_t from = at + std::char_traits<char>::length(call);
  const size_t to = line.find_first_of(closers, from);
  arg = TrimLeft(line.substr(from, to == std::string::npos ? std::string::npos : to - from), " \t");
  return true;
}

// A dialog's template name written in its source, as in "CBaseDialog(IDD_NAME, pParent)".
std::string DialogIdInSource(const std::string& line) {
  const size_t at = line.find("(IDD_");
  if (at == std::string::npos) return {};
  const size_t end = line.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_", at + 1);
  return line.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1);
}

struct THeaderReport {
  std::string strAccess, strDialog, strClass;
  bool bStudy = false;
  std::vector<std::string> ids;
};

void ReadHeader(const fs::path& header, THeaderReport& r) {
  for (const std::string& line : ReadLines(header)) {
    if (const size_t at = line.find("//ACCESS:"); at != std::string::npos)
      r.strAccess = TrimLeft(line.size() > at + 9 ? line.substr(at + 9) : std::string(), " \t");
    if (Contains(line, "enum { IDD =")) {
      const size_t eq = line.find('='), close = line.rfind('}');
      if (close != std::string::npos && close > eq) r.strDialog = TrimRight(line.substr(eq + 1, close - eq - 1), " \t");
    }
    if (Contains(line, "InitReserve")) r.bStudy = true;
    // Reading stops at the dialog's id, so an access note or an InitReserve counts only on that
    // line or above it.
    if (!r.strDialog.empty()) break;
  }
}

void ReadSource(const fs::path& source, THeaderReport& r) {
  for (const std::string& line : ReadLines(source)) {
    if (r.bStudy && r.strClass.empty()) {
      // "BOOL CFoo::InitReserve()" is cut to "BOOL CFoo", and what follows the last blank, "CFoo",
      // is the class later matched with the study table.
      if (const size_t at = line.find("::InitReserve"); at != std::string::npos) {
        const std::string before = line.substr(0, at);
        const size_t blank = before.find_last_of(" \t");
        r.strClass = blank == std::string::npos ? before : before.substr(blank + 1);
      }
    }
    // An id found in the header wins; the source is searched only while there is none.
    if (r.strDialog.empty()) r.strDialog = DialogIdInSource(line);
    std::string loaded, formatted, id;
    // At most one id is kept per line, and a formatted string goes before a loaded one.
    const bool bLoad = CallArgument(line, "LoadStringT(", ")", loaded) || CallArgument(line, "LoadStringById(", ")", loaded);
    const bool bFormat = CallArgument(line, "FormatT(", ",", formatted) || CallArgument(line, "FormatStringById(", ",", formatted);
    if (bFormat)
      id = formatted;
    else if (bLoad)
      id = loaded;
    // rfind at position 0 is a starts-with test: "IDS_A" is kept, a variable such as "nText" is
    // dropped.
    if (id.rfind("ID", 0) == 0) r.ids.push_back(id);
  }
}

CString ToText(const std::string& s) { return CString::FromUtf8(s); }
}  // namespace

void ReplaceIdTokens(CString& strText, const CResourcesIDValues& ids) {
  // The search restarts at the beginning after each replacement, so a token that cannot be
  // resolved must end the loop or it would be found again forever. With "Mean" as the string of
  // IDS_A, #ID#IDS_A# (Disc) becomes "Mean" (Disc), the quotes included.
  for (;;) {
    const int at = strText.Find(u"#ID#");
    if (at < 0) return;
    const int end = strText.Find(u'#', at + 4);
    if (end < 0) return;
    const int32_t id = ids.GetIDValue(strText.Mid(at + 4, end - at - 4));
    const CString text = id >= 0 ? LoadStringById(static_cast<UINT>(id)) : CString();
    if (text.IsEmpty()) return;
    strText = strText.Left(at) + u"\"" + text + u"\"" + strText.Mid(end + 1);
  }
}

BOOL WriteResourceReportFrom(const CString& strSourceFolder, const CString& strReportPath) {
  const fs::path folder(strSourceFolder.ToUtf8());
  CResourcesIDValues ids;
  const CString resourceHeader = CString::FromUtf8((folder / "resource.h").string());
  // The message does not end the run; the report is still produced.
  if (!fs::is_regular_file(folder / "resource.h") || !ids.ReadHeader(resourceHeader))
    ShowMaskableMessageBox((u"Impossible d'ouvrir " + resourceHeader).GetString(), MB_OK, TRUE);
  const std::vector<TStudyEntry> studies = ReadStudyTable(folder / "view.cpp");

  std::ostringstream out;
  // Every header below the folder; links are not followed, the order is the paths'.
  std::vector<fs::path> headers;
  std::error_code ec;
  // With an error code the walk ends at a failed step instead of throwing, and a missing folder
  // gives no headers.
  for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::file_status st = it->symlink_status(ec);
    if (fs::is_regular_file(st) && it->path().extension() == ".h") headers.push_back(it->path());
  }
  // Directory order is unspecified; sorting keeps the report in the same order from run to run.
  std::sort(headers.begin(), headers.end());
  for (const fs::path& header : headers) {
    THeaderReport r;
    ReadHeader(header, r);
    fs::path source = header;
    source.replace_extension(".cpp");
    ReadSource(source, r);
    // An element is reported only if it uses at least one string id and is a dialog or a study.
    if (r.ids.empty() || (r.strDialog.empty() && !r.bStudy)) continue;
    out << "#ELT_BEGIN\n";
    if (!r.strDialog.empty()) out << "  Dialog " << r.strDialog;
    if (r.bStudy) out << "  Study";
    out << "\n";
    std::string access = r.strAccess;
    // A matching table entry replaces the header's access note, and the last match wins. Its label
    // is written as an #ID# token for ReplaceIdTokens to turn into the menu text.
    if (r.bStudy)
      for (const TStudyEntry& e : studies)
        if (e.strClass == r.strClass) access = "Menu \"Studies\", #ID#" + e.strLabel + "# (" + e.strKind + ")";
    if (!r.bStudy && access.empty()) {
      out << "  Access:\n";
    } else {
      CString text = ToText(access);
      ReplaceIdTokens(text, ids);
      out << "  Access: " << text.ToUtf8() << "\n";
    }
    for (const std::string& id : r.ids) out << "    " << id << "\n";
    out << "#ELT_END\n\n";
  }
  const std::string text = out.str();
  return QWriteOutputFile(QPathToNative(strReportPath), text.data(), text.size()) == 0 ? TRUE : FALSE;
}

void WriteResourceReport() {
  CApplication* app = GetApplication();
  if (!app) return;
  app->BeginWaitCursor();
  // "a/build/bin/" -> "a/src/"
  CString folder = app->GetProgramFolder();
  // Each round drops the trailing slash and the last name: "a/build/bin/" becomes "a/build", then
  // "a". A name without a slash becomes ".".
  for (int up = 0; up < 2; ++up) {
    folder.TrimRight(u'/');
    const int slash = folder.ReverseFind(u'/');
    folder = slash >= 0 ? folder.Left(slash) : CString(u".");
  }
  WriteResourceReportFrom(folder + u"/src/", app->GetProgramFolder() + u"RcRepFile.txt");
  app->EndWaitCursor();
}

void CMainFrame::OnWriteResourceReport() { WriteResourceReport(); }
