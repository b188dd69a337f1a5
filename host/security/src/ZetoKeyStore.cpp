/*
 * Keeps a set of random master keys in a text file, one of them current, and hands out keys
 * derived from them by purpose and length. Lookups load the file on first use through Ensure,
 * while Rotate, MakeCurrent and ImportKeys reload it first so that they build on its latest state.
 * Impl holds the shared state behind one mutex, which the public methods take before they call
 * into it. Older masters stay in the set after a rotation, so what was made under their ids can
 * still be checked.
 */
#include "ZetoKeyStore.h"

#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <sstream>

#include "SecCrypto.h"
#include "SecFiles.h"
#include "SysConfReader.h"
#include "ZetoHostLog.h"
#include "ZetoSecErrors.h"

using zeto_sec::SecretString;

namespace {

const char* const kComp = "sec";
constexpr size_t kMasterLen = 32;

// Eight lowercase hex digits, the length NewKey gets from 4 random bytes: "0a1b2c3d" passes,
// "0A1B2C3D" does not.
bool ValidKeyId(const std::string& id) {
  if (id.size() != 8) return false;
  for (char c : id)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

// After a successful Parse, current names an entry of keys. Wiping happens in Clear, not on
// destruction, so a set that still holds masters must be cleared before it goes out of scope.
struct KeySet {
  std::string current;
  std::map<std::string, std::string> keys;  // id -> master bytes
  void Clear() {
    for (auto& kv : keys) zeto_sec::Wipe(kv.second);
    keys.clear();
    current.clear();
  }
};

// Parses key file text. 0 or ZETO_SEC_ERR_KEY_STORE.
int Parse(const std::string& text, KeySet& out, std::string& why) {
  // On failure out ends up empty and why holds a reason for the log. The reason gives at most a
  // line number, not the line's text, which may contain key material.
  out.Clear();
  std::istringstream in(text);
  std::string line;
  bool version = false;
  int lineNo = 0;
  while (std::getline(in, line)) {
    ++lineNo;
    std::string t = zeto_sec::Trim(line);
    // The raw line may hold a master key in hex; from here on only the trimmed copy is used, and
    // that is wiped in turn.
    zeto_sec::Wipe(line);
    if (t.empty() || t[0] == '#') continue;
    size_t eq = t.find('=');
    if (eq == std::string::npos) {
      why = "line " + std::to_string(lineNo) + " has no '='";
      zeto_sec::Wipe(t);
      out.Clear();
      return ZETO_SEC_ERR_KEY_STORE;
    }
    std::string name = zeto_sec::Trim(t.substr(0, eq));
    SecretString value(zeto_sec::Trim(t.substr(eq + 1)));
    zeto_sec::Wipe(t);
    if (name == "version") {
      if (value.str() != "1") {
        why = "unsupported version";
        out.Clear();
        return ZETO_SEC_ERR_KEY_STORE;
      }
      version = true;
    } else if (name == "current") {
      out.current = value.str();
    } else if (name.compare(0, 4, "key.") == 0) {
      std::string id = name.substr(4);
      std::string bytes;
      // A master of 32 bytes is written as 64 hex digits; one bad entry rejects the whole file
      // rather than dropping that key silently.
      if (!ValidKeyId(id) || !zeto_sec::FromHex(value.str(), bytes) || bytes.size() != kMasterLen) {
        zeto_sec::Wipe(bytes);
        why = "line " + std::to_string(lineNo) + " is not a valid key entry";
        out.Clear();
        return ZETO_SEC_ERR_KEY_STORE;
      }
      // Swap hands the bytes over instead of copying them. If an id appears twice, the later line
      // wins. Lines with other names are ignored.
      out.keys[id].swap(bytes);
    }
  }
  // Checked after the loop because the lines may come in any order: "current" normally stands
  // before the key it names. A missing "current" line fails here as well, since the empty id is
  // not a valid key id.
  if (!version || out.keys.empty() || out.keys.count(out.current) == 0) {
    why = !version ? "no version line" : out.keys.empty() ? "no keys" : "current key id not among the keys";
    out.Clear();
    return ZETO_SEC_ERR_KEY_STORE;
  }
  return ZETO_SEC_OK;
}

// Writes the form that Parse reads. The result holds all masters in hex, so callers put it into a
// SecretString.
std::string Format(const KeySet& ks) {
  std::string s =
      "# tolva install keys. Secret: keep this file mode 0600, never copy it into\n"
      "# logs, tickets or backups that others can read.\n"
      "version=1\ncurrent=" +
      ks.current + "\n";
  for (const auto& kv : ks.keys) {
    std::string hex = zeto_sec::ToHex(kv.second);
    s += "key." + kv.first + "=" + hex + "\n";
    zeto_sec::Wipe(hex);
  }
  return s;
}

int NewKey(KeySet& ks, std::string& id) {
  // Looks for an id that is not taken, because storing under a used id would replace that master,
  // and the keys derived from it could not be made again.
  for (int attempt = 0; attempt < 16; ++attempt) {
    std::string idBytes;
    if (!zeto_sec::RandomBytes(idBytes, 4)) return ZETO_SEC_ERR_CRYPTO;
    id = zeto_sec::ToHex(idBytes);
    if (ks.keys.count(id) == 0) break;
  }
  std::string master;
  if (!zeto_sec::RandomBytes(master, kMasterLen)) return ZETO_SEC_ERR_CRYPTO;
  // The other masters stay in the set; only the current id moves. Nothing reaches the file until
  // the caller writes it.
  ks.keys[id].swap(master);
  ks.current = id;
  return ZETO_SEC_OK;
}

// What tells one state of the key file from the next: a rotation by another
// process replaces the file.
struct FileStamp {
  // No real file has size -1, so a missing file differs from any existing one, while two stamps of
  // a missing file are equal.
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = -1;
  int64_t mtimeNs = 0;
  bool operator==(const FileStamp& o) const {
    return dev == o.dev && ino == o.ino && size == o.size && mtimeNs == o.mtimeNs;
  }
};

FileStamp StampOf(const std::string& path) {
  FileStamp f;
  struct stat st;
  if (::stat(path.c_str(), &st) == 0) {
    f.dev = st.st_dev;
    f.ino = st.st_ino;
    f.size = st.st_size;
    // Seconds and nanoseconds in one number, so that two changes within the same second can
    // differ: 2 s and 5 ns give 2000000005.
    f.mtimeNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  }
  return f;
}

}  // namespace

// The methods here do not lock; the caller must hold mutex. They must not call public methods that
// lock, as std::mutex cannot be taken twice by one thread.
struct ZetoKeyStore::Impl {
  std::mutex mutex;
  std::string path;  // empty: DefaultPath()
  bool loaded = false;
  std::chrono::steady_clock::time_point lastLoad;
  FileStamp stamp;  // the file as it was when last read or written
  KeySet keys;
  // Derived keys by "<id>/<purpose>/<length>": derivation runs once per key
  // and purpose, not on every token check.
  std::map<std::string, std::string> derived;

  // Bumped whenever the keys in use may change (another file, a rotation,
  // Forget), so that what was made under the old ones is made anew.
  std::atomic<uint64_t> generation{1};

  // The derived keys go together with the masters, otherwise the cache would go on serving keys
  // from a set no longer in use. The path is kept. As Load calls this too, a reload raises the
  // generation even when the file is unchanged.
  void ClearAll() {
    generation.fetch_add(1, std::memory_order_relaxed);
    keys.Clear();
    for (auto& kv : derived) zeto_sec::Wipe(kv.second);
    derived.clear();
    loaded = false;
  }

  int Derive(const std::string& id, const std::string& purpose, size_t len, std::string& out) {
    // Id "0a1b2c3d", purpose "mail" and length 32 give "0a1b2c3d/mail/32". The id has a fixed
    // length and the number comes last, so a slash within the purpose cannot make two slots
    // collide.
    const std::string slot = id + "/" + purpose + "/" + std::to_string(len);
    auto it = derived.find(slot);
    if (it != derived.end()) {
      out = it->second;
      return ZETO_SEC_OK;
    }
    auto k = keys.keys.find(id);
    if (k == keys.keys.end()) return ZETO_SEC_ERR_UNKNOWN_KEY;
    std::string d;
    if (!zeto_sec::DeriveKey(k->second, purpose, len, d)) return ZETO_SEC_ERR_CRYPTO;
    // The caller gets a copy; the swap then moves the derived bytes into the cache.
    out = d;
    derived[slot].swap(d);
    return ZETO_SEC_OK;
  }

  std::string Path() const { return path.empty() ? ZetoKeyStore::DefaultPath() : path; }

  // Reads the file; creates it when it does not exist and create is set.
  int Load(bool create) {
    const std::string p = Path();
    if (p.empty()) {
      ZetoHostLog(ZETO_HLOG_ERROR, kComp, "no key file: set TOLVA_KEY_FILE or APP_ROOT");
      return ZETO_SEC_ERR_KEY_STORE;
    }
    SecretString text;
    unsigned mode = 0;
    // Taken before the read: a change after it shows as a different stamp.
    FileStamp before = StampOf(p);
    int rc = zeto_sec::ReadSecretFile(p, text.str(), true, &mode);
    // Only a file that does not exist is created. Any other read error is reported below, so an
    // unreadable file is not replaced by new keys.
    if (rc == ENOENT && create) {
      KeySet fresh;
      std::string id;
      int nk = NewKey(fresh, id);
      if (nk != 0) return nk;
      SecretString content(Format(fresh));
      // EEXIST means that another process created the file in the meantime. That is no error: its
      // keys are read below and the ones made here are dropped.
      int wr = zeto_sec::WriteSecretFile(p, content.str(), true);
      fresh.Clear();
      if (wr == 0) {
        ZetoHostLog(ZETO_HLOG_INFO, kComp, "created key file %s with key id %s", p.c_str(), id.c_str());
      } else if (wr != EEXIST) {
        ZetoHostLog(ZETO_HLOG_ERROR, kComp, "cannot create key file %s: %s", p.c_str(), std::strerror(wr));
        return ZETO_SEC_ERR_KEY_STORE;
      }
      // The first stamp described a missing file. Stamp and text are taken again, so that this
      // process uses what the file holds, whoever wrote it.
      before = StampOf(p);
      rc = zeto_sec::ReadSecretFile(p, text.str(), true, &mode);
    }
    if (rc == EPERM) {
      ZetoHostLog(ZETO_HLOG_ERROR, kComp, "key file %s may be read by others (mode %03o): refused; chmod 600 it",
                  p.c_str(), mode);
      return ZETO_SEC_ERR_KEY_STORE;
    }
    if (rc != 0) {
      ZetoHostLog(ZETO_HLOG_ERROR, kComp, "cannot read key file %s: %s", p.c_str(), std::strerror(rc));
      return ZETO_SEC_ERR_KEY_STORE;
    }
    std::string why;
    // Parsed aside and taken over only once all checks have passed: a failed Load leaves the keys
    // in use and the generation as they were.
    KeySet parsed;
    int pr = Parse(text.str(), parsed, why);
    if (pr != 0) {
      ZetoHostLog(ZETO_HLOG_ERROR, kComp, "key file %s is damaged: %s", p.c_str(), why.c_str());
      return pr;
    }
    // Must come before the swaps, or it would wipe the new keys. It also means that parsed
    // receives empty members and holds no old masters when it is destroyed.
    ClearAll();
    lastLoad = std::chrono::steady_clock::now();
    stamp = before;
    keys.current.swap(parsed.current);
    keys.keys.swap(parsed.keys);
    loaded = true;
    return ZETO_SEC_OK;
  }

  // The first use may create the key file. Once loaded, the file is not looked at again here;
  // DeriveFor does that when it meets an id it does not know.
  int Ensure() { return loaded ? ZETO_SEC_OK : Load(true); }

  int Save() {
    SecretString content(Format(keys));
    int wr = zeto_sec::WriteSecretFile(Path(), content.str(), false);
    if (wr != 0) {
      ZetoHostLog(ZETO_HLOG_ERROR, kComp, "cannot write key file %s: %s", Path().c_str(), std::strerror(wr));
      return ZETO_SEC_ERR_KEY_STORE;
    }
    // Without the new stamp, DeriveFor would take this process's own write for a change made by
    // another one and read the file again.
    stamp = StampOf(Path());
    return ZETO_SEC_OK;
  }
};

ZetoKeyStore::ZetoKeyStore() : m_impl(new Impl) {}
ZetoKeyStore::~ZetoKeyStore() { m_impl->ClearAll(); }

ZetoKeyStore& ZetoKeyStore::Instance() {
  static ZetoKeyStore* store = new ZetoKeyStore();  // lives to process end
  return *store;
}

// The environment variable wins over the setting, and the setting over the built-in place. With
// APP_ROOT "/opt/app" the setting "conf/a.key" gives "/opt/app/conf/a.key", while one starting
// with '/' is used unchanged. An empty result, when nothing is configured, makes Load fail.
std::string ZetoKeyStore::DefaultPath() {
  const char* env = std::getenv("TOLVA_KEY_FILE");
  if (env != nullptr && *env != '\0') return env;
  std::string root;
  if (const char* r = std::getenv("APP_ROOT")) root = r;
  if (!root.empty() && root.back() != '/') root += '/';
  std::string conf = ZETOcommon::SysConfReader::Instance()->getText("security/keyFile");
  if (!conf.empty()) return conf[0] == '/' ? conf : root + conf;
  if (root.empty()) return std::string();
  return root + "etc/keys/tolva.key";
}

// Only drops the old keys; the new file is read at the next use. An empty path goes back to
// DefaultPath().
void ZetoKeyStore::SetPath(const std::string& path) {
  std::lock_guard<std::mutex> lock(m_impl->mutex);
  m_impl->ClearAll();
  m_impl->path = path;
}

std::string ZetoKeyStore::GetPath() const {
  std::lock_guard<std::mutex> lock(m_impl->mutex);
  return m_impl->Path();
}

// Empty unless SetPath gave a path, whereas GetPath also resolves the default.
std::string ZetoKeyStore::ExplicitPath() const {
  std::lock_guard<std::mutex> lock(m_impl->mutex);
  return m_impl->path;
}

int ZetoKeyStore::Init() {
  std::lock_guard<std::mutex> lock(m_impl->mutex);
  return m_impl->Load(true);
}

int ZetoKeyStore::Rotate(std::string& newKeyId) {
  std::lock_guard<std::mutex> lock(m_impl->mutex);
  int rc = m_impl->Load(true);  // the file's latest state, not a stale copy
  if (rc != 0) return rc;
  std::string old = m_impl->keys.current;
  rc = NewKey(m_impl->keys, newKeyId);
  if (rc == 0) rc = m_impl->Save();
  // The new key may exist in memory alone. Dropping everything makes the next call read the file
  // again, so that nothing is derived from a master that was not saved.
  if (rc != 0) {
    m_impl->ClearAll();
    return rc;
  }
  // Load has raised the number already, but Generation() reads it without the lock and may have
  // been called between that and the change of key.
  m_impl->generation.fetch_add(1, std::memory_order_relaxed);
  ZetoHostLog(ZETO_HLOG_INFO, kComp, "key file %s: current key %s replaces %s", m_impl->Path().c_str(),
              newKeyId.c_str(), old.c_str());
  return ZETO_SEC_OK;
}

int ZetoKeyStore::MakeCurrent(const std::string& keyId) {
  if (!ValidKeyId(keyId)) return ZETO_SEC_ERR_UNKNOWN_KEY;
  std::lock_guard<std::mutex> lock(m_impl->mutex);
  // A missing file is an error here: a newly created one could not contain the wanted id.
  int rc = m_impl->Load(false);  // the file's latest state
  if (rc != 0) return rc;
  if (m_impl->keys.keys.count(keyId) == 0) return ZETO_SEC_ERR_UNKNOWN_KEY;
  const std::string old = m_impl->keys.current;
  if (old == keyId) return ZETO_SEC_OK;
  m_impl->keys.current = keyId;
  rc = m_impl->Save();
  if (rc != 0) {
    m_impl->ClearAll();
    return rc;
  }
  m_impl->generation.fetch_add(1, std::memory_order_relaxed);
  ZetoHostLog(ZETO_HLOG_INFO, kComp, "key file %s: current key %s again (was %s)", m_impl->Path().c_str(),
              keyId.c_str(), old.c_str());
  return ZETO_SEC_OK;
}

// Adds the masters of another key file under their own ids and leaves the local current key as it
// is. With local ids A and B and a file holding B and C, only C is added and added becomes 1.
int ZetoKeyStore::ImportKeys(const std::string& otherKeyFile, int& added) {
  added = 0;
  SecretString text;
  int rc = zeto_sec::ReadSecretFile(otherKeyFile, text.str(), true);
  if (rc != 0) {
    ZetoHostLog(ZETO_HLOG_ERROR, kComp, "cannot read key file %s: %s", otherKeyFile.c_str(),
                rc == EPERM ? "readable by others" : std::strerror(rc));
    return ZETO_SEC_ERR_KEY_STORE;
  }
  KeySet other;
  std::string why;
  if (Parse(text.str(), other, why) != 0) {
    ZetoHostLog(ZETO_HLOG_ERROR, kComp, "key file %s is damaged: %s", otherKeyFile.c_str(), why.c_str());
    return ZETO_SEC_ERR_KEY_STORE;
  }
  std::lock_guard<std::mutex> lock(m_impl->mutex);
  rc = m_impl->Load(true);
  if (rc != 0) {
    other.Clear();
    return rc;
  }
  for (auto& kv : other.keys) {
    // The local master always stays. An entry with the same id and the same bytes is passed over
    // silently; different bytes only cause a warning, because replacing the local key would
    // invalidate what was made with it.
    auto it = m_impl->keys.keys.find(kv.first);
    if (it == m_impl->keys.keys.end()) {
      m_impl->keys.keys[kv.first] = kv.second;
      ++added;
    } else if (!zeto_sec::ConstantTimeEqual(it->second, kv.second)) {
      ZetoHostLog(ZETO_HLOG_WARN, kComp, "key %s of %s differs from the local key of that id: not imported",
                  kv.first.c_str(), otherKeyFile.c_str());
    }
  }
  other.Clear();
  rc = added > 0 ? m_impl->Save() : ZETO_SEC_OK;
  if (rc == 0 && added > 0)
    ZetoHostLog(ZETO_HLOG_INFO, kComp, "imported %d key(s) from %s", added, otherKeyFile.c_str());
  return rc;
}

int ZetoKeyStore::CurrentKeyId(std::string& keyId) {
  std::lock_guard<std::mutex> lock(m_impl->mutex);
  int rc = m_impl->Ensure();
  if (rc == 0) keyId = m_impl->keys.current;
  return rc;
}

// Ids come in sorted order. An empty list means that the keys could not be loaded, as a loaded set
// has at least one.
std::vector<std::string> ZetoKeyStore::KeyIds() {
  std::lock_guard<std::mutex> lock(m_impl->mutex);
  std::vector<std::string> ids;
  if (m_impl->Ensure() != 0) return ids;
  for (const auto& kv : m_impl->keys.keys) ids.push_back(kv.first);
  return ids;
}

int ZetoKeyStore::DeriveCurrent(const std::string& purpose, size_t len, std::string& keyId, std::string& key) {
  std::lock_guard<std::mutex> lock(m_impl->mutex);
  int rc = m_impl->Ensure();
  if (rc != 0) return rc;
  // Id and key are taken under one lock, so they belong together even if another thread rotates at
  // the same time.
  keyId = m_impl->keys.current;
  return m_impl->Derive(keyId, purpose, len, key);
}

int ZetoKeyStore::DeriveFor(const std::string& keyId, const std::string& purpose, size_t len, std::string& key) {
  if (!ValidKeyId(keyId)) return ZETO_SEC_ERR_UNKNOWN_KEY;
  std::lock_guard<std::mutex> lock(m_impl->mutex);
  int rc = m_impl->Ensure();
  if (rc != 0) return rc;
  if (m_impl->keys.keys.count(keyId) == 0) {
    // Another process may have rotated or imported keys since we read the
    // file. Texts under foreign ids must not make every call read the file:
    // within a second of the last read only a changed file is read again.
    if (std::chrono::steady_clock::now() - m_impl->lastLoad < std::chrono::seconds(1) &&
        StampOf(m_impl->Path()) == m_impl->stamp)
      return ZETO_SEC_ERR_UNKNOWN_KEY;
    // Reached when the last read is at least a second old or the stamp has changed. The file is
    // not created for the sake of an unknown id. If the id is still absent after the reload,
    // Derive reports it.
    rc = m_impl->Load(false);
    if (rc != 0) return rc;
  }
  return m_impl->Derive(keyId, purpose, len, key);
}

// Callers compare this with a number they noted earlier; a difference means that what they made
// from the keys must be made anew. Relaxed order is enough for a plain change count, which gives
// no access to other data.
uint64_t ZetoKeyStore::Generation() const { return m_impl->generation.load(std::memory_order_relaxed); }

void ZetoKeyStore::Forget() {
  std::lock_guard<std::mutex> lock(m_impl->mutex);
  m_impl->ClearAll();
}
