/*
 * Recognises a file by its signature, decodes the fixed header and builds a matrix from the 16-bit
 * heights. IsTopSystemFile and Load share HasSignature and ReadHeader, but detection accepts
 * looser counts, so a recognised file can still fail to load. In Load the order matters: the
 * samples must be in place and RecomputeZRange must have run before the Z step can be derived from
 * their range.
 */
#include "TopSystemFile.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "ByteStream.h"
#include "KXMatrix16.h"
#include "MessageBoxes.h"
#include "ProxyBarGraph.h"
#include "ReaderCore.h"
#include "resource.h"

namespace {

constexpr size_t TOPSYSTEM_HEADER_BYTES = 768;
constexpr size_t TOPSYSTEM_PRIVATE_BYTES = 4096;
constexpr int32_t TOPSYSTEM_MAX_SIDE = 4096;

struct TTopSystemHeader {
  std::string texts[3];
  int32_t nYear = 0, nMonth = 0, nDay = 0, nHour = 0, nMinute = 0, nAcquisition = 0, nVersion = 0;
  int32_t nXLength = 0, nYLength = 0, nZRange = 0, nx = 0, ny = 0, nKind = 0;
};

// The text starts at byte 1 because byte 0 holds the length of the first counted text. The size
// test also protects ReadHeader, which indexes the header without checks and reads no further than
// byte 619.
bool HasSignature(std::span<const BYTE> head) {
  return head.size() >= TOPSYSTEM_HEADER_BYTES && std::memcmp(head.data() + 1, "TOPSyste", 8) == 0;
}

TTopSystemHeader ReadHeader(std::span<const BYTE> head) {
  TTopSystemHeader h;
  // A text is a length byte plus fixed room, and the three lie end to end: 0 + 1 + 48 = 49, 49 + 1
  // + 32 = 82, and 82 + 1 + 128 = 211, where the integers start.
  const size_t offsets[] = {0, 49, 82}, capacities[] = {48, 32, 128};
  for (int k = 0; k < 3; ++k) {
    // A length beyond its text's capacity keeps the capacity.
    const size_t n = std::min<size_t>(head[offsets[k]], capacities[k]);
    h.texts[k].assign(reinterpret_cast<const char*>(head.data() + offsets[k] + 1), n);
  }
  CByteReader r(head);
  r.Seek(211);
  // The list follows the order in the file: twelve 4-byte integers from 211 up to 259. Adding or
  // moving one shifts the fields after it.
  for (int32_t* p : {&h.nYear, &h.nMonth, &h.nDay, &h.nHour, &h.nMinute, &h.nAcquisition, &h.nVersion, &h.nXLength,
                     &h.nYLength, &h.nZRange, &h.nx, &h.ny})
    *p = r.ReadI32LE();
  r.Seek(615);
  h.nKind = r.ReadI32LE();
  return h;
}

CKXMatrix16* Load(const CString& strPath, const CProxyBarGraph& progress) {
  const std::vector<BYTE> data = ReadWholeFile(strPath);
  if (!HasSignature(data)) ReaderFailNotFormat("TOPSystem");
  const TTopSystemHeader h = ReadHeader(data);
  // The X step divides by nx - 1; one line is a profile.
  if (h.nx < 2 || h.nx > TOPSYSTEM_MAX_SIDE || h.ny < 1 || h.ny > TOPSYSTEM_MAX_SIDE)
    ReaderFailBadValue("TOPSystem counts");
  if (h.nXLength <= 0 || h.nYLength <= 0 || h.nZRange <= 0) ReaderFailBadValue("TOPSystem lengths");
  // Versions above 99 carry the extra block, so their heights start at 768 + 4096 = 4864 instead
  // of 768.
  const size_t nStart = TOPSYSTEM_HEADER_BYTES + (h.nVersion > 99 ? TOPSYSTEM_PRIVATE_BYTES : 0);
  // Must precede the next line, where data.size() - nStart would wrap to a huge number for a file
  // shorter than its header.
  CheckSpan(0, nStart, data.size(), "TOPSystem header");
  CheckGridSize(h.nx, h.ny, 2, data.size() - nStart, "TOPSystem heights");

  CNewProxyBagraphLevel level(progress);
  level.SetTextFromResource(IDS_LOADING_SURFACE);
  level.SetStage(100, 100);
  auto m = std::make_unique<CKXMatrix16>(h.nx, h.ny);
  for (SHORT axis : {SHORT(1), SHORT(2)}) {
    m->SetStepUnit(axis, u"pm");
    m->SetLengthUnit(axis, u"nm");
    m->SetUnitRatio(axis, 1000.0);
  }
  // The length spans nx - 1 intervals and is taken in picometres: 511000 over 512 points gives a
  // step of 1000 pm, shown as 1 nm. The quotient is formed in single precision and then widened.
  m->SetStep(1, double(float(h.nXLength) / float(h.nx - 1)));
  // A single line has no Y interval, so its Y step is left alone to avoid a division by zero.
  if (h.ny > 1) m->SetStep(2, double(float(h.nYLength) / float(h.ny - 1)));
  // Current and force: the ratio that agrees with the units (nA in mA, nN in mN).
  struct TZUnits {
    const char16_t *step, *length;
    double ratio;
  };
  // The ratio is the number of step units in one length unit, for example 10 Å in 1 nm. Kinds
  // other than 0, 1 and 4 are treated as a voltage.
  const TZUnits z = h.nKind == 0   ? TZUnits{u"Å", u"nm", 10}
                    : h.nKind == 1 ? TZUnits{u"nA", u"mA", 1e6}
                    : h.nKind == 4 ? TZUnits{u"nN", u"mN", 1e6}
                                   : TZUnits{u"mV", u"V", 1000};
  m->SetStepUnit(3, z.step);
  m->SetLengthUnit(3, z.length);
  m->SetUnitRatio(3, z.ratio);
  m->SetDate(h.nYear & 0xFFFF, h.nMonth & 0xFFFF, h.nDay & 0xFFFF, h.nHour & 0xFFFF, h.nMinute & 0xFFFF, 0);
  m->m_dMeasureDuration = static_cast<int16_t>(h.nAcquisition & 0xFFFF);
  m->SetFilePath(strPath);
  m->SetComment(CString::FromUtf8(h.texts[0] + "\n" + h.texts[1] + "\n" + h.texts[2] + "\n"));
  CByteReader r(data);
  r.Seek(nStart);
  // The file holds the last row first, so j runs down while nRead counts up for the progress
  // display.
  for (int j = h.ny - 1, nRead = 0; j >= 0; --j, ++nRead) {
    for (int i = 0; i < h.nx; ++i) m->At(i, j) = r.ReadI16LE();
    // A result of 0 from SetProgress ends the load by a throw, which also frees the half-filled
    // matrix.
    if (level.SetProgress(nRead, h.ny) == 0) ReaderFailBadValue("TOPSystem load cancelled");
  }
  if (m->GetName().IsEmpty()) m->SetName(NameFromFilePath(strPath));
  m->RecomputeZRange();
  // The Z range of the file over the samples' range; a flat surface keeps the range as its step.
  const double dSpan = double(m->GetZMax()) - m->GetZMin();
  // With a range of 5000 and samples from -100 to 900 the span is 1000 and the step 5. Widening
  // the maximum to double before subtracting keeps the span from overflowing an integer.
  m->SetStep(3, double(h.nZRange) / (dSpan > 0 ? dSpan : 1.0));
  m->CompactZRange(CurrentComputationContext());
  return m.release();
}

}  // namespace

BOOL IsTopSystemFile(const CString& strPath) {
  return GuardDetect([&] {
    const std::vector<BYTE> head = ReadFileHead(strPath, TOPSYSTEM_HEADER_BYTES);
    if (!HasSignature(head)) return false;
    const TTopSystemHeader h = ReadHeader(head);
    // Counts of 0, and a single point per line, pass here although Load refuses them.
    return h.nXLength > 0 && h.nYLength > 0 && h.nZRange > 0 && h.nx >= 0 && h.nx <= TOPSYSTEM_MAX_SIDE && h.ny >= 0 &&
           h.ny <= TOPSYSTEM_MAX_SIDE;
  });
}

CKXMatrix16* LoadTopSystemFile(const CString& strPath, const CProxyBarGraph& progress) {
  return GuardLoad("LoadTopSystemFile", strPath, [&]() -> CKXMatrix16* {
    // Running out of memory is told to the user here and then thrown on, so GuardLoad still sees
    // the failure.
    try {
      return Load(strPath, progress);
    } catch (std::bad_alloc&) {
      ShowMaskableMessageBoxById(IDS_ERR_NOT_ENOUGH_MEMORY, MB_OK | MB_ICONSTOP, TRUE);
      throw;
    }
  });
}
