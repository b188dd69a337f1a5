/*
 * Keeps the deployment settings as one JSON tree for the whole process and answers lookups from
 * it. The first use of the instance loads the built-in defaults and then tries the file. A loaded
 * file replaces the tree as a whole and is not merged with the defaults, so several getters carry
 * their own fallback for a missing member. Loading takes the lock exclusively and lookups share
 * it; the helpers return pointers into the tree, valid only while that lock is held, and callers
 * receive copies.
 */
#include "SysConfReader.h"

#include <cstdlib>
#include <fstream>
#include <json/json.h>
#include <sstream>

#include "ZetoHostLog.h"

namespace ZETOcommon {

namespace {

const char* kDefaultDeployment = R"({
  "system": {
    "serviceIP": "127.0.0.1",
    "southIP": "",
    "maintenanceIP": "127.0.0.1",
    "localMaintenanceIP": "127.0.0.1"
  },
  "language": "en_US",
  "nats": { "url": "tls://127.0.0.1:4222" },
  "web": { "bind": "127.0.0.1", "port": 0 },
  "dataDir": "var/db",
  "databases": {
    "*": [ { "type": "sqlite", "user": "", "password": "", "serverName": "", "serviceName": "",
             "accessHost": "", "accessPort": 0, "lib": "" } ]
  },
  "processes": {}
})";

bool Parse(const std::string& text, Json::Value& root, std::string& err) {
  Json::CharReaderBuilder builder;
  builder["collectComments"] = false;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  return reader->parse(text.data(), text.data() + text.size(), &root, &err);
}

// Treats a variable that is unset and one that is set but empty alike.
std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v != nullptr ? v : "";
}

// The checks come first because JsonCpp does not allow a lookup by name on a value that is neither
// an object nor null; here a wrong kind just counts as missing.
const Json::Value* Member(const Json::Value& obj, const char* name) {
  if (!obj.isObject() || !obj.isMember(name)) return nullptr;
  return &obj[name];
}

// The value at a '/'-separated path of member names below root, or null.
const Json::Value* At(const Json::Value& root, const std::string& path) {
  // For "nats/url" the first pass finds the slash at 4 and steps into "nats", the second starts at
  // 5, finds no slash, looks up "url" and stops. A missing name on the way makes `v` null and ends
  // the walk.
  const Json::Value* v = &root;
  size_t start = 0;
  while (v != nullptr && start <= path.size()) {
    size_t slash = path.find('/', start);
    std::string name = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    v = Member(*v, name.c_str());
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  return v;
}

// Whole numbers become their decimal text, so a port may be written as 8080 or "8080". Null,
// fractions, objects and lists give an empty text, just like a missing member.
std::string Text(const Json::Value* v) {
  if (v == nullptr) return "";
  if (v->isString()) return v->asString();
  if (v->isIntegral()) return std::to_string(v->asLargestInt());
  return "";
}

// The entry of a database under "databases" (one object or a list of them),
// the "*" entry when it has none of its own; null without either.
const Json::Value* DbEntry(const Json::Value& root, const std::string& dbName) {
  const Json::Value* dbs = Member(root, "databases");
  if (dbs == nullptr) return nullptr;
  // An entry of its own hides "*" completely: a field it leaves out is not looked up in the
  // template.
  const Json::Value* entry = Member(*dbs, dbName.c_str());
  return entry != nullptr ? entry : Member(*dbs, "*");
}

}  // namespace

struct SysConfReader::Impl {
  Json::Value root;
  std::string path;
};

// The defaults go in first, because a failed LoadFromFile leaves the settings as they are.
// APP_CONF_FILE wins whenever it is set: if that file cannot be read, the one under APP_ROOT is
// not tried.
SysConfReader::SysConfReader() : m_impl(new Impl) {
  LoadDefaults();
  std::string path = Env("APP_CONF_FILE");
  if (path.empty()) {
    std::string root = Env("APP_ROOT");
    if (!root.empty()) path = root + "/etc/conf/tolva-deploy.json";
  }
  if (!path.empty() && LoadFromFile(path) != 0) {
    ZetoHostLog(ZETO_HLOG_WARN, "config", "deployment file %s not used; built-in defaults apply", path.c_str());
  }
}

SysConfReader::~SysConfReader() { delete m_impl; }

SysConfReader* SysConfReader::Instance() {
  // Never deleted, so destructors of other static objects can still read settings while the
  // process ends.
  static SysConfReader* instance = new SysConfReader();  // process lifetime
  return instance;
}

void SysConfReader::LoadDefaults() {
  Json::Value root;
  std::string err;
  Parse(kDefaultDeployment, root, err);
  std::unique_lock<std::shared_mutex> lock(m_mutex);
  m_impl->root = root;
  // The empty path is how callers such as ReadDeployFile recognise that no file is in use.
  m_impl->path.clear();
}

// Gives -1 when the file cannot be opened and -2 when its content is not a JSON object. Reading
// and parsing happen before the lock is taken, so lookups go on meanwhile and a bad file changes
// nothing.
int SysConfReader::LoadFromFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    ZetoHostLog(ZETO_HLOG_ERROR, "config", "deployment file %s cannot be opened", path.c_str());
    return -1;
  }
  std::stringstream ss;
  ss << in.rdbuf();
  Json::Value root;
  std::string err;
  if (!Parse(ss.str(), root, err) || !root.isObject()) {
    ZetoHostLog(ZETO_HLOG_ERROR, "config", "deployment file %s is not a JSON object: %s", path.c_str(), err.c_str());
    return -2;
  }
  // Tree and path change under one lock, so a single lookup never meets a half-replaced tree.
  std::unique_lock<std::shared_mutex> lock(m_mutex);
  m_impl->root = root;
  m_impl->path = path;
  return 0;
}

std::string SysConfReader::getConfFilePath() const {
  std::shared_lock<std::shared_mutex> lock(m_mutex);
  return m_impl->path;
}

bool SysConfReader::getValue(const std::string& path, Json::Value& out) const {
  std::shared_lock<std::shared_mutex> lock(m_mutex);
  const Json::Value* v = At(m_impl->root, path);
  if (v == nullptr) return false;
  // Copied while the lock is held, since a reload would invalidate a pointer into the tree. A
  // member that is present but null still counts as found.
  out = *v;
  return true;
}

std::string SysConfReader::getText(const std::string& path) const {
  std::shared_lock<std::shared_mutex> lock(m_mutex);
  return Text(At(m_impl->root, path));
}

std::string SysConfReader::getLocalSouthIP() const { return getText("system/southIP"); }
std::string SysConfReader::getLocalServiceIP() const { return getText("system/serviceIP"); }
std::string SysConfReader::getMaintenanceIPAddress() const { return getText("system/maintenanceIP"); }
std::string SysConfReader::getLocalMaintenanceIP() const { return getText("system/localMaintenanceIP"); }
std::string SysConfReader::getLanguage() const {
  std::string lang = getText("language");
  return lang.empty() ? "en_US" : lang;
}
std::string SysConfReader::getNatsUrl() const {
  // "nats.servers" (an array of URLs) names the nodes of a cluster; else
  // "nats.url", one URL (or an array, or URLs separated by commas).
  std::string urls;
  // One lock covers both members, so they come from the same tree. getText must not be called
  // below: it takes the same mutex, which a thread may not lock again while holding it.
  std::shared_lock<std::shared_mutex> lock(m_mutex);
  for (const char* member : {"nats/servers", "nats/url"}) {
    const Json::Value* v = At(m_impl->root, member);
    if (v != nullptr && v->isArray()) {
      // Empty entries are left out, so the list "A", "", "B" gives "A,B". An empty "nats.servers"
      // leaves `urls` empty and the loop goes on to "nats.url".
      for (const Json::Value& one : *v) {
        const std::string url = Text(&one);
        if (!url.empty()) urls += (urls.empty() ? "" : ",") + url;
      }
    } else {
      urls = Text(v);
    }
    if (!urls.empty()) break;
  }
  return urls.empty() ? "tls://127.0.0.1:4222" : urls;
}
std::string SysConfReader::getWebBindAddress() const {
  std::string bind = getText("web/bind");
  return bind.empty() ? "127.0.0.1" : bind;
}

// A port of 0 set for the process is the text "0", not empty, so it is kept and web.port is not
// consulted. Text that does not start with a number gives 0.
int SysConfReader::getWebPort(const std::string& processName) const {
  std::string port;
  if (!processName.empty()) port = getText("processes/" + processName + "/web/port");
  if (port.empty()) port = getText("web/port");
  return port.empty() ? 0 : std::atoi(port.c_str());
}

std::string SysConfReader::getDataDir() const {
  std::string dir = getText("dataDir");
  if (dir.empty()) dir = "var/db";
  // With APP_ROOT "/opt/app" the default becomes "/opt/app/var/db". Without APP_ROOT a relative
  // folder is returned as it is.
  if (dir[0] != '/') {
    std::string root = Env("APP_ROOT");
    if (!root.empty()) dir = root + (root.back() == '/' ? "" : "/") + dir;
  }
  return dir;
}

// Callers get an array in both cases: a single object is wrapped as a list of one, and an unknown
// database gives an empty array along with -1.
int SysConfReader::getDBInfo(const std::string& dbName, Json::Value& out) const {
  std::shared_lock<std::shared_mutex> lock(m_mutex);
  const Json::Value* entry = DbEntry(m_impl->root, dbName);
  if (entry == nullptr) {
    out = Json::Value(Json::arrayValue);
    return -1;
  }
  if (entry->isArray()) {
    out = *entry;
  } else {
    out = Json::Value(Json::arrayValue);
    out.append(*entry);
  }
  return 0;
}

// Read in place: every session a module opens resolves its database through
// these fields, so nothing of the configuration is copied for them.
std::string SysConfReader::DbField(const std::string& dbName, int index, const char* field) const {
  std::shared_lock<std::shared_mutex> lock(m_mutex);
  const Json::Value* entry = DbEntry(m_impl->root, dbName);
  // The negative test must come before the cast below, which would turn -1 into a huge unsigned
  // index.
  if (entry == nullptr || index < 0) return "";
  // An entry written as a plain object counts as a list of one, so only index 0 reaches its
  // fields.
  if (entry->isArray()) {
    if (static_cast<Json::ArrayIndex>(index) >= entry->size()) return "";
    entry = &(*entry)[static_cast<Json::ArrayIndex>(index)];
  } else if (index != 0) {
    return "";
  }
  return Text(Member(*entry, field));
}

std::string SysConfReader::getDBType(const std::string& n, int i) const { return DbField(n, i, "type"); }
std::string SysConfReader::getDBUserName(const std::string& n, int i) const { return DbField(n, i, "user"); }
std::string SysConfReader::getDBPassword(const std::string& n, int i) const { return DbField(n, i, "password"); }
std::string SysConfReader::getDBServerName(const std::string& n, int i) const { return DbField(n, i, "serverName"); }
std::string SysConfReader::getDBLib(const std::string& n, int i) const { return DbField(n, i, "lib"); }
std::string SysConfReader::getDBServiceName(const std::string& n, int i) const {
  return DbField(n, i, "serviceName");
}
std::string SysConfReader::getDBAccessHost(const std::string& n, int i) const { return DbField(n, i, "accessHost"); }
// Gives 0 when the port is missing, the same value the built-in defaults hold.
int SysConfReader::getDBAccessPort(const std::string& n, int i) const {
  std::string p = DbField(n, i, "accessPort");
  return p.empty() ? 0 : std::atoi(p.c_str());
}

ZETOMsg* ZETOMsg::instance() {
  static ZETOMsg msg;
  return &msg;
}

// Asks the reader each time, so a newly loaded file changes the language at once.
std::string ZETOMsg::getLanguage() const { return SysConfReader::Instance()->getLanguage(); }

}  // namespace ZETOcommon
