/*
 * Reads scanning-probe files in two passes. ReadSisStructure first indexes the blocks, keeping
 * parameters by key and, for each image, the position of its pixels; BuildSisImageStudiable then
 * decodes the pixels and takes steps, units and offsets from the parameters. Some keys depend on
 * the channel's index, so the order of the channel blocks matters. LoadSisImpl picks the images to
 * keep and hands them over once all have been built.
 */
#include "SiscanSisFile.h"

#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ByteStream.h"
#include "KXMatrix16.h"
#include "ReaderCore.h"
#include "SpyLog.h"
#include "UnitFamilies.h"

namespace {

struct TSisParameter {
  WORD nKey = 0;
  std::vector<BYTE> data;
};

struct TSisImage {
  WORD nBlockType = 0;
  DWORD nBlockSize = 0;
  char szType[5] = {};
  WORD nWidth = 0;
  WORD nHeight = 0;
  WORD nPixelSize = 0;
  WORD nDataPresent = 0;
  bool bConvert = false;
  size_t nDataPos = 0;
};

struct TSisChannel {
  WORD nBlockType = 0;
  DWORD nBlockSize = 0;
  std::vector<TSisImage> images;
};

struct TSisFile {
  std::string strHeader;
  std::vector<TSisParameter> parameters;
  std::vector<TSisChannel> channels;

  // Keys are searched in file order, so the first of two parameters with the same key wins. The
  // int argument lets callers compute a key from a channel index.
  const TSisParameter* Find(int nKey) const {
    for (const TSisParameter& p : parameters)
      if (p.nKey == nKey) return &p;
    return nullptr;
  }
  // A double parameter whose length is not 8 reads as 0.
  bool GetDouble(int nKey, double& d) const {
    // False means the key is absent, and d is then left as it was. A true result may still carry
    // the 0 of a malformed value, which the step checks in BuildSisImageStudiable would receive.
    const TSisParameter* p = Find(nKey);
    if (p == nullptr) return false;
    d = 0.0;
    if (p->data.size() == 8) d = CByteReader(p->data).ReadF64LE();
    return true;
  }
  bool GetText(int nKey, std::string& s) const {
    const TSisParameter* p = Find(nKey);
    if (p == nullptr) return false;
    s.assign(p->data.begin(), p->data.end());
    return true;
  }
};

// Bytes of the type-specific part of an image block, by its processing tag.
size_t TypeSpecificBytes(const char* pszType) {
  static const std::map<std::string, size_t> lengths = {
      {"BLOB", 2}, {"3DJS", 34}, {"3DIM", 18}, {"ALNC", 12}, {"CONT", 4}, {"DIF2", 4}, {"FFBP", 20},
      {"HIST", 32}, {"LNCT", 16}, {"RGOI", 8}, {"ROTN", 2}, {"SURF", 4}, {"TIL3", 14}};
  const auto it = lengths.find(pszType);
  return it == lengths.end() ? 0 : it->second;
}

TSisImage ReadImage(CByteReader& r, WORD nType, DWORD nSize) {
  TSisImage im;
  im.nBlockType = nType;
  im.nBlockSize = nSize;
  // Four characters go into a five-byte zeroed array, so the tag stays null-terminated for the
  // comparisons below.
  r.ReadBytes(im.szType, 4);
  r.Skip(2 + 2 + 4 + 2 + 2);
  r.Skip(TypeSpecificBytes(im.szType));
  im.nWidth = r.ReadU16LE();
  im.nHeight = r.ReadU16LE();
  im.nPixelSize = r.ReadU16LE();
  r.Skip(2);
  im.nDataPresent = r.ReadU16LE();
  // Images with these two tags are still parsed, because the reader has to get past their pixels,
  // but LoadSisImpl passes over them.
  im.bConvert = std::strcmp(im.szType, "3DIM") != 0 && std::strcmp(im.szType, "3DJS") != 0;
  // Without pixel data the next block starts right here. With it, the product is formed in 64
  // bits, as three 16-bit factors can exceed 32.
  if (im.nDataPresent != 0) {
    // The pixel data must lie inside the file: the next block follows it.
    const uint64_t nBytes = uint64_t(im.nWidth) * im.nHeight * im.nPixelSize;
    if (nBytes > r.Remaining()) ReaderFailTruncated("SIS pixel data");
    im.nDataPos = r.Tell();
    r.Skip(static_cast<size_t>(nBytes));
  }
  return im;
}

TSisFile ReadSisStructure(const std::vector<BYTE>& data) {
  TSisFile f;
  size_t nEnd = 0;
  while (nEnd < data.size() && data[nEnd] != 0x1A) ++nEnd;
  if (nEnd == data.size()) ReaderFailNotFormat("SIS (no header end)");
  // The header text includes its 0x1A terminator, and the blocks begin on the byte after it.
  f.strHeader.assign(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(nEnd + 1));
  CByteReader r(data);
  r.Seek(nEnd + 1);
  while (!r.AtEnd()) {
    const WORD nType = r.ReadU16LE();
    const DWORD nSize = r.ReadU32LE();
    // The three known block types are walked field by field and do not use nSize to advance; other
    // types are skipped by it.
    if (nType == 1) {
      r.Skip(4);
      const WORD nCount = r.ReadU16LE();
      r.Skip(2);
      // A later parameter block replaces the earlier one.
      std::vector<TSisParameter> params;
      for (WORD k = 0; k < nCount; ++k) {
        TSisParameter p;
        p.nKey = r.ReadU16LE();
        const WORD nLength = r.ReadU16LE();
        p.data = r.ReadBytes(nLength);
        params.push_back(std::move(p));
      }
      f.parameters = std::move(params);
    } else if (nType == 3) {
      r.Skip(16);
      TSisChannel c;
      c.nBlockType = nType;
      c.nBlockSize = nSize;
      // A channel is recorded even if no image follows, as its position in this list selects its
      // unit and range parameters.
      f.channels.push_back(std::move(c));
    } else if (nType == 42) {
      TSisImage im = ReadImage(r, nType, nSize);
      // An image before any channel belongs to none: read past, never converted.
      if (!f.channels.empty()) f.channels.back().images.push_back(im);
    } else {
      r.Skip(nSize);
    }
  }
  return f;
}

// Day, month, year, hour and minute as two digits each, one separator between them.
void SetSisDate(CKXMatrix16& m, std::string text) {
  int fields[5] = {};
  // The text "25/12/98 14:30" is cut as 25, 12, 98, 14 and 30, advancing three characters each
  // time. If a field does not parse, the function returns and the matrix gets no date from it.
  for (int& v : fields) {
    int64_t n = 0;
    if (!ParseLeadingInt(text.substr(0, 2), n)) return;
    v = static_cast<int>(n);
    text = text.size() > 3 ? text.substr(3) : std::string();
  }
  // Two-digit years from 50 up fall in the 1900s and lower ones in the 2000s: 98 gives 1998, 07
  // gives 2007.
  const int nYear = fields[2] >= 50 ? 1900 + fields[2] : 2000 + fields[2];
  m.SetDate(nYear, fields[1], fields[0], fields[3], fields[4], 0);  // out-of-range fields store nothing
}

CKXMatrix16* BuildSisImageStudiable(const TSisImage& im, const std::vector<BYTE>& data, const TSisFile& f, int nChannel) {
  // Null means that this image is skipped and the load goes on, whereas a ReaderFail call abandons
  // the whole file.
  if (im.nDataPresent == 0) return nullptr;
  if (im.nPixelSize != 1 && im.nPixelSize != 2) {
    SpyLogPrintf(u"ERROR: SIS format, unsupported Pixel Size of %d bits", 2 << im.nPixelSize);
    return nullptr;
  }
  CheckGridSize(im.nWidth, im.nHeight, im.nPixelSize, data.size() - im.nDataPos, "SIS image");
  auto m = std::make_unique<CKXMatrix16>(im.nWidth, im.nHeight);
  CByteReader r(data);
  r.Seek(im.nDataPos);
  LONG* p = m->GetSamples();
  const size_t n = size_t(im.nWidth) * im.nHeight;
  for (size_t k = 0; k < n; ++k) p[k] = im.nPixelSize == 1 ? LONG(r.ReadU8()) : LONG(r.ReadU16LE());
  m->RecomputeZRange();

  std::string text;
  if (f.GetText(16, text)) SetSisDate(*m, text);

  double d = 0;
  for (SHORT axis : {SHORT(1), SHORT(2)}) {
    m->SetStepUnit(axis, u"nm");
    m->SetLengthUnit(axis, u"nm");
    m->SetUnitRatio(axis, 1.0);
    if (f.GetDouble(axis == 1 ? 117 : 118, d)) m->SetAxisOffset(axis, d);
    // A scan length over one point gives no step: the default stays.
    const int nPoints = axis == 1 ? im.nWidth : im.nHeight;
    if (f.GetDouble(axis == 1 ? 2 : 3, d) && nPoints > 1) {
      // A scan length of 1000 nm over 201 points gives 5 nm, as there are 200 intervals.
      const double dStep = d / (nPoints - 1);
      CheckPositiveStep(dStep, "SIS scan length");
      m->SetStep(axis, dStep);
    }
  }

  CString strUnit = u"nm";
  // Channel 0 takes its unit from key 100, channel 1 from key 101; without the parameter the unit
  // stays nm.
  if (f.GetText(100 + nChannel, text)) strUnit = CString(text.c_str());
  if (LowerText(text) == "degree") strUnit = u"deg";
  m->SetStepUnit(3, strUnit);
  m->SetLengthUnit(3, strUnit);
  m->SetUnitRatio(3, 1.0);
  if (f.GetDouble(108 + nChannel, d)) {
    // The bit count falls back to 12 when the parameter is absent, is not two bytes long or holds
    // 0.
    int nBits = 12;
    if (const TSisParameter* pBits = f.Find(11); pBits != nullptr && pBits->data.size() == 2)
      nBits = CByteReader(pBits->data).ReadU16LE();
    if (nBits == 0) nBits = 12;
    if (nBits > 32) ReaderFailBadValue("SIS number of bits");
    // The Z range is spread over the full scale of the converter, not over the values found: 8192
    // nm on 12 bits gives 8192 / 4096 = 2 nm per level.
    const double dStep = d / std::ldexp(1.0, nBits);
    CheckPositiveStep(dStep, "SIS Z range");
    m->SetStep(3, dStep);
  }
  if (f.GetDouble(5, d)) {
    if (!std::isfinite(d)) ReaderFailBadValue("SIS Z offset");
    m->SetAxisOffset(3, d);
  }
  m->CompactZRange(CurrentComputationContext());
  return m.release();
}

int LoadSisImpl(const CString& strPath, CObArray& studiables, int nMultiLayerMode) {
  const std::vector<BYTE> data = ReadWholeFile(strPath);
  const TSisFile f = ReadSisStructure(data);
  // Built into owned pointers: the caller's array gets all of them or nothing.
  std::vector<std::unique_ptr<CKXMatrix16>> layers;
  const CString strName = NameFromFilePath(strPath);
  bool bDone = false;
  for (size_t c = 0; c < f.channels.size() && !bDone; ++c)
    for (const TSisImage& im : f.channels[c].images) {
      if (!im.bConvert) continue;
      std::unique_ptr<CKXMatrix16> m(BuildSisImageStudiable(im, data, f, static_cast<int>(c)));
      if (!m) continue;
      m->SetFilePath(strPath);
      m->SetName(strName);
      // In mode 0 an image whose Z unit is not a length is built, then discarded, and the search
      // goes on. The break leaves this channel's images and bDone stops the outer loop.
      if (nMultiLayerMode != 0) {
        layers.push_back(std::move(m));
      } else if (IsLengthUnit(m->GetLengthUnit(3))) {
        layers.push_back(std::move(m));
        bDone = true;
        break;
      }
    }
  // Nothing reaches the caller's array before this point, so an exception during the builds frees
  // the finished layers and leaves the array untouched.
  for (auto& m : layers) studiables.Add(m.release());
  return 1;
}

}  // namespace

BOOL IsSiscanSisFile(const CString& strPath) { return HasFileExtension(strPath, u".SIS") ? TRUE : FALSE; }

int LoadSiscanSisFile(const CString& strPath, CObArray& studiables, int nMultiLayerMode) {
  return GuardLoad("LoadSiscanSisFile", strPath, [&] { return LoadSisImpl(strPath, studiables, nMultiLayerMode); });
}
