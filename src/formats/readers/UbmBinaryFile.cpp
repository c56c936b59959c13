/*
 * Decodes a binary height file of one to sixteen interleaved channels into matrices and hands at
 * most the first two to the caller. Detection looks at a few fields of the file's head, while
 * loading parses the fixed header, walks the extension blocks to find the samples and fills one
 * matrix per channel. The header is read at absolute offsets through its own readers, so the walk
 * to the samples starts again from the first byte. The matrices stay owned by unique_ptr until the
 * results array takes them, and a failed load adds nothing.
 */
#include "UbmBinaryFile.h"

#include <cmath>
#include <memory>
#include <vector>

#include "Array.h"
#include "ByteStream.h"
#include "IntensityThreshold.h"
#include "KXMatrix16.h"
#include "MessageBoxes.h"
#include "ReaderCore.h"
#include "ReflectionFusion.h"
#include "resource.h"
#include "ComputationContext.h"

namespace {

constexpr size_t UB_HEADER = 905;
constexpr int UB_MAX_CHANNELS = 16;
constexpr int UB_MAX_SIDE = 65535;

// Sizes 1, 2 and 4 hold integer counts; 6 and 8 hold real heights that ReadSample divides by the Z
// step.
bool IsAllowedSampleSize(int b) { return b == 1 || b == 2 || b == 4 || b == 6 || b == 8; }

// A unit record: a length byte and 8 characters of the DOS code page; nMaxLength beyond 8 clamps
// (Z units) or empties (lateral units) the text.
CString UnitText(const BYTE* p, bool bClamp) {
  // The caller guarantees 9 readable bytes at p. The header size check covers this: the sixteenth
  // Z unit ends before offset 161 and the lateral unit before 618.
  int n = p[0];
  if (n > 8) {
    if (!bClamp) return CString();
    n = 8;
  }
  CString s;
  // Each byte is widened unchanged, so the text is still in the DOS code page until LoadUbmBinary
  // calls ConvertTextsFromOem.
  for (int k = 0; k < n; ++k) s += CString(char16_t(p[1 + k]));
  s.Trim();
  return s;
}

struct TUbHeader {
  int nChannels = 0, nBytes = 0, nx = 0, ny = 0;
  // Packed DOS form: the time in the low 16 bits, the date in the high 16.
  uint32_t nDosDateTime = 0;
  double dXStep = 1, dYStep = 1;
  CString strLateralUnit;
  std::vector<CString> zUnits;
  // Parallel to zUnits, one entry per channel.
  std::vector<double> zSteps;
};

TUbHeader ReadUbmBinaryHeader(const std::vector<BYTE>& data) {
  // The last field ends at 889 + 16 = 905, so this one check covers the seeks below and the
  // unindexed checks of &data[...] as well.
  if (data.size() < UB_HEADER) ReaderFailTruncated("UB header");
  CByteReader r(data);
  TUbHeader h;
  r.Seek(11);
  h.nDosDateTime = r.ReadU32LE();
  h.nChannels = r.ReadU8();
  h.nBytes = r.ReadU8();
  if (h.nChannels < 1 || h.nChannels > UB_MAX_CHANNELS) ReaderFailBadValue("UB number of channels");
  if (!IsAllowedSampleSize(h.nBytes)) ReaderFailUnsupported("UB bytes per sample");
  r.Seek(753);
  h.ny = r.ReadI32LE();
  h.nx = r.ReadI32LE();
  if (h.nx < 1 || h.nx > UB_MAX_SIDE || h.ny < 1 || h.ny > UB_MAX_SIDE) ReaderFailBadValue("UB size");
  r.Seek(889);
  // Narrowing to float can turn a tiny double into 0, so the step checks must come after it.
  h.dYStep = static_cast<float>(r.ReadF64LE());
  h.dXStep = static_cast<float>(r.ReadF64LE());
  // Steps the matrix divides by: finite and above 0 (Y only matters for a surface).
  CheckPositiveStep(h.dXStep, "UB X step");
  if (h.ny > 1) CheckPositiveStep(h.dYStep, "UB Y step");
  h.strLateralUnit = UnitText(&data[609], false);
  for (int c = 0; c < h.nChannels; ++c) {
    h.zUnits.push_back(UnitText(&data[17 + 9 * c], true));
    CByteReader s(data);
    s.Seek(417 + 8 * c);
    const double z = s.ReadF64LE();
    // Only the magnitude is tested, so a negative step is kept. Zero, NaN and extreme values
    // become 1.0, which keeps the divisor in ReadSample away from zero.
    h.zSteps.push_back(std::fabs(z) > 1e-12 && std::fabs(z) < 1e12 ? double(static_cast<float>(z)) : 1.0);
  }
  return h;
}

LONG ReadSample(CByteReader& r, int nBytes, double dZStep) {
  switch (nBytes) {
    case 1: return r.ReadU8();
    case 2: {
      // High byte first, of which 12 bits count; the top one is then flipped to give 0 to 4095.
      // Bytes 08 01 make 2049 and return 1, bytes 00 05 make 5 and return 2053.
      const int b0 = r.ReadU8(), b1 = r.ReadU8();
      const int v = ((b0 << 8) | b1) & 0xFFF;
      return v < 2048 ? v + 2048 : v - 2048;
    }
    case 4: return r.ReadI32LE();
    case 6: {
      BYTE b[6];
      r.ReadBytes(b, 6);
      // The matrix holds counts, so a height of 2.5 with a Z step of 0.5 is stored as 5.
      return RoundSampleChecked(Real48ToDouble(b) / dZStep, "UB sample");
    }
    default: return RoundSampleChecked(r.ReadF64LE() / dZStep, "UB sample");
  }
}

std::vector<std::unique_ptr<CKXMatrix16>> LoadUbmBinary(const CString& strPath) {
  const std::vector<BYTE> data = ReadWholeFile(strPath);
  const TUbHeader h = ReadUbmBinaryHeader(data);
  CByteReader r(data);
  // The first two bytes give the distance from offset 2 to the first extension flag.
  const size_t nSkip = r.ReadU16LE();
  r.Skip(nSkip);
  // Extension blocks up to the 0 flag; each takes at least 262 bytes, so the walk ends.
  while (r.ReadU16LE() != 0) {
    r.Skip(256);
    r.Skip(r.ReadU32LE());
  }
  // Checked before any matrix is allocated. A point takes the bytes of all channels together: two
  // channels of 4 bytes need 8 per point.
  CheckGridSize(h.nx, h.ny, uint64_t(h.nChannels) * h.nBytes, r.Remaining(), "UB samples");

  // The date packs years since 1980, month and day in 7, 4 and 5 bits; the time packs hours,
  // minutes and halved seconds in 5, 6 and 5, so a stored 29 means 58 seconds.
  const uint32_t time = h.nDosDateTime & 0xFFFF, date = h.nDosDateTime >> 16;
  std::vector<std::unique_ptr<CKXMatrix16>> channels;
  for (int c = 0; c < h.nChannels; ++c) {
    auto m = std::make_unique<CKXMatrix16>(h.nx, h.ny);
    m->SetStep(1, h.dXStep);
    m->SetStep(2, h.dYStep);
    m->SetStep(3, h.zSteps[c]);
    for (SHORT axis = 1; axis <= 2; ++axis) {
      m->SetStepUnit(axis, h.strLateralUnit);
      m->SetLengthUnit(axis, h.strLateralUnit);
      m->SetUnitRatio(axis, 1.0);
    }
    m->SetStepUnit(3, h.zUnits[c]);
    m->SetLengthUnit(3, h.zUnits[c]);
    m->SetUnitRatio(3, 1.0);
    m->SetDate(int(date >> 9) + 1980, int((date >> 5) & 15), int(date & 31), int(time >> 11), int((time >> 5) & 63),
               int(time & 31) * 2);
    m->SetFilePath(strPath);
    channels.push_back(std::move(m));
  }
  // The first row of the file is the last row of the matrix; the channels' rows interleave.
  for (int row = 0; row < h.ny; ++row)
    for (int c = 0; c < h.nChannels; ++c)
      for (int i = 0; i < h.nx; ++i) channels[c]->At(i, h.ny - 1 - row) = ReadSample(r, h.nBytes, h.zSteps[c]);
  const UINT labels[2] = {IDS_CHANNEL_TOPOGRAPHY, IDS_CHANNEL_REFLECTION};
  // Later channels had to be decoded because their rows lie between the wanted ones. Dropping them
  // here also keeps c within labels.
  channels.resize(std::min<size_t>(channels.size(), 2));
  for (size_t c = 0; c < channels.size(); ++c) {
    CKXMatrix16& m = *channels[c];
    m.RecomputeZRange();
    m.ConvertTextsFromOem();
    if (m.GetName().IsEmpty()) m.SetName(NameFromFilePath(strPath) + u"-" + LoadStringById(labels[c]));
  }
  return channels;
}

}  // namespace

BOOL IsUbmBinaryFile(const CString& strPath) {
  return GuardDetect([&] {
    const std::vector<BYTE> head = ReadFileHead(strPath, 4096);
    CByteReader r(head);
    r.Seek(15);
    const int n = r.ReadU8(), b = r.ReadU8();
    if (n < 1 || !IsAllowedSampleSize(b)) return false;
    r.Require(9 * size_t(n));
    // The slots after the channels' are skipped only up to the sixteen a header has.
    r.Seek(n <= UB_MAX_CHANNELS ? 753 : 609 + 9 * size_t(n));
    // The Y count comes first, as in the header. Even 255 channels put it at 609 + 2295 = 2904,
    // inside the 4096 bytes read.
    const int32_t ny = r.ReadI32LE(), nx = r.ReadI32LE();
    return ny >= 1 && ny <= UB_MAX_SIDE && nx >= 1 && nx <= UB_MAX_SIDE;
  });
}

int LoadUbmBinaryFile(const CString& strPath, CObArray& results, BOOL bQuiet) {
  auto channels = GuardLoad("LoadUbmBinaryFile", strPath, [&] { return LoadUbmBinary(strPath); });
  // A successful load has at least one channel, so an empty vector can only mean failure.
  if (channels.empty()) return 0;
  // The fusion goes on whatever the question answered: a Cancel, or no question to ask, leaves the
  // stored settings in force.
  if (!bQuiet && channels.size() > 1) {
    CFusionSettings settings;
    settings.Load();
    AskFusion(settings, *channels[0], *channels[1]);
    // Method 0 means no fusion, but the settings are saved all the same.
    if (settings.m_nMethod != 0)
      FuseTopographyAndReflection(settings.m_nMethod, settings.m_nNeighbourhood, settings.m_dThreshold,
                                  channels[0].get(), channels[1].get(), CurrentComputationContext());
    settings.Save();
    // The reflection is an input of the fusion, so it can be dropped only after it.
    if (settings.m_nInsertReflection == 0) channels.resize(1);
  }
  // Ownership passes to the array as a raw pointer.
  for (auto& m : channels) results.Add(m.release());
  return 1;
}
