/*
 * Handles two small measurement formats: ES text profiles, which can be detected, loaded and
 * saved, and Rodenstock binary files, which are only loaded. An ES file holds a name, a count and
 * one whole number per line, with its steps fixed by the format, so LoadEs and SaveEsFile must
 * agree on the height unit. Rodenstock steps are computed from ranges in the header. Loader
 * failures are turned into null by GuardLoad, while SaveEsFile catches its own and answers FALSE.
 */
#include "SmallProfileFiles.h"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "ByteStream.h"
#include "KXMatrix16.h"
#include "LoadQuestions.h"
#include "MessageBoxes.h"
#include "MotifParameters.h"
#include "ReaderCore.h"
#include "UnitFamilies.h"
#include "Units.h"
#include "Utilities.h"
#include "WriterCore.h"
#include "resource.h"

namespace {

constexpr size_t ES_DETECT_HEAD = 4096;
constexpr int64_t ES_DETECTED_MAX = 5000;
constexpr size_t RD_DATA_OFFSET = 476;
constexpr int RD_MAX_NY = 16000;

// The count line: digits only once trimmed.
bool EsCount(const std::string& line, int64_t& n) {
  const std::string t = TrimText(line);
  // Checked before parsing because a leading number is not enough: " 250 " is accepted, "250 pts"
  // and "-5" are not.
  if (t.empty() || t.find_first_not_of("0123456789") != std::string::npos) return false;
  return ParseLeadingInt(t, n);
}

CKXMatrix16* LoadEs(const CString& strPath) {
  CLoadWaitCursor wait;
  const std::vector<BYTE> data = ReadWholeFile(strPath);
  CTextLineReader lines(data);
  std::string name, count;
  int64_t n = 0;
  if (!lines.NextLine(name) || !lines.NextLine(count)) ReaderFailTruncated("ES header");
  if (!EsCount(count, n)) ReaderFailBadValue("ES number of points");
  // Missing height lines read as 0, but a count can only go beyond the lines the file holds as far
  // as the files of the format go (5000 points).
  if (n > ES_DETECTED_MAX) CheckGridSize(n, 1, 1, lines.Remaining() + 1, "ES heights");
  // With zero bytes per point this checks the count itself and asks for no data, which lets a
  // short file of up to 5000 points through.
  CheckGridSize(n, 1, 0, 0, "ES heights");
  auto m = std::make_unique<CKXMatrix16>(static_cast<int>(n), 1);
  LONG* p = m->GetSamples();
  std::string line;
  for (int64_t k = 0; k < n; ++k) {
    int64_t v = 0;
    if (lines.NextLine(line)) ParseLeadingInt(line, v);
    // A height that does not fit 32 bits fails the load; the cast below would otherwise change its
    // value.
    if (v < INT32_MIN || v > INT32_MAX) ReaderFailBadValue("ES height");
    p[k] = static_cast<LONG>(v);
  }
  m->SetName(CString::FromUtf8(name));
  // 10 nm heights, 4 µm apart.
  SetMetricAxes(*m);
  m->SetStep(3, 10);
  m->SetStep(1, 4);
  m->SetFilePath(strPath);
  m->RecomputeZRange();
  m->CompactZRange(CurrentComputationContext());
  return m.release();
}

CKXMatrix16* LoadRodenstock(const CString& strPath) {
  const std::vector<BYTE> data = ReadWholeFile(strPath);
  if (data.size() < RD_DATA_OFFSET) ReaderFailTruncated("Rodenstock header");
  CByteReader r(data);
  r.Seek(240);
  // The number of lines comes before the number of points per line.
  const int ny = r.ReadI16LE();
  const int nx = r.ReadI16LE();
  r.Seek(246);
  const int nZResolution = r.ReadI16LE();
  r.Seek(284);
  const double a = r.ReadF64LE(), b = r.ReadF64LE(), c = r.ReadF64LE(), d = r.ReadF64LE();
  if (nx < 2) ReaderFailBadValue("Rodenstock points per line");
  if (ny < 1 || ny > RD_MAX_NY) ReaderFailBadValue("Rodenstock number of lines");
  CheckGridSize(nx, ny, 2, data.size() - RD_DATA_OFFSET, "Rodenstock lines");
  // A resolution of 1024 gives 0.5 µm per level.
  const double dZStep = nZResolution / 2048.0;
  // For a single line the range a to b runs along X; for a surface it runs along Y, and c to d
  // gives X. A profile from 0 to 5 mm with 501 points has a step of 0.01 mm. The separate case
  // also avoids dividing by ny - 1 when that is zero.
  const double dXStep = ny == 1 ? (b - a) / (nx - 1) : (d - c) / (nx - 1);
  const double dYStep = ny == 1 ? 10.0 : (b - a) / (ny - 1);
  // A zero Z resolution would flatten every height; steps must be finite and the axes go forward.
  if (dZStep == 0) ReaderFailBadValue("Rodenstock Z resolution");
  if (!std::isfinite(dXStep) || !(dXStep > 0) || !std::isfinite(dYStep) || !(dYStep > 0))
    ReaderFailBadValue("Rodenstock ranges");
  auto m = std::make_unique<CKXMatrix16>(nx, ny);
  r.Seek(RD_DATA_OFFSET);
  // The first line in the file becomes the last row of the matrix. The mask drops the top bit of
  // each sample, so 0x8005 is read as 5 and heights lie between 0 and 32767.
  for (int j = ny - 1; j >= 0; --j)
    for (int i = 0; i < nx; ++i) m->At(i, j) = r.ReadU16LE() & 0x7FFF;
  const struct {
    SHORT axis;
    const char16_t* unit;
    double step;
  } axes[] = {{1, u"mm", dXStep}, {2, u"mm", dYStep}, {3, u"µm", dZStep}};
  for (const auto& x : axes) {
    m->SetLengthUnit(x.axis, x.unit);
    m->SetStepUnit(x.axis, x.unit);
    m->SetStep(x.axis, x.step);
    m->SetUnitRatio(x.axis, 1.0);
  }
  m->SetName(NameFromFilePath(strPath));
  FinishMatrix(*m, strPath);
  return m.release();
}

}  // namespace

BOOL IsEsFile(const CString& strPath) {
  // The extension is tested first so that other files are not opened.
  if (!HasFileExtension(strPath, u".ES")) return FALSE;
  CLoadWaitCursor wait;
  return GuardDetect([&] {
    const std::vector<BYTE> head = ReadFileHead(strPath, ES_DETECT_HEAD);
    CTextLineReader lines(head);
    std::string line;
    int64_t n = 0;
    // The second NextLine overwrites the name, leaving the count in line. Both lines must lie
    // within the first 4096 bytes.
    return lines.NextLine(line) && lines.NextLine(line) && EsCount(line, n) && n >= 1 && n <= ES_DETECTED_MAX;
  });
}

CKXMatrix16* LoadEsFile(const CString& strPath) {
  return GuardLoad("LoadEsFile", strPath, [&] { return LoadEs(strPath); });
}

BOOL SaveEsFile(const CString& strPath, const CKXMatrix16* pProfile) {
  if (pProfile == nullptr || pProfile->GetNy() != 1) return FALSE;
  CLoadWaitCursor wait;
  const CString strZUnit = pProfile->GetStepUnit(3);
  // Heights are written as lengths, so a profile in volts, for example, has no valid conversion
  // and is refused with a message.
  if (!IsMetricLengthUnit(strZUnit) && !IsImperialLengthUnit(strZUnit)) {
    ShowMaskableMessageBox(FormatStringById(IDS_ERR_ALTITUDE_NOT_LENGTH, LoadStringById(IDS_NAME_THE_SURFACE).GetString()),
                           MB_OK, FALSE);
    return FALSE;
  }
  try {
    std::unique_ptr<CKXMatrix16> copy = CopyProfileForMotifs(pProfile, CurrentComputationContext());
    if (!copy) return FALSE;
    const CString strName = pProfile->GetName().IsEmpty() ? CString(u"Profile") : pProfile->GetName();
    std::string out = CStringA(strName).GetString();
    // The count and the heights below both come from the copy, so that they agree whatever the
    // length of the source.
    out += FormatC("\r\n%d\r\n", copy->GetNx());
    // Heights in 0.01 µm.
    const double f = UnitToMillimetreFactor(copy->GetStepUnit(3)) * 1000.0 * copy->GetStep(3);
    for (int i = 0; i < copy->GetNx(); ++i) {
      const double v = copy->At(i, 0) * f * 100.0;
      // The text is complete before the file is written, so a height out of range leaves an
      // existing file untouched.
      if (!IsSampleRepresentable(v)) return FALSE;
      out += FormatC("%d\r\n", static_cast<int>(RoundToLong(v)));
    }
    out += "\r\n";
    return WriteFileReplacing(strPath, out);
  } catch (CException&) {
  } catch (std::exception&) {
  }
  return FALSE;
}

BOOL IsRodenstockFile(const CString& strPath) {
  // Both extensions lead to the same loader, which does not distinguish them.
  return HasFileExtension(strPath, u".RD3") || HasFileExtension(strPath, u".RD2") ? TRUE : FALSE;
}

CKXMatrix16* LoadRodenstockFile(const CString& strPath) {
  return GuardLoad("LoadRodenstockFile", strPath, [&] { return LoadRodenstock(strPath); });
}
