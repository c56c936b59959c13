/*
 * Turns the blocks of a text file into a surface or a single profile. LoadLogImpl reads the blocks
 * one after another into a cloud whose x is the rank in the block, y the block's number and z the
 * count, then has the cloud gridded. The size question starts from the steps of that grid, and the
 * Z scale is asked for only once sizes have been accepted. A cancelled question or a malformed
 * line ends the load through the ReaderFail calls, inside GuardLoad.
 */
#include "BrammelLogFile.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "Cloud.h"
#include "KXMatrix16.h"
#include "LoadQuestions.h"
#include "ProxyBarGraph.h"
#include "ReaderCore.h"
#include "RegistryHelpers.h"
#include "ComputationContext.h"

namespace {

constexpr double BRAMMEL_Z_SCALE = 0.038;  // µm a count
constexpr int64_t BRAMMEL_MIN_VALUES = 10;
constexpr const WCHAR* BRAMMEL_SECTION = u"Dialogs\\BrammelZScaleImport";

// A line that does not begin with an integer fails exactly as the end of the file does.
int64_t LeadingInt(CTextLineReader& lines, const char* pszWhat) {
  std::string line;
  int64_t n = 0;
  if (!lines.NextLine(line) || !ParseLeadingInt(line, n)) ReaderFailTruncated(pszWhat);
  return n;
}

CKXMatrix16* LoadLogImpl(const CString& strPath, BOOL bNoDialog) {
  CLoadWaitCursor wait;
  const std::vector<BYTE> data = ReadWholeFile(strPath);
  CTextLineReader lines(data);
  // A value takes at least two bytes, a digit and its line feed, so half the file size plus one
  // leaves room for all the points, up to the READER_MAX_POINTS cap.
  CCloud cloud(static_cast<int>(std::min<size_t>(data.size() / 2 + 1, size_t(READER_MAX_POINTS))));
  cloud.SetCount(0);
  int64_t nBlocks = 0, nLongest = 0;
  std::string line;
  // A single byte left at the end does not start another block.
  while (lines.Tell() + 1 < data.size()) {
    for (int k = 0; k < 3; ++k)
      if (!lines.NextLine(line)) ReaderFailTruncated("LOG header lines");
    const int64_t n = LeadingInt(lines, "LOG value count");
    if (n < BRAMMEL_MIN_VALUES) ReaderFailBadValue("LOG value count");
    // Each value is a line of its own: a count beyond the lines left is a truncated file.
    if (uint64_t(n) > lines.Remaining()) ReaderFailTruncated("LOG values");
    for (int64_t i = 0; i < n; ++i) cloud.Add(double(i), double(nBlocks), double(LeadingInt(lines, "LOG value")));
    LeadingInt(lines, "LOG block end");
    nLongest = std::max(nLongest, n);
    ++nBlocks;
  }
  if (nBlocks == 0) ReaderFailTruncated("LOG blocks");
  // The longest block sets the width: one block of 1000 values and nine of 10 would need 10000
  // nodes for 1090 points, far over the 1106 allowed.
  CheckGridSize(nLongest, nBlocks, 1, uint64_t(cloud.GetCount()) + 16, "LOG grid");
  const bool bProfile = nBlocks == 1;
  std::unique_ptr<CKXMatrix16> m(bProfile ? cloud.MakeProfile(int(nLongest), 2000, CProxyBarGraph(nullptr), TRUE, u"µm", u"nm", CurrentComputationContext())
                                          : cloud.MakeSurface(int(nLongest), int(nBlocks), 2000, 3, CProxyBarGraph(nullptr),
                                                              TRUE, u"mm", u"mm", u"mm", CurrentComputationContext()));
  if (!m) ReaderFailBadValue("LOG grid");

  double dZScale = BRAMMEL_Z_SCALE;
  ILoadQuestions* q = bNoDialog ? nullptr : GetLoadQuestions();
  double dXSize = m->GetStep(1) * (m->GetNx() - 1), dYSize = m->GetStep(2) * std::max(0, m->GetNy() - 1);
  CString strXUnit = u"mm", strYUnit = u"mm";
  // 0 cancels the load and 1 takes the sizes given; another answer, like the -1 of a silent load,
  // keeps the gridded steps.
  int nSize = q ? q->AskStudiableSize(dXSize, strXUnit, dYSize, strYUnit, bProfile ? TRUE : FALSE) : -1;
  if (nSize == 0) ReaderFailBadValue("LOG size cancelled");
  if (nSize == 1) {
    CheckPositiveStep(dXSize / (m->GetNx() - 1), "LOG X size");
    m->SetStep(1, dXSize / (m->GetNx() - 1));
    if (!bProfile) {
      CheckPositiveStep(dYSize / (m->GetNy() - 1), "LOG Y size");
      m->SetStep(2, dYSize / (m->GetNy() - 1));
    }
  }
  for (SHORT axis : {SHORT(1), SHORT(2)}) {
    if (axis == 2 && bProfile) continue;
    const CString& unit = axis == 1 ? strXUnit : strYUnit;
    m->SetStepUnit(axis, unit);
    m->SetLengthUnit(axis, unit);
    m->SetUnitRatio(axis, 1.0);
  }
  if (nSize == 1) {
    dZScale = CRegistryHelpers::GetProfileBinaryDouble(BRAMMEL_SECTION, u"ZScale", BRAMMEL_Z_SCALE);
    // q cannot be null here, as nSize is 1 only after a question. Answer 1 also stores the scale
    // as the next load's proposal.
    const int nZ = q->AskBrammelZScale(dZScale);
    if (nZ == 0) ReaderFailBadValue("LOG Z scale cancelled");
    if (nZ == 1) CRegistryHelpers::WriteProfileBinaryDouble(BRAMMEL_SECTION, u"ZScale", dZScale);
  }
  // The gridding counted heights in the unit it was given (mm for a surface, nm for a profile):
  // the counts become µm through the Z scale.
  const double dZStep = m->GetStep(3) * dZScale * 0.001;
  if (!std::isfinite(dZStep) || dZStep == 0) ReaderFailBadValue("LOG Z scale");
  m->SetStep(3, dZStep);
  // The offset takes the same factor as the step, or the heights would shift against their
  // samples.
  m->SetAxisOffset(3, m->GetAxisOffset(3) * dZScale * 0.001);
  m->SetStepUnit(3, u"mm");
  m->SetLengthUnit(3, u"mm");
  m->SetUnitRatio(3, 1.0);
  m->CompactZRange(CurrentComputationContext());
  m->SetName(NameFromFilePath(strPath));
  m->SetFilePath(strPath);
  return m.release();
}

}  // namespace

BOOL IsBrammelLogFile(const CString& strPath) {
  return GuardDetect([&] {
    const std::vector<BYTE> head = ReadFileHead(strPath, 4096);
    CTextLineReader lines(head);
    std::string line;
    for (int k = 0; k < 4; ++k)
      if (!lines.NextLine(line)) return false;
    int64_t n = 0;
    return ParseLeadingInt(line, n) && n >= BRAMMEL_MIN_VALUES;
  });
}

CKXMatrix16* LoadBrammelLogFile(const CString& strPath, BOOL bNoDialog) {
  return GuardLoad("LoadBrammelLogFile", strPath, [&] { return LoadLogImpl(strPath, bNoDialog); });
}
