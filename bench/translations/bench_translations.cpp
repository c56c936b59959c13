// The translation table of a large program: loading a table of 6,000 strings, 900 dialogs and 60
// menus in 8 languages (beside reading the same file's bytes, the floor of any loader), and
// translating every string once.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "KXRCManagement.h"

namespace {

// TablePath generates the table through CKXRCManagement itself and saves it on first use; the
// benchmarks then read that one file back as raw bytes, as a loaded table, or to look strings up.
// The numbers given to the strings when writing are the ones used for translating, so the two
// loops must keep the same base and count.
constexpr int kStrings = 6000, kDialogs = 900, kControlsPerDialog = 10, kMenus = 60, kItemsPerMenu = 40;

CString Text(const char16_t* what, int n, int language) {
  CString s;
  s.Format(u"%s %d in language %d, a text of typical length", what, n, language);
  return s;
}

// Slots run from 0 to kTranslationLanguages inclusive, hence one more than the number of
// languages. Each text names its slot, so no two slots hold the same string.
void Fill(CKXTranslatedTexts& t, const char16_t* what, int n) {
  t.m_astrTexts.resize(kTranslationLanguages + 1);
  for (int l = 0; l <= kTranslationLanguages; ++l) t.m_astrTexts[static_cast<size_t>(l)] = Text(what, n, l);
}

// The table, written once per run into the temporary folder.
const std::string& TablePath() {
  static const std::string path = [] {
    const std::string p = (std::filesystem::temp_directory_path() / ("bench-translations-" + std::to_string(getpid()) + ".lng")).string();
    CKXRCManagement m(CString::FromUtf8(p), kTranslationLanguages);
    for (int i = 0; i < kStrings; ++i) {
      CKXTranslatedCString s;
      s.m_nID = 1000 + i;
      s.m_strName.Format(u"IDS_STRING_%d", i);
      Fill(s, u"String", i);
      m.m_aStrings.push_back(std::move(s));
    }
    for (int d = 0; d < kDialogs; ++d) {
      CKXTranslatedDialog dialog;
      dialog.m_nID = 20000 + d;
      dialog.m_strName.Format(u"IDD_DIALOG_%d", d);
      dialog.m_nLanguages = kTranslationLanguages;
      for (int c = 0; c < kControlsPerDialog; ++c) {
        CKXTranslatedControl control;
        // The first control carries the dialog's own number; the others take 1001 to 1009, which
        // repeat from one dialog to the next.
        control.m_nID = c == 0 ? dialog.m_nID : 1000 + c;
        control.m_strName.Format(u"IDC_CONTROL_%d", c);
        Fill(control, u"Control", c);
        dialog.m_aControls.push_back(std::move(control));
      }
      m.m_aDialogs.push_back(std::move(dialog));
    }
    for (int k = 0; k < kMenus; ++k) {
      CKXTranslatedMenu menu;
      menu.m_nID = 30000 + k;
      menu.m_strName.Format(u"IDR_MENU_%d", k);
      for (int i = 0; i < kItemsPerMenu; ++i) {
        CKXTranslatedMenuItem item;
        // Items 0, 8, 16, 24 and 32 are popups, each followed by seven commands. The key below
        // comes from the same grouping: items 0 to 7 get popup#1, and item 39 gets 39 / 8 + 1 = 5,
        // popup#5.
        item.m_nKind = i % 8 == 0 ? CKXTranslatedMenuItem::kPopup : CKXTranslatedMenuItem::kCommand;
        item.m_nCommandID = 40000 + i;
        item.m_strName.Format(u"ID_COMMAND_%d", i);
        item.m_strPopupKey.Format(u"popup#%d", i / 8 + 1);
        Fill(item, u"Item", i);
        menu.m_aItems.push_back(std::move(item));
      }
      m.m_aMenus.push_back(std::move(menu));
    }
    m.Save(0);
    return p;
  }();
  // Statics are destroyed in reverse order, so declaring the remover after the path keeps the
  // string alive while the file is deleted at exit.
  static const struct Remover {
    ~Remover() { std::filesystem::remove(path); }
  } remover;
  return path;
}

void BM_ReadTableBytes(benchmark::State& state) {
  const std::string& path = TablePath();
  for (auto _ : state) {
    std::ifstream f(path, std::ios::binary);
    // The buffer is allocated and zeroed in every iteration, so that cost is part of the measured
    // floor.
    std::string bytes(static_cast<size_t>(std::filesystem::file_size(path)), '\0');
    f.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    benchmark::DoNotOptimize(bytes.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(std::filesystem::file_size(path)));
}
BENCHMARK(BM_ReadTableBytes)->Unit(benchmark::kMillisecond);

void BM_LoadTable(benchmark::State& state) {
  const std::string& path = TablePath();
  CKXRCManagement m(CString::FromUtf8(path), kTranslationLanguages);
  for (auto _ : state) {
    // A failed load is reported as an error, so it cannot pass for a fast one.
    if (!m.Load()) state.SkipWithError("the table does not load");
    benchmark::DoNotOptimize(m.m_aStrings.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(std::filesystem::file_size(path)));
}
BENCHMARK(BM_LoadTable)->Unit(benchmark::kMillisecond);

void BM_TranslateEveryString(benchmark::State& state) {
  CKXRCManagement m(CString::FromUtf8(TablePath()), kTranslationLanguages);
  if (!m.Load()) state.SkipWithError("the table does not load");
  const CString given = u"the resource's text";
  for (auto _ : state) {
    // Numbers 1000 to 6999 are exactly those written to the table, so each call asks for a string
    // that exists. The time reported covers a pass over all 6,000, while the item rate counts
    // single strings.
    for (int i = 0; i < kStrings; ++i) benchmark::DoNotOptimize(m.TranslateString(1000 + i, 0, given));
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kStrings);
}
BENCHMARK(BM_TranslateEveryString)->Unit(benchmark::kMicrosecond);

}  // namespace
