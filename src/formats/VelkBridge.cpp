#include "VelkBridge.h"

#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "KXMatrix16.h"
#include "KXMatrixVelkHeader.h"
#include "Mask.h"
#include "MessageBoxes.h"
#include "ReaderCore.h"
#include "SpyLog.h"
#include "resource.h"

namespace {

const VELKWCHAR* Wide(const CString& s) { return reinterpret_cast<const VELKWCHAR*>(s.GetString()); }

// The closing call on every path: close after success, abort otherwise.
class CVelkHandle {
 public:
  explicit CVelkHandle(const TVelkFunctionTable& t) : m_t(t) {}
  ~CVelkHandle() {
    if (m_h) m_t.pfnAbortOpsOnStudiable(m_h);
  }
  HVELKFILE* Out() { return &m_h; }
  HVELKFILE Get() const { return m_h; }
  int32_t Close() {
    const int32_t r = m_t.pfnCloseStudiable(m_h);
    if (r == VELK_OK) m_h = nullptr;
    return r;
  }

 private:
  const TVelkFunctionTable& m_t;
  HVELKFILE m_h = nullptr;
};

}  // namespace

CVelkAPIState::CVelkAPIState() {
  std::memset(&m_table, 0, sizeof m_table);
  m_table.nTableSize = VELK_FUNCTION_TABLE_SIZE;
}

CVelkAPIState::~CVelkAPIState() { std::memset(&m_table, 0, sizeof m_table); }

BOOL CVelkAPIState::LoadAPI(CString* pMessage) {
  if (kxLoadAPI(VELK_API_VERSION, &m_table) == VELK_OK) return TRUE;
  CString strMessage;
  strMessage.LoadString(IDS_ERR_VELKAPI_CORRUPTED);
  if (pMessage) *pMessage = strMessage;
  SpyLogPrintf(u"ERROR: %s", strMessage.GetString());
  return FALSE;
}

BOOL IsVelkFile(const CString& strPath) {
  CVelkAPIState api;
  if (!api.LoadAPI(nullptr)) return FALSE;
  return api.Table().pfnGetFileFormatW(Wide(strPath)) == 1 ? TRUE : FALSE;
}

CKXObject* LoadVelkFile(const CString& strPath, BOOL /*bSilent*/, BOOL bNameFromFile, BOOL bCompactZ) {
  CVelkAPIState api;
  if (!api.LoadAPI(nullptr)) return nullptr;
  const TVelkFunctionTable& t = api.Table();
  try {
    if (t.pfnGetFileFormatW(Wide(strPath)) != 1) return nullptr;
    CVelkHandle h(t);
    int32_t nType = 0;
    uint16_t nCount = 0;
    if (t.pfnOpenStudiableW(Wide(strPath), 1, &nType, &nCount, h.Out()) != VELK_OK) return nullptr;
    if ((nType != STUDIABLE_PROFILE && nType != STUDIABLE_SURFACE) || nCount != 1) {
      SpyLogPrintf(u"ERROR: LoadVelkFile(), studiable type %d of \"%s\" is not read.\n", nType, strPath.GetString());
      return nullptr;
    }
    TVelkObjectInfos infos;
    std::memset(&infos, 0, sizeof infos);
    infos.nStructSize = 430;
    if (t.pfnReadObjectInfos(h.Get(), 1, &infos) != VELK_OK) return nullptr;
    CheckGridSize(infos.nXCount, infos.nYCount, 0, 0, "own surface");
    auto m = std::make_unique<CKXMatrix16>(infos.nXCount, infos.nYCount);
    MatrixFromVelkInfos(*m, infos);
    if (infos.nCommentSize >= 1) {
      std::vector<char> comment(static_cast<size_t>(infos.nCommentSize) + 1, 0);
      if (t.pfnReadObjectComment(h.Get(), 1, comment.data()) != VELK_OK) return nullptr;
      comment.back() = 0;
      m->SetComment(CString(comment.data()));
    }
    if (t.pfnReadObjectPoints(h.Get(), 1, reinterpret_cast<int32_t*>(m->GetSamples())) != VELK_OK) return nullptr;
    if (infos.nSpecialPoints == 1) {
      const LONG marker = infos.nZMin - 2;
      std::unique_ptr<CMask> mask(NewMeasuredMask(m->GetNx(), m->GetNy()));
      for (int j = 0; j < m->GetNy(); ++j)
        for (int i = 0; i < m->GetNx(); ++i)
          if (m->At(i, j) == marker) mask->Cell(i, j) = MASK_NOT_MEASURED;
      AttachMaskIfNeeded(*m, mask.release());
    }
    m->RecomputeZRange();
    if (bCompactZ) m->CompactZRange();
    if (h.Close() != VELK_OK) return nullptr;
    m->SetFilePath(strPath);
    if (bNameFromFile) m->SetName(NameFromFilePath(strPath));
    return m.release();
  } catch (std::bad_alloc&) {
    ShowMaskableMessageBoxById(IDS_ERR_NOT_ENOUGH_MEMORY, MB_OK | MB_ICONSTOP, TRUE);
  } catch (...) {
  }
  return nullptr;
}

BOOL SaveVelkObject(const CString& strPath, const CKXObject* pStudiable) {
  const auto* pSource = dynamic_cast<const CKXMatrix16*>(pStudiable);
  if (pSource == nullptr || strPath.IsEmpty()) return FALSE;
  CVelkAPIState api;
  if (!api.LoadAPI(nullptr)) return FALSE;
  const TVelkFunctionTable& t = api.Table();
  try {
    // Files hold metric units and the marker of non-measured points: work on a copy so that the
    // caller's studiable stays as it was.
    std::unique_ptr<CKXMatrix16> m(static_cast<CKXMatrix16*>(pSource->Clone()));
    m->ConvertToMetric();
    const int nType = m->GetStudiableType();
    if (nType != STUDIABLE_PROFILE && nType != STUDIABLE_SURFACE) {
      SpyLogPrintf(u"ERROR: SaveVelkObject(), unknown studiable type %d", nType);
      return FALSE;
    }
    TVelkObjectInfos infos;
    std::memset(&infos, 0, sizeof infos);
    infos.nStructSize = 430;
    MatrixToVelkInfos(*m, infos);
    const CString strComment = m->GetComment();
    infos.nCommentSize = static_cast<int16_t>(std::min(strComment.GetLength(), 32767));
    if (const CMask* pMask = m->GetMask()) {
      const LONG marker = infos.nZMin - 2;
      for (int j = 0; j < m->GetNy(); ++j)
        for (int i = 0; i < m->GetNx(); ++i)
          if (pMask->Cell(i, j) == MASK_NOT_MEASURED) m->At(i, j) = marker;
    }
    CVelkHandle h(t);
    int32_t nTypeOut = nType;
    uint16_t nCount = 1;
    int32_t r = t.pfnOpenStudiableW(Wide(strPath), 2, &nTypeOut, &nCount, h.Out());
    if (r == VELK_OK) r = t.pfnWriteObjectInfos(h.Get(), 1, &infos);
    if (r == VELK_OK && infos.nCommentSize > 0) {
      const CStringA text(strComment.Left(infos.nCommentSize));
      r = t.pfnWriteObjectComment(h.Get(), 1, text.GetString());
    }
    if (r == VELK_OK) r = t.pfnWriteObjectPoints(h.Get(), 1, reinterpret_cast<const int32_t*>(m->GetSamples()));
    if (r == VELK_OK) r = h.Close();
    if (r != VELK_OK) {
      SpyLogPrintf(u"ERROR: Saving file %s, error code %d has been returned from the VelkAPI.\n", strPath.GetString(), r);
      return FALSE;
    }
    return TRUE;
  } catch (std::bad_alloc&) {
    ShowMaskableMessageBoxById(IDS_ERR_NOT_ENOUGH_MEMORY, MB_OK | MB_ICONSTOP, TRUE);
  } catch (...) {
  }
  return FALSE;
}

BOOL IsDocumentFileName(const CString& strPath) {
  const int dot = strPath.ReverseFind(u'.');
  if (dot < 0) return FALSE;
  CString ext = strPath.Mid(dot);
  const int quote = ext.ReverseFind(u'"');
  if (quote >= 0) ext = ext.Left(quote);
  ext.MakeUpper();
  return ext == u".QRL" ? TRUE : FALSE;
}

BOOL IsMasterPageFileName(const CString& strPath) {
  return HasFileExtension(strPath, u".QPG") ? TRUE : FALSE;
}
