/*
 * Maps a triple of parser name, parent tag and current tag to a parse function, under a shared
 * mutex. The first function registered for a triple stays until it is removed. The overloads that
 * take three strings build a TEParserKey and pass on to the key versions. Keys sort by parser name
 * first, which lets one call remove a parser's functions in a single run.
 */
#include "TEXMLParserMgr.h"

#include <mutex>

#include "LoomTrace.h"
#include "ZetoSingleton.h"

namespace {
ZetoSingleton<TEXMLParserMgr> g_instance;

void TraceRemoved(const TEParserKey& k) {
  LOOM_TRACE(3, "UNRegister XML parse function: parser = \"%s\", parent_tag = \"%s\", cur_tag = \"%s\"\n",
             k.m_strParser.c_str(), k.m_strParentTag.c_str(), k.m_strCurTag.c_str());
}
}  // namespace

TEXMLParserMgr* TEXMLParserMgr::Instance() {
  return g_instance.Get([] { return new TEXMLParserMgr(); });
}

void TEXMLParserMgr::Destroy() { g_instance.Destroy(); }

bool TEXMLParserMgr::RegisterXMLParseFunc(const std::string& parser, const std::string& parentTag,
                                          const std::string& curTag, TEXMLParseFunc func) {
  std::unique_lock<std::shared_mutex> l(m_lock);
  // emplace leaves an existing entry untouched, so its result doubles as the duplicate check.
  if (!m_mapFunc.emplace(TEParserKey(parser, parentTag, curTag), func).second) {
    LOOM_TRACE(0,
               "Register XML parse function more than once: parser = \"%s\", parent_tag = \"%s\", cur_tag = \"%s\"\n",
               parser.c_str(), parentTag.c_str(), curTag.c_str());
    return false;
  }
  return true;
}

void TEXMLParserMgr::UnRegisterXMLParseFunc(const std::string& parser) {
  std::unique_lock<std::shared_mutex> l(m_lock);
  // Entries of one parser name are adjacent: remove that run.
  auto it = m_mapFunc.lower_bound(TEParserKey(parser, "", ""));
  // The whole name is compared, so removing "Foo" leaves the entries of "FooX" in place.
  while (it != m_mapFunc.end() && it->first.m_strParser == parser) {
    // Trace first: the key belongs to the map node that erase frees.
    TraceRemoved(it->first);
    it = m_mapFunc.erase(it);
  }
}

void TEXMLParserMgr::UnRegisterXMLParseFunc(const TEParserKey& key) {
  std::unique_lock<std::shared_mutex> l(m_lock);
  auto it = m_mapFunc.find(key);
  if (it == m_mapFunc.end()) return;
  TraceRemoved(it->first);
  m_mapFunc.erase(it);
}

void TEXMLParserMgr::UnRegisterXMLParseFunc(const std::string& parser, const std::string& parentTag,
                                            const std::string& curTag) {
  // No lock here, because the key version takes m_lock and it cannot be taken twice by one thread.
  UnRegisterXMLParseFunc(TEParserKey(parser, parentTag, curTag));
}

TEXMLParseFunc TEXMLParserMgr::GetXMLParseFunc(const TEParserKey& key) {
  std::shared_lock<std::shared_mutex> l(m_lock);
  auto it = m_mapFunc.find(key);
  // Null means nothing is registered; callers must test before calling.
  return it != m_mapFunc.end() ? it->second : nullptr;
}

TEXMLParseFunc TEXMLParserMgr::GetXMLParseFunc(const std::string& parser, const std::string& parentTag,
                                               const std::string& curTag) {
  return GetXMLParseFunc(TEParserKey(parser, parentTag, curTag));
}

TEXMLParseFunReg::TEXMLParseFunReg(const char* parser, const char* parentTag, const char* curTag, TEXMLParseFunc func) {
  if (TEXMLParserMgr* mgr = TEXMLParserMgr::Instance()) {
    // Null texts become "" because std::string cannot be built from null. The result is dropped,
    // so a duplicate shows up only in the trace.
    mgr->RegisterXMLParseFunc(parser ? parser : "", parentTag ? parentTag : "", curTag ? curTag : "", func);
  }
}
