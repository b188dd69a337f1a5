#pragma once
// Parse functions for single description elements, found by (parser name,
// parent tag name, element name).

#include <map>
#include <shared_mutex>
#include <string>

#include "XMLInterpreter.h"

class TEXMLParserMgr {
 public:
  static TEXMLParserMgr* Instance();
  static void Destroy();

  // True and stored when the key is new; false when it is taken (the first
  // function stays).
  bool RegisterXMLParseFunc(const std::string& parser, const std::string& parentTag, const std::string& curTag,
                            TEXMLParseFunc func);
  // Every entry of one parser name.
  void UnRegisterXMLParseFunc(const std::string& parser);
  void UnRegisterXMLParseFunc(const TEParserKey& key);
  void UnRegisterXMLParseFunc(const std::string& parser, const std::string& parentTag, const std::string& curTag);
  // The stored function or null.
  TEXMLParseFunc GetXMLParseFunc(const TEParserKey& key);
  TEXMLParseFunc GetXMLParseFunc(const std::string& parser, const std::string& parentTag, const std::string& curTag);

  TEXMLParserMgr(const TEXMLParserMgr&) = delete;
  TEXMLParserMgr& operator=(const TEXMLParserMgr&) = delete;

 private:
  TEXMLParserMgr() = default;
  std::shared_mutex m_lock;
  std::map<TEParserKey, TEXMLParseFunc> m_mapFunc;
};

// Registers a parse function when constructed (a module's static object).
class TEXMLParseFunReg {
 public:
  TEXMLParseFunReg(const char* parser, const char* parentTag, const char* curTag, TEXMLParseFunc func);
};
