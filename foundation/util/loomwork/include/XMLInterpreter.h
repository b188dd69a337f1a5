#pragma once
// The interpreter of a finished description tree, and the parse-function
// key and parameter types that interpreters hand single elements with.

#include <string>

class XMLTag;

// Base of the parameter objects handed to parse functions.
class TEParserPara {
 public:
  virtual ~TEParserPara() = default;
};

// (parser name, parent tag name, current tag name), ordered field by field.
class TEParserKey {
 public:
  TEParserKey() = default;
  TEParserKey(const std::string& parser, const std::string& parentTag, const std::string& curTag)
      : m_strParser(parser), m_strParentTag(parentTag), m_strCurTag(curTag) {}
  TEParserKey(const TEParserKey&) = default;
  TEParserKey& operator=(const TEParserKey&) = default;

  bool operator==(const TEParserKey& o) const {
    return m_strParser == o.m_strParser && m_strParentTag == o.m_strParentTag && m_strCurTag == o.m_strCurTag;
  }
  bool operator!=(const TEParserKey& o) const { return !(*this == o); }
  bool operator<(const TEParserKey& o) const {
    if (m_strParser != o.m_strParser) return m_strParser < o.m_strParser;
    if (m_strParentTag != o.m_strParentTag) return m_strParentTag < o.m_strParentTag;
    return m_strCurTag < o.m_strCurTag;
  }

  std::string m_strParser;
  std::string m_strParentTag;
  std::string m_strCurTag;
};

// A parse function for one element; 0 for success.
typedef int (*TEXMLParseFunc)(const XMLTag& tag, TEParserPara* para);

class XMLInterpreter {
 public:
  // Interprets the children of the tag; 0 for success.
  virtual int InterpretXMLTag(const XMLTag& tag) = 0;
  virtual ~XMLInterpreter() = default;
  virtual bool IsSupportReload() { return false; }

  // Runs the parse function registered for the key: its result, or 0 when
  // none is registered.
  int AppXMLParseFunc(const TEParserKey& key, const XMLTag& tag, TEParserPara* para);
};
