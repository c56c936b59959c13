// The exported functions. Each checks its arguments and handle, runs the operation under the
// handle's lock and turns any exception into a status code.
#include "VelkAPI.h"

#include <cmath>
#include <cstring>
#include <new>

#include "FileSystem.h"
#include "Velk2File.h"
#include "VelkDefs.h"
#include "VelkFile.h"
#include "VelkHandles.h"
#include "VelkObject.h"
#include "VelkObjectInfos.h"

namespace {

using TEntry = CVelkHandleTable::TEntry;

CVelkHandleTable& Handles() { return CVelkHandleTable::Instance(); }

// No exception crosses the C interface.
template <class F>
int32_t Exported(F&& fn) noexcept {
  try {
    // The status of fn passes through unchanged; only an exception is replaced. bad_alloc has to
    // be caught before the catch-all to keep its own code.
    return fn();
  } catch (std::bad_alloc&) {
    return VELK_E_MEMORY;
  } catch (...) {
    return VELK_FAILED;
  }
}

// 8-bit paths are the host's own file-name bytes, kept as given: bytes that are no UTF-8 and a
// backslash name the same file again when the path is handed to the system (not a replacement
// character, not a folder). Wide paths are UTF-16.
CString PathOf(const char* pszPath) { return QPathFromNative(pszPath); }
CString PathOf(const VELKWCHAR* pszPath) { return CString(pszPath); }

// The cast is not checked here. It relies on the caller having obtained the entry through Find<T>
// or Remove<T> with the same T, and on pObject being non-null before the result is dereferenced.
template <class T>
T* ObjectOf(const std::shared_ptr<TEntry>& pEntry) {
  return static_cast<T*>(pEntry->pObject.get());
}

// Runs fn(object) under the lock of a live handle of type T: nNull for a null handle, nInvalid for
// one that is not (or no longer) a T.
template <class T, class F>
int32_t OnHandle(HVELKFILE hFile, int32_t nNull, int32_t nInvalid, F&& fn) {
  if (hFile == nullptr) return nNull;
  // The shared_ptr keeps the entry and its mutex alive while this thread waits for the lock, even
  // if CloseHandleWith takes the handle out of the table in the meantime.
  std::shared_ptr<TEntry> pEntry = Handles().Find<T>(hFile);
  if (!pEntry) return nInvalid;
  // Operations on one handle run one after another. fn must not come back to OnHandle with the
  // same handle, since std::mutex is not recursive.
  std::lock_guard<std::mutex> guard(pEntry->lock);
  if (!pEntry->pObject) return nInvalid;  // closed by another thread meanwhile
  return fn(*ObjectOf<T>(pEntry));
}

// An empty structure of the current layout.
TVelkObjectInfos EmptyInfos() {
  TVelkObjectInfos s;
  // Clearing the whole structure also gives the text fields their terminators, which
  // kxWriteObjectInfosWithoutStruct relies on when it copies texts without one.
  std::memset(&s, 0, sizeof s);
  s.nStructSize = VELK_INFOS_430;
  return s;
}

// ---- generation 1 ---------------------------------------------------------------------------------

template <class Ch>
int32_t OpenStudiable(const Ch* pszPath, int32_t nMode, int32_t* pnObjectType, uint16_t* pnObjectCount,
                      HVELKFILE* phFile) {
  // The order of these checks decides which code a call with several bad arguments gets. Up to the
  // check of phFile the caller's handle variable is left as it was; after it, a failed open leaves
  // a null handle there.
  if (pszPath == nullptr) return VELK_E_PATH;
  const CString strPath = PathOf(pszPath);
  if (nMode != 1 && nMode != 2) return VELK_E_MODE;
  if (pnObjectType == nullptr) return VELK_E_NULL_TYPE;
  if (pnObjectCount == nullptr) return VELK_E_NULL_COUNT;
  if (phFile == nullptr) return VELK_E_HANDLE;
  *phFile = nullptr;

  // Owns the file until the handle table takes it over, so each early return below destroys it.
  std::unique_ptr<CVelkFile> pFile;
  if (nMode == 1) pFile = std::make_unique<CVelkFileRead>();
  else pFile = std::make_unique<CVelkFileWrite>();
  const int32_t nOpen = pFile->Open(strPath);
  if (nOpen != VELK_OK) return nOpen;
  // Type and count are results when reading but inputs when writing, so a writing caller must set
  // both before the call.
  if (nMode == 1) {
    *pnObjectType = pFile->GetObjectType();
    *pnObjectCount = static_cast<uint16_t>(pFile->GetObjectCount());
  } else {
    const int32_t nType = pFile->SetObjectType(*pnObjectType);
    if (nType != VELK_OK) return nType;  // the writer is destroyed, nothing reaches the disk
    pFile->SetObjectCount(*pnObjectCount);
  }
  *phFile = Handles().Add(std::move(pFile));
  return VELK_OK;
}

// Runs fn(object) on object n of a generation-1 handle.
template <class F>
int32_t OnObject(HVELKFILE hFile, int32_t n, F&& fn) {
  // A null handle and a dead one give the same code here, unlike the generation-2 calls that
  // write.
  return OnHandle<CVelkFile>(hFile, VELK_E_HANDLE, VELK_E_HANDLE, [&](CVelkFile& file) -> int32_t {
    CVelkObject* pObject = nullptr;
    const int32_t nGet = file.GetObject(n, &pObject);
    // fn runs only with an object that was found; otherwise the caller gets the lookup's own
    // status.
    if (nGet != VELK_OK) return nGet;
    return fn(pObject);
  });
}

// Takes the same steps as a caller using handles, but on a local writer that never enters the
// handle table, so no lock is needed. The order is open, type, count, object, infos, points,
// close.
int32_t SaveGen1(const CString& strPath, int32_t nObjectType, int32_t nXCount, int32_t nXUnitCode, float fXStep,
                 float fXOffset, int32_t nYCount, int32_t nYUnitCode, float fYStep, float fYOffset, int32_t nZUnitCode,
                 float fZStep, float fZOffset, const int32_t* pPoints, int32_t nNonMeasured) {
  CVelkFileWrite writer;
  int32_t nResult = writer.Open(strPath);
  if (nResult != VELK_OK) return nResult;
  if ((nResult = writer.SetObjectType(nObjectType)) != VELK_OK) return nResult;
  writer.SetObjectCount(1);

  // The structure is filled before any object is created, so refused arguments end the save with
  // nothing added to the writer.
  TVelkObjectInfos infos;
  if (FillObjectInfos(&infos, nObjectType, nXCount, nXUnitCode, fXStep, fXOffset, nYCount, nYUnitCode, fYStep,
                      fYOffset, nZUnitCode, fZStep, fZOffset, pPoints, nNonMeasured) != VELK_OK) {
    writer.Abort();
    return VELK_FAILED;
  }
  // The unique_ptr keeps ownership until AddObject has succeeded. After that the writer owns the
  // object, so the pointer must be released before anything else can return, or the object would
  // be deleted twice.
  auto pObject = std::make_unique<CVelkObjectWrite>(&writer);
  if ((nResult = writer.AddObject(1, pObject.get())) != VELK_OK) {
    writer.Abort();
    return nResult;
  }
  CVelkObjectWrite* pWritten = pObject.release();
  // The infos go first, and the short circuit skips the points if they fail. nResult then holds
  // the code of the step that failed, and Abort's own result does not replace it.
  if ((nResult = pWritten->WriteInfos(&infos)) != VELK_OK || (nResult = pWritten->WritePoints(pPoints)) != VELK_OK) {
    writer.Abort();
    return nResult;
  }
  // The status of Close is the status of the save: success up to this point is not enough.
  return writer.Close();
}

// Checks what both generations have in common, then passes the arguments on unchanged. Ch is the
// character type of the path, and PathOf picks the matching conversion.
template <class Ch>
int32_t SaveStudiable(const Ch* pszPath, int32_t nGeneration, int32_t nObjectType, int32_t nXCount,
                      int32_t nXUnitCode, float fXStep, float fXOffset, int32_t nYCount, int32_t nYUnitCode,
                      float fYStep, float fYOffset, int32_t nZUnitCode, float fZStep, float fZOffset,
                      const int32_t* pPoints, int32_t nNonMeasured) {
  if (pszPath == nullptr) return VELK_E_PATH;
  const CString strPath = PathOf(pszPath);
  if (nXCount <= 0 || nYCount <= 0) return VELK_E_COUNT;
  for (float f : {fXStep, fYStep, fZStep}) {
    // The negated comparison refuses NaN along with negative steps, since every comparison with
    // NaN is false; isfinite then refuses infinity. A step of 0 passes. All three axes report the
    // same code, whichever is wrong.
    if (!(f >= 0.0f) || !std::isfinite(f)) return VELK_E_XSTEP;
  }
  // Types 4 and 5 are refused here for both generations, although IsVelk2Header accepts object
  // types 1 to 6.
  const bool bType = nObjectType == 1 || nObjectType == 2 || nObjectType == 3 || nObjectType == 6;
  if (!bType || (nGeneration != 1 && nGeneration != 2)) return VELK_E_NOT_AVAILABLE;
  if (nGeneration == 1) {
    return SaveGen1(strPath, nObjectType, nXCount, nXUnitCode, fXStep, fXOffset, nYCount, nYUnitCode, fYStep,
                    fYOffset, nZUnitCode, fZStep, fZOffset, pPoints, nNonMeasured);
  }
  return SaveVelkFileGen2(strPath, nObjectType, nXCount, nXUnitCode, fXStep, fXOffset, nYCount, nYUnitCode, fYStep,
                          fYOffset, nZUnitCode, fZStep, fZOffset, pPoints, nNonMeasured);
}

// ---- generation 2 ---------------------------------------------------------------------------------

template <class Ch>
int32_t OpenStudiable2(const Ch* pszPath, int32_t nMode, HVELKFILE* phFile) {
  // A null path and a bad mode have codes of their own here, different from those of
  // OpenStudiable.
  if (pszPath == nullptr) return VELK_E_PATH2;
  const CString strPath = PathOf(pszPath);
  // Tested before the mode, so a call with a bad mode still sets the caller's handle to null.
  // OpenStudiable tests the mode first and leaves the handle alone in that case.
  if (phFile == nullptr) return VELK_E_NULL_TYPE;
  *phFile = nullptr;
  if (nMode != 1 && nMode != 2) return VELK_E_MODE2;
  // Both modes share the base type, and the handle is registered as a CVelk2File. The lookups
  // therefore accept readers and writers alike, and a call meant for one of them has to tell them
  // apart itself.
  std::unique_ptr<CVelk2File> pFile;
  if (nMode == 1) pFile = std::make_unique<CVelk2FileRead>();
  else pFile = std::make_unique<CVelk2FileWrite>();
  const int32_t nOpen = pFile->Open(strPath);
  if (nOpen != VELK_OK) return nOpen;
  *phFile = Handles().Add(std::move(pFile));
  return VELK_OK;
}

// A null handle gives VELK_E_HANDLE in every generation-2 call that comes through here. nInvalid
// is for a handle that is not a live generation-2 file: the reading calls pass VELK_E_HANDLE, the
// writing ones VELK_E_PATH.
template <class F>
int32_t OnFile2(HVELKFILE hFile, int32_t nInvalid, F&& fn) {
  return OnHandle<CVelk2File>(hFile, VELK_E_HANDLE, nInvalid, std::forward<F>(fn));
}

// Ends a handle in a fixed order: out of the table first, so that no later call can find it, then
// the lock, which waits for a running operation, then fn and the destruction of the object. A call
// that had already found the entry and was waiting for the lock meets a null pObject in OnHandle
// and returns its nInvalid.
template <class T, class F>
int32_t CloseHandleWith(HVELKFILE hFile, F&& fn) {
  std::shared_ptr<TEntry> pEntry = Handles().Remove<T>(hFile);
  if (!pEntry) return VELK_E_PATH;
  // Declared after pEntry and so destroyed before it: the mutex is unlocked while the entry that
  // holds it still exists.
  std::lock_guard<std::mutex> guard(pEntry->lock);
  const int32_t nResult = fn(*ObjectOf<T>(pEntry));
  // Happens whatever fn returned. A Close that reports a failure still uses up the handle, so the
  // caller cannot try again with it.
  pEntry->pObject.reset();
  return nResult;
}

// Copies the header because the caller's buffer is untyped and need not be aligned for it.
TVelk2RecordHeader LoadRecordHeader(const void* p) {
  TVelk2RecordHeader h;
  std::memcpy(&h, p, sizeof h);
  return h;
}

}  // namespace

extern "C" {

int32_t kxOpenStudiable(const char* pszPath, int32_t nMode, int32_t* pnObjectType, uint16_t* pnObjectCount,
                        HVELKFILE* phFile) {
  // The type of the path selects the 8-bit or the wide version of the template; everything after
  // the path conversion is the same for both.
  return Exported([&] { return OpenStudiable(pszPath, nMode, pnObjectType, pnObjectCount, phFile); });
}

int32_t kxOpenStudiableW(const VELKWCHAR* pszPath, int32_t nMode, int32_t* pnObjectType, uint16_t* pnObjectCount,
                         HVELKFILE* phFile) {
  return Exported([&] { return OpenStudiable(pszPath, nMode, pnObjectType, pnObjectCount, phFile); });
}

int32_t kxCloseStudiable(HVELKFILE hFile) {
  // The handle is invalid after this call even when Close fails. The lambda calls the virtual
  // Close, so reader and writer each do their own work.
  return Exported([&] { return CloseHandleWith<CVelkFile>(hFile, [](CVelkFile& f) { return f.Close(); }); });
}

int32_t kxAbortOpsOnStudiable(HVELKFILE hFile) {
  // Ends the handle just as kxCloseStudiable does; the one difference is that Abort runs in place
  // of Close.
  return Exported([&] { return CloseHandleWith<CVelkFile>(hFile, [](CVelkFile& f) { return f.Abort(); }); });
}

int32_t kxReadObjectInfos(HVELKFILE hFile, int32_t nObject, void* pInfos) {
  return Exported([&] {
    return OnObject(hFile, nObject, [&](CVelkObject* pObject) -> int32_t {
      if (pInfos == nullptr) return VELK_E_NULL;
      int32_t nSize;
      // The caller sets the size at the start of the structure before the call, and that size
      // selects the layout. It is read first because it tells how much room the caller has.
      std::memcpy(&nSize, pInfos, sizeof nSize);
      if (nSize == VELK_INFOS_430) return pObject->ReadInfos(static_cast<TVelkObjectInfos*>(pInfos));
      // An unknown size is refused before a single byte is written to the caller's memory.
      if (nSize != VELK_INFOS_390 && nSize != VELK_INFOS_339) return VELK_E_STRUCT_SIZE;
      // The object fills only the current layout, so an older caller gets a converted copy. If the
      // read fails, the older caller's structure stays as it was.
      TVelkObjectInfos infos = EmptyInfos();
      const int32_t nResult = pObject->ReadInfos(&infos);
      if (nResult != VELK_OK) return nResult;
      if (nSize == VELK_INFOS_390) InfosV430ToV390(infos, *static_cast<TVelkObjectInfos390*>(pInfos));
      else InfosV430ToV339(infos, *static_cast<TVelkObjectInfos339*>(pInfos));
      return nResult;
    });
  });
}

int32_t kxWriteObjectInfos(HVELKFILE hFile, int32_t nObject, const void* pInfos) {
  return Exported([&] {
    // Null and dead handles both give VELK_FAILED here, not the VELK_E_HANDLE that OnObject
    // returns for the other object calls.
    return OnHandle<CVelkFile>(hFile, VELK_FAILED, VELK_FAILED, [&](CVelkFile& file) -> int32_t {
      // This call creates the object, whereas the comment and points calls look up an existing one
      // through OnObject. If AddObject refuses it, the unique_ptr still owns it and deletes it on
      // return.
      auto pObject = std::make_unique<CVelkObjectWrite>(&file);
      const int32_t nAdd = file.AddObject(nObject, pObject.get());
      if (nAdd != VELK_OK) return nAdd;
      CVelkObjectWrite* pAdded = pObject.release();  // owned by the file from here on
      if (pInfos == nullptr) return VELK_E_NULL;
      int32_t nSize;
      std::memcpy(&nSize, pInfos, sizeof nSize);
      // Whatever layout the caller uses, the infos are brought to the current one here, since
      // WriteInfos is given no other.
      TVelkObjectInfos infos;
      if (nSize == VELK_INFOS_430) {
        std::memcpy(&infos, pInfos, sizeof infos);
      } else if (nSize == VELK_INFOS_390) {
        InfosV390ToV430(*static_cast<const TVelkObjectInfos390*>(pInfos), infos);
      } else if (nSize == VELK_INFOS_339) {
        InfosV339ToV430(*static_cast<const TVelkObjectInfos339*>(pInfos), infos);
      } else {
        return VELK_E_STRUCT_SIZE;
      }
      return pAdded->WriteInfos(&infos);
    });
  });
}

int32_t kxReadObjectComment(HVELKFILE hFile, int32_t nObject, char* pComment) {
  // The comment and points calls only look the object up and pass the pointer on; a failed lookup
  // returns its status without touching the caller's buffer.
  return Exported([&] { return OnObject(hFile, nObject, [&](CVelkObject* p) { return p->ReadComment(pComment); }); });
}

int32_t kxWriteObjectComment(HVELKFILE hFile, int32_t nObject, const char* pComment) {
  return Exported(
      [&] { return OnObject(hFile, nObject, [&](CVelkObject* p) { return p->WriteComment(pComment); }); });
}

int32_t kxReadObjectPoints(HVELKFILE hFile, int32_t nObject, int32_t* pPoints) {
  return Exported([&] { return OnObject(hFile, nObject, [&](CVelkObject* p) { return p->ReadPoints(pPoints); }); });
}

int32_t kxWriteObjectPoints(HVELKFILE hFile, int32_t nObject, const int32_t* pPoints) {
  // The array carries no length of its own in this call, so only the pointer reaches WritePoints.
  return Exported([&] { return OnObject(hFile, nObject, [&](CVelkObject* p) { return p->WritePoints(pPoints); }); });
}

int32_t kxReadObjectInfosWithoutStruct(
    HVELKFILE hFile, int32_t nObject, int32_t* pnObjectType, char* pszObjectName, char* pszOperatorName,
    int16_t* pnAcquisitionType, int16_t* pnTracking, int16_t* pnSpecialPoints, int32_t* pnAbsolute,
    float* pfGaugeResolution, int32_t* pnZMin, int32_t* pnZMax, int32_t* pnXCount, int32_t* pnYCount,
    float* pfXStep, float* pfYStep, float* pfZStep, float* pfXOffset, float* pfYOffset, float* pfZOffset,
    char* pszXAxisName, char* pszYAxisName, char* pszZAxisName, int32_t* pnXUnitCode, int32_t* pnYUnitCode,
    int32_t* pnZUnitCode, int32_t* pnInverted, int16_t* pnRectified, int16_t* pnSecond, int16_t* pnMinute,
    int16_t* pnHour, int16_t* pnDay, int16_t* pnMonth, int16_t* pnYear, float* pfAcquisitionLength,
    char* pszClientInfo, int16_t* pnCommentSize) {
  return Exported([&] {
    TVelkObjectInfos s = EmptyInfos();
    // EmptyInfos has set the current size, so this takes the direct path without conversion. The
    // handle's lock is taken and released inside the call; the copying below works on the local
    // structure alone.
    const int32_t nResult = kxReadObjectInfos(hFile, nObject, &s);
    if (nResult != VELK_OK) return nResult;
    // Null pointers are skipped; each text goes to a buffer of its field's size as the structure holds
    // it: terminated, except a client text that fills all 128 bytes.
    auto put = [](auto* p, auto value) {
      // The structure's value is converted to the type the caller's pointer has; one lambda serves
      // the 16-bit, 32-bit and float fields.
      if (p != nullptr) *p = value;
    };
    auto text = [](char* p, const char* pField, size_t nWidth) {
      if (p != nullptr) {
        // strnlen stops at the field's width, so a text without a terminator is not read past its
        // end. A text of 5 characters in a wider field writes 6 bytes, and the rest of the
        // caller's buffer is left alone.
        const size_t n = strnlen(pField, nWidth);
        std::memcpy(p, pField, n);
        if (n < nWidth) p[n] = 0;
      }
    };
    put(pnObjectType, s.nObjectType);
    text(pszObjectName, s.strObjectName, sizeof s.strObjectName);
    text(pszOperatorName, s.strOperatorName, sizeof s.strOperatorName);
    put(pnAcquisitionType, s.nAcquisitionType);
    put(pnTracking, s.nTracking);
    put(pnSpecialPoints, s.nSpecialPoints);
    put(pnAbsolute, s.nAbsolute);
    put(pfGaugeResolution, s.fGaugeResolution);
    put(pnZMin, s.nZMin);
    put(pnZMax, s.nZMax);
    put(pnXCount, s.nXCount);
    put(pnYCount, s.nYCount);
    put(pfXStep, s.fXStep);
    put(pfYStep, s.fYStep);
    put(pfZStep, s.fZStep);
    put(pfXOffset, s.fXOffset);
    put(pfYOffset, s.fYOffset);
    put(pfZOffset, s.fZOffset);
    text(pszXAxisName, s.strXAxisName, sizeof s.strXAxisName);
    text(pszYAxisName, s.strYAxisName, sizeof s.strYAxisName);
    text(pszZAxisName, s.strZAxisName, sizeof s.strZAxisName);
    put(pnXUnitCode, s.nXUnitCode);
    put(pnYUnitCode, s.nYUnitCode);
    put(pnZUnitCode, s.nZUnitCode);
    put(pnInverted, s.nInverted);
    put(pnRectified, s.nRectified);
    put(pnSecond, s.nSecond);
    put(pnMinute, s.nMinute);
    put(pnHour, s.nHour);
    put(pnDay, s.nDay);
    put(pnMonth, s.nMonth);
    put(pnYear, s.nYear);
    put(pfAcquisitionLength, s.fAcquisitionLength);
    text(pszClientInfo, s.ClientInfo, sizeof s.ClientInfo);
    put(pnCommentSize, s.nCommentSize);
    return nResult;
  });
}

int32_t kxWriteObjectInfosWithoutStruct(
    HVELKFILE hFile, int32_t nObject, int32_t nObjectType, const char* pszObjectName,
    const char* pszOperatorName, int16_t nAcquisitionType, int16_t nTracking, int16_t nSpecialPoints,
    int32_t nAbsolute, float fGaugeResolution, int32_t nZMin, int32_t nZMax, int32_t nXCount, int32_t nYCount,
    float fXStep, float fYStep, float fZStep, float fXOffset, float fYOffset, float fZOffset,
    const char* pszXAxisName, const char* pszYAxisName, const char* pszZAxisName, int32_t nXUnitCode,
    int32_t nYUnitCode, int32_t nZUnitCode, int32_t nInverted, int16_t nRectified, int16_t nSecond,
    int16_t nMinute, int16_t nHour, int16_t nDay, int16_t nMonth, int16_t nYear, float fAcquisitionLength,
    const char* pszClientInfo, int16_t nCommentSize) {
  return Exported([&] {
    // Starting from zeros matters: the text lambda below writes no terminator and skips null
    // texts, so both depend on the bytes already there.
    TVelkObjectInfos s = EmptyInfos();
    // A null text is empty; a longer one is cut to its field.
    // A field as wide as the file's (the client text) takes a full text without its terminator.
    auto text = [](char* pField, size_t nWidth, const char* p) {
      // strnlen also keeps the read within nWidth bytes of the caller's text, so a longer one is
      // cut without looking for its end.
      if (p != nullptr) std::memcpy(pField, p, strnlen(p, nWidth));
    };
    s.nObjectType = nObjectType;
    text(s.strObjectName, sizeof s.strObjectName, pszObjectName);
    text(s.strOperatorName, sizeof s.strOperatorName, pszOperatorName);
    s.nAcquisitionType = nAcquisitionType;
    s.nTracking = nTracking;
    s.nSpecialPoints = nSpecialPoints;
    s.nAbsolute = nAbsolute;
    s.fGaugeResolution = fGaugeResolution;
    s.nZMin = nZMin;
    s.nZMax = nZMax;
    s.nXCount = nXCount;
    s.nYCount = nYCount;
    s.fXStep = fXStep;
    s.fYStep = fYStep;
    s.fZStep = fZStep;
    s.fXOffset = fXOffset;
    s.fYOffset = fYOffset;
    s.fZOffset = fZOffset;
    text(s.strXAxisName, sizeof s.strXAxisName, pszXAxisName);
    text(s.strYAxisName, sizeof s.strYAxisName, pszYAxisName);
    text(s.strZAxisName, sizeof s.strZAxisName, pszZAxisName);
    s.nXUnitCode = nXUnitCode;
    s.nYUnitCode = nYUnitCode;
    s.nZUnitCode = nZUnitCode;
    s.nInverted = nInverted;
    s.nRectified = nRectified;
    s.nSecond = nSecond;
    s.nMinute = nMinute;
    s.nHour = nHour;
    s.nDay = nDay;
    s.nMonth = nMonth;
    s.nYear = nYear;
    s.fAcquisitionLength = fAcquisitionLength;
    text(s.ClientInfo, sizeof s.ClientInfo, pszClientInfo);
    s.nCommentSize = nCommentSize;
    // Takes the same route as a caller with a current structure, including the creation of the
    // object. No lock may be held here, because the call takes the handle's own.
    return kxWriteObjectInfos(hFile, nObject, &s);
  });
}

int32_t kxSaveStudiable(const char* pszPath, int32_t nGeneration, int32_t nObjectType, int32_t nXCount,
                        int32_t nXUnitCode, float fXStep, float fXOffset, int32_t nYCount, int32_t nYUnitCode,
                        float fYStep, float fYOffset, int32_t nZUnitCode, float fZStep, float fZOffset,
                        const int32_t* pPoints, int32_t nNonMeasured) {
  // Works from a path, without a handle or its lock. Only the exception barrier is shared with the
  // handle calls.
  return Exported([&] {
    return SaveStudiable(pszPath, nGeneration, nObjectType, nXCount, nXUnitCode, fXStep, fXOffset, nYCount,
                         nYUnitCode, fYStep, fYOffset, nZUnitCode, fZStep, fZOffset, pPoints, nNonMeasured);
  });
}

int32_t kxSaveStudiableW(const VELKWCHAR* pszPath, int32_t nGeneration, int32_t nObjectType, int32_t nXCount,
                         int32_t nXUnitCode, float fXStep, float fXOffset, int32_t nYCount, int32_t nYUnitCode,
                         float fYStep, float fYOffset, int32_t nZUnitCode, float fZStep, float fZOffset,
                         const int32_t* pPoints, int32_t nNonMeasured) {
  return Exported([&] {
    return SaveStudiable(pszPath, nGeneration, nObjectType, nXCount, nXUnitCode, fXStep, fXOffset, nYCount,
                         nYUnitCode, fYStep, fYOffset, nZUnitCode, fZStep, fZOffset, pPoints, nNonMeasured);
  });
}

int32_t kxGetFileFormat(const char* pszPath) {
  // A null path gives 0, the same answer as a file of neither generation, so the caller cannot
  // tell the two apart.
  return Exported([&] { return pszPath == nullptr ? 0 : GetVelkFileVersion(PathOf(pszPath)); });
}

int32_t kxGetFileFormatW(const VELKWCHAR* pszPath) {
  return Exported([&] { return pszPath == nullptr ? 0 : GetVelkFileVersion(PathOf(pszPath)); });
}

int32_t kxOpenStudiable2(const char* pszPath, int32_t nMode, HVELKFILE* phFile) {
  // Reports through the generation-2 codes of OpenStudiable2; the handle it yields is for the
  // calls whose names end in 2, as the other calls look for a CVelkFile.
  return Exported([&] { return OpenStudiable2(pszPath, nMode, phFile); });
}

int32_t kxOpenStudiable2W(const VELKWCHAR* pszPath, int32_t nMode, HVELKFILE* phFile) {
  return Exported([&] { return OpenStudiable2(pszPath, nMode, phFile); });
}

int32_t kxCloseStudiable2(HVELKFILE hFile) {
  // As in generation 1, the handle is gone after the call, whatever Close returns.
  return Exported([&] { return CloseHandleWith<CVelk2File>(hFile, [](CVelk2File& f) { return f.Close(); }); });
}

int32_t kxAbortOpsOnStudiable2(HVELKFILE hFile) {
  return Exported([&] { return CloseHandleWith<CVelk2File>(hFile, [](CVelk2File& f) { return f.Abort(); }); });
}

int32_t kxReadRecord2(HVELKFILE hFile, void* pRecord) {
  return Exported([&] {
    return OnFile2(hFile, VELK_E_HANDLE, [&](CVelk2File& f) -> int32_t {
      if (pRecord == nullptr) return VELK_E_NULL;
      // Header and payload share one buffer. The caller fills in id, index and size beforehand; a
      // date record, for example, has size 28, of which the 16 bytes after the 12-byte header
      // receive the payload. The header is passed as a copy, so the one in the buffer is not
      // changed.
      const TVelk2RecordHeader h = LoadRecordHeader(pRecord);
      return f.ReadRecordData(&h, static_cast<uint8_t*>(pRecord) + sizeof h);
    });
  });
}

int32_t kxWriteRecord2(HVELKFILE hFile, const void* pRecord) {
  return Exported([&] {
    // A dead handle gives VELK_E_PATH when writing, where kxReadRecord2 gives VELK_E_HANDLE; a
    // null handle gives VELK_E_HANDLE in both.
    return OnFile2(hFile, VELK_E_PATH, [&](CVelk2File& f) -> int32_t {
      if (pRecord == nullptr) return VELK_E_NULL;
      // The payload follows the header directly, with no gap, as in kxReadRecord2.
      const TVelk2RecordHeader h = LoadRecordHeader(pRecord);
      return f.WriteRecord(&h, static_cast<const uint8_t*>(pRecord) + sizeof h);
    });
  });
}

int32_t kxReadRecordData2(HVELKFILE hFile, TVelk2RecordHeader* pHeader, void* pData) {
  return Exported([&] {
    // Tested before the handle, so a null buffer gives VELK_E_NULL even with a bad handle.
    // kxReadRecord2 tests the handle first.
    if (pData == nullptr) return VELK_E_NULL;
    return OnFile2(hFile, VELK_E_HANDLE, [&](CVelk2File& f) { return f.ReadRecordData(pHeader, pData); });
  });
}

int32_t kxWriteRecordData2(HVELKFILE hFile, const TVelk2RecordHeader* pHeader, const void* pData) {
  return Exported([&] {
    // Header and payload may lie apart in memory here, so a caller need not join them in one
    // buffer as for kxWriteRecord2.
    return OnFile2(hFile, VELK_E_PATH, [&](CVelk2File& f) { return f.WriteRecord(pHeader, pData); });
  });
}

int32_t kxGetRecordSize2(HVELKFILE hFile, int32_t nId, int32_t nIndex, int32_t* pnSize) {
  return Exported([&] {
    // Also comes before the handle check, so a null result pointer is reported first.
    if (pnSize == nullptr) return VELK_E_NULL_COUNT;
    return OnFile2(hFile, VELK_E_HANDLE, [&](CVelk2File& f) -> int32_t {
      // The handle may stand for a reader or a writer, and GetRecordSize exists only in the
      // reader. A writer's handle is therefore valid but gets VELK_E_WRITER.
      auto* pReader = dynamic_cast<CVelk2FileRead*>(&f);
      if (pReader == nullptr) return VELK_E_WRITER;
      return pReader->GetRecordSize(nId, nIndex, pnSize);
    });
  });
}

int32_t kxLoadAPI(int32_t nVersion, TVelkFunctionTable* pTable) {
  return Exported([&]() -> int32_t {
    // Versions are matched exactly, not as a range: 0x60700 lies between two entries and is still
    // refused. An accepted version changes nothing else, since each one gets the same table.
    static constexpr int32_t kVersions[] = {0x50300, 0x50400, 0x60000, 0x60100, 0x60200, 0x60300, 0x60400,
                                            0x60500, 0x60600, 0x70000, 0x80000, 0x80100, 0x80200, 0x1000000};
    bool bKnown = false;
    for (int32_t v : kVersions) bKnown = bKnown || v == nVersion;
    if (!bKnown) return VELK_E_VERSION;
    if (pTable == nullptr) return VELK_E_NULL;
    // The caller sets nTableSize before the call to show that its table has the layout filled
    // here. Up to this point nothing has been written, so a refused call leaves the table
    // unchanged.
    if (pTable->nTableSize != VELK_FUNCTION_TABLE_SIZE) return VELK_E_TABLE_SIZE;
    // Clears the size along with the pointers, which is why it is set again next. A member not
    // assigned below stays zero.
    std::memset(static_cast<void*>(pTable), 0, sizeof *pTable);
    pTable->nTableSize = VELK_FUNCTION_TABLE_SIZE;
    pTable->pfnOpenStudiable = kxOpenStudiable;
    pTable->pfnOpenStudiableW = kxOpenStudiableW;
    pTable->pfnCloseStudiable = kxCloseStudiable;
    pTable->pfnAbortOpsOnStudiable = kxAbortOpsOnStudiable;
    pTable->pfnReadObjectInfos = kxReadObjectInfos;
    pTable->pfnWriteObjectInfos = kxWriteObjectInfos;
    pTable->pfnReadObjectComment = kxReadObjectComment;
    pTable->pfnWriteObjectComment = kxWriteObjectComment;
    pTable->pfnReadObjectPoints = kxReadObjectPoints;
    pTable->pfnWriteObjectPoints = kxWriteObjectPoints;
    pTable->pfnOpenStudiable2 = kxOpenStudiable2;
    pTable->pfnOpenStudiable2W = kxOpenStudiable2W;
    pTable->pfnCloseStudiable2 = kxCloseStudiable2;
    pTable->pfnAbortOpsOnStudiable2 = kxAbortOpsOnStudiable2;
    pTable->pfnReadRecord2 = kxReadRecord2;
    pTable->pfnWriteRecord2 = kxWriteRecord2;
    pTable->pfnReadRecordData2 = kxReadRecordData2;
    pTable->pfnWriteRecordData2 = kxWriteRecordData2;
    pTable->pfnGetRecordSize2 = kxGetRecordSize2;
    pTable->pfnGetFileFormat = kxGetFileFormat;
    pTable->pfnGetFileFormatW = kxGetFileFormatW;
    pTable->pfnSaveStudiable = kxSaveStudiable;
    pTable->pfnSaveStudiableW = kxSaveStudiableW;
    pTable->pfnLoadAPI = kxLoadAPI;
    return VELK_OK;
  });
}

}  // extern "C"
