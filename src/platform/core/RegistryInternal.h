// Internals of the registry store and the initialisation files (not for use elsewhere).
#pragma once

#include <sys/types.h>

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Registry.h"
#include "WinTypes.h"

namespace qreg {

// The registry folder: $QUORLANDS_REGISTRY, else $XDG_CONFIG_HOME/quorlands, else
// ~/.config/quorlands; "" when none can be found.
std::string RegistryFolder();

// Win32 code for a failed file operation.
LONG ErrnoToWin32(int err);

// Replaces the file at path by bytes: a temporary file in the same folder, fsync, rename, fsync of the
// folder. An existing file's permission bits are kept; a new file gets modeIfNew. ERROR_SUCCESS or
// the Win32 code of the failure (the old file is then untouched).
LONG WriteFileAtomic(const std::string& path, const std::string& bytes, mode_t modeIfNew);

// Strict UTF-8 to UTF-16 (false on malformed input) and UTF-16 to UTF-8 (unpaired surrogates become
// U+FFFD).
bool DecodeUtf8(std::string_view s, std::u16string& out);
std::string EncodeUtf8(std::u16string_view s);

// Reads a whole file. ERROR_SUCCESS, ERROR_FILE_NOT_FOUND or another Win32 code.
LONG ReadWholeFile(int fd, std::string& out);

// An exclusive flock held for the object's life: on a lock file (created 0600 when missing) or on a
// folder. Ok() is false when the lock could not be taken; Error() then tells why.
class FileLock {
 public:
  static FileLock OnFile(const std::string& lockPath);
  static FileLock OnFolder(const std::string& dir);
  FileLock(FileLock&& other) noexcept : m_fd(other.m_fd), m_err(other.m_err) { other.m_fd = -1; }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  ~FileLock();
  bool Ok() const { return m_fd >= 0; }
  LONG Error() const { return m_err; }

 private:
  FileLock() = default;
  void Acquire();
  int m_fd = -1;
  LONG m_err = 0;
};


// ---- the store's tree and its text form ----------------------------------------------------------

constexpr size_t kMaxKeyNameLength = 255;
constexpr size_t kMaxValueNameLength = 16383;
constexpr size_t kMaxDepth = 512;  // key levels below a store's root

// Ordinal comparison of names without regard to case.
int CompareNames(std::u16string_view a, std::u16string_view b);

struct RegValue {
  std::u16string name;
  DWORD type = REG_NONE;
  std::vector<BYTE> data;
};

struct RegKey {
  std::u16string name;
  std::vector<std::unique_ptr<RegKey>> subkeys;  // sorted by CompareNames
  std::vector<RegValue> values;                 // in the order first set

  std::vector<std::unique_ptr<RegKey>>::iterator LowerBound(std::u16string_view n) {
    return std::lower_bound(subkeys.begin(), subkeys.end(), n,
                            [](const std::unique_ptr<RegKey>& k, std::u16string_view x) {
                              return CompareNames(k->name, x) < 0;
                            });
  }
  RegKey* FindSub(std::u16string_view n) {
    auto it = LowerBound(n);
    return it != subkeys.end() && CompareNames((*it)->name, n) == 0 ? it->get() : nullptr;
  }
  RegKey* AddSub(std::u16string_view n, bool& created) {
    auto it = LowerBound(n);
    if (it != subkeys.end() && CompareNames((*it)->name, n) == 0) {
      created = false;
      return it->get();
    }
    auto key = std::make_unique<RegKey>();
    key->name = std::u16string(n);
    created = true;
    return subkeys.insert(it, std::move(key))->get();
  }
  bool RemoveSub(std::u16string_view n) {
    auto it = LowerBound(n);
    if (it == subkeys.end() || CompareNames((*it)->name, n) != 0) return false;
    subkeys.erase(it);
    return true;
  }
  RegValue* FindValue(std::u16string_view n) {
    for (RegValue& v : values)
      if (CompareNames(v.name, n) == 0) return &v;
    return nullptr;
  }
};

// The store's text form. ParseStore fails (with a reason naming the line) on anything that is not
// exactly that form; values of a damaged text are never guessed.
std::string SerializeStore(const RegKey& root);
bool ParseStore(std::string_view text, RegKey& root, std::string& error);

}  // namespace qreg
