/*
 * Keeps a process-wide table from URL id to request path and timeout, loaded from a JSON file. A
 * load reads, parses and checks the whole file into a local table and swaps it in only when every
 * entry is valid, so a failed load leaves the former table in force. Lookups take the lock shared
 * and the swap takes it exclusively. Before the first load, lookups give an empty path and the
 * default timeout.
 */
#include "NETPUrlTable.h"

#include <json/json.h>

#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <sstream>
#include <string>

#include "ZetoHostLog.h"

namespace NETP {

namespace {

const char* const kLog = "netp";
// Both limits are in seconds.
constexpr int kDefaultTimeOut = 60;
constexpr int kMaxTimeOut = 3600;

struct UrlEntry {
  std::string url;
  int timeOut = kDefaultTimeOut;
};

std::shared_mutex g_tableMutex;
std::map<std::string, UrlEntry> g_table;

bool UsablePath(const std::string& path) {
  if (path.empty() || path[0] != '/') return false;
  // The unsigned type matters: with a signed char, bytes from 0x80 up would be negative and fail
  // the test for blanks and control characters.
  for (unsigned char c : path) {
    if (c <= 0x20 || c == 0x7F) return false;
  }
  return true;
}

}  // namespace

int LoadUrlJsonCfgFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    ZetoHostLog(ZETO_HLOG_ERROR, kLog, "URL table %s cannot be read", path.c_str());
    return URLTABLE_ERR_READ;
  }
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) {
    ZetoHostLog(ZETO_HLOG_ERROR, kLog, "URL table %s cannot be read", path.c_str());
    return URLTABLE_ERR_READ;
  }

  Json::CharReaderBuilder builder;
  // Refuses text after the document's closing brace, which the reader would otherwise ignore.
  builder["failIfExtra"] = true;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  Json::Value root;
  std::string errors;
  const std::string doc = text.str();
  if (!reader->parse(doc.data(), doc.data() + doc.size(), &root, &errors)) {
    ZetoHostLog(ZETO_HLOG_ERROR, kLog, "URL table %s is not JSON: %s", path.c_str(), errors.c_str());
    return URLTABLE_ERR_FORMAT;
  }
  if (!root.isObject() || !root.isMember("urls") || !root["urls"].isObject()) {
    ZetoHostLog(ZETO_HLOG_ERROR, kLog, "URL table %s has no \"urls\" object", path.c_str());
    return URLTABLE_ERR_FORMAT;
  }

  std::map<std::string, UrlEntry> table;
  const Json::Value& urls = root["urls"];
  for (const auto& id : urls.getMemberNames()) {
    const Json::Value& v = urls[id];
    UrlEntry entry;
    // Stays null for an entry that is neither a string nor an object with a string "url", and the
    // test below then rejects the file.
    const Json::Value* url = nullptr;
    if (v.isString()) {
      url = &v;
    } else if (v.isObject() && v.isMember("url") && v["url"].isString()) {
      url = &v["url"];
      if (v.isMember("timeout")) {
        const Json::Value& t = v["timeout"];
        // isInt comes first because asInt throws on values it cannot convert. 1 and 3600 pass; 0
        // and 3601 fail the whole load.
        if (!t.isInt() || t.asInt() < 1 || t.asInt() > kMaxTimeOut) {
          ZetoHostLog(ZETO_HLOG_ERROR, kLog, "URL table %s: timeout of \"%s\" is not 1..%d seconds", path.c_str(),
                      id.c_str(), kMaxTimeOut);
          return URLTABLE_ERR_FORMAT;
        }
        entry.timeOut = t.asInt();
      }
    }
    if (url == nullptr || id.empty() || !UsablePath(url->asString())) {
      ZetoHostLog(ZETO_HLOG_ERROR, kLog, "URL table %s: entry \"%s\" has no usable \"url\" path", path.c_str(),
                  id.c_str());
      return URLTABLE_ERR_FORMAT;
    }
    entry.url = url->asString();
    table[id] = entry;
  }

  // Taken after the parsing so that lookups wait just for the swap. Being declared after table,
  // the lock is released before the old entries are freed.
  std::unique_lock<std::shared_mutex> lock(g_tableMutex);
  g_table.swap(table);
  ZetoHostLog(ZETO_HLOG_INFO, kLog, "URL table %s loaded: %zu ids", path.c_str(), g_table.size());
  return URLTABLE_OK;
}

// Returns a copy, since a reference into the table could dangle after the next load.
std::string GetUrlByUrlID(const std::string& urlId) {
  std::shared_lock<std::shared_mutex> lock(g_tableMutex);
  auto it = g_table.find(urlId);
  return it == g_table.end() ? std::string() : it->second.url;
}

int GetTimeOutByUrlID(const std::string& urlId) {
  std::shared_lock<std::shared_mutex> lock(g_tableMutex);
  auto it = g_table.find(urlId);
  return it == g_table.end() ? kDefaultTimeOut : it->second.timeOut;
}

}  // namespace NETP
