#include "StressData.h"

#include <cmath>
#include <cstdlib>
#include <string>

#include "Archive.h"
#include "File.h"
#include "FileSystem.h"
#include "MessageBoxes.h"
#include "resource.h"

IMPLEMENT_SERIAL(CStressData, CObject, VERSIONABLE_SCHEMA | 1)

void CStressData::Serialize(CArchive& ar) {
  constexpr int kReserved = 64;
  BYTE reserved[kReserved] = {};
  if (ar.IsStoring()) {
    ar << m_dElasticityConstant << m_strSubstrateName;
    ar.Write(reserved, kReserved);
    return;
  }
  double value = 0;
  CString name;
  ar >> value >> name;
  if (!std::isfinite(value)) AfxThrowArchiveException(CArchiveException::genericException);
  if (ar.Read(reserved, kReserved) != kReserved) AfxThrowArchiveException(CArchiveException::endOfFile);
  m_dElasticityConstant = value;
  m_strSubstrateName = name;
}

namespace {

// Longer lines are no substrate of ours: the rest of such a line is skipped, not read as a new line.
constexpr size_t kMaxLine = 1024;

// One line of the file: the name before the first tab, the constant after it. FALSE for a comment,
// a line without a tab past its first character, or a constant that is not a finite positive number.
BOOL ParseSubstrateLine(const std::string& line, CStressData& record) {
  if (line.empty() || line.rfind("//", 0) == 0) return FALSE;
  const size_t tab = line.find('\t', 1);
  if (tab == std::string::npos) return FALSE;
  const std::string number = line.substr(tab + 1);
  char* end = nullptr;
  const double d = std::strtod(number.c_str(), &end);
  if (end == number.c_str() || !std::isfinite(d) || d <= 0.0) return FALSE;
  record.m_strSubstrateName = CString::FromUtf8(line.substr(0, tab));
  record.m_dElasticityConstant = d;
  return TRUE;
}

}  // namespace

int LoadSubstratesFromFile(const CString& strPath, std::vector<CStressData>& list, CStressData& current,
                           BOOL bReport) {
  CFile file;
  if (!file.Open(strPath, CFile::modeRead | CFile::shareDenyNone)) {
    if (bReport) MessageBoxById(IDS_SUBSTRATES_MISSING, MB_OK | MB_ICONERROR, 0);
    return 0;
  }
  std::string line;
  bool bTooLong = false;
  auto take = [&]() {
    while (!line.empty() && line.back() == '\r') line.pop_back();
    CStressData record;
    if (!bTooLong && ParseSubstrateLine(line, record)) list.push_back(record);
    line.clear();
    bTooLong = false;
  };
  char buffer[4096];
  try {
    for (UINT n; (n = file.Read(buffer, sizeof buffer)) > 0;) {
      for (UINT k = 0; k < n; ++k) {
        if (buffer[k] == '\n') take();
        else if (line.size() < kMaxLine) line.push_back(buffer[k]);
        else bTooLong = true;
      }
    }
  } catch (const CFileException&) {
    // What was read stands; a read error ends the list there.
  }
  take();
  if (current.m_strSubstrateName.IsEmpty() && !list.empty()) current = list.front();
  return 1;
}

int LoadPredefinedSubstrates(std::vector<CStressData>& list, CStressData& current, BOOL bReport) {
  return LoadSubstratesFromFile(QGetProgramFolder() + u"StressData.txt", list, current, bReport);
}
