// SNMPv3 user tables; keys are derived with net-snmp's key localisation.
#include <net-snmp/net-snmp-config.h>
// The rest of net-snmp after it.
#include <net-snmp/net-snmp-includes.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <vector>

#include "snmp_pp/usm_v3.h"

#include "securec.h"

namespace {

// Keeps SNMPv3 users in two tables, turns their pass phrases into keys bound to one engine, and
// stores boot counters per engine in a text file. One table maps a security name to protocols and
// pass phrases; the other maps an engine ID plus security name to finished keys. A lookup tries
// the finished keys first and, on a miss, derives them from the pass phrases and caches them, so
// replacing a named user must also drop its cached keys. One mutex guards both tables. The atomic
// v3MP pointer goes to the first instance with an acceptable engine ID.
std::atomic<v3MP*> g_instance{nullptr};

void Wipe(OctetStr& s) {
  // An empty string has no first byte to point at, hence the length test.
  if (s.len() != 0) SecureWipe(&s[0], s.len());
}

void Wipe(UsmUser& u) {
  Wipe(u.authKey);
  Wipe(u.privKey);
}

void Wipe(UsmUserNameTableEntry& e) {
  Wipe(e.authPassword);
  Wipe(e.privPassword);
}

bool HashOf(long authProtocol, const oid*& hash, size_t& hashLen) {
  switch (authProtocol) {
    case SNMP_AUTHPROTOCOL_HMACMD5:
      hash = usmHMACMD5AuthProtocol;
      hashLen = OID_LENGTH(usmHMACMD5AuthProtocol);
      return true;
    case SNMP_AUTHPROTOCOL_HMACSHA:
      hash = usmHMACSHA1AuthProtocol;
      hashLen = OID_LENGTH(usmHMACSHA1AuthProtocol);
      return true;
    default:
      return false;
  }
}

// Works in two steps: the pass phrase gives a master key ku, which is then hashed with the engine
// ID into kul. Both length variables go in as buffer capacity and come back as the bytes used.
bool Localize(const oid* hash, size_t hashLen, const OctetStr& pass, const OctetStr& engine, OctetStr& key) {
  u_char ku[SNMP_MAXBUF_SMALL];
  size_t kuLen = sizeof(ku);
  if (generate_Ku(hash, static_cast<u_int>(hashLen), pass.data(), pass.len(), ku, &kuLen) != SNMPERR_SUCCESS)
    return false;
  u_char kul[SNMP_MAXBUF_SMALL];
  size_t kulLen = sizeof(kul);
  const int rc = generate_kul(hash, static_cast<u_int>(hashLen), const_cast<u_char*>(engine.data()), engine.len(),
                              ku, kuLen, kul, &kulLen);
  // The master key fits every engine sharing this pass phrase, so it is wiped before rc is tested
  // and goes on both paths.
  SecureWipe(ku, sizeof(ku));
  if (rc != SNMPERR_SUCCESS) return false;
  key.set_data(kul, kulLen);
  SecureWipe(kul, sizeof(kul));
  return true;
}

std::string Hex(const OctetStr& s) {
  std::string out;
  char b[3];
  for (unsigned long i = 0; i < s.len(); ++i) {
    snprintf(b, sizeof(b), "%02x", s[i]);
    out += b;
  }
  return out;
}

}  // namespace

// Both keys are cleared first, so no old key survives a failure. The caller may use them only
// after true, since authKey can be filled before the privacy half fails.
bool USM::localize(long authProtocol, long privProtocol, const OctetStr& authPassword, const OctetStr& privPassword,
                   const OctetStr& engineID, OctetStr& authKey, OctetStr& privKey) {
  authKey = OctetStr();
  privKey = OctetStr();
  // Without authentication there is no hash to derive a privacy key with, so only the NONE/NONE
  // pair succeeds, with both keys empty.
  if (authProtocol == SNMP_AUTHPROTOCOL_NONE) return privProtocol == SNMP_PRIVPROTOCOL_NONE;
  const oid* hash = nullptr;
  size_t hashLen = 0;
  if (!HashOf(authProtocol, hash, hashLen)) return false;
  if (!Localize(hash, hashLen, authPassword, engineID, authKey)) return false;
  if (privProtocol == SNMP_PRIVPROTOCOL_NONE) return true;
  if (privProtocol != SNMP_PRIVPROTOCOL_DES && privProtocol != SNMP_PRIVPROTOCOL_AES128) return false;
  if (!Localize(hash, hashLen, privPassword, engineID, privKey)) return false;
  // An MD5 key is exactly 16 bytes; a SHA-1 key is 20, so its last four are dropped here.
  OctetStr sixteen(privKey.data(), 16);  // DES and AES-128 take the first 16 bytes
  Wipe(privKey);
  privKey = sixteen;
  Wipe(sixteen);
  return true;
}

// Takes no lock, so no other thread may still be using the tables.
USM::~USM() {
  for (auto& e : m_names) Wipe(*e.second);
  for (auto& e : m_localized) Wipe(e.second);
}

namespace {

// Unknown protocols are reported before bad pairs: NONE with DES passes the first two tests and
// ends as SNMPv3_USM_ERROR.
int CheckProtocols(long auth, long priv) {
  if (auth != SNMP_AUTHPROTOCOL_NONE && auth != SNMP_AUTHPROTOCOL_HMACMD5 && auth != SNMP_AUTHPROTOCOL_HMACSHA)
    return SNMPv3_USM_UNSUPPORTED_AUTHPROTOCOL;
  if (priv != SNMP_PRIVPROTOCOL_NONE && priv != SNMP_PRIVPROTOCOL_DES && priv != SNMP_PRIVPROTOCOL_AES128)
    return SNMPv3_USM_UNSUPPORTED_PRIVPROTOCOL;
  if (auth == SNMP_AUTHPROTOCOL_NONE && priv != SNMP_PRIVPROTOCOL_NONE) return SNMPv3_USM_ERROR;
  return SNMPv3_USM_OK;
}

}  // namespace

// Stores pass phrases rather than keys because no engine is known yet; find_localized derives the
// keys per engine later.
int USM::add_usm_user(const OctetStr& securityName, long authProtocol, long privProtocol,
                      const OctetStr& authPassword, const OctetStr& privPassword) {
  if (int rc = CheckProtocols(authProtocol, privProtocol); rc != SNMPv3_USM_OK) return rc;
  std::unique_ptr<UsmUserNameTableEntry> e(new UsmUserNameTableEntry());
  e->usmUserName = securityName;
  e->usmUserSecurityName = securityName;
  e->usmUserAuthProtocol = authProtocol;
  e->usmUserPrivProtocol = privProtocol;
  e->authPassword = authPassword;
  e->privPassword = privPassword;
  std::lock_guard<std::mutex> lock(m_mutex);
  auto& slot = m_names[securityName.bytes()];
  // A new name gets an empty slot from operator[], so only a replaced entry has anything to wipe.
  if (slot) Wipe(*slot);
  slot = std::move(e);
  // Users localised from the old pass phrases are stale now.
  for (auto it = m_localized.begin(); it != m_localized.end();) {
    if (it->first.second == securityName.bytes()) {
      Wipe(it->second);
      it = m_localized.erase(it);
    } else {
      ++it;
    }
  }
  return SNMPv3_USM_OK;
}

// Adds the user for one engine only and leaves the name table alone. Keys are derived before the
// lock is taken, so the slow hashing doesn't hold up other threads.
int USM::add_usm_user(const OctetStr& userName, const OctetStr& securityName, long authProtocol, long privProtocol,
                      const OctetStr& authPassword, const OctetStr& privPassword, const OctetStr& engineID) {
  if (int rc = CheckProtocols(authProtocol, privProtocol); rc != SNMPv3_USM_OK) return rc;
  UsmUser u;
  u.engineID = engineID;
  u.usmUserName = userName;
  u.usmUserSecurityName = securityName;
  u.authProtocol = authProtocol;
  u.privProtocol = privProtocol;
  if (!localize(authProtocol, privProtocol, authPassword, privPassword, engineID, u.authKey, u.privKey))
    return SNMPv3_USM_ERROR;
  std::lock_guard<std::mutex> lock(m_mutex);
  auto key = std::make_pair(engineID.bytes(), securityName.bytes());
  auto it = m_localized.find(key);
  // The old keys are wiped in place, as plain assignment could leave them behind in memory.
  if (it != m_localized.end()) Wipe(it->second);
  m_localized[key] = u;
  Wipe(u);
  return SNMPv3_USM_OK;
}

// The table keeps ownership. The pointer dies when add_usm_user replaces this name or the USM is
// destroyed.
const UsmUserNameTableEntry* USM::get_user(const OctetStr& securityName) {
  std::lock_guard<std::mutex> lock(m_mutex);
  auto it = m_names.find(securityName.bytes());
  return it == m_names.end() ? nullptr : it->second.get();
}

// Returns a heap copy that later table changes can't touch; the caller hands it back through
// free_user. It never derives keys, unlike find_localized.
UsmUser* USM::get_user(const OctetStr& engineID, const OctetStr& securityName) {
  std::lock_guard<std::mutex> lock(m_mutex);
  auto it = m_localized.find(std::make_pair(engineID.bytes(), securityName.bytes()));
  return it == m_localized.end() ? nullptr : new UsmUser(it->second);
}

// Nulls the caller's pointer, so a second call does nothing.
void USM::free_user(UsmUser*& user) {
  if (user == nullptr) return;
  Wipe(*user);
  delete user;
  user = nullptr;
}

// Drops cached keys only; named users stay, and find_localized can derive theirs again. An unknown
// engine is also OK.
int USM::remove_engine_id(const OctetStr& engineID) {
  std::lock_guard<std::mutex> lock(m_mutex);
  for (auto it = m_localized.begin(); it != m_localized.end();) {
    if (it->first.first == engineID.bytes()) {
      Wipe(it->second);
      it = m_localized.erase(it);
    } else {
      ++it;
    }
  }
  return SNMPv3_USM_OK;
}

// The lock is held from search to insert, so two threads can't derive the same user twice. The
// mutex isn't recursive: nothing called here may lock it, and localize doesn't.
bool USM::find_localized(const OctetStr& engineID, const OctetStr& securityName, UsmUser& out) {
  std::lock_guard<std::mutex> lock(m_mutex);
  auto it = m_localized.find(std::make_pair(engineID.bytes(), securityName.bytes()));
  if (it != m_localized.end()) {
    out = it->second;
    return true;
  }
  auto n = m_names.find(securityName.bytes());
  if (n == m_names.end()) return false;
  UsmUser u;
  u.engineID = engineID;
  u.usmUserName = n->second->usmUserName;
  u.usmUserSecurityName = securityName;
  u.authProtocol = n->second->usmUserAuthProtocol;
  u.privProtocol = n->second->usmUserPrivProtocol;
  if (!localize(u.authProtocol, u.privProtocol, n->second->authPassword, n->second->privPassword, engineID, u.authKey,
                u.privKey))
    return false;
  m_localized[std::make_pair(engineID.bytes(), securityName.bytes())] = u;
  out = u;
  Wipe(u);
  return true;
}

v3MP::v3MP(const OctetStr& engineID, unsigned int engineBoots, int& status)
    : m_engineID(engineID), m_boots(engineBoots), m_usm(new USM()) {
  // Lengths 5 to 32 are accepted. Outside them the object exists but is never registered as the
  // instance.
  if (engineID.len() < 5 || engineID.len() > 32) {
    status = SNMPv3_MP_ERROR;
    return;
  }
  v3MP* expected = nullptr;
  // Succeeds only while no instance is set; a later v3MP still gets an OK status but doesn't
  // replace the first.
  g_instance.compare_exchange_strong(expected, this);
  status = SNMPv3_MP_OK;
}

v3MP::~v3MP() {
  v3MP* self = this;
  // Clears the pointer only if it is this object, so destroying an unregistered one leaves the
  // current instance in place.
  g_instance.compare_exchange_strong(self, nullptr);
}

v3MP* v3MP::instance() { return g_instance.load(); }

// Returns 0 when found, -1 when the file can't be opened and -2 when no row matches; counter
// changes only on 0. A row is the engine ID in hex, then the count, such as "80001f 7".
int getBootCounter(const char* file, const OctetStr& engineID, unsigned int& counter) {
  std::ifstream in(file != nullptr ? file : "");
  if (!in) return -1;
  const std::string id = Hex(engineID);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream row(line);
    std::string hex;
    unsigned int boots = 0;
    if (row >> hex >> boots && hex == id) {
      counter = boots;
      return 0;
    }
  }
  return -2;
}

// Rewrites the whole list with this engine's row moved to the end. A file that doesn't exist yet
// just yields no old rows.
int saveBootCounter(const char* file, const OctetStr& engineID, unsigned int counter) {
  if (file == nullptr) return -1;
  const std::string id = Hex(engineID);
  std::vector<std::string> lines;
  {
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
      std::istringstream row(line);
      std::string hex;
      // Other engines' rows are kept word for word; blank lines are dropped.
      if (row >> hex && hex != id) lines.push_back(line);
    }
  }
  lines.push_back(id + " " + std::to_string(counter));
  const std::string tmp = std::string(file) + ".tmp";
  {
    std::ofstream out(tmp, std::ios::trunc);
    if (!out) return -1;
    for (const std::string& l : lines) out << l << "\n";
    // Flushing exposes a write error, such as a full disk, before the rename, so the old file
    // stays as it was.
    if (!out.flush()) return -1;
  }
  return std::rename(tmp.c_str(), file) == 0 ? 0 : -1;
}
