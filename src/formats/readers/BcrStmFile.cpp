/*
 * Reads surfaces made of a text header of KEY = value lines followed by 16-bit samples at byte
 * 2048. The header is read up to its first empty line, then the sizes, lengths and scale are
 * checked before anything is allocated. Samples are copied as they are, and the scale goes into
 * the Z step. Detection looks at the first line only, and the loader does not repeat that test.
 */
#include "BcrStmFile.h"

#include <cmath>
#include <memory>
#include <vector>

#include "ByteStream.h"
#include "KXMatrix16.h"
#include "ReaderCore.h"
#include "SpyLog.h"

namespace {

constexpr size_t BCR_DATA_OFFSET = 2048;
constexpr int64_t BCR_MAX_NX = 4000000;
constexpr int64_t BCR_MAX_NY = 16000;

// Text that is not a number leaves 0, which the range checks on the pixel counts reject just like
// a missing key.
int64_t ValueInt(const std::string& line) {
  int64_t n = 0;
  ParseLeadingInt(GetBcrStmKeyValue(line), n);
  return n;
}
double ValueReal(const std::string& line) {
  double d = 0;
  ParseLeadingDouble(GetBcrStmKeyValue(line), d);
  return d;
}

// The file name after its folder, up to its first dot (empty without a dot).
CString BcrName(const CString& strPath) {
  const std::string path = strPath.ToUtf8();
  const size_t slash = path.find_last_of("\\/");
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const size_t dot = name.find('.');
  return dot == std::string::npos ? CString() : CString::FromUtf8(name.substr(0, dot));
}

CKXMatrix16* Load(const CString& strPath) {
  const std::vector<BYTE> data = ReadWholeFile(strPath);
  // The counts start out of range, so a header without them fails. Without INTELMODE the samples
  // are taken as little-endian.
  int64_t nx = -1, ny = -1, nIntel = 1;
  double dXLength = -1, dYLength = -1, dBit2Nm = 0, dXOffset = 0, dYOffset = 0;
  bool bXLength = false, bYLength = false;
  std::string strComment;
  CTextLineReader lines(data);
  std::string line;
  while (lines.NextLine(line) && !line.empty()) {
    // Keys match in either case and anywhere in the line, and a later line replaces an earlier
    // value. Comment text is kept in capitals as a result.
    line = UpperText(line);
    if (line.find("XPIXELS") != std::string::npos) nx = ValueInt(line);
    if (line.find("YPIXELS") != std::string::npos) ny = ValueInt(line);
    if (line.find("XLENGTH") != std::string::npos) dXLength = ValueReal(line), bXLength = true;
    if (line.find("YLENGTH") != std::string::npos) dYLength = ValueReal(line), bYLength = true;
    if (line.find("BIT2NM") != std::string::npos) dBit2Nm = ValueReal(line);
    if (line.find("INTELMODE") != std::string::npos) nIntel = ValueInt(line);
    if (line.find("XOFFSET") != std::string::npos) dXOffset = ValueReal(line);
    if (line.find("YOFFSET") != std::string::npos) dYOffset = ValueReal(line);
    // Drops the first character of the line, whichever place the mark itself has.
    if (line.find_first_of("%#") != std::string::npos) strComment += line.substr(1) + "\n";
  }
  // X needs two points because its length is divided by nx - 1; Y may have one line, which makes a
  // profile.
  if (nx < 2 || nx > BCR_MAX_NX) {
    SpyLogPrintf(u"ERROR : Loading BCR-STM file, incorrect xPixels !\n");
    ReaderFailBadValue("BCR-STM xPixels");
  }
  if (ny < 1 || ny > BCR_MAX_NY) {
    SpyLogPrintf(u"ERROR : Loading BCR-STM file, incorrect yPixels !\n");
    ReaderFailBadValue("BCR-STM yPixels");
  }
  if (!bXLength || !bYLength) ReaderFailBadValue("BCR-STM scan lengths");
  if (dBit2Nm == 0 || !std::isfinite(dBit2Nm)) ReaderFailBadValue("BCR-STM BIT2NM");
  // The header gives the scan lengths and the pixel counts alone: a length runs from the first
  // point to the last. Zero lengths stay for the load's axes check, which names the axis.
  const char* const pszLengths = "BCR-STM lengths and offsets";
  // A length of 1000 over 501 points has 500 intervals of 2, which gives a step of 0.002.
  const double dXStep = dXLength == 0 ? 0 : StepFromRange(dXLength, nx, ERangeSpan::INTERVALS, pszLengths) * 0.001;
  const double dYStep =
      ny < 2 || dYLength == 0 ? 0 : StepFromRange(dYLength, ny, ERangeSpan::INTERVALS, pszLengths) * 0.001;
  const double dXOff = dXOffset * 1e6, dYOff = dYOffset * 1e6;
  // With a single line the Y length skips StepFromRange, so it is checked here.
  if (!std::isfinite(dYLength) || !std::isfinite(dXOff) || !std::isfinite(dYOff))
    ReaderFailBadValue("BCR-STM lengths and offsets");
  // Must come before the subtraction below, which is unsigned: 1000 - 2048 would wrap to a huge
  // size and let the grid check pass.
  if (data.size() < BCR_DATA_OFFSET) ReaderFailTruncated("BCR-STM samples");
  CheckGridSize(nx, ny, 2, data.size() - BCR_DATA_OFFSET, "BCR-STM samples");

  auto m = std::make_unique<CKXMatrix16>(static_cast<int>(nx), static_cast<int>(ny));
  CByteReader r(data.data() + BCR_DATA_OFFSET, data.size() - BCR_DATA_OFFSET);
  LONG* p = m->GetSamples();
  const size_t nCount = static_cast<size_t>(nx) * static_cast<size_t>(ny);
  // INTELMODE 0 selects big-endian; other values select little-endian.
  for (size_t k = 0; k < nCount; ++k) p[k] = nIntel == 0 ? r.ReadI16BE() : r.ReadI16LE();

  m->SetStep(1, dXStep);
  // One line is a profile: its Y step stays the matrix's own.
  if (ny > 1) m->SetStep(2, dYStep);
  m->SetStep(3, dBit2Nm);
  m->SetAxisOffset(1, dXOff);
  m->SetAxisOffset(2, dYOff);
  m->SetComment(CString::FromUtf8(strComment));
  m->SetName(BcrName(strPath));
  m->SetFilePath(strPath);
  m->RecomputeZRange();
  m->CompactZRange(CurrentComputationContext());
  return m.release();
}

}  // namespace

// Splits at the first "=", so "A=1=2" gives "1=2". A line without "=", or starting with it, gives
// an empty value.
std::string GetBcrStmKeyValue(std::string_view line) {
  const size_t eq = line.find('=');
  if (eq == std::string_view::npos || eq == 0) return {};
  return std::string(line.substr(eq + 1));
}

BOOL IsBcrStmFile(const CString& strPath) {
  return GuardDetect([&] {
    const std::vector<BYTE> head = ReadFileHead(strPath, 1024);
    CTextLineReader lines(head);
    std::string line;
    if (!lines.NextLine(line)) return false;
    line = UpperText(line);
    // The search starts at index 1, so "BCRSTM" at the very start of the line does not count.
    const size_t at = line.find("BCRSTM", 1);
    return line.find("FILEFORMAT") != std::string::npos && at != std::string::npos;
  });
}

CKXMatrix16* LoadBcrStmFile(const CString& strPath) {
  return GuardLoad("LoadBcrStmFile", strPath, [&] { return Load(strPath); });
}
