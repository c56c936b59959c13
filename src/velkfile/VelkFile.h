// Generation-1 surface files: the file with its array of objects, for reading and for writing.
//
// Every operation returns a status code (1 success, 0 or a negative code) and lets no file, memory or
// user exception escape. Readers check every header and every size against the file before anything
// is read; writers build the file beside the destination and replace it only at a successful Close.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "CString.h"
#include "File.h"
#include "VelkAPI.h"
#include "VelkClass.h"
#include "VelkFileIo.h"
#include "VelkHeader.h"

class CVelkObject;

class CVelkFile : public CVelkClass {
 public:
  CVelkFile();
  ~CVelkFile() override;

  virtual int32_t Open(const CString& strPath);
  virtual int32_t Close();
  virtual int32_t Abort();
  virtual int32_t GetObjectCount() const;
  virtual int32_t SetObjectCount(int32_t nCount);
  virtual int32_t GetObjectType() const;
  virtual int32_t SetObjectType(int32_t nType);
  // Object n (1-based): 1, -2 when n is outside the objects of the file, 0 for a null out pointer.
  virtual int32_t GetObject(int32_t n, CVelkObject** ppObject);
  // On success the file owns the object.
  virtual int32_t AddObject(int32_t n, CVelkObject* pObject);

  // The open file, or null.
  virtual CFile* GetFile() { return m_pFile.get(); }
  const CString& GetPath() const { return m_strPath; }
  const TVelkHeader& GetFileHeader() const { return m_header; }

 protected:
  // Appends an object the file now owns.
  void Append(std::unique_ptr<CVelkObject> pObject);

  CString m_strPath;
  std::unique_ptr<CFile> m_pFile;
  TVelkHeader m_header{};  // header of object 1: object count and type of the whole file
  std::vector<std::unique_ptr<CVelkObject>> m_objects;
};

class CVelkFileRead : public CVelkFile {
 public:
  int32_t Open(const CString& strPath) override;
  int32_t Abort() override;
};

class CVelkFileWrite : public CVelkFile {
 public:
  // Writer states.
  enum : int32_t { stateOpen = 1, stateHeader = 2, stateComment = 3, statePoints = 4, stateClosed = 5 };

  CVelkFileWrite() = default;
  ~CVelkFileWrite() override;

  int32_t Open(const CString& strPath) override;
  int32_t Close() override;
  int32_t Abort() override;
  int32_t SetObjectCount(int32_t nCount) override;
  int32_t SetObjectType(int32_t nType) override;
  int32_t AddObject(int32_t n, CVelkObject* pObject) override;
  CFile* GetFile() override { return m_temp.IsOpen() ? &m_temp.File() : nullptr; }

  int32_t GetState() const { return m_nState; }
  int32_t GetWrittenCount() const { return m_nWritten; }

 private:
  friend class CVelkObjectWrite;
  velk::CVelkTempFile m_temp;
  int32_t m_nState = 0;
  int32_t m_nWritten = 0;
  int64_t m_nEnd = 0;  // bytes written so far
};

// Reads one 512-byte header as every reader must: decode in the file's byte order, convert the texts
// from the file's character set, repair. bBigEndian tells the order of the points that follow.
void ReadVelkObjectHeader(const uint8_t* pRaw, TVelkHeader& h, bool& bBigEndian);
