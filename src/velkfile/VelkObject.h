// One object of a generation-1 surface file: its header, comment and points.
#pragma once

#include <cstdint>

#include "File.h"
#include "VelkAPI.h"
#include "VelkClass.h"
#include "VelkHeader.h"

class CVelkFile;

class CVelkObject : public CVelkClass {
 public:
  // Throws CUserException without a file.
  explicit CVelkObject(CVelkFile* pFile);

  virtual int64_t GetOffset() const { return m_nOffset; }
  virtual int32_t GetIndex() const;
  virtual CFile* GetFile();
  virtual int64_t GetSize() const { return velk::VelkObjectSize(m_header); }
  virtual int32_t ReadInfos(TVelkObjectInfos* pInfos);
  virtual int32_t WriteInfos(const TVelkObjectInfos* pInfos);
  virtual int32_t ReadComment(char* pComment);
  virtual int32_t WriteComment(const char* pComment);
  // Points are exchanged as int32, nXYCount of them.
  virtual int32_t ReadPoints(int32_t* pPoints);
  virtual int32_t WritePoints(const int32_t* pPoints);

  const TVelkHeader& GetHeader() const { return m_header; }
  CVelkFile* GetOwner() const { return m_pOwner; }
  bool HasBigEndianPoints() const { return m_bBigEndian; }

 protected:
  friend class CVelkFile;
  int32_t m_nIndex = -1;  // 1-based position in the file's array, set when the file takes the object
  CVelkFile* m_pOwner;
  TVelkHeader m_header{};
  bool m_bBigEndian = false;
  int64_t m_nOffset = 0;
};

class CVelkObjectRead : public CVelkObject {
 public:
  CVelkObjectRead(CVelkFile* pFile, const TVelkHeader& header, bool bBigEndian, int64_t nOffset);
  int32_t ReadInfos(TVelkObjectInfos* pInfos) override;
  int32_t ReadComment(char* pComment) override;
  int32_t ReadPoints(int32_t* pPoints) override;
};

class CVelkObjectWrite : public CVelkObject {
 public:
  using CVelkObject::CVelkObject;
  int32_t WriteInfos(const TVelkObjectInfos* pInfos) override;
  int32_t WriteComment(const char* pComment) override;
  int32_t WritePoints(const int32_t* pPoints) override;

 private:
  class CVelkFileWrite* Writer() const;
};
