/*
 * Finds strings, dialogs, menus and other resources in sorted constant tables. A handle is the
 * address of a set of tables cast to HINSTANCE, accepted only if it is in the list of known sets;
 * one atomic pointer names the current set. String lookups try the installed overrides first, then
 * the tables. Lookups read both pointers without a lock, which works because an override set is
 * complete before it is published and is neither changed nor freed afterwards.
 */
#include "Resources.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>

namespace {

// Never null: AfxSetResourceHandle stores the program's own tables in place of a null or unknown
// handle, so Current() can dereference it unchecked.
std::atomic<const QResourceTables*> g_current{&g_qrcTables};

// Every set of tables handed out as a handle; the lookups accept no other pointer.
std::mutex g_registryMutex;
// Callers must hold g_registryMutex while they use the returned list.
std::vector<const QResourceTables*>& KnownTables() {
  static std::vector<const QResourceTables*> known{&g_qrcTables};
  return known;
}

// Compares addresses only and never dereferences p, so a handle that points to something else can
// be tested too.
bool IsKnown(const QResourceTables* p) {
  std::lock_guard<std::mutex> lock(g_registryMutex);
  const auto& known = KnownTables();
  return std::find(known.begin(), known.end(), p) != known.end();
}

struct OverrideSet {
  std::vector<std::pair<UINT, std::u16string>> texts;  // sorted by id
};

// Null, or a set owned by OverrideSets().
std::atomic<const OverrideSet*> g_overrides{nullptr};
std::mutex g_overridesMutex;
std::vector<std::unique_ptr<OverrideSet>>& OverrideSets() {
  static std::vector<std::unique_ptr<OverrideSet>> sets;  // never freed: views into them stay valid
  return sets;
}

const QResourceTables& Current() { return *g_current.load(std::memory_order_acquire); }

// Folds ASCII letters only, so the result does not depend on a locale; other characters must match
// exactly.
char16_t AsciiUpper(char16_t c) { return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c; }

bool NameEquals(const WCHAR* stored, std::u16string_view name) {
  const std::u16string_view s(stored);
  if (s.size() != name.size()) return false;
  for (size_t i = 0; i < s.size(); ++i)
    if (AsciiUpper(s[i]) != AsciiUpper(name[i])) return false;
  return true;
}

// Records are sorted with ordinals (pszName null) first, ascending.
template <typename T>
const T* FindById(const T* records, UINT count, UINT nID) {
  if (!records) return nullptr;
  const T* end = records + count;
  const T* it = std::lower_bound(records, end, nID, [](const T& r, UINT id) {
    return r.pszName == nullptr && r.nID < id;
  });
  return (it != end && it->pszName == nullptr && it->nID == nID) ? it : nullptr;
}

template <typename T>
const T* FindByName(const T* records, UINT count, std::u16string_view name) {
  for (UINT i = 0; records && i < count; ++i)
    if (records[i].pszName && NameEquals(records[i].pszName, name)) return &records[i];
  return nullptr;
}

bool TypeMatches(const QRcRawResource& r, UINT nType) { return r.pszType == nullptr && r.nType == nType; }

}  // namespace

HINSTANCE AfxGetResourceHandle() {
  return reinterpret_cast<HINSTANCE>(const_cast<QResourceTables*>(g_current.load(std::memory_order_acquire)));
}

void AfxSetResourceHandle(HINSTANCE hResource) {
  const auto* p = reinterpret_cast<const QResourceTables*>(hResource);
  g_current.store(p && IsKnown(p) ? p : &g_qrcTables, std::memory_order_release);
}

HINSTANCE QResourceHandleFromTables(const QResourceTables* pTables) {
  if (!pTables) return nullptr;
  {
    std::lock_guard<std::mutex> lock(g_registryMutex);
    auto& known = KnownTables();
    // Adds each address once, so asking again for the same tables does not lengthen the list.
    if (std::find(known.begin(), known.end(), pTables) == known.end()) known.push_back(pTables);
  }
  return reinterpret_cast<HINSTANCE>(const_cast<QResourceTables*>(pTables));
}

const QResourceTables* QResourceTablesFromHandle(HINSTANCE hResource) {
  const auto* p = reinterpret_cast<const QResourceTables*>(hResource);
  return (p && IsKnown(p)) ? p : &Current();
}

namespace {

// Needs pStrings sorted by ascending id. The view takes its length from nLength, not from a
// terminator.
bool FindInTables(const QResourceTables& tables, UINT nID, std::u16string_view& text) {
  if (!tables.pStrings) return false;
  const QRcString* end = tables.pStrings + tables.nStrings;
  const QRcString* it =
      std::lower_bound(tables.pStrings, end, nID, [](const QRcString& s, UINT id) { return s.nID < id; });
  if (it == end || it->nID != nID) return false;
  text = std::u16string_view(it->pszText, it->nLength);
  return true;
}

bool FindOverride(UINT nID, std::u16string_view& text) {
  const OverrideSet* set = g_overrides.load(std::memory_order_acquire);
  if (!set) return false;
  const auto it = std::lower_bound(set->texts.begin(), set->texts.end(), nID,
                                   [](const std::pair<UINT, std::u16string>& e, UINT id) { return e.first < id; });
  if (it == set->texts.end() || it->first != nID) return false;
  text = it->second;
  return true;
}

}  // namespace

// An override with empty text still counts as found and hides the table's entry.
bool QFindStringResource(UINT nID, std::u16string_view& text) {
  return FindOverride(nID, text) || FindInTables(Current(), nID, text);
}

int LoadString(HINSTANCE hInstance, UINT uID, LPWSTR lpBuffer, int cchBufferMax) {
  if (!lpBuffer || cchBufferMax < 0) return 0;
  std::u16string_view text;
  // Overrides come first even when the caller names particular tables; the handle matters only for
  // ids the overrides lack.
  const bool found = hInstance == nullptr ? QFindStringResource(uID, text)
                                          : (FindOverride(uID, text) ||
                                             FindInTables(*QResourceTablesFromHandle(hInstance), uID, text));
  // lpBuffer is here the address of a pointer, not room for characters, so this case must come
  // before anything that writes a terminator.
  if (cchBufferMax == 0) {
    *reinterpret_cast<const WCHAR**>(lpBuffer) = found ? text.data() : nullptr;
    return found ? static_cast<int>(text.size()) : 0;
  }
  if (!found) {
    lpBuffer[0] = 0;
    return 0;
  }
  // cchBufferMax is at least 1 here, so the subtraction cannot go negative. "Hello" with room for
  // 4 is stored as "Hel" and returns 3.
  const size_t n = std::min(text.size(), static_cast<size_t>(cchBufferMax - 1));
  std::copy_n(text.data(), n, lpBuffer);
  lpBuffer[n] = 0;
  return static_cast<int>(n);
}

void QInstallStringOverrides(std::vector<std::pair<UINT, std::u16string>> texts) {
  auto set = std::make_unique<OverrideSet>();
  // A later entry for the same id wins, as when the texts were applied in order.
  std::stable_sort(texts.begin(), texts.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (auto& entry : texts) {
    if (!set->texts.empty() && set->texts.back().first == entry.first)
      set->texts.back() = std::move(entry);
    else
      set->texts.push_back(std::move(entry));
  }
  // Held over both steps, so that the set published last is also the last in the list. The pointer
  // stays good after the move, because only the unique_ptr moves and not the set it owns.
  std::lock_guard<std::mutex> lock(g_overridesMutex);
  g_overrides.store(set.get(), std::memory_order_release);
  OverrideSets().push_back(std::move(set));
}

// Only unpublishes the set; its texts stay in memory for views already handed out.
void QRemoveStringOverrides() { g_overrides.store(nullptr, std::memory_order_release); }

const QRcDialog* QFindDialogResource(UINT nID) { return FindById(Current().pDialogs, Current().nDialogs, nID); }
const QRcDialog* QFindDialogResource(std::u16string_view name) {
  return FindByName(Current().pDialogs, Current().nDialogs, name);
}
const QRcMenu* QFindMenuResource(UINT nID) { return FindById(Current().pMenus, Current().nMenus, nID); }
const QRcMenu* QFindMenuResource(std::u16string_view name) { return FindByName(Current().pMenus, Current().nMenus, name); }
const QRcAccelTable* QFindAcceleratorResource(UINT nID) {
  return FindById(Current().pAccelTables, Current().nAccelTables, nID);
}
const QRcAccelTable* QFindAcceleratorResource(std::u16string_view name) {
  return FindByName(Current().pAccelTables, Current().nAccelTables, name);
}
const QRcToolBar* QFindToolBarResource(UINT nID) { return FindById(Current().pToolBars, Current().nToolBars, nID); }
const QRcToolBar* QFindToolBarResource(std::u16string_view name) {
  return FindByName(Current().pToolBars, Current().nToolBars, name);
}

const QRcRawResource* QFindRawResource(UINT nType, UINT nID) {
  const QResourceTables& t = Current();
  if (!t.pRaw) return nullptr;
  // Sorted by type (ordinals first), then by name (ordinals first).
  const QRcRawResource* end = t.pRaw + t.nRaw;
  // The comparison must mirror the table's order. For type 10, id 5, records of type 2 and the
  // record of type 10 with id 3 come before the key, while named records of type 10 and records
  // with a named type do not.
  const QRcRawResource* it = std::lower_bound(t.pRaw, end, std::make_pair(nType, nID),
                                              [](const QRcRawResource& r, const std::pair<UINT, UINT>& key) {
                                                if (r.pszType) return false;
                                                if (r.nType != key.first) return r.nType < key.first;
                                                return r.pszName == nullptr && r.nID < key.second;
                                              });
  // The search may stop at a larger id, a named record or another type, so every part of the key
  // is checked again.
  return (it != end && TypeMatches(*it, nType) && it->pszName == nullptr && it->nID == nID) ? it : nullptr;
}

// Matches names only within an ordinal type; records whose type is itself a name are skipped.
const QRcRawResource* QFindRawResource(UINT nType, std::u16string_view name) {
  const QResourceTables& t = Current();
  for (UINT i = 0; t.pRaw && i < t.nRaw; ++i)
    if (TypeMatches(t.pRaw[i], nType) && t.pRaw[i].pszName && NameEquals(t.pRaw[i].pszName, name)) return &t.pRaw[i];
  return nullptr;
}

const QRcRawResource* QFindBitmapResource(UINT nID) { return QFindRawResource(QRC_TYPE_BITMAP, nID); }
