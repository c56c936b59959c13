/*
 * Turns a text header and the binary blocks behind it into one matrix per image channel.
 * LoadEzdImpl splits the file at the marker, counts frames and channels, and lets
 * LoadEZDStudiableHeader create a matrix for each channel whose section describes an image. Views,
 * date and duration are applied next, then the points are read. Blocks carry no position of their
 * own: each starts where the one before ends, so frames and channels must be walked in header
 * order. The kept matrices pass to the caller last.
 */
#include "PicotrelEzdFile.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "ByteStream.h"
#include "KXMatrix16.h"
#include "ReaderCore.h"
#include "SpyLog.h"
#include "UnitFamilies.h"

namespace {

// A null studiable means that the section describes no readable image, and the later passes leave
// such a channel out. The matrix belongs to this struct until it is handed over.
struct ChannelInfo {
  int selected = 0;
  int bits = 0;
  std::string name;
  std::unique_ptr<CKXMatrix16> studiable;
};

struct FrameInfo {
  std::string name;
  std::vector<ChannelInfo> channels;
};

// Each value counts only when its flag is set, since 0 could also be read from a file.
struct EzdDataSetInfo {
  bool hasDate = false;
  int64_t date = 0;
  bool hasTimeMod = false;
  double timeMod = 0.0;
  bool hasTimeLine = false;
  double timeLine = 0.0;
};

// The header lines, up to the binary marker.
class CEzdHeader {
 public:
  explicit CEzdHeader(std::span<const BYTE> text) {
    CTextLineReader r(text);
    std::string line;
    while (r.NextLine(line)) m_lines.push_back(line);
  }
  // The first line from nFrom on that starts with the key (any case); -1 when a line starting with
  // pszStop comes first or at the end.
  int64_t Find(const std::string& key, int64_t nFrom, const char* pszStop = nullptr) const {
    // This is a prefix test, so a key without its "=" also matches longer names: "Gr0-Ch1" finds
    // "Gr0-Ch10=".
    const std::string k = LowerText(key), stop = pszStop ? LowerText(pszStop) : std::string();
    for (int64_t n = std::max<int64_t>(nFrom, 0); n < int64_t(m_lines.size()); ++n) {
      const std::string lower = LowerText(m_lines[size_t(n)].substr(0, std::max(k.size(), stop.size())));
      if (lower.compare(0, k.size(), k) == 0) return n;
      if (!stop.empty() && lower.compare(0, stop.size(), stop) == 0) return -1;
    }
    return -1;
  }
  const std::string& Line(int64_t n) const { return m_lines[size_t(n)]; }
  // Accepts the -1 of a failed Find and gives an empty string, so callers can pass a line number
  // unchecked. Line has no such guard.
  std::string Value(int64_t n, size_t nKey) const { return n < 0 ? std::string() : Line(n).substr(std::min(nKey, Line(n).size())); }
  int64_t Size() const { return int64_t(m_lines.size()); }

 private:
  std::vector<std::string> m_lines;
};

int64_t IntOf(const std::string& s) {
  int64_t n = 0;
  ParseLeadingInt(s, n);
  return n;
}
double RealOf(const std::string& s) {
  double d = 0;
  ParseLeadingDouble(s, d);
  return d;
}
// Patterns must use %lld, as both numbers are passed as long long; a pattern with one number
// leaves the second unused. Text beyond 95 characters is cut.
std::string Fmt(const char* pszPattern, int64_t a, int64_t b = 0) {
  char sz[96];
  std::snprintf(sz, sizeof sz, pszPattern, static_cast<long long>(a), static_cast<long long>(b));
  return sz;
}

// The channel's section: its studiable with the header, or none when the section does not describe
// an image.
void LoadEZDStudiableHeader(const CEzdHeader& h, int64_t i, int64_t j, ChannelInfo& channel, uint64_t nDataBytes) {
  const int64_t at = h.Find(Fmt("[DataSet-%lld:%lld]", i, j), 0);
  if (at < 0) return;
  // The position of a key here is its index in values. Each axis has four in a row (unit, range,
  // name, minimum) starting at 2, 6 and 10, and SaveBits is 14. Moving a key means changing the
  // numbers used below.
  static const char* const kKeys[] = {"Points=",   "Lines=",   "Dim0Unit=", "Dim0Range=", "Dim0Name=", "Dim0Min=",
                                      "Dim1Unit=", "Dim1Range=", "Dim1Name=", "Dim1Min=",  "Dim2Unit=", "Dim2Range=",
                                      "Dim2Name=", "Dim2Min=",  "SaveBits=", "SaveSign="};
  std::string values[16];
  for (int64_t n = at + 1; n < h.Size(); ++n) {
    const std::string& line = h.Line(n);
    // A blank line ends the section just as the next "[" does.
    if (line.empty() || line[0] == '[') break;
    int k = 0;
    while (k < 16 && line.find(kKeys[k]) == std::string::npos) ++k;
    if (k == 16) {
      SpyLogPrintf(u"INFOS: LoadEZDStudiableHeader(), frame %d, channel %d, unknown tag \"%hs\".\n", int(i), int(j), line.c_str());
      continue;
    }
    // The extra byte tells "Dim0Min=" with nothing after it from a missing key: only a missing key
    // gets the defaults below. If a key is repeated, the last line wins.
    values[k] = h.Value(n, std::char_traits<char>::length(kKeys[k])) + "\x01";  // marks "present"
  }
  auto present = [&](int k) { return !values[k].empty(); };
  auto text = [&](int k) { return present(k) ? values[k].substr(0, values[k].size() - 1) : std::string(); };
  auto integer = [&](int k, int64_t d) { return present(k) ? IntOf(text(k)) : d; };
  auto real = [&](int k, double d) { return present(k) ? RealOf(text(k)) : d; };
  const int64_t nx = integer(0, -1), ny = integer(1, -1), bits = integer(14, -1);
  std::string units[3] = {text(2), text(6), text(10)};
  double ranges[3] = {real(3, -1.0), real(7, -1.0), real(11, -1.0)};
  const double mins[3] = {real(5, 0.0), real(9, 0.0), real(13, 0.0)};
  const std::string names[3] = {text(4), text(8), text(12)};
  // A range of exactly 0 means no physical size, so the axis counts pixels: 256 points give a
  // range of 256 and a step of 1. A missing range is -1 and does not come here. The comma keeps
  // both assignments under the condition.
  if (ranges[0] == 0) ranges[0] = double(nx), units[0] = "points";
  if (ranges[1] == 0) ranges[1] = double(ny), units[1] = "points";
  // A single line (ny of 1) is accepted as a profile, but a single column is not.
  if (!(nx > 1 && ny >= 1 && bits > 0)) return;
  // Only 8- and 16-bit points can be read: another width gives no studiable (its block is unknown).
  if (bits != 8 && bits != 16) return;
  CheckGridSize(nx, ny, size_t(bits / 8), nDataBytes, "EZD channel");

  auto m = std::make_unique<CKXMatrix16>(static_cast<int>(nx), static_cast<int>(ny));
  const double base = bits == 8 ? -128 : -32768;
  // The ranges are the image's size, over all its pixels (as the files' own image size says): a
  // range / (n - 1) step would stretch every lateral value. A missing or negative range gives no
  // usable step: the default stays.
  auto lateral = [&](double dRange, int64_t n, const char* pszWhat) {
    return dRange > 0 ? StepFromRange(dRange, n, ERangeSpan::PIXELS, pszWhat) : 0.0;
  };
  // Z divides by the intervals between the 2^bits levels, unlike the lateral axes: 255 for 8 bits,
  // 65535 for 16.
  const double steps[3] = {lateral(ranges[0], nx, "EZD X range"), ny > 1 ? lateral(ranges[1], ny, "EZD Y range") : 1.0,
                           ranges[2] / (std::ldexp(1.0, int(bits)) - 1)};
  for (SHORT axis : {SHORT(1), SHORT(2), SHORT(3)}) {
    // A profile has no second lateral axis, so the matrix keeps its own settings there.
    if (axis == 2 && ny == 1) continue;
    const CString unit = HeaderText(units[axis - 1]);
    m->SetStepUnit(axis, unit);
    m->SetLengthUnit(axis, unit);
    m->SetUnitRatio(axis, 1.0);
    const double dStep = steps[axis - 1];
    const bool bStep = std::isfinite(dStep) && dStep > 0;
    if (bStep) m->SetStep(axis, dStep);
    double dOffset = mins[axis - 1];
    // Points are stored signed, so the offset is moved to make the lowest raw value fall on the
    // axis minimum. With 8 bits, a range of 255 and a minimum of 10, the step is 1 and the offset
    // 10 + 128 = 138: raw -128 gives 10 and raw 127 gives 265. Without a usable step, the one the
    // matrix keeps is used.
    if (axis == 3) dOffset -= base * (bStep ? dStep : m->GetStep(3));
    if (!std::isfinite(dOffset)) ReaderFailBadValue("EZD axis minimum");
    m->SetAxisOffset(axis, dOffset);
    if (!names[axis - 1].empty()) m->SetAxisName(axis, HeaderText(names[axis - 1]));
  }
  m->m_bXAbsolute = m->m_bYAbsolute = m->m_bZAbsolute = TRUE;
  // Set only together with the studiable, so a channel that has one has 8 or 16 bits; the block
  // sizes computed later rely on it.
  channel.bits = static_cast<int>(bits);
  channel.name = names[2];
  channel.studiable = std::move(m);
}

// A channel whose heights are lengths: the kind the topography mode reads.
bool IsHeightKind(const ChannelInfo& c) { return IsMetricLengthUnit(c.studiable->GetLengthUnit(3)) != FALSE; }

// Whether a channel's block is read in a multi-layer mode: the topography mode reads the heights and
// frame 0's first channel, the others every channel.
bool IsReadInMode(const ChannelInfo& c, int nMode, bool bFirst) {
  // Frame 0's first channel is read whatever its unit, because LoadEzdImpl falls back on it when
  // no channel name qualifies.
  if (nMode == 0) return IsHeightKind(c) || bFirst;
  return nMode == 1 || nMode == 2 || bFirst;
}

// Day-month-year and hour:minute:second; out-of-range fields carry over as the C library does.
bool ReadDate(const std::string& strDate, const std::string& strTime, int64_t& t) {
  // Day, month, year, hour, minute, second, in that order.
  int64_t f[6];
  auto three = [](std::string s, char sep, int64_t* out) {
    for (int k = 0; k < 3; ++k) {
      if (!ParseLeadingInt(s, out[k])) return false;
      const size_t at = s.find(sep);
      if (k < 2 && at == std::string::npos) return false;
      s = k < 2 ? s.substr(at + 1) : s;
    }
    return true;
  };
  if (!three(strDate, '-', f) || !three(strTime, ':', f + 3)) return false;
  // Keeps the fields well inside int before they are narrowed and shifted below.
  for (int64_t& v : f)
    if (v < -100000 || v > 100000) return false;
  std::tm tm{};
  tm.tm_mday = int(f[0]);
  // The C library counts months from 0 and years from 1900: 5-3-2020 becomes day 5, month 2, year
  // 120.
  tm.tm_mon = int(f[1]) - 1;
  tm.tm_year = int(f[2]) - 1900;
  tm.tm_hour = int(f[3]);
  tm.tm_min = int(f[4]);
  tm.tm_sec = int(f[5]);
  // Lets the C library decide whether daylight saving applies on that date.
  tm.tm_isdst = -1;
  const std::time_t v = std::mktime(&tm);
  // mktime reports failure as -1, so dates before 1970 are refused along with it.
  if (v < 0) return false;
  t = v;
  return true;
}

bool ReadEzdDataSetInfo(EzdDataSetInfo& info, const CEzdHeader& h) {
  const int64_t at = h.Find("[DataSet-Info]", 0);
  if (at >= 0) {
    const int64_t d = h.Find("Date=", at + 1);
    // The time is sought after the date line. The "=" in the key keeps "Time/Mod=" and
    // "Time/Line=" from matching.
    const int64_t t = d >= 0 ? h.Find("Time=", d + 1) : -1;
    if (t >= 0) info.hasDate = ReadDate(TrimText(h.Value(d, 5)), TrimText(h.Value(t, 5)), info.date);
  }
  auto duration = [&](const char* key, bool& has, double& v) {
    const int64_t n = h.Find(key, 0);
    if (n < 0) return;
    const std::string s = TrimText(h.Value(n, std::char_traits<char>::length(key)));
    if (s.empty()) return;
    v = RealOf(s);
    has = std::isfinite(v);
  };
  duration("Time/Mod=", info.hasTimeMod, info.timeMod);
  duration("Time/Line=", info.hasTimeLine, info.timeLine);
  // Time/Line alone does not count: without a date or Time/Mod the caller applies nothing.
  return info.hasTimeMod || info.hasDate;
}

int LoadEzdImpl(const CString& strPath, CObArray& studiables, int nMode, CUIntArray& flags) {
  const std::vector<BYTE> data = ReadWholeFile(strPath);
  // The binary part follows the first "#!"; a "#" and any other byte are passed over together.
  size_t nMarker = 0;
  bool bMarker = false;
  for (size_t k = 0; k + 1 < data.size();) {
    if (data[k] != '#') {
      ++k;
      continue;
    }
    if (data[k + 1] == '!') {
      nMarker = k;
      bMarker = true;
      break;
    }
    k += 2;
  }
  if (!bMarker) ReaderFailTruncated("EZD data marker");
  const CEzdHeader h(std::span<const BYTE>(data.data(), nMarker));
  // Cannot wrap below zero, as the marker's two bytes were found inside the data. This bounds each
  // channel on its own; the check before reading a block covers what the earlier ones used up.
  const uint64_t nDataBytes = data.size() - nMarker - 2;

  const int64_t ds = h.Find("[DataSet]", 0);
  if (ds < 0) ReaderFailNotFormat("EZD");
  const int64_t gc = h.Find("GroupCount=", ds + 1);
  if (gc < 0) ReaderFailBadValue("EZD GroupCount");
  const int64_t nGroups = IntOf(h.Value(gc, 11));
  // Every frame needs lines of its own.
  if (nGroups <= 0 || nGroups > h.Size()) ReaderFailBadValue("EZD GroupCount");
  std::vector<FrameInfo> frames(static_cast<size_t>(nGroups));
  for (int64_t i = 0; i < nGroups; ++i) {
    FrameInfo& f = frames[size_t(i)];
    const std::string key = Fmt("Gr%lld-Name=", i);
    const int64_t nameLine = h.Find(key, 0);
    f.name = TrimText(h.Value(nameLine, key.size()));
    const int64_t countLine = h.Find(Fmt("Gr%lld-Count=", i), std::max<int64_t>(nameLine, 0) + 1);
    if (countLine < 0) continue;
    // The count comes from the file, so it is capped by the number of header lines to bound the
    // loop below.
    const int64_t c = std::min<int64_t>(IntOf(h.Value(countLine, Fmt("Gr%lld-Count=", i).size())), h.Size());
    int64_t nLargest = -1;
    // The highest channel number found sets the size, so gaps keep their place: with only Ch0 and
    // Ch2 listed, three channels are made. The search stops at the next section.
    for (int64_t j = 0; j <= c; ++j)
      if (h.Find(Fmt("Gr%lld-Ch%lld", i, j), countLine + 1, "[") >= 0) nLargest = j;
    f.channels.resize(size_t(nLargest + 1));
  }
  for (int64_t i = 0; i < nGroups; ++i)
    for (size_t j = 0; j < frames[size_t(i)].channels.size(); ++j)
      LoadEZDStudiableHeader(h, i, int64_t(j), frames[size_t(i)].channels[j], nDataBytes);

  const int64_t sv = h.Find("[SetView]", 0);
  if (sv >= 0) {
    int64_t pos = h.Find("ViewCount=", sv + 1);
    const int64_t nViews = pos < 0 ? 0 : std::min<int64_t>(IntOf(h.Value(pos, 10)), h.Size());
    std::vector<std::string> names;
    // Each search starts after the previous hit, so views must be listed in rising order; the
    // first missing number ends the list.
    for (int64_t k = 0; k < nViews && pos >= 0; ++k) {
      const std::string key = Fmt("View%lld=", k);
      pos = h.Find(key, pos + 1);
      if (pos >= 0) names.push_back(h.Value(pos, key.size()));
    }
    for (const std::string& name : names) {
      pos = h.Find("[" + name + "]", pos + 1);
      // A listed view must have its section, or the whole file fails. A view that names an unknown
      // frame or channel is just ignored below.
      if (pos < 0) ReaderFailBadValue("EZD view section");
      const int64_t ch = h.Find("Channel=", pos + 1);
      const int64_t fr = ch >= 0 ? h.Find("Frame=", ch + 1) : -1;
      if (fr < 0) continue;
      const int64_t nChannel = IntOf(h.Value(ch, 8)), nFrame = IntOf(h.Value(fr, 6));
      if (nFrame >= 0 && nFrame < nGroups && nChannel >= 0 && nChannel < int64_t(frames[size_t(nFrame)].channels.size()))
        frames[size_t(nFrame)].channels[size_t(nChannel)].selected = 1;
    }
  }

  EzdDataSetInfo info;
  if (ReadEzdDataSetInfo(info, h))
    for (FrameInfo& f : frames)
      for (ChannelInfo& c : f.channels) {
        if (!c.studiable) continue;
        const double ny = c.studiable->GetNy();
        // Time/Mod wins over Time/Line. For 256 lines, a Time/Mod of 0.5 gives 128 and a Time/Line
        // of 0.5 gives 256.
        if (info.hasTimeMod) c.studiable->m_dMeasureDuration = ny * info.timeMod;
        else if (info.hasTimeLine) c.studiable->m_dMeasureDuration = 2 * ny * info.timeLine;
        if (info.hasDate) c.studiable->SetDateFromTime(info.date);
      }

  CByteReader r(data);
  r.Seek(nMarker + 2);
  const CString strFile = NameFromFilePath(strPath);
  for (size_t i = 0; i < frames.size(); ++i)
    for (size_t j = 0; j < frames[i].channels.size(); ++j) {
      ChannelInfo& c = frames[i].channels[j];
      if (!c.studiable) continue;
      CKXMatrix16& m = *c.studiable;
      const size_t nx = size_t(m.GetNx()), ny = size_t(m.GetNy());
      if (r.Remaining() < nx * ny * size_t(c.bits) / 8) {
        const std::string what = Fmt("EZD data of frame %lld, channel %lld", int64_t(i), int64_t(j));
        ReaderFailTruncated(what.c_str());
      }
      if (!IsReadInMode(c, nMode, i == 0 && j == 0)) {
        // The block must still be passed over, or the next channel would read this one's points.
        r.Skip(nx * ny * size_t(c.bits) / 8);
        continue;
      }
      // Rows are stored in reverse: with 256 lines, the first row of the file goes to matrix row
      // 255 and the last to row 0.
      for (size_t row = 0; row < ny; ++row)
        for (size_t col = 0; col < nx; ++col)
          m.At(int(col), int(ny - 1 - row)) = c.bits == 8 ? LONG(r.ReadI8()) : LONG(r.ReadI16LE());
      m.RecomputeZRange();
      m.CompactZRange(CurrentComputationContext());
      CString strChannel;
      if (c.name.empty()) strChannel.Format(u"channel %d", int(j));
      else strChannel = HeaderText(c.name);
      // The channel name has to stay at the end, because the topography mode below selects
      // channels by how this name ends.
      m.SetName(strFile + u" - " + HeaderText(frames[i].name) + u", " + strChannel);
    }

  // Handed over only at the end: a failure above leaves the caller's arrays untouched.
  std::vector<std::pair<CKXMatrix16*, UINT>> kept;
  // Releasing empties the channel's studiable, so the later passes cannot hand the same matrix
  // over twice.
  auto hand = [&](ChannelInfo& c, UINT nFlag) {
    c.studiable->SetFilePath(strPath);
    kept.emplace_back(c.studiable.release(), nFlag);
  };
  for (FrameInfo& f : frames)
    for (ChannelInfo& c : f.channels) {
      if (!c.studiable) continue;
      const CString strName = c.studiable->GetName();
      bool bKeep = nMode == 1 || nMode == 2;
      // The comparison is case-sensitive, and 7 and 10 are the lengths of the two endings.
      // Channels skipped while reading were given no name above.
      if (nMode == 0) bKeep = strName.Right(7) == CString(u"ZOutput") || strName.Right(10) == CString(u"Topography");
      // In topography mode the first kept channel is the preselected one; in the other modes the
      // views decide.
      if (bKeep) hand(c, nMode == 0 ? (kept.empty() ? 1 : 0) : UINT(c.selected));
    }
  // Applies in every mode. frames[0] exists because GroupCount was checked to be at least 1.
  if (kept.empty() && !frames[0].channels.empty() && frames[0].channels[0].studiable)
    hand(frames[0].channels[0], UINT(frames[0].channels[0].selected));
  // Without a channel named as heights and without frame 0's first channel, the first image read as
  // heights stands in: a file whose heights are named otherwise is not lost.
  for (FrameInfo& f : frames)
    for (ChannelInfo& c : f.channels)
      if (kept.empty() && c.studiable && nMode == 0 && IsHeightKind(c)) hand(c, UINT(c.selected));
  // From here on the matrices belong to the caller's array, and both arrays grow together so that
  // their indexes match.
  for (auto& [p, nFlag] : kept) {
    studiables.Add(p);
    flags.Add(nFlag);
  }
  return 1;
}

}  // namespace

BOOL IsPicotrelEzdFile(const CString& strPath) {
  return GuardDetect([&] {
    // The first line must equal "[dataset]" in full once lowered, so 256 bytes are ample.
    const std::vector<BYTE> head = ReadFileHead(strPath, 256);
    std::string line;
    return CTextLineReader(head).NextLine(line) && LowerText(line) == "[dataset]";
  });
}

int LoadPicotrelEzdFile(const CString& strPath, CObArray& studiables, int nMode, CUIntArray& flags) {
  return GuardLoad("LoadPicotrelEzdFile", strPath, [&] { return LoadEzdImpl(strPath, studiables, nMode, flags); });
}
