#include "HeadlessRun.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <string>

#include "Application.h"
#include "AppGui.h"
#include "BatchProcess.h"
#include "CommandFile.h"
#include "FileFind.h"
#include "FileSystem.h"
#include "HeadlessPlatform.h"
#include "KXDocument.h"
#include "KXView.h"
#include "LogFileActions.h"
#include "LogFileCommands.h"
#include "PrintDialog.h"
#include "PrinterDefaults.h"
#include "RegistryReadOnly.h"
#include "ResultManager.h"
#include "ResultsExport.h"
#include "ShellState.h"
#include "SpyLog.h"
#include "SpyLogRedirect.h"

namespace {

BOOL g_bHeadless = FALSE, g_bHeadlessPrint = FALSE;

constexpr UINT kPrintDirect = 57608;  // the framework's print-without-dialog command

const char kUsage[] =
    "usage: quorlands --apply-template TEMPLATE --data FILE [--save] [--export] [--print]\n"
    "                 [--output-dir FOLDER] [--log FILE]\n"
    "       quorlands --commands FILE [--output-dir FOLDER] [--log FILE]\n"
    "       quorlands --help\n";

const WCHAR* const kOptions[] = {u"--apply-template", u"--commands", u"--data",       u"--save",
                                 u"--export",         u"--print",    u"--output-dir", u"--log"};

// The extended attribute naming the data file a saved document was made from: two data files that
// share a stem never replace each other's document.
constexpr char kDataAttribute[] = "user.quorlands_data";

std::string Utf8(const CString& s) { return s.ToUtf8(); }

// One printed line per status or message, whatever the names hold; the desktop's status file
// escapes the same way.
std::string Escaped(const std::string& text) { return EscapeOutputText(text); }
std::string Escaped(const CString& text) { return Escaped(Utf8(text)); }
std::string Quoted(const CString& text) { return "\"" + Escaped(text) + "\""; }

CString NameOf(const CString& strPath) { return strPath.Mid(log_file_commands::FolderOf(strPath).GetLength()); }

CString WithoutExtension(const CString& strName) {
  const int dot = strName.ReverseFind(u'.');
  return dot < 0 ? strName : strName.Left(dot);
}

BOOL IsFile(const CString& strPath) {
  struct stat st {};
  return ::stat(Utf8(strPath).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

void TraceDroppedProfileWrite(const std::string&) {
  SpyLogWrite(CString(u"INFOS: the profile is read-only in this run: changes to it are not kept"));
}

void TraceToolkitMessage(const CString& strText) { SpyLogWrite(strText); }

CString& MessagesOf(CKXDocument* pDocument) {
  static CString none;
  auto* target = dynamic_cast<IMessageTargetDocument*>(pDocument);
  return target ? target->GetErrorMessageText() : none;
}

void SplitMessages(const CString& strText, CStringArray& messages) {
  for (int from = 0; !strText.IsEmpty();) {
    const int end = strText.Find(u';', from);
    messages.Add(end < 0 ? strText.Mid(from) : strText.Mid(from, end - from));
    if (end < 0) break;
    from = end + 1;
  }
}

// The PDF files of the folder with their change times: a print to the PDF printer shows as a file
// that is new or changed after it.
std::map<std::string, long long> PdfFiles(const CString& strFolder) {
  std::map<std::string, long long> files;
  CFileFind finder;
  for (BOOL more = finder.FindFile(strFolder + u"*.pdf"); more;) {
    more = finder.FindNextFile();
    if (finder.IsDirectory()) continue;
    struct stat st {};
    const std::string path = Utf8(finder.GetFilePath());
    if (::stat(path.c_str(), &st) == 0)
      files[path] = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
  }
  return files;
}

struct TOutcome {
  int nStatus = HEADLESS_DONE;
  CString strWhy;  // our own account of a failure, when no message was collected
  std::vector<CString> outputs;  // what was written, in order
  void Fail(int nStatus_, const CString& strWhy_) {
    if (nStatus == HEADLESS_DONE || nStatus == HEADLESS_MESSAGES) {
      nStatus = nStatus_;
      strWhy = strWhy_;
    }
  }
  BOOL Failed() const { return nStatus != HEADLESS_DONE && nStatus != HEADLESS_MESSAGES; }
};

CString ErrnoText(int nErrno) { return CString::FromUtf8(std::strerror(nErrno)); }

// The output folder with its missing parents; the folders made here are the user's own (0700): a
// batch's outputs are nobody else's business until the user says so.
BOOL MakeOutputFolder(const CString& strFolder, CString& strWhy) {
  const std::string path = QPathToNative(strFolder);
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return TRUE;
    strWhy = u"the output folder " + strFolder + u" is not a folder";
    return FALSE;
  }
  for (size_t at = path.find('/', 1);; at = path.find('/', at + 1)) {
    const std::string prefix = path.substr(0, at);
    if (!prefix.empty() && ::mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST) {
      strWhy = u"the output folder " + strFolder + u" cannot be made: " + ErrnoText(errno);
      return FALSE;
    }
    if (at == std::string::npos) break;
  }
  if (::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    strWhy = u"the output folder " + strFolder + u" cannot be made";
    return FALSE;
  }
  return TRUE;
}

// What stands at an output's name: nothing, a regular file, or something a run never writes through
// (a symbolic link, a folder, a FIFO...).
enum EAtName { NAME_FREE, NAME_FILE, NAME_REFUSED };
EAtName AtName(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return NAME_FREE;
  return S_ISREG(st.st_mode) ? NAME_FILE : NAME_REFUSED;
}

std::string DataAttribute(const std::string& path) {
  char value[4096];
  const ssize_t n = ::lgetxattr(path.c_str(), kDataAttribute, value, sizeof value);
  return n > 0 ? std::string(value, static_cast<size_t>(n)) : std::string();
}

std::string AbsoluteNative(const CString& strPath) {
  std::string path = QPathToNative(strPath);
  if (!path.empty() && path[0] != '/') {
    char cwd[4096];
    if (::getcwd(cwd, sizeof cwd)) path = std::string(cwd) + "/" + path;
  }
  return path;
}

// The document goes to a new name in the output folder, then is renamed over the destination: a
// rename replaces a link planted at the name instead of writing through it, and the destination is
// checked to be a regular file (or nothing) first.
BOOL SaveDocument(CKXDocument* doc, const CString& strPath, const CString& strData, CString& strWhy) {
  const std::string dest = QPathToNative(strPath);
  const std::string source = AbsoluteNative(strData);
  switch (AtName(dest)) {
    case NAME_REFUSED:
      strWhy = u"the document was not saved: " + strPath + u" is a link or no regular file";
      return FALSE;
    case NAME_FILE: {
      const std::string previous = DataAttribute(dest);
      if (!previous.empty() && previous != source) {
        strWhy = u"the document was not saved: " + strPath + u" holds the results of " +
                 CString::FromUtf8(previous.c_str());
        return FALSE;
      }
      break;
    }
    case NAME_FREE: break;
  }
  std::random_device rd;
  std::string temporary;
  for (int nTry = 0; nTry < 100; ++nTry) {
    temporary = QFolderOf(dest) + "/." + QFileNameOf(dest) + ".part" + std::to_string(rd() % 100000000);
    if (AtName(temporary) == NAME_FREE) break;
  }
  // What a save under the destination's name does, with the file written under the new name first:
  // the statistics results file goes beside the destination, not beside the new name.
  if (!doc->OnSaveDocument(QPathFromNative(temporary))) {
    ::unlink(temporary.c_str());
    strWhy = u"the document was not saved as " + strPath;
    return FALSE;
  }
  // Best effort: a file system without extended attributes saves the document all the same.
  ::lsetxattr(temporary.c_str(), kDataAttribute, source.data(), source.size(), 0);
  if (AtName(dest) == NAME_REFUSED || ::rename(temporary.c_str(), dest.c_str()) != 0) {
    ::unlink(temporary.c_str());
    strWhy = u"the document was not saved: " + strPath + u" is a link or no regular file";
    return FALSE;
  }
  doc->SetPathName(strPath, FALSE);
  doc->m_bSerializeOK = TRUE;
  doc->ExportStatisticsOnSave(FALSE);
  return TRUE;
}

// One table per set of units: the units of its value columns, in the order they first come, name it
// ("T.CSV" without units, "T.µm.CSV", "T.µm_%.CSV"), so that every table keeps one header and rows in
// other units never sit under it.
CString TableName(CKXDocument* doc, const CString& strBase) {
  CString units;
  if (doc->m_pResultManager) {
    TResultList columns;
    doc->m_pResultManager->BuildExportColumns(FALSE, CString(u","), columns);
    std::vector<CString> seen;
    for (POSITION pos = columns.GetHeadPosition(); pos;) {
      CString unit = columns.GetNext(pos)->m_strUnit;
      unit.Trim();
      if (unit.IsEmpty()) continue;
      bool known = false;
      for (const CString& u : seen) known = known || u == unit;
      if (known) continue;
      seen.push_back(unit);
      CString name;
      for (int i = 0; i < unit.GetLength(); ++i) {
        const WCHAR c = unit[i];
        name += (c < 0x20 || c == u'/' || c == u'\\' || c == u'.' || c == u'_' || c == u' ') ? u'-' : c;
      }
      units += (units.IsEmpty() ? u"" : u"_") + name;
    }
    columns.DeleteAll();
  }
  return strBase + (units.IsEmpty() ? CString() : u"." + units) + u".CSV";
}

// Save, print, export, in that order, each only when the one before was written: the table's row
// comes last, so a run that ends with 3 has appended nothing and its retry never doubles a row.
void ApplyOnData(const THeadlessArguments& a, CKXDocument* doc, TOutcome& out) {
  if (!doc->LoadAndInsertSurface(a.strData, -1, nullptr)) {
    out.Fail(HEADLESS_BAD_DATA, u"the data file was not loaded");
    return;
  }
  if (!CLogFileActions::ApplyTemplate(a.strTemplate, doc)) {
    // A template that did not open leaves an empty document; one that opened without taking the
    // data keeps its own studiables.
    if (doc->m_Bank.IsEmpty())
      out.Fail(HEADLESS_BAD_TEMPLATE, u"the template was not opened or not applied");
    else
      out.Fail(HEADLESS_BAD_DATA, u"the data is not of the kind the template takes");
    return;
  }
  const CString folder = a.strOutputDir;
  const CString base = WithoutExtension(NameOf(a.strTemplate));
  if (a.bSave) {
    const CString path = folder + CLogFileActions::BuildBatchResultName(base, NameOf(a.strData));
    CString why;
    if (!SaveDocument(doc, path, a.strData, why)) {
      out.Fail(HEADLESS_NOT_WRITTEN, why);
      return;
    }
    out.outputs.push_back(path);
  }
  if (a.bPrint) {
    CKXView* view = log_file_commands::ActiveViewOf(doc);
    const auto before = PdfFiles(folder);
    if (view) view->SendMessage(WM_COMMAND, kPrintDirect, 0);
    const auto after = PdfFiles(folder);
    CString printed;
    for (const auto& [path, time] : after) {
      auto it = before.find(path);
      if (it == before.end() || it->second != time) printed = CString::FromUtf8(path.c_str());
    }
    if (!printed.IsEmpty()) {
      out.outputs.push_back(printed);
    } else if (!view || QDefaultPrinterName() == PDF_PRINTER_NAME) {
      out.Fail(HEADLESS_NOT_WRITTEN, u"the document was not printed");
      return;
    } else {
      out.outputs.push_back(QDefaultPrinterName());  // a printer's output is its own
    }
  }
  if (a.bExport) {
    const CString table = folder + TableName(doc, base);
    if (AtName(QPathToNative(table)) == NAME_REFUSED) {
      out.Fail(HEADLESS_NOT_WRITTEN, u"the results were not exported: " + table + u" is a link or no regular file");
      return;
    }
    // The row names the data file it was computed from, whatever the document is called.
    const CString saved = doc->GetPathName(), title = doc->GetTitle();
    doc->SetPathName(QPathFromNative(AbsoluteNative(a.strData)), FALSE);
    const BOOL bExported = ExportDocumentResults(doc, table, FALSE);
    doc->SetPathName(saved, FALSE);
    doc->SetTitle(title);
    if (!bExported)
      out.Fail(HEADLESS_NOT_WRITTEN, u"the results were not exported to " + table);
    else if (IsFile(table))
      out.outputs.push_back(table);
  }
}

// The command file's status as printed: its head line, then its messages one line each.
std::string g_strCommandStatus;
void KeepCommandStatus(const std::string& strHead, const CStringArray* pMessages) {
  g_strCommandStatus = strHead;
  if (pMessages)
    for (INT_PTR i = 0; i < pMessages->GetSize(); ++i)
      g_strCommandStatus += "ERROR_MESSAGE : " + Quoted(pMessages->GetAt(i)) + "\n";
}

void PrintMessages(const CStringArray& messages) {
  for (INT_PTR i = 0; i < messages.GetSize(); ++i) std::printf("ERROR_MESSAGE : %s\n", Quoted(messages[i]).c_str());
}

[[noreturn]] void End(int nStatus) {
  std::fflush(nullptr);
  // The windows and the toolkit are left to the system: nothing of them outlives the process.
  std::_Exit(nStatus);
}

}  // namespace

BOOL IsHeadlessCommandLine(const std::vector<CString>& args) {
  // The window's own options are written with a slash: a double dash is always meant for this mode,
  // so a mistyped or unknown one gets the usage instead of a window opened on it.
  for (const CString& arg : args)
    if (arg.Left(2) == CString(u"--") || arg == CString(u"-h")) return TRUE;
  return FALSE;
}

BOOL IsHeadlessHelp(const std::vector<CString>& args) {
  for (const CString& arg : args)
    if (arg == CString(u"--help") || arg == CString(u"-h")) return TRUE;
  return FALSE;
}

BOOL ParseHeadlessArguments(const std::vector<CString>& args, THeadlessArguments& out, CString& strError) {
  out = THeadlessArguments();
  BOOL bApply = FALSE, bCommands = FALSE;
  for (size_t i = 0; i < args.size(); ++i) {
    const CString& arg = args[i];
    CString* value = nullptr;
    if (arg == CString(u"--apply-template")) {
      value = &out.strTemplate;
      bApply = TRUE;
    } else if (arg == CString(u"--commands")) {
      value = &out.strCommands;
      bCommands = TRUE;
    } else if (arg == CString(u"--data")) {
      value = &out.strData;
    } else if (arg == CString(u"--output-dir")) {
      value = &out.strOutputDir;
    } else if (arg == CString(u"--log")) {
      value = &out.strLog;
    } else if (arg == CString(u"--save")) {
      out.bSave = TRUE;
    } else if (arg == CString(u"--export")) {
      out.bExport = TRUE;
    } else if (arg == CString(u"--print")) {
      out.bPrint = TRUE;
    } else {
      strError = u"unknown argument " + arg;
      return FALSE;
    }
    if (!value) continue;
    if (i + 1 >= args.size() || args[i + 1].IsEmpty() || args[i + 1].Left(2) == CString(u"--")) {
      strError = arg + u" needs a value";
      return FALSE;
    }
    if (!value->IsEmpty()) {
      strError = arg + u" is given twice";
      return FALSE;
    }
    *value = args[++i];
  }
  if (bApply == bCommands) {
    strError = u"one of --apply-template and --commands is needed";
    return FALSE;
  }
  if (bApply && out.strData.IsEmpty()) {
    strError = u"--apply-template needs --data";
    return FALSE;
  }
  if (bCommands && (!out.strData.IsEmpty() || out.bSave || out.bExport || out.bPrint)) {
    strError = u"--data, --save, --export and --print go with --apply-template";
    return FALSE;
  }
  return TRUE;
}

BOOL IsHeadlessRun() { return g_bHeadless; }
BOOL IsHeadlessPrintRun() { return g_bHeadless && g_bHeadlessPrint; }

int RunHeadless(int argc, char** argv) {
  std::vector<CString> args;
  for (int i = 1; i < argc; ++i) args.push_back(CString::FromUtf8(argv[i]));
  THeadlessArguments a;
  CString error;
  if (IsHeadlessHelp(args)) {
    std::fputs(kUsage, stdout);
    End(HEADLESS_DONE);
  }
  if (!ParseHeadlessArguments(args, a, error)) {
    std::printf("ERROR %d : %s\n", HEADLESS_BAD_ARGUMENTS, Escaped(error).c_str());
    std::fputs(kUsage, stderr);
    End(HEADLESS_BAD_ARGUMENTS);
  }
  const CString subject = a.strCommands.IsEmpty() ? a.strData : a.strCommands;
  if (a.strOutputDir.IsEmpty()) a.strOutputDir = log_file_commands::FolderOf(subject);
  if (!a.strOutputDir.IsEmpty() && a.strOutputDir.Right(1) != u"/" && a.strOutputDir.Right(1) != u"\\")
    a.strOutputDir += u"/";

  g_bHeadless = TRUE;
  g_bHeadlessPrint = a.bPrint;
  SetBatchProcess(TRUE);
  if (!RedirectSpyLog(a.strLog)) {
    std::printf("ERROR %d %s: the log %s cannot be written\n", HEADLESS_NOT_WRITTEN, Quoted(subject).c_str(),
                Escaped(a.strLog).c_str());
    End(HEADLESS_NOT_WRITTEN);
  }
  // Many such processes share one profile: each reads it and none writes it.
  QRegistrySetReadOnly(TRUE, &TraceDroppedProfileWrite);
  SetAutomatedRun(TRUE);
  EnableErrorMessages(FALSE);
  QChooseOffscreenPlatform();
  QSetToolkitMessageSink(&TraceToolkitMessage);
  QSetPdfOutputFolder(a.strOutputDir);
  SetCommandStatusSink(&KeepCommandStatus);

  CApplication app;
  char* own[] = {argv[0], nullptr};
  app.SetArguments(1, own);
  QEnsureApplication();
  CKXDocument* doc = app.InitInstance() ? app.GetActiveDocument() : nullptr;
  if (!doc) {
    std::printf("ERROR %d %s: the program could not start\n", HEADLESS_BAD_TEMPLATE, Quoted(subject).c_str());
    End(HEADLESS_BAD_TEMPLATE);
  }
  MessagesOf(doc).Empty();

  if (!a.strCommands.IsEmpty()) {
    CStringList lines;
    CString why;
    if (!ReadCommandFile(lines, a.strCommands, &why) || lines.IsEmpty()) {
      std::printf("ERROR 1 %s: %s\n", Quoted(a.strCommands).c_str(),
                  why.IsEmpty() ? "the command file holds no command" : Escaped(why).c_str());
      End(1);
    }
    UINT period = 0;
    CLogFileActions actions;
    actions.RunCommands(lines, &period, app.GetActiveDocument());
    std::fputs(g_strCommandStatus.c_str(), stdout);
    End(g_strCommandStatus.rfind("LOG_FILE_OK", 0) == 0 ? 0 : 1);
  }

  TOutcome out;
  CString why;
  // Nothing is loaded before the outputs have a folder to go to.
  if ((a.bSave || a.bExport || a.bPrint) && !MakeOutputFolder(a.strOutputDir, why))
    out.Fail(HEADLESS_NOT_WRITTEN, why);
  else
    ApplyOnData(a, doc, out);
  // The template may have replaced the document: its messages are the active one's.
  CKXDocument* active = app.GetActiveDocument();
  CStringArray messages;
  SplitMessages(MessagesOf(active ? active : doc), messages);
  if (out.nStatus == HEADLESS_DONE && messages.GetSize() > 0) out.Fail(HEADLESS_MESSAGES, messages[0]);
  // The data file, then what was written, each quoted; an error adds the first message.
  std::string line = Quoted(a.strData);
  for (const CString& o : out.outputs) line += " " + Quoted(o);
  if (out.nStatus == HEADLESS_DONE) {
    std::printf("OK %s\n", line.c_str());
  } else {
    // Our own account of an output not written comes first: it says which one.
    const CString first = out.nStatus == HEADLESS_NOT_WRITTEN && !out.strWhy.IsEmpty() ? out.strWhy
                          : messages.GetSize() > 0             ? messages[0]
                                                               : out.strWhy;
    std::printf("ERROR %d %s: %s\n", out.nStatus, line.c_str(), Escaped(first).c_str());
  }
  PrintMessages(messages);
  End(out.nStatus);
}
