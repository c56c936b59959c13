/*
 * Parses a text header into global keys and per-buffer keys, then reads the buffers' 16-bit
 * samples one after another into surfaces. Each "buffer_id" line opens both a key map and a header
 * record, so the two lists stay parallel and are later walked with one index. The source code of a
 * buffer gives its signal name, Z unit and Z step, which override the record's defaults. A single
 * reader moves through the samples, so buffers must be built in header order, including those that
 * are not kept.
 */
#include "MolecularImagingStpFile.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ByteStream.h"
#include "KXMatrix16.h"
#include "ReaderCore.h"
#include "Units.h"
#include "WideVelkHeader.h"
#include "Utilities.h"

namespace {

using TKeyMap = std::map<std::string, std::string>;

struct TStpKeys {
  TKeyMap global;
  std::vector<TKeyMap> buffers;

  // "buffer_id" starts a buffer; a key goes to the last buffer when there is one.
  void SetValue(const std::string& strKey, const std::string& strValue) {
    // The new map is opened before the value is stored, so "buffer_id" itself lands in the buffer
    // it starts. A repeated key overwrites the earlier value.
    if (strKey == "buffer_id") buffers.emplace_back();
    (buffers.empty() ? global : buffers.back())[strKey] = strValue;
  }
};

const std::string* Find(const TKeyMap& map, const char* pszKey) {
  const auto it = map.find(pszKey);
  return it == map.end() ? nullptr : &it->second;
}

// A missing key leaves d untouched, so callers preset it with their default.
bool GetDouble(const TKeyMap& map, const char* pszKey, double& d) {
  const std::string* p = Find(map, pszKey);
  return p != nullptr && ParseLeadingDouble(*p, d);
}

// Reads up to n characters, four for a year. Callers must check the length first, since substr
// throws when `at` lies past the end. Unreadable, negative or larger than 9999 gives 0, so the
// result fits a SHORT.
int TwoDigits(const std::string& s, size_t at, size_t n) {
  int64_t v = 0;
  if (!ParseLeadingInt(s.substr(at, n), v) || v < 0 || v > 9999) return 0;
  return static_cast<int>(v);
}

// One header record per buffer, with the buffer's sizes, date and time.
void ReadStpHeader(const std::vector<BYTE>& data, std::vector<VelkObjectHeader>& records, TStpKeys& keys) {
  CTextLineReader lines(data);
  std::string line;
  while (lines.NextLine(line)) {
    const std::string trimmed = TrimText(line);
    const size_t space = trimmed.find(' ');
    // A line without a space is a key with an empty value: find gives npos, and substr then takes
    // the whole line.
    const std::string key = trimmed.substr(0, space);
    const std::string value = space == std::string::npos ? std::string() : TrimText(trimmed.substr(space + 1));
    // Stops before the binary samples, which must not be parsed as text lines.
    if (key == "Data_section" || key == "last_entry") break;
    keys.SetValue(key, value);
    if (key == "buffer_id") {
      records.emplace_back();
      InitDefaultVelkHeader(records.back());
    }
    // Sizes and dates before any buffer have no record: ignored.
    if (records.empty()) continue;
    VelkObjectHeader& h = records.back();
    int64_t n = 0;
    // Clamping avoids a wrapped count: 5000000000 becomes 2147483647 and any negative number
    // becomes -1. The grid check in BuildBuffer then sees the value.
    if (key == "samples_x" && ParseLeadingInt(value, n)) h.nXCount = static_cast<LONG>(std::clamp<int64_t>(n, -1, INT32_MAX));
    if (key == "samples_y" && ParseLeadingInt(value, n)) h.nYCount = static_cast<LONG>(std::clamp<int64_t>(n, -1, INT32_MAX));
    // Expects day, month and four-digit year at positions 0, 3 and 6, with any separator between
    // them.
    if (key == "Date" && value.size() >= 10) {
      h.nDay = static_cast<SHORT>(TwoDigits(value, 0, 2));
      h.nMonth = static_cast<SHORT>(TwoDigits(value, 3, 2));
      h.nYear = static_cast<SHORT>(TwoDigits(value, 6, 4));
    }
    if (key == "time" && value.size() >= 5) {
      int nHour = TwoDigits(value, 0, 2), nMinute = TwoDigits(value, 3, 2);
      // One bad part resets both, so "25:30" becomes 00:00 and not 00:30.
      if (nHour > 23 || nMinute > 59) nHour = nMinute = 0;
      h.nHour = static_cast<SHORT>(nHour);
      h.nMinute = static_cast<SHORT>(nMinute);
    }
  }
}

struct TSignal {
  CString strUnit;  // empty: the record's defaults stay
  double dZStep = 0;
  CString strName;
  bool bExternal = false;
};

// Maps a buffer's "source_mode" to its unit, Z step and name. A missing or unknown code leaves the
// unit empty and the step 0, which BuildBuffer takes as "keep the record's values".
TSignal SignalOf(const TKeyMap& buffer, const TKeyMap& global) {
  const std::string* pOp = Find(global, "op_mode");
  const std::string* pSub = Find(global, "sub_mode");
  const bool bStm = pOp != nullptr && *pOp == "STM";
  const bool bM = pSub != nullptr && *pSub == "M";
  double dCode = -1;
  GetDouble(buffer, "source_mode", dCode);
  // Filters out NaN and huge numbers before the conversion; they end in the default case as -1.
  const int nCode = std::isfinite(dCode) && std::fabs(dCode) < 1e6 ? SaturatedLong(dCode) : -1;
  // A count of 32768 stands for 10, so one count is about 0.000305.
  constexpr double kVolts = 10.0 / 32768;
  TSignal s;
  switch (nCode) {
    case 1:
    case 9:
    case 10: {
      double dZ = 1.0, dServo = 1.0;
      GetDouble(global, "z_v_to_angs", dZ);
      GetDouble(buffer, "servo_range", dServo);
      // With z_v_to_angs = 100 and servo_range = 10, a count is 1000 / 32767.5, about 0.0305 Å,
      // and the 65535 counts of a full sample span 2000 Å. The name matters too: LoadStpImpl
      // selects topography by it.
      s = {u"Å", dZ * dServo / 32767.5, nCode == 1 ? u"Topography" : u"Topography and SPS"};
      break;
    }
    case 2: {
      double dCoeff = 1.0;
      GetDouble(global, "convers_coeff", dCoeff);
      s = {bStm ? u"nA" : u"nm", dCoeff * kVolts, bStm ? u"Current" : bM ? u"Amplitude" : u"Deflection"};
      break;
    }
    case 8: s = {u"V", kVolts, u"Electrochemical Voltage"}; break;
    case 12: s = {u"V", kVolts, u"Electrochemical Current"}; break;
    case 13: s = {u"V", kVolts, bM ? u"Phase" : u"Friction"}; break;
    case 14: s = {u"V", kVolts, u"Aux in BNC"}; break;
    case 99: {
      const std::string* pUnit = Find(buffer, "ExSourceZUnit");
      const std::string* pLabel = Find(buffer, "ExSourceLabel");
      double dFac = 0;
      const bool bFac = GetDouble(buffer, "ExSourceZFac", dFac);
      s.strUnit = pUnit ? CString(pUnit->c_str()) : CString();
      // The factor is counts per unit, so 4 gives a step of 0.25. A factor of 0 gives 1.0 to avoid
      // the division, and no factor gives 0, which keeps the record's step.
      s.dZStep = bFac && dFac != 0 ? 1.0 / dFac : (bFac ? 1.0 : 0.0);
      s.strName = pLabel ? CString(pLabel->c_str()) : CString(u"External");
      s.bExternal = true;
      break;
    }
    default: s.strName = u"unknown source"; break;
  }
  return s;
}

// Builds the surface and takes exactly nx * ny samples from r, leaving it at the next buffer. The
// record is applied first so that the keys can override it.
std::unique_ptr<CKXMatrix16> BuildBuffer(const VelkObjectHeader& record, const TKeyMap& buffer, const TKeyMap& global,
                                         CByteReader& r) {
  const int64_t nx = record.nXCount, ny = record.nYCount;
  // Two bytes per sample must still remain, which catches a truncated file before the matrix is
  // allocated.
  CheckGridSize(nx, ny, 2, r.Remaining(), "STP buffer");
  auto m = std::make_unique<CKXMatrix16>(static_cast<int>(nx), static_cast<int>(ny));
  m->FromWideHeader(record);
  double d = 0;
  for (SHORT axis : {SHORT(1), SHORT(2)}) {
    // Without a length key the axis keeps both the units and the step of the record.
    if (!GetDouble(buffer, axis == 1 ? "length_x" : "length_y", d)) continue;
    m->SetStepUnit(axis, u"Å");
    m->SetLengthUnit(axis, u"Å");
    m->SetUnitRatio(axis, 1.0);
    // A single point along the axis has no step: the record's stays.
    const int64_t nPoints = axis == 1 ? nx : ny;
    if (nPoints < 2) continue;
    // The header gives the scan length and the point count alone: from the first point to the last.
    CheckPositiveStep(d, "STP scan length");
    // A length of 1000 Å over 101 points has 100 intervals and gives a step of 10 Å.
    m->SetStep(axis, StepFromRange(d, nPoints, ERangeSpan::INTERVALS, "STP scan length"));
  }
  const TSignal signal = SignalOf(buffer, global);
  if (!signal.strUnit.IsEmpty()) {
    m->SetStepUnit(3, signal.strUnit);
    m->SetLengthUnit(3, signal.strUnit);
    m->SetUnitRatio(3, 1.0);
  }
  if (signal.dZStep != 0) {
    // A tiny external factor can make 1 / factor infinite, which is refused here.
    if (!std::isfinite(signal.dZStep)) ReaderFailBadValue("STP Z factor");
    m->SetStep(3, signal.dZStep);
  }
  for (SHORT axis : {SHORT(1), SHORT(2)}) {
    if (!GetDouble(global, axis == 1 ? "start_x" : "start_y", d)) continue;
    // Start positions are taken as nm and converted to the axis unit: 5 nm becomes 50 on an axis
    // in Å. This needs the length units set by the first loop.
    const double dOffset = d * UnitToMillimetreFactor(u"nm") / UnitToMillimetreFactor(m->GetLengthUnit(axis));
    if (!std::isfinite(dOffset)) ReaderFailBadValue("STP offset");
    m->SetAxisOffset(axis, dOffset);
  }
  const std::string* pBipolar = Find(buffer, "ExSourceZBiP");
  // A bipolar external signal is centred on 0.
  const LONG nShift = signal.bExternal && pBipolar != nullptr && *pBipolar == "TRUE" ? 32768 : 0;
  // Lines are stored bottom-up.
  for (int64_t j = ny - 1; j >= 0; --j)
    for (int64_t i = 0; i < nx; ++i) m->At(static_cast<int>(i), static_cast<int>(j)) = LONG(r.ReadU16LE()) - nShift;
  m->RecomputeZRange();
  m->CompactZRange(CurrentComputationContext());
  return m;
}

int LoadStpImpl(const CString& strPath, CObArray& studiables, int nMultiLayerMode) {
  const std::vector<BYTE> data = ReadWholeFile(strPath);
  std::vector<VelkObjectHeader> records;
  TStpKeys keys;
  ReadStpHeader(data, records, keys);
  static const std::string kMarker = "Data_section";
  // The marker is searched in the raw bytes, independently of the text parser, which may have
  // stopped at "last_entry".
  const auto it = std::search(data.begin(), data.end(), kMarker.begin(), kMarker.end());
  if (it == data.end()) ReaderFailTruncated("STP data section");
  // The marker has 12 characters, so the samples start 4 bytes after its end.
  const uint64_t nStart = static_cast<uint64_t>(it - data.begin()) + 16;
  CheckSpan(nStart, 0, data.size(), "STP samples");
  CByteReader r(data);
  r.Seek(static_cast<size_t>(nStart));

  // Surfaces are held here until every buffer has been read, so a failure halfway appends nothing
  // and frees what was built.
  std::vector<std::unique_ptr<CKXMatrix16>> kept;
  const CString strName = NameFromFilePath(strPath);
  for (size_t k = 0; k < keys.buffers.size() && k < records.size(); ++k) {
    // Runs even for a buffer that is dropped below, because it moves the reader past that buffer's
    // samples.
    std::unique_ptr<CKXMatrix16> m = BuildBuffer(records[k], keys.buffers[k], keys.global, r);
    const CString strSignal = SignalOf(keys.buffers[k], keys.global).strName;
    m->SetName(strName + u" - " + strSignal);
    m->SetFilePath(strPath);
    // In mode 0 the last 10 characters of the signal name must be "Topography". "Topography and
    // SPS" ends in "hy and SPS" and is left out, while an external label ending in "Topography" is
    // kept.
    const bool bKeep = nMultiLayerMode == 1 || nMultiLayerMode == 2 ||
                       (nMultiLayerMode == 0 && strSignal.Right(10) == CString(u"Topography"));
    if (bKeep) kept.push_back(std::move(m));
  }
  // Ownership passes to the array here. The result is 1 even when no buffer was kept.
  for (auto& m : kept) studiables.Add(m.release());
  return 1;
}

}  // namespace

// The loader does not repeat this test; it relies on finding the data marker.
BOOL IsMolecularImagingStpFile(const CString& strPath) {
  return GuardDetect([&] {
    const std::vector<BYTE> head = ReadFileHead(strPath, 64);
    CTextLineReader lines(head);
    std::string line;
    return lines.NextLine(line) && line == "UK SOFT";
  });
}

int LoadMolecularImagingStpFile(const CString& strPath, CObArray& studiables, int nMultiLayerMode) {
  return GuardLoad("LoadMolecularImagingStpFile", strPath, [&] { return LoadStpImpl(strPath, studiables, nMultiLayerMode); });
}
