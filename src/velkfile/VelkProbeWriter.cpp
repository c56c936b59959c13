/*
 * Writes a surface file with one object of 16-bit points in two steps. InitEnteteVelkForWrite
 * builds and validates the header and keeps it with the path; SavePoints adds the comment size and
 * writes header, comment and points. The two calls share m_pHeader and m_strPath under m_lock, and
 * the header call must succeed first. Both stay set after a save, so another SavePoints writes to
 * the same path again. Exceptions end as a result of 0.
 */
#include "VelkProbeWriter.h"

#include <bit>
#include <climits>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "FileSystem.h"
#include "VelkBytes.h"
#include "VelkFileIo.h"

int32_t CVelkProbeWriter::InitEnteteVelkForWrite(int32_t nObjectType, int32_t nXCount, int32_t nYCount,
                                                 double dXStep, double, double dZStep, int32_t nZMin,
                                                 int32_t nZMax, const char* pszPath) {
  try {
    std::lock_guard<std::mutex> guard(m_lock);
    if (pszPath == nullptr || *pszPath == 0) return 0;
    if (nXCount < 1 || nYCount < 1 || static_cast<int64_t>(nXCount) * nYCount > INT32_MAX) return 0;

    // Built apart from m_pHeader, so a refused call leaves the header and path of an earlier one
    // in place.
    auto pHeader = std::make_unique<TVelkHeader>();
    TVelkHeader& h = *pHeader;
    std::memset(&h, 0, sizeof h);
    std::memcpy(h.strCode, velk::kMagic, 12);
    h.nFileFormat = velk::kLittleEndian;
    h.nObjectCount = 1;
    h.nVersion = 1;
    h.nObjectType = static_cast<int16_t>(nObjectType);
    std::memset(h.strObjectName, ' ', sizeof h.strObjectName);
    std::memset(h.strOperatorName, ' ', sizeof h.strOperatorName);
    h.nSpecialPoints = (nZMin != 0 || nZMax != 0) ? 1 : 0;
    // Fixed rather than chosen from the range, because SavePoints takes its points as int16.
    h.nBitsPerPoint = 16;
    h.nZMin = nZMin;
    h.nZMax = nZMax;
    h.nXCount = nXCount;
    h.nYCount = nYCount;
    // Cannot overflow: the product was checked in 64 bits above.
    h.nXYCount = nXCount * nYCount;
    h.fXStep = static_cast<float>(dXStep);
    h.fYStep = static_cast<float>(dXStep);
    h.fZStep = static_cast<float>(dZStep);
    // Texts go in as they are (the micro sign as byte B5), not through the file's character set.
    velk::PutFixedText(h.strXAxisName, 16, "X", 1);
    velk::PutFixedText(h.strYAxisName, 16, "Y", 1);
    velk::PutFixedText(h.strZAxisName, 16, "Z", 1);
    velk::PutFixedText(h.strXStepUnit, 16, "\xB5m", 2);
    velk::PutFixedText(h.strYStepUnit, 16, "\xB5m", 2);
    velk::PutFixedText(h.strZStepUnit, 16, "nm", 2);
    velk::PutFixedText(h.strXLengthUnit, 16, "mm", 2);
    velk::PutFixedText(h.strYLengthUnit, 16, "mm", 2);
    velk::PutFixedText(h.strZLengthUnit, 16, "\xB5m", 2);
    // Each length unit is 1000 of its step units. A step of 2.5 micrometres is read back as 2.5 /
    // 1000 = 0.0025 mm.
    h.fXUnitRatio = h.fYUnitRatio = h.fZUnitRatio = 1000.0f;
    // Only headers the surface-file reader accepts.
    if (velk::ValidateVelkHeader(h, true) != 1) return 0;

    m_pHeader = std::move(pHeader);
    m_strPath = QPathFromNative(pszPath);  // the bytes as given (VelkAPI.cpp)
    return 1;
  } catch (...) {
    return 0;
  }
}

int32_t CVelkProbeWriter::SavePoints(const int16_t* pPoints, const char* pszComment) {
  try {
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_strPath.IsEmpty() || !m_pHeader || pPoints == nullptr) return 0;
    std::string comment = pszComment != nullptr ? pszComment : "";
    if (comment.size() > INT16_MAX) return 0;  // the header holds the size in 16 bits
    for (char& c : comment) {
      // Replaces one byte by one, so the size stays right. The unit texts in the header keep B5.
      if (static_cast<unsigned char>(c) == 0xB5) c = static_cast<char>(0xE6);
    }
    // Must precede the encoding below, and is set on every call so that an earlier comment's size
    // does not linger.
    m_pHeader->nCommentSize = static_cast<int16_t>(comment.size());

    uint8_t raw[velk::kHeaderSize];
    velk::EncodeVelkHeader(*m_pHeader, raw);
    const size_t nCount = static_cast<size_t>(m_pHeader->nXYCount);

    velk::CVelkTempFile temp;
    temp.Create(m_strPath);
    CFile& file = temp.File();
    velk::WriteAll(file, raw, sizeof raw);
    if (!comment.empty()) velk::WriteAll(file, comment.data(), comment.size());
    if constexpr (std::endian::native == std::endian::little) {
      velk::WriteAll(file, pPoints, nCount * 2);
    } else {
      std::vector<uint8_t> bytes(nCount * 2);
      for (size_t i = 0; i < nCount; ++i) velk::StoreI16(bytes.data() + 2 * i, pPoints[i]);
      velk::WriteAll(file, bytes.data(), bytes.size());
    }
    // Reached only when all the writes have returned; an exception from one of them skips the
    // commit.
    temp.Commit();
    return 1;
  } catch (...) {
    return 0;
  }
}
