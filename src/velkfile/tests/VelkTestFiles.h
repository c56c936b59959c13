// Writing and reading whole generation-1 files through the exported functions.
#pragma once

#include <string>
#include <vector>

#include "VelkAPI.h"
#include "VelkTestUtil.h"

namespace velktest {

// Takes whole generation-1 files through the exported functions and back, with MakeObject
// preparing the input of WriteGen1. Objects are numbered from 1, and each goes as infos, comment,
// points. The infos come first because they hold the comment size and the point counts, which the
// later calls are not given.
struct TObject {
  TVelkObjectInfos infos;
  std::string comment;
  std::vector<int32_t> points;
};

struct TFile {
  int32_t type = 0;
  uint16_t count = 0;
  std::vector<TObject> objects;
};

// The first status other than 1, or the result of the close.
inline int32_t WriteGen1(const std::string& path, int32_t type, std::vector<TObject> objects) {
  int32_t t = type;
  uint16_t n = static_cast<uint16_t>(objects.size());
  HVELKFILE h = nullptr;
  int32_t r = kxOpenStudiable(path.c_str(), 2, &t, &n, &h);
  if (r != 1) return r;
  for (size_t k = 0; k < objects.size(); ++k) {
    TObject& o = objects[k];
    const int32_t num = static_cast<int32_t>(k + 1);
    // The comment call takes a bare pointer, so its length has to be in the structure before that
    // is written.
    o.infos.nCommentSize = static_cast<int16_t>(o.comment.size());
    if ((r = kxWriteObjectInfos(h, num, &o.infos)) != 1) break;
    if (!o.comment.empty() && (r = kxWriteObjectComment(h, num, o.comment.data())) != 1) break;
    if ((r = kxWriteObjectPoints(h, num, o.points.data())) != 1) break;
  }
  if (r != 1) {
    // The status that stopped the loop is returned, not the result of the abort.
    kxAbortOpsOnStudiable(h);
    return r;
  }
  return kxCloseStudiable(h);
}

inline int32_t ReadGen1(const std::string& path, TFile& file) {
  HVELKFILE h = nullptr;
  int32_t r = kxOpenStudiable(path.c_str(), 1, &file.type, &file.count, &h);
  if (r != 1) return r;
  file.objects.clear();
  for (int32_t k = 1; k <= file.count && r == 1; ++k) {
    TObject o;
    std::memset(&o.infos, 0, sizeof o.infos);
    o.infos.nStructSize = 430;
    if ((r = kxReadObjectInfos(h, k, &o.infos)) != 1) break;
    o.comment.assign(static_cast<size_t>(o.infos.nCommentSize), '\0');
    if ((r = kxReadObjectComment(h, k, o.comment.data())) != 1) break;
    // The buffer is sized from the infos just read, since the read call is given no length; counts
    // 3 and 2 give room for 6 points.
    o.points.assign(static_cast<size_t>(o.infos.nXCount) * static_cast<size_t>(o.infos.nYCount), 0);
    if ((r = kxReadObjectPoints(h, k, o.points.data())) != 1) break;
    file.objects.push_back(std::move(o));
  }
  const int32_t c = kxCloseStudiable(h);
  // The handle is closed after a failed read too, and the read's status then wins over that of the
  // close.
  return r != 1 ? r : c;
}

inline TObject MakeObject(int32_t type, int32_t nx, int32_t ny, std::vector<int32_t> points, std::string comment = {},
                          bool special = false) {
  TObject o;
  int32_t lo = points.empty() ? 0 : points[0], hi = lo;
  for (int32_t v : points) {
    lo = std::min(lo, v);
    hi = std::max(hi, v);
  }
  // With special set, the minimum is raised by 2 so that the lowest point falls below the range:
  // points from -1 to 9 give a minimum of 1.
  o.infos = MakeInfos(type, nx, ny, special ? lo + 2 : lo, hi);
  o.infos.nSpecialPoints = special ? 1 : 0;
  o.comment = std::move(comment);
  o.points = std::move(points);
  return o;
}

}  // namespace velktest
