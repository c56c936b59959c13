// Generation-2 surface files: a 24-byte file header followed by records identified by (id, index).
//
// A reader checks the whole record frame against the file when it opens; a writer builds the file
// beside the destination and replaces it only at a successful Close.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "ByteStream.h"
#include "CString.h"
#include "File.h"
#include "Velk2Record.h"
#include "VelkAPI.h"
#include "VelkClass.h"
#include "VelkFileIo.h"

struct TVelk2Header {
  char strCode[12];
  int16_t nFileFormat;
  int16_t nObjectCount;
  int16_t nVersion;
  int16_t nObjectType;
  int32_t nReserved;
};

// 1 for a generation-2 header, -14 for one with an object type outside 1 to 6, 0 otherwise.
int32_t IsVelk2Header(const TVelk2Header& h);
// 1 or 2 for a surface file of that generation, 0 for anything else.
int32_t GetVelkFileVersion(const CString& strPath);

class CVelk2File : public CVelkClass {
 public:
  enum : int32_t { modeRead = 1, modeWrite = 2 };

  virtual int32_t Open(const CString& strPath);
  virtual int32_t Close();
  virtual int32_t Abort();
  // Copies the payload of record (id, index); pHeader->nSize tells the room of pData (12 + bytes).
  virtual int32_t ReadRecordData(const TVelk2RecordHeader* pHeader, void* pData);
  virtual int32_t WriteRecord(const TVelk2RecordHeader* pHeader, const void* pData);

  int32_t GetMode() const { return m_nMode; }
  CVelk2Record* FindRecord(int32_t nId, int32_t nIndex) const;
  size_t GetRecordCount() const { return m_records.size(); }

 protected:
  void AddRecord(std::unique_ptr<CVelk2Record> pRecord);

  CString m_strPath;
  std::vector<std::unique_ptr<CVelk2Record>> m_records;  // in the order read or written
  std::unordered_map<uint64_t, CVelk2Record*> m_byKey;
  int32_t m_nMode = 0;
};

class CVelk2FileRead : public CVelk2File {
 public:
  // More records than this is a hostile file, not a measurement.
  static constexpr size_t kMaxRecords = size_t(1) << 21;

  ~CVelk2FileRead() override;
  int32_t Open(const CString& strPath) override;
  int32_t Close() override;
  int32_t Abort() override;
  int32_t ReadRecordData(const TVelk2RecordHeader* pHeader, void* pData) override;
  // 1 with the record size (12 + payload), 0 when there is no such record.
  int32_t GetRecordSize(int32_t nId, int32_t nIndex, int32_t* pnSize) const;
  bool IsBigEndian() const { return m_bBigEndian; }

 private:
  std::unique_ptr<CFile> m_pFile;
  bool m_bBigEndian = false;
};

class CVelk2FileWrite : public CVelk2File {
 public:
  ~CVelk2FileWrite() override;
  int32_t Open(const CString& strPath) override;
  int32_t Close() override;
  int32_t Abort() override;
  int32_t WriteRecord(const TVelk2RecordHeader* pHeader, const void* pData) override;

 private:
  // Streamed records are gathered into writes of about kDirectWrite bytes; larger payloads go
  // straight to the file.
  static constexpr size_t kDirectWrite = size_t(1) << 16;
  void Append(CVelk2Record& record, const uint8_t* pPayload, size_t nBytes);
  void Flush();
  int32_t Finish();
  velk::CVelkTempFile m_temp;
  CByteWriter m_pending;   // bytes from m_nFlushed on, not yet written
  int64_t m_nFlushed = 0;
  int64_t m_nEnd = 0;
  bool m_bFailed = false;  // a record write failed midway: Close refuses the file
};

// Writes one studiable as a generation-2 file (the arguments of kxSaveStudiable).
int32_t SaveVelkFileGen2(const CString& strPath, int32_t nObjectType, int32_t nXCount, int32_t nXUnitCode,
                         float fXStep, float fXOffset, int32_t nYCount, int32_t nYUnitCode, float fYStep,
                         float fYOffset, int32_t nZUnitCode, float fZStep, float fZOffset, const int32_t* pPoints,
                         int32_t nNonMeasured);
