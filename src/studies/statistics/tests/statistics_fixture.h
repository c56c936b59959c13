// What the statistics frame tests share: a document whose results hold populations of documents with
// one value of "Sa" each, read from their results files and a populations source in the test's folder.
#pragma once

#include <fstream>
#include <utility>
#include <vector>

#include "Archive.h"
#include "NoValue.h"
#include "ResultManager.h"
#include "StatisticalReserve.h"
#include "StatisticsFiles.h"
#include "frames_fixture.h"

namespace statistics_test {

struct Population {
  const char16_t* name;
  std::vector<double> sa;  // NO_VALUE: the document has no "Sa"
  const char16_t* unit = u"µm";
  const char16_t* parameter = u"Sa";
  // Further parameters of the same documents, one value per document each.
  std::vector<std::pair<const char16_t*, std::vector<double>>> more = {};
};

// The base part of a statistics frame as an older schema stored it: the statistics frame base's, with
// its class record (bStatisticalBase), else the bare frame's.
inline void WriteOldBase(CArchive& ar, CStatisticalReserve& base, bool bStatisticalBase) {
  CRectReserve& rect = base;
  if (bStatisticalBase) {
    ar.SerializeClass(RUNTIME_CLASS(CStatisticalReserve));
    base.CStatisticalReserve::Serialize(ar);
  } else {
    ar.SerializeClass(RUNTIME_CLASS(CRectReserve));
    rect.CRectReserve::Serialize(ar);
  }
}

class StatisticsFramesTest : public frames_test::FramesTest {
 protected:
  // Writes the documents' results files and the source, and imports it into the document's results.
  CString MakePopulations(const std::vector<Population>& pops, const char* pszSource = "pop.sts") {
    TStatFileGroupList groups;
    int k = 0;
    for (const Population& p : pops) {
      auto g = std::make_unique<TStatFileGroup>();
      g->m_strName = p.name;
      g->m_nUid = ++m_nUid;
      for (size_t d = 0; d < p.sa.size(); ++d) {
        const auto doc = m_root / ("d" + std::to_string(++k) + ".qrl");
        std::ofstream(doc) << "doc";
        CResultManager r(nullptr);
        r.AddResult(1, p.parameter, p.unit, p.sa[d], u"");
        for (const auto& [name, values] : p.more) r.AddResult(1, name, p.unit, values.at(d), u"");
        EXPECT_TRUE(r.WriteResultsForStatistics(GetDocumentResultsFileName(CString::FromUtf8(doc.string()))));
        g->m_Files.AddTail(CString::FromUtf8(doc.string()));
      }
      groups.push_back(std::move(g));
    }
    const CString source = CString::FromUtf8((m_root / pszSource).string());
    EXPECT_TRUE(WriteStatisticsDefinitionFile(source, groups, *m_doc->m_pResultManager));
    Import(source);
    return source;
  }
  void Import(const CString& source) {
    TResultList& holders = m_doc->m_pResultManager->GetHolders();
    for (POSITION pos = holders.GetHeadPosition(); pos;) {
      const POSITION at = pos;
      CResultHolder* h = holders.GetNext(pos);
      if (h->m_nKind >= RESULT_KIND_STAT_GROUP && h->m_nKind <= RESULT_KIND_SUMMARY_STATISTIC) {
        holders.RemoveAt(at);
        delete h;
      }
    }
    m_doc->m_pResultManager->ImportResultsForStatFromDocuments(source);
  }
  int m_nUid = 0;
  // A statistics frame on the document, computed.
  template <class T>
  std::unique_ptr<T> MakeChart(const CString& strParameter = u"Sa", const CRect& rect = CRect(0, 0, 470, 320)) {
    auto f = std::make_unique<T>();
    f->m_pDocument = m_doc.get();
    f->m_sParamName = strParameter;
    f->SetRect(rect);
    EXPECT_TRUE(f->InitReserve());
    return f;
  }
};

}  // namespace statistics_test
