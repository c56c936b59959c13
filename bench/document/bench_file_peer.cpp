// The same 4096 x 4096 surface saved to and loaded from the peer library's own file form (its
// serialisation of a container holding the data field and the mask of non-measured points, after
// its 4-byte magic), written and synced as our save is: the reference for q_bench_document_file at
// level 0 (that form is not compressed). The peer stores doubles: 8 bytes a point plus 8 of mask,
// where our document stores 4 plus 1.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <libintl.h>  // before the peer headers, whose macros it would meet otherwise

extern "C" {
#include <libgwyddion/gwycontainer.h>
#include <libgwyddion/gwyddion.h>
#include <libgwyddion/gwyserializable.h>
#include <libprocess/datafield.h>
}

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench_surface.h"

namespace {

using namespace bench_document;

constexpr char kMagic[] = "GWYP";

// The peer's container: the heights in metres and a mask field (1 where not measured).
GwyContainer* MakePeerContainer() {
  static const bool once = (gwy_type_init(), true);
  (void)once;
  std::unique_ptr<CKXMatrix16> m(MakeSurface());
  GwyDataField* field = gwy_data_field_new(kSide, kSide, kSide * 1e-6, kSide * 1e-6, FALSE);
  GwyDataField* mask = gwy_data_field_new(kSide, kSide, kSide * 1e-6, kSide * 1e-6, FALSE);
  double* d = gwy_data_field_get_data(field);
  double* k = gwy_data_field_get_data(mask);
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) {
      d[size_t(y) * kSide + x] = m->At(x, y) * 1e-9;
      k[size_t(y) * kSide + x] = m->GetMask()->IsMeasured(x, y) ? 0.0 : 1.0;
    }
  GwyContainer* c = gwy_container_new();
  gwy_container_set_object_by_name(c, "/0/data", field);
  gwy_container_set_object_by_name(c, "/0/mask", mask);
  g_object_unref(field);
  g_object_unref(mask);
  return c;
}

bool WritePeerFile(GwyContainer* c, const std::string& path) {
  GByteArray* bytes = gwy_serializable_serialize(G_OBJECT(c), nullptr);
  const int fd = ::open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0600);
  bool ok = fd >= 0 && ::write(fd, kMagic, 4) == 4 &&
            ::write(fd, bytes->data, bytes->len) == static_cast<ssize_t>(bytes->len);
  if (fd >= 0) ok = ::fsync(fd) == 0 && ::close(fd) == 0 && ok;
  g_byte_array_free(bytes, TRUE);
  return ok;
}

void BM_PeerSave(benchmark::State& state) {
  GwyContainer* c = MakePeerContainer();
  const std::string path = (Folder() / "peer.bin").string();
  for (auto _ : state)
    if (!WritePeerFile(c, path)) state.SkipWithError("not saved");
  g_object_unref(c);
}
BENCHMARK(BM_PeerSave)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PeerLoad(benchmark::State& state) {
  const std::string path = (Folder() / "peer-open.bin").string();
  {
    GwyContainer* c = MakePeerContainer();
    if (!WritePeerFile(c, path)) state.SkipWithError("not saved");
    g_object_unref(c);
  }
  for (auto _ : state) {
    const int fd = ::open(path.c_str(), O_RDONLY);
    const off_t n = fd >= 0 ? ::lseek(fd, 0, SEEK_END) : -1;
    std::vector<guchar> buffer(n > 0 ? size_t(n) : 0);
    if (n <= 4 || ::pread(fd, buffer.data(), buffer.size(), 0) != n || std::memcmp(buffer.data(), kMagic, 4) != 0) {
      if (fd >= 0) ::close(fd);
      state.SkipWithError("not read");
      break;
    }
    ::close(fd);
    gsize pos = 0;
    GObject* o = gwy_serializable_deserialize(buffer.data() + 4, buffer.size() - 4, &pos);
    GwyDataField* field = o && GWY_IS_CONTAINER(o)
                              ? GWY_DATA_FIELD(gwy_container_get_object_by_name(GWY_CONTAINER(o), "/0/data"))
                              : nullptr;
    if (!field || gwy_data_field_get_xres(field) != kSide) state.SkipWithError("not loaded");
    if (o) g_object_unref(o);
  }
}
BENCHMARK(BM_PeerLoad)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
