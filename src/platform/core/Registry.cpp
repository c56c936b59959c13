#include "Registry.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "CString.h"
#include "FileSystem.h"
#include "RegistryInternal.h"
#include "RegistryGroup.h"
#include "RegistryReadOnly.h"

namespace {

using qreg::ErrnoToWin32;

constexpr REGSAM kWriteRights = KEY_SET_VALUE | KEY_CREATE_SUB_KEY | KEY_CREATE_LINK | 0x00010000 /*DELETE*/ |
                                0x00040000 /*WRITE_DAC*/ | 0x00080000 /*WRITE_OWNER*/;

using qreg::CompareNames;
using qreg::kMaxDepth;
using qreg::kMaxKeyNameLength;
using qreg::kMaxValueNameLength;
using qreg::RegKey;
using qreg::RegValue;

std::u16string_view View(LPCTSTR p) { return p ? std::u16string_view(p) : std::u16string_view(); }

typedef std::vector<std::u16string> KeyPath;

RegKey* Walk(RegKey* root, const KeyPath& path, size_t count) {
  RegKey* key = root;
  for (size_t i = 0; key && i < count; ++i) key = key->FindSub(path[i]);
  return key;
}
RegKey* Walk(RegKey* root, const KeyPath& path) { return Walk(root, path, path.size()); }

enum class Hive { User, Machine };

// Keys that always exist, as they do on Windows.
void Seed(RegKey& root, Hive hive) {
  bool created;
  RegKey* software = root.AddSub(u"Software", created);
  if (hive == Hive::Machine) software->AddSub(u"Classes", created);
}

// Splits a subkey path; empty components (leading, trailing or doubled '\') are skipped.
LONG SplitPath(LPCTSTR p, KeyPath& out) {
  out.clear();
  std::u16string_view s = View(p);
  size_t start = 0;
  while (start <= s.size()) {
    size_t end = s.find(u'\\', start);
    if (end == std::u16string_view::npos) end = s.size();
    if (end > start) {
      if (end - start > kMaxKeyNameLength) return ERROR_INVALID_PARAMETER;
      out.emplace_back(s.substr(start, end - start));
    }
    start = end + 1;
  }
  return ERROR_SUCCESS;
}

// ---- the store files -------------------------------------------------------------------------------

struct FileId {
  bool exists = false;
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  struct timespec mtime = {0, 0};
  struct timespec ctime = {0, 0};

  static FileId Of(const struct stat& st) {
    FileId id;
    id.exists = true;
    id.dev = st.st_dev;
    id.ino = st.st_ino;
    id.size = st.st_size;
    id.mtime = st.st_mtim;
    id.ctime = st.st_ctim;
    return id;
  }
  bool operator==(const FileId& o) const {
    if (exists != o.exists) return false;
    if (!exists) return true;
    return dev == o.dev && ino == o.ino && size == o.size && mtime.tv_sec == o.mtime.tv_sec &&
           mtime.tv_nsec == o.mtime.tv_nsec && ctime.tv_sec == o.ctime.tv_sec &&
           ctime.tv_nsec == o.ctime.tv_nsec;
  }
};

// Identity of the file at path; ERROR_SUCCESS also when it does not exist.
LONG StatFile(const std::string& path, FileId& id) {
  struct stat st;
  if (stat(path.c_str(), &st) == 0) {
    id = FileId::Of(st);
    return ERROR_SUCCESS;
  }
  id = FileId();
  if (errno == ENOENT) return ERROR_SUCCESS;
  return ErrnoToWin32(errno);
}

struct Cached {
  bool valid = false;
  FileId id;
  std::unique_ptr<RegKey> root;
};

std::recursive_mutex g_mutex;
std::map<std::string, Cached> g_cache;
RegistryStoreHook g_pfnStoreHook = nullptr;
bool g_bReadOnly = false;
bool g_bDropReported = false;
PFN_REGISTRY_WRITE_DROPPED g_pfnDropReport = nullptr;

std::string StorePath(Hive hive) {
  std::string folder = qreg::RegistryFolder();
  if (folder.empty()) return folder;
  return folder + (hive == Hive::User ? "/user.reg" : "/machine.reg");
}

struct Loaded {
  std::unique_ptr<RegKey> root;
  FileId id;
  bool damaged = false;
  std::string why;
};

// Reads and parses the store; a damaged file gives an empty tree with damaged set.
LONG LoadStore(const std::string& path, Hive hive, Loaded& out) {
  out.root = std::make_unique<RegKey>();
  out.damaged = false;
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno != ENOENT) return ErrnoToWin32(errno);
    out.id = FileId();
  } else {
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      close(fd);
      return ERROR_CANTREAD;
    }
    out.id = FileId::Of(st);
    std::string text;
    LONG err = qreg::ReadWholeFile(fd, text);
    close(fd);
    if (err != ERROR_SUCCESS) return err;
    if (!qreg::ParseStore(text, *out.root, out.why)) {
      out.damaged = true;
      out.root = std::make_unique<RegKey>();
    }
  }
  Seed(*out.root, hive);
  return ERROR_SUCCESS;
}

std::string Timestamp() {
  time_t now = time(nullptr);
  struct tm tm;
  localtime_r(&now, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y%m%d-%H%M%S", &tm);
  return buf;
}

enum class Aside { Moved, Changed, Stuck };

// Moves a damaged store aside (the caller holds the store's lock).
Aside SetAside(const std::string& path, const Loaded& loaded) {
  FileId now;
  if (StatFile(path, now) != ERROR_SUCCESS || !(now == loaded.id)) return Aside::Changed;
  std::string aside = path + ".damaged-" + Timestamp();
  std::string candidate = aside;
  struct stat st;
  for (int n = 2; lstat(candidate.c_str(), &st) == 0 && n < 1000; ++n)
    candidate = aside + "-" + std::to_string(n);
  if (rename(path.c_str(), candidate.c_str()) != 0) {
    std::fprintf(stderr,
                 "registry: the store \"%s\" is damaged (%s) and cannot be moved aside (%s); it is "
                 "left in place and not written\n",
                 path.c_str(), loaded.why.c_str(), std::strerror(errno));
    return Aside::Stuck;
  }
  std::fprintf(stderr,
               "registry: the store \"%s\" is damaged (%s); it is kept as \"%s\" and the store starts "
               "empty\n",
               path.c_str(), loaded.why.c_str(), candidate.c_str());
  return Aside::Moved;
}

// Loads the store with its lock held (or when no lock can be had), moving a damaged file aside.
// out.damaged stays set only when the damaged file could not be moved.
LONG LoadLocked(const std::string& path, Hive hive, Loaded& out) {
  for (int attempt = 0;; ++attempt) {
    LONG err = LoadStore(path, hive, out);
    if (err != ERROR_SUCCESS || !out.damaged) return err;
    switch (SetAside(path, out)) {
      case Aside::Moved:
        out.damaged = false;
        return StatFile(path, out.id);
      case Aside::Stuck:
        return ERROR_SUCCESS;
      case Aside::Changed:
        if (attempt >= 3) return ERROR_REGISTRY_CORRUPT;
        break;
    }
  }
}

// ---- changes held for one write ----------------------------------------------------------------------
//
// A change made inside a write group, or outside one on a thread that defers its writes, applies at
// once to the cached tree (so every read of the process sees it) and is kept in its thread's log; the
// commit replays the log on the file read afresh under the lock and replaces the file once. A tree
// read again from the file gets the logs of every thread replayed on it, so nothing held is forgotten
// by a reload.

enum class OpKind { MakeKey, SetValue, DeleteValue, DeleteKey, EmptyKey };

struct Op {
  Op(OpKind k, Hive h, KeyPath p) : kind(k), hive(h), path(std::move(p)) {}
  OpKind kind;
  Hive hive;
  KeyPath path;        // the key changed (MakeKey, DeleteKey: the key made or deleted)
  size_t nBase = 0;    // MakeKey, DeleteKey: the length of the path that must exist already
  bool bTree = false;  // DeleteKey: with what is below it
  std::u16string name;
  DWORD type = 0;
  std::vector<BYTE> data;
};

// Applies one change to a tree with the codes the Win32 call answers; changed tells whether the
// tree is other than it was.
LONG ApplyOp(RegKey& root, const Op& op, bool& changed) {
  switch (op.kind) {
    case OpKind::MakeKey: {
      RegKey* key = Walk(&root, op.path, op.nBase);
      if (!key) return ERROR_KEY_DELETED;
      for (size_t i = op.nBase; i < op.path.size(); ++i) {
        bool created = false;
        key = key->AddSub(op.path[i], created);
        changed = changed || created;
      }
      return ERROR_SUCCESS;
    }
    case OpKind::SetValue: {
      RegKey* k = Walk(&root, op.path);
      if (!k) return ERROR_KEY_DELETED;
      RegValue* v = k->FindValue(op.name);
      if (v && v->type == op.type && v->data == op.data) return ERROR_SUCCESS;
      if (!v) {
        k->values.emplace_back();
        v = &k->values.back();
        v->name = op.name;
      }
      v->type = op.type;
      v->data = op.data;
      changed = true;
      return ERROR_SUCCESS;
    }
    case OpKind::DeleteValue: {
      RegKey* k = Walk(&root, op.path);
      if (!k) return ERROR_KEY_DELETED;
      auto it = std::find_if(k->values.begin(), k->values.end(),
                             [&](const RegValue& v) { return CompareNames(v.name, op.name) == 0; });
      if (it == k->values.end()) return ERROR_FILE_NOT_FOUND;
      k->values.erase(it);
      changed = true;
      return ERROR_SUCCESS;
    }
    case OpKind::DeleteKey: {
      if (!Walk(&root, op.path, op.nBase)) return ERROR_KEY_DELETED;
      RegKey* parent = Walk(&root, op.path, op.path.size() - 1);
      RegKey* key = parent ? parent->FindSub(op.path.back()) : nullptr;
      if (!key) return ERROR_FILE_NOT_FOUND;
      if (!op.bTree && !key->subkeys.empty()) return ERROR_ACCESS_DENIED;
      parent->RemoveSub(op.path.back());
      changed = true;
      return ERROR_SUCCESS;
    }
    case OpKind::EmptyKey: {
      RegKey* k = Walk(&root, op.path);
      if (!k) return ERROR_KEY_DELETED;
      changed = !k->subkeys.empty() || !k->values.empty();
      k->subkeys.clear();
      k->values.clear();
      return ERROR_SUCCESS;
    }
  }
  return ERROR_INVALID_PARAMETER;
}

// What one thread holds for its next write.
struct ThreadLog {
  std::vector<Op> ops;
  CRegistryWriteGroup* pGroup = nullptr;  // the outermost open group
  bool bDefer = false;                    // writes outside a group wait for QRegistryCommitDeferred
  ThreadLog();
  ~ThreadLog();
};

std::vector<ThreadLog*> g_logs;

// A tree read from the file, with what every thread holds for its next write.
void ReplayLogs(Hive hive, RegKey& root) {
  for (const ThreadLog* log : g_logs)
    for (const Op& op : log->ops) {
      if (op.hive != hive) continue;
      bool changed = false;
      ApplyOp(root, op, changed);  // a change whose key another process deleted meanwhile is void
    }
}

// The stores a read batch of this thread has checked once already (by path: a test may move the
// folder between batches).
thread_local int t_nReadBatches = 0;
thread_local std::string t_checked[2];

// The tree for reading: the cached one while the file is unchanged. Inside a read batch the file is
// looked at once; bFresh looks again (a write that is skipped when the value is already stored must
// not trust a tree another process may have changed since).
LONG ReadTree(Hive hive, RegKey*& root, FileId* idOut = nullptr, bool bFresh = false) {
  std::string path = StorePath(hive);
  if (path.empty()) return ERROR_PATH_NOT_FOUND;
  std::string& checked = t_checked[hive == Hive::User ? 0 : 1];
  if (t_nReadBatches > 0 && !bFresh && checked == path) {
    Cached& c = g_cache[path];
    if (c.valid) {
      root = c.root.get();
      if (idOut) *idOut = c.id;
      return ERROR_SUCCESS;
    }
  }
  FileId now;
  LONG err = StatFile(path, now);
  if (err != ERROR_SUCCESS) return err;
  if (t_nReadBatches > 0) checked = path;
  Cached& c = g_cache[path];
  if (!c.valid || !(c.id == now)) {
    c.valid = false;
    Loaded loaded;
    err = LoadStore(path, hive, loaded);
    // A read-only run neither locks nor moves a damaged store: it reads it as empty.
    if (err == ERROR_SUCCESS && loaded.damaged && !g_bReadOnly) {
      qreg::FileLock lock = qreg::FileLock::OnFile(path + ".lock");
      err = LoadLocked(path, hive, loaded);
    }
    if (err != ERROR_SUCCESS) return err;
    c.id = loaded.id;
    c.root = std::move(loaded.root);
    if (!g_bReadOnly) ReplayLogs(hive, *c.root);
    c.valid = true;
  }
  root = c.root.get();
  if (idOut) *idOut = c.id;
  return ERROR_SUCCESS;
}

bool Writable(const std::string& path) {
  if (access(path.c_str(), W_OK) == 0) return access(QFolderOf(path).c_str(), W_OK) == 0;
  if (errno != ENOENT) return false;
  // The file does not exist yet: the nearest existing folder must let us create it.
  std::string dir = QFolderOf(path);
  for (;;) {
    if (access(dir.c_str(), F_OK) == 0) return access(dir.c_str(), W_OK) == 0;
    std::string up = QFolderOf(dir);
    if (up == dir) return false;
    dir = up;
  }
}

bool StoreWritable(Hive hive) {
  if (g_bReadOnly) return true;  // changes go to memory
  std::string path = StorePath(hive);
  return !path.empty() && Writable(path);
}


// Read-modify-write under the store's lock: apply(root, changed) -> LONG on a fresh copy of the file;
// the file is replaced when apply succeeded and changed something.
template <class Apply>
LONG WriteTree(Hive hive, Apply apply) {
  const std::string path = StorePath(hive);
  if (path.empty()) return ERROR_PATH_NOT_FOUND;
  if (g_bReadOnly) {
    // The change applies to the cached tree, which stays valid while the file is unchanged.
    RegKey* root;
    if (LONG err = ReadTree(hive, root); err != ERROR_SUCCESS) return err;
    bool changed = false;
    const LONG result = apply(*root, changed);
    if (changed && !g_bDropReported) {
      g_bDropReported = true;
      if (g_pfnDropReport)
        g_pfnDropReport(path);
      else
        std::fprintf(stderr, "registry: the store \"%s\" is read-only in this run; changes are not written\n",
                     path.c_str());
    }
    return result;
  }
  const std::string folder = QFolderOf(path);
  int mkErr = QMakeFolders(folder);
  if (mkErr) return ErrnoToWin32(mkErr);
  qreg::FileLock lock = qreg::FileLock::OnFile(path + ".lock");
  if (!lock.Ok()) return lock.Error() == ERROR_FILE_NOT_FOUND ? ERROR_ACCESS_DENIED : lock.Error();
  if (!Writable(path)) return ERROR_ACCESS_DENIED;

  Loaded loaded;
  LONG err = LoadLocked(path, hive, loaded);
  if (err != ERROR_SUCCESS) return err;
  if (loaded.damaged) return ERROR_REGISTRY_CORRUPT;  // never write over a store we could not keep
  Cached& c = g_cache[path];
  bool changed = false;
  LONG result = apply(*loaded.root, changed);
  if (changed && result == ERROR_SUCCESS) {
    err = g_pfnStoreHook ? g_pfnStoreHook(path) : ERROR_SUCCESS;
    if (err == ERROR_SUCCESS) err = qreg::WriteFileAtomic(path, qreg::SerializeStore(*loaded.root), 0600);
    if (err != ERROR_SUCCESS) {
      c.valid = false;
      return err;
    }
    StatFile(path, loaded.id);
  }
  c.id = loaded.id;
  c.root = std::move(loaded.root);
  // the tree read afresh becomes the cached one, with what is held for later writes
  ReplayLogs(hive, *c.root);
  c.valid = !changed || result == ERROR_SUCCESS;  // an apply that failed half-way is not cached
  return result;
}

// ---- handles ---------------------------------------------------------------------------------------

struct Handle {
  Hive hive = Hive::User;
  KeyPath path;
  REGSAM access = 0;
  bool predefined = false;
};

std::unordered_map<std::uintptr_t, Handle> g_handles;
std::uintptr_t g_nextHandle = 0x10000;

LONG Resolve(HKEY hKey, Handle& out) {
  out = Handle();
  out.predefined = true;
  out.access = KEY_ALL_ACCESS;
  if (hKey == HKEY_CURRENT_USER) {
    out.hive = Hive::User;
    return ERROR_SUCCESS;
  }
  if (hKey == HKEY_LOCAL_MACHINE) {
    out.hive = Hive::Machine;
    return ERROR_SUCCESS;
  }
  if (hKey == HKEY_CLASSES_ROOT) {
    out.hive = Hive::Machine;
    out.path = {u"Software", u"Classes"};
    return ERROR_SUCCESS;
  }
  auto it = g_handles.find(reinterpret_cast<std::uintptr_t>(hKey));
  if (it == g_handles.end()) return ERROR_INVALID_HANDLE;
  out = it->second;
  return ERROR_SUCCESS;
}

HKEY NewHandle(Hive hive, KeyPath path, REGSAM access) {
  std::uintptr_t id = g_nextHandle;
  g_nextHandle += 16;
  Handle h;
  h.hive = hive;
  h.path = std::move(path);
  h.access = access;
  g_handles[id] = std::move(h);
  return reinterpret_cast<HKEY>(id);
}

REGSAM MapAccess(REGSAM sam, Hive hive) {
  REGSAM r = sam & ~(REGSAM)(KEY_WOW64_RES | MAXIMUM_ALLOWED | GENERIC_READ | GENERIC_WRITE |
                             GENERIC_EXECUTE | GENERIC_ALL);
  if (sam & GENERIC_READ) r |= KEY_READ;
  if (sam & GENERIC_WRITE) r |= KEY_WRITE;
  if (sam & GENERIC_EXECUTE) r |= KEY_EXECUTE;
  if (sam & GENERIC_ALL) r |= KEY_ALL_ACCESS;
  if (sam & MAXIMUM_ALLOWED) r |= StoreWritable(hive) ? KEY_ALL_ACCESS : KEY_READ;
  return r;
}

// The key a handle names in a tree; ERROR_KEY_DELETED when it has gone.
LONG KeyOf(const Handle& h, RegKey* root, RegKey*& key) {
  key = Walk(root, h.path);
  return key ? ERROR_SUCCESS : ERROR_KEY_DELETED;
}

// Resolves a handle that needs the given rights, and its key in the current tree.
LONG ReadKey(HKEY hKey, REGSAM need, Handle& h, RegKey*& key, FileId* id = nullptr, bool bFresh = false) {
  LONG err = Resolve(hKey, h);
  if (err != ERROR_SUCCESS) return err;
  if ((h.access & need) != need) return ERROR_ACCESS_DENIED;
  RegKey* root;
  err = ReadTree(h.hive, root, id, bFresh);
  if (err != ERROR_SUCCESS) return err;
  return KeyOf(h, root, key);
}

FILETIME FileTimeOf(const FileId& id) {
  FILETIME ft = {0, 0};
  if (!id.exists) return ft;
  unsigned long long t = (static_cast<unsigned long long>(id.mtime.tv_sec) + 11644473600ULL) * 10000000ULL +
                         static_cast<unsigned long long>(id.mtime.tv_nsec) / 100;
  ft.dwLowDateTime = static_cast<DWORD>(t);
  ft.dwHighDateTime = static_cast<DWORD>(t >> 32);
  return ft;
}

thread_local ThreadLog t_log;

ThreadLog::ThreadLog() {
  std::lock_guard<std::recursive_mutex> guard(g_mutex);
  g_logs.push_back(this);
}

LONG CommitLog(ThreadLog& log);

ThreadLog::~ThreadLog() {
  // a thread, or the program, that ends normally writes what it holds
  std::lock_guard<std::recursive_mutex> guard(g_mutex);
  if (!ops.empty()) CommitLog(*this);
  std::erase(g_logs, this);
}

// One replacement of each store's file for what the thread holds; the code of the first failure
// (what the failed store held is then forgotten, and its file keeps its old values).
LONG CommitLog(ThreadLog& log) {
  std::lock_guard<std::recursive_mutex> guard(g_mutex);
  std::vector<Op> ops;
  ops.swap(log.ops);
  LONG first = ERROR_SUCCESS;
  for (Hive hive : {Hive::User, Hive::Machine}) {
    if (std::none_of(ops.begin(), ops.end(), [&](const Op& op) { return op.hive == hive; })) continue;
    const LONG err = WriteTree(hive, [&](RegKey& root, bool& changed) -> LONG {
      for (const Op& op : ops)
        if (op.hive == hive) ApplyOp(root, op, changed);  // one whose key another process deleted is void
      return ERROR_SUCCESS;
    });
    if (err != ERROR_SUCCESS && first == ERROR_SUCCESS) first = err;
  }
  return first;
}

// Every change of a store goes through here: written at once, or held for the thread's next write.
LONG Change(Op op) {
  if (g_bReadOnly || (!t_log.pGroup && !t_log.bDefer))
    return WriteTree(op.hive, [&](RegKey& root, bool& changed) -> LONG { return ApplyOp(root, op, changed); });
  if (!StoreWritable(op.hive)) return ERROR_ACCESS_DENIED;
  RegKey* root;
  // the file looked at afresh: what another process wrote meanwhile is what the change applies to
  LONG err = ReadTree(op.hive, root, nullptr, true);
  if (err != ERROR_SUCCESS) return err;
  bool changed = false;
  err = ApplyOp(*root, op, changed);
  if (err == ERROR_SUCCESS && changed) t_log.ops.push_back(std::move(op));
  return err;
}

LONG OpenOrCreate(HKEY hKey, LPCTSTR lpSubKey, REGSAM samDesired, bool create, HKEY* phkResult,
                  LPDWORD lpdwDisposition) {
  if (!phkResult) return ERROR_INVALID_PARAMETER;
  *phkResult = nullptr;
  Handle base;
  LONG err = Resolve(hKey, base);
  if (err != ERROR_SUCCESS) return err;
  KeyPath sub;
  err = SplitPath(lpSubKey, sub);
  if (err != ERROR_SUCCESS) return err;
  KeyPath full = base.path;
  full.insert(full.end(), sub.begin(), sub.end());
  if (full.size() > kMaxDepth) return ERROR_INVALID_PARAMETER;
  const REGSAM access = MapAccess(samDesired, base.hive);

  RegKey* root;
  err = ReadTree(base.hive, root);
  if (err != ERROR_SUCCESS) return err;
  RegKey* parent;
  err = KeyOf(base, root, parent);
  if (err != ERROR_SUCCESS) return err;
  DWORD disposition = REG_OPENED_EXISTING_KEY;
  if (!Walk(root, full)) {
    if (!create) return ERROR_FILE_NOT_FOUND;
    Op op{OpKind::MakeKey, base.hive, full};
    op.nBase = base.path.size();
    err = Change(std::move(op));
    if (err != ERROR_SUCCESS) return err;
    disposition = REG_CREATED_NEW_KEY;
  }
  if ((access & kWriteRights) && !StoreWritable(base.hive)) return ERROR_ACCESS_DENIED;
  if (lpdwDisposition) *lpdwDisposition = disposition;
  *phkResult = NewHandle(base.hive, std::move(full), access);
  return ERROR_SUCCESS;
}

LONG DeleteKeyImpl(HKEY hKey, LPCTSTR lpSubKey, bool tree) {
  Handle base;
  LONG err = Resolve(hKey, base);
  if (err != ERROR_SUCCESS) return err;
  KeyPath sub;
  err = SplitPath(lpSubKey, sub);
  if (err != ERROR_SUCCESS) return err;
  if (sub.empty() && base.predefined) return ERROR_ACCESS_DENIED;
  KeyPath full = base.path;
  full.insert(full.end(), sub.begin(), sub.end());
  Op op{OpKind::DeleteKey, base.hive, std::move(full)};
  op.nBase = base.path.size();
  op.bTree = tree;
  return Change(std::move(op));
}

}  // namespace

// ---- the Win32 calls -------------------------------------------------------------------------------

LONG RegCreateKeyEx(HKEY hKey, LPCTSTR lpSubKey, DWORD, LPTSTR, DWORD, REGSAM samDesired,
                    LPSECURITY_ATTRIBUTES, HKEY* phkResult, LPDWORD lpdwDisposition) {
  std::lock_guard<std::recursive_mutex> guard(g_mutex);
  return OpenOrCreate(hKey, lpSubKey, samDesired, true, phkResult, lpdwDisposition);
}

LONG RegCreateKey(HKEY hKey, LPCTSTR lpSubKey, HKEY* phkResult) {
  std::lock_guard<std::recursive_mutex> guard(g_mutex);
  return OpenOrCreate(hKey, lpSubKey, MAXIMUM_ALLOWED, true, phkResult, nullptr);
}

LONG RegOpenKeyEx(HKEY hKey, LPCTSTR lpSubKey, DWORD, REGSAM samDesired, HKEY* phkResult) {
  std::lock_guard<std::recursive_mutex> guard(g_mutex);
  return OpenOrCreate(hKey, lpSubKey, samDesired, false, phkResult, nullptr);
}

LONG RegOpenKey(HKEY hKey, LPCTSTR lpSubKey, HKEY* phkResult) {
  std::lock_guard<std::recursive_mutex> guard(g_mutex);
  return OpenOrCreate(hKey, lpSubKey, MAXIMUM_ALLOWED, false, phkResult, nullptr);
}

LONG RegCloseKey(HKEY hKey) {
  std::lock_guard<std::recursive_mutex> guard(g_mutex);
  if (hKey == HKEY_CURRENT_USER || hKey == HKEY_LOCAL_MACHINE || hKey == HKEY_CLASSES_ROOT)
    return ERROR_SUCCESS;
  return g_handles.erase(reinterpret_cast<std::uintptr_t>(hKey)) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

LONG RegQueryValueEx(HKEY hKey, LPCTSTR lpValueName, LPDWORD, LPDWORD lpType, LPBYTE lpData,
                     LPDWORD lpcbData) {
  std::lock_guard<std::recursive_mutex> guard(g_mutex);
  if (lpData && !lpcbData) return ERROR_INVALID_PARAMETER;
  Handle h;
  RegKey* key;
  LONG err = ReadKey(hKey, KEY_QUERY_VALUE, h, key);
  if (err != ERROR_SUCCESS) return err;
  const RegValue* v = key->FindValue(View(lpValueName));
  if (!v) return ERROR_FILE_NOT_FOUND;
  const DWORD type = v->type;
  const std::vector<BYTE>* data = &v->data;
  if (lpType) *lpType = type;
  if (lpcbData) {
    const DWORD size = static_cast<DWORD>(data->size());
    if (lpData) {
      if (*lpcbData < size) {
        *lpcbData = size;
        return ERROR_MORE_DATA;
      }
      if (size) std::memcpy(lpData, data->data(), size);
    }
    *lpcbData = size;
  }
  return ERROR_SUCCESS;
}

LONG RegSetValueEx(HKEY hKey, LPCTSTR lpValueName, DWORD, DWORD dwType, const BYTE* lpData, DWORD cbData) {
  std::lock_guard<std::recursive_mutex> guard(g_mutex);
  if (!lpData && cbData) return ERROR_INVALID_PARAMETER;
  const std::u16string_view name = View(lpValueName);
  if (name.size() > kMaxValueNameLength) return ERROR_INVALID_PARAMETER;
  std::vector<BYTE> data(lpData, lpData + cbData);
  Handle h;
  RegKey* key;
  LONG err = ReadKey(hKey, KEY_SET_VALUE, h, key, nullptr, true);
  if (err != ERROR_SUCCESS) return err;
  // Writing what is already stored costs no file write.
  if (const RegValue* v = key->FindValue(name); v && v->type == dwType && v->data == data &&
                                                 StoreWritable(h.hive))
    return ERROR_SUCCESS;
  Op op{OpKind::SetValue, h.hive, std::move(h.path)};
  op.name = std::u16string(name);
  op.type = dwType;
  op.data = std::move(data);
  return Change(std::move(op));
}

LONG RegDeleteValue(HKEY hKey, LPCTSTR lpValueName) {
  std::lock_guard<std::recursive_mutex> guard(g_mutex);
  Handle h;
  LONG err = Resolve(hKey, h);
  if (err != ERROR_SUCCESS) return err;
  if (!(h.access & KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
  Op op{OpKind::DeleteValue, h.hive, std::move(h.path)};
  op.name = std::u16string(View(lpValueName));
  return Change(std::move(op));
}

LONG RegQueryValue(HKEY hKey, LPCTSTR lpSubKey, LPTSTR lpData, LONG* lpcbData) {
  std::lock_guard<std::recursive_mutex> guard(g_mutex);
  if (lpData && !lpcbData) return ERROR_INVALID_PARAMETER;
  HKEY sub;
  LONG err = RegOpenKeyEx(hKey, lpSubKey, 0, KEY_QUERY_VALUE, &sub);
  if (err != ERROR_SUCCESS) return err;
  DWORD type = REG_SZ;
  DWORD cb = lpcbData ? static_cast<DWORD>(std::max<LONG>(*lpcbData, 0)) : 0;
  err = RegQueryValueEx(sub, nullptr, nullptr, &type, reinterpret_cast<LPBYTE>(lpData), lpcbData ? &cb : nullptr);
  RegCloseKey(sub);
  if (err == ERROR_FILE_NOT_FOUND) {  // an unset default value reads as the empty string
    if (lpcbData) {
      if (lpData && *lpcbData >= 2) lpData[0] = 0;
      else if (lpData) err = ERROR_MORE_DATA;
      *lpcbData = 2;
    }
    return err == ERROR_MORE_DATA ? err : ERROR_SUCCESS;
  }
  if (lpcbData) *lpcbData = static_cast<LONG>(cb);
  return err;
}

LONG RegSetValue(HKEY hKey, LPCTSTR lpSubKey, DWORD dwType, LPCTSTR lpData, DWORD) {
  std::lock_guard<std::recursive_mutex> guard(g_mutex);
  if (dwType != REG_SZ || !lpData) return ERROR_INVALID_PARAMETER;
  HKEY sub;
  LONG err = RegCreateKeyEx(hKey, lpSubKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &sub, nullptr);
  if (err != ERROR_SUCCESS) return err;
  const size_t len = WStrLen(lpData);
  err = RegSetValueEx(sub, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(lpData),
                      static_cast<DWORD>((len + 1) * sizeof(WCHAR)));
  RegCloseKey(sub);
  return err;
}

LONG RegDeleteKey(HKEY hKey, LPCTSTR lpSubKey) {
  std::lock_guard<std::recursive_mutex> guard(g_mutex);
  if (!lpSubKey) return ERROR_INVALID_PARAMETER;
  return DeleteKeyImpl(hKey, lpSubKey, false);
}

LONG RegDeleteTree(HKEY hKey, LPCTSTR lpSubKey) {
  std::lock_guard<std::recursive_mutex> guard(g_mutex);
  KeyPath sub;
  LONG err = SplitPath(lpSubKey, sub);
  if (err != ERROR_SUCCESS) return err;
  if (!sub.empty()) return DeleteKeyImpl(hKey, lpSubKey, true);
  Handle h;
  err = Resolve(hKey, h);
  if (err != ERROR_SUCCESS) return err;
  if (h.predefined) return ERROR_ACCESS_DENIED;  // never wipe a whole store
  return Change(Op{OpKind::EmptyKey, h.hive, std::move(h.path)});
}

LONG SHDeleteKey(HKEY hKey, LPCTSTR lpSubKey) { return RegDeleteTree(hKey, lpSubKey); }

LONG RegEnumKeyEx(HKEY hKey, DWORD dwIndex, LPTSTR lpName, LPDWORD lpcchName, LPDWORD, LPTSTR lpClass,
                  LPDWORD lpcchClass, FILETIME* lpftLastWriteTime) {
  std::lock_guard<std::recursive_mutex> guard(g_mutex);
  if (!lpName || !lpcchName) return ERROR_INVALID_PARAMETER;
  Handle h;
  RegKey* key;
  FileId id;
  LONG err = ReadKey(hKey, KEY_ENUMERATE_SUB_KEYS, h, key, &id);
  if (err != ERROR_SUCCESS) return err;
  if (dwIndex >= key->subkeys.size()) return ERROR_NO_MORE_ITEMS;
  const std::u16string& name = key->subkeys[dwIndex]->name;
  if (*lpcchName < name.size() + 1) return ERROR_MORE_DATA;
  std::copy(name.begin(), name.end(), lpName);
  lpName[name.size()] = 0;
  *lpcchName = static_cast<DWORD>(name.size());
  if (lpcchClass) {
    if (lpClass && *lpcchClass) lpClass[0] = 0;
    *lpcchClass = 0;
  }
  if (lpftLastWriteTime) *lpftLastWriteTime = FileTimeOf(id);
  return ERROR_SUCCESS;
}

LONG RegEnumKey(HKEY hKey, DWORD dwIndex, LPTSTR lpName, DWORD cchName) {
  DWORD cch = cchName;
  return RegEnumKeyEx(hKey, dwIndex, lpName, &cch, nullptr, nullptr, nullptr, nullptr);
}

LONG RegEnumValue(HKEY hKey, DWORD dwIndex, LPTSTR lpValueName, LPDWORD lpcchValueName, LPDWORD,
                  LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData) {
  std::lock_guard<std::recursive_mutex> guard(g_mutex);
  if (!lpValueName || !lpcchValueName || (lpData && !lpcbData)) return ERROR_INVALID_PARAMETER;
  Handle h;
  RegKey* key;
  LONG err = ReadKey(hKey, KEY_QUERY_VALUE, h, key);
  if (err != ERROR_SUCCESS) return err;
  if (dwIndex >= key->values.size()) return ERROR_NO_MORE_ITEMS;
  const RegValue& v = key->values[dwIndex];
  if (*lpcchValueName < v.name.size() + 1) return ERROR_MORE_DATA;
  std::copy(v.name.begin(), v.name.end(), lpValueName);
  lpValueName[v.name.size()] = 0;
  *lpcchValueName = static_cast<DWORD>(v.name.size());
  if (lpType) *lpType = v.type;
  if (lpcbData) {
    const DWORD size = static_cast<DWORD>(v.data.size());
    if (lpData) {
      if (*lpcbData < size) {
        *lpcbData = size;
        return ERROR_MORE_DATA;
      }
      if (size) std::memcpy(lpData, v.data.data(), size);
    }
    *lpcbData = size;
  }
  return ERROR_SUCCESS;
}

LONG RegQueryInfoKey(HKEY hKey, LPTSTR lpClass, LPDWORD lpcchClass, LPDWORD, LPDWORD lpcSubKeys,
                     LPDWORD lpcbMaxSubKeyLen, LPDWORD lpcbMaxClassLen, LPDWORD lpcValues,
                     LPDWORD lpcbMaxValueNameLen, LPDWORD lpcbMaxValueLen, LPDWORD lpcbSecurityDescriptor,
                     FILETIME* lpftLastWriteTime) {
  std::lock_guard<std::recursive_mutex> guard(g_mutex);
  Handle h;
  RegKey* key;
  FileId id;
  LONG err = ReadKey(hKey, KEY_QUERY_VALUE, h, key, &id);
  if (err != ERROR_SUCCESS) return err;
  if (lpcchClass) {
    if (lpClass && *lpcchClass) lpClass[0] = 0;
    *lpcchClass = 0;
  }
  DWORD maxSub = 0, maxName = 0, maxData = 0;
  for (const auto& s : key->subkeys) maxSub = std::max<DWORD>(maxSub, static_cast<DWORD>(s->name.size()));
  for (const auto& v : key->values) {
    maxName = std::max<DWORD>(maxName, static_cast<DWORD>(v.name.size()));
    maxData = std::max<DWORD>(maxData, static_cast<DWORD>(v.data.size()));
  }
  if (lpcSubKeys) *lpcSubKeys = static_cast<DWORD>(key->subkeys.size());
  if (lpcbMaxSubKeyLen) *lpcbMaxSubKeyLen = maxSub;
  if (lpcbMaxClassLen) *lpcbMaxClassLen = 0;
  if (lpcValues) *lpcValues = static_cast<DWORD>(key->values.size());
  if (lpcbMaxValueNameLen) *lpcbMaxValueNameLen = maxName;
  if (lpcbMaxValueLen) *lpcbMaxValueLen = maxData;
  if (lpcbSecurityDescriptor) *lpcbSecurityDescriptor = 0;
  if (lpftLastWriteTime) *lpftLastWriteTime = FileTimeOf(id);
  return ERROR_SUCCESS;
}

LONG RegFlushKey(HKEY hKey) {
  std::lock_guard<std::recursive_mutex> guard(g_mutex);
  Handle h;
  const LONG err = Resolve(hKey, h);
  if (err != ERROR_SUCCESS) return err;
  return QRegistryCommitDeferred();
}

void QRegistrySetReadOnly(BOOL bReadOnly, PFN_REGISTRY_WRITE_DROPPED pfnReport) {
  std::lock_guard<std::recursive_mutex> guard(g_mutex);
  if (bReadOnly && !g_bReadOnly) QRegistryCommitDeferred();  // what was written before stays written
  g_bReadOnly = bReadOnly != FALSE;
  g_bDropReported = false;
  g_pfnDropReport = pfnReport;
  // What was changed in memory is forgotten when the store becomes writable again.
  if (!g_bReadOnly) g_cache.clear();
}

BOOL QRegistryIsReadOnly() { return g_bReadOnly ? TRUE : FALSE; }

void QRegistryDropCache() {
  std::lock_guard<std::recursive_mutex> guard(g_mutex);
  QRegistryCommitDeferred();  // a new process would find what was written outside a group
  g_cache.clear();
}

std::string QRegistryFolder() { return qreg::RegistryFolder(); }

// ---- read batches ------------------------------------------------------------------------------------

CRegistryReadBatch::CRegistryReadBatch() {
  std::lock_guard<std::recursive_mutex> guard(g_mutex);
  if (t_nReadBatches++ == 0) t_checked[0].clear(), t_checked[1].clear();
}

CRegistryReadBatch::~CRegistryReadBatch() {
  std::lock_guard<std::recursive_mutex> guard(g_mutex);
  --t_nReadBatches;
}

// ---- grouped writes ----------------------------------------------------------------------------------

void QRegistrySetStoreHook(RegistryStoreHook pfnHook) {
  std::lock_guard<std::recursive_mutex> guard(g_mutex);
  g_pfnStoreHook = pfnHook;
}

CRegistryWriteGroup::CRegistryWriteGroup() : m_pOuter(t_log.pGroup) {
  // An inner group joins the outer one: the outermost commits.
  if (!t_log.pGroup) t_log.pGroup = this;
}

CRegistryWriteGroup::~CRegistryWriteGroup() { Commit(); }

LONG CRegistryWriteGroup::Commit() {
  if (m_bDone || t_log.pGroup != this) {
    m_bDone = true;
    return ERROR_SUCCESS;
  }
  m_bDone = true;
  t_log.pGroup = nullptr;
  return CommitLog(t_log);
}

void QRegistryDeferWrites(BOOL bDefer) {
  std::lock_guard<std::recursive_mutex> guard(g_mutex);
  t_log.bDefer = bDefer != FALSE;
  if (!bDefer) QRegistryCommitDeferred();
}

BOOL QRegistryWritesDeferred() { return t_log.bDefer ? TRUE : FALSE; }

LONG QRegistryCommitDeferred() {
  if (t_log.ops.empty() || t_log.pGroup) return ERROR_SUCCESS;
  return CommitLog(t_log);
}
