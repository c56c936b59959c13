/*
 * Loads a microscope image stored as a text header and a raw sample file. ReadHeader turns the
 * header into one TIcsHeader, FindDimension maps dimension names to indices in its parallel lists,
 * and SetAxis copies the scale and unit at such an index to a matrix. LoadIcsImpl then reads the
 * samples in a single forward pass, filling one plane per channel at a time. Finished objects stay
 * in a local owning list until the end, so a failure on the way leaves the caller's array as it
 * was.
 */
#include "IcsFile.h"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "ByteStream.h"
#include "KXMatrix16.h"
#include "KXMatrix16Series.h"
#include "ReaderCore.h"
#include "SpyLog.h"
#include "NumbersPrefs.h"

namespace {

// Bounds only the detection in IsIcsFile; loading reads the whole header file.
constexpr size_t ICS_HEADER_MAX = 1 << 20;
constexpr int64_t ICS_MAX_DIMENSIONS = 64;
// Planes x channels: each is a studiable of its own.
constexpr int64_t ICS_MAX_IMAGES = 65536;

CString DataPath(const CString& strPath) { return CompanionPath(strPath, u".ics", u".ids"); }

// Drops empty tokens, except that the first is kept even when empty, so token 0 is what stands
// before the first tab. Doubled tabs therefore count as one: "layout", two tabs and "order" give
// two tokens.
std::vector<std::string> TabTokens(const std::string& line) {
  std::vector<std::string> v;
  size_t pos = 0;
  while (pos <= line.size()) {
    const size_t tab = line.find('\t', pos);
    const std::string t = line.substr(pos, tab == std::string::npos ? std::string::npos : tab - pos);
    if (!t.empty() || v.empty()) v.push_back(t);
    if (tab == std::string::npos) break;
    pos = tab + 1;
  }
  return v;
}

// The four lists have one entry per dimension and share their index. strText collects the
// lower-cased header lines, which become the comment of the loaded objects.
struct TIcsHeader {
  std::string strText;
  std::vector<std::string> order, units;
  std::vector<int64_t> sizes;
  std::vector<double> scales;
  bool bParameters = false;
};

TIcsHeader ReadHeader(const std::vector<BYTE>& data) {
  TIcsHeader h;
  CTextLineReader lines(data);
  std::string line;
  while (lines.NextLine(line)) {
    line = LowerText(line);
    h.strText += line + "\n";
    const std::vector<std::string> t = TabTokens(line);
    auto tok = [&](size_t k) { return k < t.size() ? t[k] : std::string(); };
    const std::string a = tok(0), b = tok(1);
    const size_t n = h.order.size();
    // This line sizes all the lists, so it must come before any of them. A second one clears what
    // was read so far.
    if (a == "layout" && b == "parameters") {
      int64_t v = 0;
      ParseLeadingInt(tok(2), v);
      if (v < 1 || v > ICS_MAX_DIMENSIONS) ReaderFailBadValue("ICS dimensions");
      h.bParameters = true;
      h.order.assign(size_t(v), std::string());
      h.units.assign(size_t(v), std::string());
      h.sizes.assign(size_t(v), 0);
      h.scales.assign(size_t(v), 1.0);
      continue;
    }
    const bool bList = (a == "layout" && (b == "order" || b == "sizes")) || (a == "parameter" && (b == "origin" || b == "scale" || b == "units"));
    if (!bList) continue;
    if (!h.bParameters) ReaderFailBadValue("ICS list before the dimensions");
    // Values start at token 2, after the two keywords. With three dimensions, "layout sizes 16 512
    // 256" gives sizes[0] = 16, sizes[1] = 512 and sizes[2] = 256; tokens beyond the dimension
    // count are ignored and missing ones read as empty.
    for (size_t k = 0; k < n; ++k) {
      const std::string v = tok(k + 2);
      if (b == "order") h.order[k] = v;
      else if (b == "sizes") ParseLeadingInt(v, h.sizes[k] = 0);
      else if (b == "scale") {
        // Cleared before parsing, so the default of 1.0 lasts only while no scale line is met.
        h.scales[k] = 0;
        ParseLeadingDouble(v, h.scales[k]);
      } else if (b == "units") h.units[k] = v;
    }
  }
  return h;
}

// The last dimension of the name (or, with bPrefix, beginning with it); -1 when none.
int FindDimension(const TIcsHeader& h, const char* pszName, bool bPrefix = false) {
  int found = -1;
  for (size_t k = 0; k < h.order.size(); ++k)
    if (bPrefix ? h.order[k].rfind(pszName, 0) == 0 : h.order[k] == pszName) found = int(k);
  return found;
}

void SetAxis(CKXMatrix16& m, SHORT nAxis, const TIcsHeader& h, int nDim) {
  const double d = h.scales[size_t(nDim)];
  // The Z scale may be negative, but not zero or infinite; the two lateral axes need a positive
  // step.
  if (nAxis == 3) {
    if (!std::isfinite(d) || d == 0) ReaderFailBadValue("ICS bits scale");
  } else {
    CheckPositiveStep(d, "ICS scale");
  }
  const CString unit(h.units[size_t(nDim)].c_str());
  m.SetStep(nAxis, d);
  m.SetStepUnit(nAxis, unit);
  // Steps and lengths share one unit, hence the ratio of 1 below.
  m.SetLengthUnit(nAxis, unit);
  m.SetUnitRatio(nAxis, 1.0);
}

int LoadIcsImpl(const CString& strPath, CObArray& studiables) {
  const TIcsHeader h = ReadHeader(ReadWholeFile(strPath));
  const int dx = FindDimension(h, "x"), dy = FindDimension(h, "y"), dz = FindDimension(h, "z");
  const int dBits = FindDimension(h, "bits"), dCh = FindDimension(h, "ch", true);
  if (dx < 0 || dy < 0 || dBits < 0) ReaderFailBadValue("ICS dimensions x, y and bits");
  const int64_t nx = h.sizes[size_t(dx)], ny = h.sizes[size_t(dy)];
  const int64_t nz = dz < 0 ? 1 : h.sizes[size_t(dz)], nch = dCh < 0 ? 1 : h.sizes[size_t(dCh)];
  const int64_t nBits = h.sizes[size_t(dBits)];
  if (nx < 1 || ny < 1) ReaderFailBadValue("ICS size");
  // Each factor is bounded before the product is formed, so the product is at most 65536 * 65536
  // and cannot overflow 64 bits.
  if (nz < 1 || nch < 1 || nz > ICS_MAX_IMAGES || nch > ICS_MAX_IMAGES || nz * nch > ICS_MAX_IMAGES)
    ReaderFailTooLarge("ICS planes and channels");
  // Samples take whole bytes: 8 bits use 1, 12 bits use 2, and anything above 16 uses 4.
  const size_t nBytes = nBits <= 8 ? 1 : nBits <= 16 ? 2 : 4;

  const std::vector<BYTE> data = ReadWholeFile(DataPath(strPath));
  // The data file must hold every sample.
  CheckGridSize(nx, ny, nBytes * uint64_t(nz * nch), data.size(), "ICS data");
  CByteReader r(data);
  const CString strComment(h.strText.c_str());

  std::vector<std::unique_ptr<CKXObject>> results;
  std::vector<CKXMatrix16Series*> series;
  for (int64_t c = 0; c < nch; ++c) {
    // A single plane needs no series; its matrices go straight into the results below.
    if (nz < 2) break;
    auto s = std::make_unique<CKXMatrix16Series>(static_cast<int>(nz));
    s->m_dSeriesStep = h.scales[size_t(dz)];
    if (!std::isfinite(s->m_dSeriesStep)) ReaderFailBadValue("ICS z scale");
    s->m_strSeriesStepUnit = s->m_strSeriesLengthUnit = CString(h.units[size_t(dz)].c_str());
    s->m_dSeriesRatio = 1.0;
    // The raw pointer stays valid because the results list owns the object itself, even when the
    // list grows.
    series.push_back(s.get());
    results.push_back(std::move(s));
  }
  for (int64_t z = 0; z < nz; ++z) {
    std::vector<std::unique_ptr<CKXMatrix16>> planes;
    for (int64_t c = 0; c < nch; ++c) planes.push_back(std::make_unique<CKXMatrix16>(int(nx), int(ny)));
    // The channel varies fastest, then x, y and z, so the loop nesting must match the order in
    // which the reader advances.
    for (int64_t y = 0; y < ny; ++y)
      for (int64_t x = 0; x < nx; ++x)
        for (int64_t c = 0; c < nch; ++c) {
          const LONG v = nBytes == 1 ? LONG(r.ReadU8()) : nBytes == 2 ? LONG(r.ReadU16LE()) : LONG(r.ReadI32LE());
          planes[size_t(c)]->At(int(x), int(y)) = v;
        }
    for (int64_t c = 0; c < nch; ++c) {
      CKXMatrix16& m = *planes[size_t(c)];
      SetAxis(m, 1, h, dx);
      SetAxis(m, 2, h, dy);
      SetAxis(m, 3, h, dBits);
      m.RecomputeZRange();
      if (nz < 2) {
        results.push_back(std::move(planes[size_t(c)]));
      } else {
        // The series takes over the plane here, before its reference member and summary are
        // refreshed from the new content.
        series[size_t(c)]->SetMember(int(z), planes[size_t(c)].release());
        series[size_t(c)]->UpdateReferenceMember();
        series[size_t(c)]->UpdateSummaryMatrix();
      }
    }
  }
  const CString strName = NameFromFilePath(strPath);
  // Either way there is one result per channel, in channel order, so the index serves as the name
  // suffix, counted from 0.
  for (size_t c = 0; c < results.size(); ++c) {
    CKXObject& o = *results[c];
    if (o.GetName().IsEmpty())
      o.SetName(nch > 1 ? strName + u"-" + FormatNumberWithPrefs(double(c)) : strName);
    o.SetComment(strComment);
    o.SetFilePath(strPath);
  }
  // Ownership passes to the caller only now, after every step that can reject the file.
  for (auto& o : results) studiables.Add(o.release());
  return 1;
}

}  // namespace

BOOL IsIcsFile(const CString& strPath) {
  return GuardDetect([&] {
    const std::vector<BYTE> head = ReadFileHead(strPath, ICS_HEADER_MAX);
    CTextLineReader lines(head);
    std::string line;
    bool bFound = false;
    while (!bFound && lines.NextLine(line)) bFound = LowerText(line).rfind("ics_version", 0) == 0;
    if (!bFound) {
      SpyLogPrintf(u"ICS signature not found in this file!");
      return false;
    }
    if (!IsRegularFile(DataPath(strPath))) {
      SpyLogPrintf(u"Associated IDS file not found!");
      return false;
    }
    return true;
  });
}

int LoadIcsFile(const CString& strPath, CObArray& studiables) {
  return GuardLoad("LoadIcsFile", strPath, [&] { return LoadIcsImpl(strPath, studiables); });
}
