#include "StressImport.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <initializer_list>
#include <string>
#include <utility>

#include "FileSystem.h"
#include "KXBaseMatrix.h"
#include "KXDocument.h"
#include "LogFileActions.h"
#include "NumbersPrefs.h"
#include "ProfileAccess.h"
#include "ReaderCore.h"
#include "ShellState.h"
#include "SplitPath.h"
#include "SpyLog.h"
#include "XmlDocument.h"
#include "XmlScanFiles.h"
#include "Z42StressFile.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

StressCommandRunner g_runner;

BOOL RunStressCommands(const CStringList& commands) {
  if (g_runner) return g_runner(commands);
  UINT interval = ShellGetProfileInt(u"General\\LogFile", u"ScanTime", 3000);
  CLogFileActions actions;
  return actions.RunCommands(commands, &interval, dynamic_cast<CKXDocument*>(GetCurrentMessageDocument()));
}

// A path goes whole into one command line: a quote or a line break would change what it says.
bool FitsCommandLine(const CString& s) {
  for (int i = 0; i < s.GetLength(); ++i)
    if (s[i] < 0x20 || s[i] == u'"' || s[i] == 0x7f || s[i] == 0x2028 || s[i] == 0x2029) return false;
  return !s.IsEmpty();
}

// A scan's name is joined to the calculation's folder: it must stay one file name there.
bool IsSingleFileName(const CString& s) {
  return FitsCommandLine(s) && s != u"." && s != u".." && s.FindOneOf(u"/\\") < 0;
}

bool Exists(const CString& path) {
  struct stat st;
  return ::stat(QPathToNative(path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

void DeleteFiles(std::initializer_list<CString> paths) {
  for (const CString& path : paths)
    if (::unlink(QPathToNative(path).c_str()) != 0)
      SpyLogPrintf(u"WARNING: the stress file \"%s\" could not be deleted", path.GetString());
}

CString FolderOf(const CString& strPath) {
  const CSplitPath split(strPath);
  return split.m_strDrive + split.m_strDir;
}

bool ReadFinite(const CString& strText, double& d) {
  double v = 0;
  if (!ParseLeadingDouble(strText.ToUtf8(), v) || !std::isfinite(v)) return false;
  d = v;
  return true;
}

CString FormatLf(double d) {
  CString s;
  s.Format(u"%lf", d);
  return s;
}

}  // namespace

void SetStressCommandRunner(StressCommandRunner runner) { g_runner = std::move(runner); }

double ReadStressConstant(const CString& strText) {
  double d = STRESS_NOT_GIVEN;
  return ReadFinite(strText, d) ? d : STRESS_NOT_GIVEN;
}

double ReadStressAngle(const CString& strText) {
  double d = 0;
  return ReadFinite(strText, d) ? d : 0.0;
}

BOOL LoadStressCalculationXml(TStressCalculation& calculation, const CString& strPath) {
  CXmlDocument doc;
  if (!OpenXmlScanFile(doc, strPath)) return FALSE;
  TStressCalculation read;
  read.FilePath = calculation.FilePath;
  const struct {
    LPCTSTR query;
    CString* value;
  } fields[] = {{u"//Version", &read.Version},
                {u"//LastModified", &read.LastModified},
                {u"//FileType", &read.FileType},
                {u"//StressProperties/Prescan", &read.Prescan},
                {u"//StressProperties/Postscan", &read.Postscan},
                {u"//StressProperties/FilmThickness", &read.FilmThickness}};
  try {
    const CXmlNode root = doc.GetDocumentElement();
    for (const auto& f : fields) {
      const CXmlNode node = root.SelectSingleNode(f.query);
      if (!node) return FALSE;
      *f.value = node.GetText();
    }
  } catch (const CXmlException&) {
    return FALSE;
  }
  calculation = read;
  return TRUE;
}

BOOL BuildStress3DImportCommandList(const CString& strPre, const CString& strPost, BOOL bAligned, BOOL bNotch,
                                    double dElasticity, double dWaferThickness, double dFilmThickness, double dAngle,
                                    CStringList& commands) {
  commands.RemoveAll();
  if (!FitsCommandLine(strPre) || !FitsCommandLine(strPost)) {
    SpyLogPrintf(u"ERROR: the stress scans \"%s\" and \"%s\" cannot be named in a command", strPre.GetString(),
                 strPost.GetString());
    return FALSE;
  }
  const CString r35 = u"MODIFY_RESERVE INDEX=35";
  const CString r29 = u"MODIFY_RESERVE INDEX=29";
  commands.AddTail(u"NEW_DOCUMENT");
  commands.AddTail(u"LOAD_STUDIABLE " + strPre);
  commands.AddTail(u"LOAD_STUDIABLE " + strPost);
  commands.AddTail(u"APPLY_TEMPLATE " + GetZ42TemplatePath(Z42_TEMPLATE_STRESS));
  const struct {
    double value;
    LPCTSTR word;
  } constants[] = {{dElasticity, u" SET_ELASTICITY_CONSTANT "},
                   {dWaferThickness, u" SET_WAFER_THICKNESS_CONSTANT "},
                   {dFilmThickness, u" SET_FILM_THICKNESS_CONSTANT "}};
  bool bAny = false;
  for (const auto& c : constants)
    if (c.value != STRESS_NOT_GIVEN) {
      commands.AddTail(r35 + c.word + FormatLf(c.value));
      bAny = true;
    }
  if (bAny) commands.AddTail(r35 + u" RECALC_MAPS");
  if (bAligned) {
    const CString angle = FormatNumberWithPrefs(std::isfinite(dAngle) ? dAngle : 0.0);
    commands.AddTail(r29 + (bNotch ? u" DISPLAY_NOTCH " : u" DISPLAY_FLAT ") + angle);
    commands.AddTail(r35 + u" CHANGE_NOTCH_ANGLE " + angle);
  }
  return TRUE;
}

BOOL BuildStress3DImportCommands(const CString& strPre, const CString& strPost, BOOL bAligned, BOOL bNotch,
                                 double dElasticity, double dWaferThickness, double dFilmThickness, double dAngle) {
  CStringList commands;
  if (!BuildStress3DImportCommandList(strPre, strPost, bAligned, bNotch, dElasticity, dWaferThickness,
                                      dFilmThickness, dAngle, commands))
    return FALSE;
  const BOOL bDone = RunStressCommands(commands);
  // The run made a new document: its save is proposed in the stress results' folder.
  if (bDone)
    if (auto* doc = dynamic_cast<CKXDocument*>(GetCurrentMessageDocument())) doc->m_bBuiltByStressImport = TRUE;
  return bDone;
}

BOOL ImportStressData3DFile(const CString& strPath, BOOL bDelete) {
  TStressProperties properties;
  if (!LoadXmlDocument(properties, strPath)) return FALSE;
  const CSplitPath split(strPath);
  const CString map = split.m_strDrive + split.m_strDir + split.m_strName + u".map";
  if (!Exists(map)) return FALSE;
  if (!FitsCommandLine(strPath)) return FALSE;
  CStringList commands;
  commands.AddTail(u"NEW_DOCUMENT");
  commands.AddTail(u"LOAD_STUDIABLE " + strPath);
  commands.AddTail(u"APPLY_TEMPLATE " + GetZ42TemplatePath(Z42_TEMPLATE_DISC));
  const BOOL bDone = RunStressCommands(commands);
  if (bDone && bDelete) DeleteFiles({strPath, map});
  return bDone;
}

BOOL ImportStressMapFiles(const CString& strPath, BOOL bDelete) {
  TStressCalculation calculation;
  if (!LoadStressCalculationXml(calculation, strPath)) return FALSE;
  if (!IsSingleFileName(calculation.Prescan) || !IsSingleFileName(calculation.Postscan)) {
    SpyLogPrintf(u"ERROR: the stress calculation \"%s\" names scans outside its folder", strPath.GetString());
    return FALSE;
  }
  const CString folder = FolderOf(strPath) + u"STRESSDATA/";
  const CString pre = folder + calculation.Prescan, post = folder + calculation.Postscan;
  const CString preXml = pre + u".xml", preMap = pre + u".map";
  const CString postXml = post + u".xml", postMap = post + u".map";
  TStressProperties preScan, postScan;
  if (!LoadXmlDocument(preScan, preXml) || !LoadXmlDocument(postScan, postXml)) return FALSE;
  const BOOL bNotch = preScan.AlignmentReference.CompareNoCase(u"NOTCH") == 0;
  const BOOL bDone = BuildStress3DImportCommands(
      preXml, postXml, TRUE, bNotch, ReadStressConstant(preScan.WaferElasticConstant),
      ReadStressConstant(preScan.WaferThickness), ReadStressConstant(calculation.FilmThickness),
      ReadStressAngle(preScan.AlignmentAngle));
  if (bDone && bDelete) DeleteFiles({strPath, preXml, preMap, postXml, postMap});
  return bDone;
}
