/*
 * Joins neighbouring motifs of a profile, draws motifs as steps and fills the shallow ones. Motifs
 * refer to the profile by sample index, so a list is meaningful only with the profile it was built
 * from, and indices are checked before heights are read through them. The flag set when two motifs
 * are joined tells which bounding peak is the lower, and the filling relies on it to choose its
 * level. The functions leave their inputs unchanged and return new objects that the caller must
 * free; for a list this means deleting its motifs as well.
 */
#include "LpeMotifList.h"

#include <algorithm>
#include <memory>
#include <vector>

IMPLEMENT_DYNAMIC(CLpeMotifList, CObject)

CLpeMotifList::CLpeMotifList(double dThreshold) : m_dThreshold(dThreshold), m_dMinimum(dThreshold + 1) {}

CLpeMotifList::~CLpeMotifList() { m_motifs.RemoveAll(); }

void CLpeMotifList::DeleteMotifs() {
  // GetNext moves pos on before the motif is deleted. RemoveAll then drops the nodes, whose
  // pointers are dangling by that time.
  POSITION pos = m_motifs.GetHeadPosition();
  while (pos != nullptr) delete m_motifs.GetNext(pos);
  m_motifs.RemoveAll();
}

namespace {

bool Inside(const CKXMatrix16& p, int i) { return i >= 0 && i < p.m_nx; }

bool ValidMotif(const CKXMatrix16& p, const CLpeMotif& m) {
  return Inside(p, m.GetFirst()) && Inside(p, m.GetSecond()) && Inside(p, m.GetThird());
}

// Flag and value are copied separately because the constructor takes just the three indices.
CLpeMotif* CopyMotif(const CLpeMotif& m) {
  auto* p = new CLpeMotif(m.GetFirst(), m.GetSecond(), m.GetThird());
  p->SetFlag(m.GetFlag());
  p->SetValue(m.GetValue());
  return p;
}

// The two motifs joined when they share a peak and the conditions hold; null otherwise.
CLpeMotif* TryCombine(const CKXMatrix16& p, const CLpeMotif& A, const CLpeMotif& B) {
  if (!ValidMotif(p, A) || !ValidMotif(p, B)) return nullptr;
  int a, b, c;
  // c becomes the shared peak, a the outer peak of A and b that of B, whichever of the two motifs
  // lies to the left.
  if (A.GetSecond() == B.GetFirst()) {
    a = A.GetFirst(), c = A.GetSecond(), b = B.GetSecond();
  } else if (A.GetFirst() == B.GetSecond()) {
    a = A.GetSecond(), c = A.GetFirst(), b = B.GetFirst();
  } else {
    return nullptr;
  }
  const LONG* z = p.GetSamples();
  // Height at c of the line through the outer peaks. With z = 100 at a = 0, z = 80 at b = 10 and c
  // = 4, L is 92. The small term avoids a division by zero when a equals b.
  const double L = (c - b) * (static_cast<double>(z[a]) - z[b]) / ((a - b) + 1e-6) + z[b];
  const double lowA = z[A.GetThird()], lowB = z[B.GetThird()];
  // Each outer peak is measured against the other motif's lowest point. Outer peaks of 100 and 80
  // with lows of 60 (A) and 50 (B) give D = min(50, 20) = 20, so z[c] may be at most 72, which is
  // 12 above the higher low.
  const double D = std::min(z[a] - lowB, z[b] - lowA);
  if (!(z[c] <= L) || !(z[c] - lowA <= 0.6 * D || z[c] - lowB <= 0.6 * D)) return nullptr;
  const int left = std::min(a, b), right = std::max(a, b);
  const int low = lowA <= lowB ? A.GetThird() : B.GetThird();
  auto* m = new CLpeMotif(left, right, low);
  // The flag is set when the left peak is the lower one; RemoveShallowMotifs takes its fill level
  // from it.
  m->SetFlag(z[left] < z[right] ? 1 : 0);
  return m;
}

}  // namespace

CLpeMotifList* CombineProfileMotifs(const CKXMatrix16* pProfile, const CLpeMotifList* pElementary) {
  if (pProfile == nullptr || pElementary == nullptr) return nullptr;
  auto result = std::make_unique<CLpeMotifList>(0.0);
  std::vector<const CLpeMotif*> motifs;
  POSITION pos = pElementary->m_motifs.GetHeadPosition();
  while (pos != nullptr) motifs.push_back(pElementary->m_motifs.GetNext(pos));
  try {
    for (size_t k = 0; k < motifs.size(); ++k) {
      const CLpeMotif& m = *motifs[k];
      if (!m.GetFlag()) {
        if (!result->m_motifs.IsEmpty()) {
          // A reference to the pointer stored in the tail node, so the joined motif takes the old
          // one's place and can itself be joined with the next unflagged motif.
          CLpeMotif*& last = result->m_motifs.GetTail();
          if (CLpeMotif* pJoined = TryCombine(*pProfile, *last, m)) {
            delete last;
            last = pJoined;
            continue;
          }
        }
      } else if (k + 1 < motifs.size()) {
        if (CLpeMotif* pJoined = TryCombine(*pProfile, m, *motifs[k + 1])) {
          result->m_motifs.AddTail(pJoined);
          ++k;  // the next one is consumed
          continue;
        }
      }
      result->m_motifs.AddTail(CopyMotif(m));
    }
  } catch (...) {
    // The list's destructor frees nodes only, so the motifs created so far have to be deleted here
    // before the exception travels on.
    result->DeleteMotifs();
    throw;
  }
  return result.release();
}

CKXMatrix16* DrawMotifsAsSteps(const CLpeMotifList* pList, const CKXMatrix16* pProfile) {
  if (pList == nullptr || pProfile == nullptr) return nullptr;
  auto r = std::make_unique<CKXMatrix16>(*pProfile);
  const LONG* z = pProfile->GetSamples();
  LONG* w = r->GetSamples();
  POSITION pos = pList->m_motifs.GetHeadPosition();
  while (pos != nullptr) {
    const CLpeMotif* m = pList->m_motifs.GetNext(pos);
    if (!ValidMotif(*pProfile, *m)) continue;
    const int right = m->GetSecond(), left = m->GetFirst();
    for (int i = right - 1; i <= right + 1; ++i)
      if (Inside(*pProfile, i)) w[i] = z[right];
    // Starts again at right - 1 and overwrites the peak height just written there. For left = 10
    // and right = 20, samples 19 to 13 get the low height, while 20 and 21 keep the peak's.
    // Stopping at left + 3 leaves room for the next motif's peak, drawn at 9 to 11 if it ends at
    // 10.
    for (int i = right - 1; i >= left + 3; --i)
      if (Inside(*pProfile, i)) w[i] = z[m->GetThird()];
  }
  r->RecomputeZRange();
  return r.release();
}

CKXMatrix16* RemoveShallowMotifs(const CKXMatrix16* pProfile, const CLpeMotifList* pList) {
  if (pProfile == nullptr || pList == nullptr) return nullptr;
  auto r = std::make_unique<CKXMatrix16>(pProfile->m_nx, 1);
  r->CopyHeader(pProfile, FALSE);
  const int n = pProfile->m_nx;
  const LONG* z = pProfile->GetSamples();
  LONG* w = r->GetSamples();
  int reached = n;  // everything from here to the end is written
  POSITION pos = pList->m_motifs.GetHeadPosition();
  if (pos != nullptr) {
    const CLpeMotif* first = pList->m_motifs.GetAt(pos);
    // Samples from the first motif's right peak onwards belong to no motif and are copied
    // unchanged. The clamp keeps the copy within the profile even for a bad index.
    reached = std::clamp(first->GetSecond(), 0, n);
  }
  std::copy(z + reached, z + n, w + reached);
  while (pos != nullptr) {
    const CLpeMotif* m = pList->m_motifs.GetNext(pos);
    if (!Inside(*pProfile, m->GetFirst()) || !Inside(*pProfile, m->GetSecond())) continue;
    const int right = m->GetSecond(), left = m->GetFirst();
    const LONG v = m->GetFlag() ? z[left] : z[right];
    const bool bShallow = m->GetValue() < pList->m_dThreshold;
    // The left peak is left out because the next motif or the final copy writes it. Consecutive
    // motifs must meet at a shared peak: samples in a gap between them would not be written at
    // all.
    for (int i = right; i > left; --i) w[i] = bShallow ? std::max(z[i], v) : z[i];
    reached = std::min(reached, left + 1);
  }
  std::copy(z, z + reached, w);
  // The source's range still holds, as filling raises samples no higher than an existing peak.
  r->SetZRange(pProfile->GetZMin(), pProfile->GetZMax());
  return r.release();
}
