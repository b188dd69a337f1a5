#pragma once
// A small XML reader: the first element of a file as a tree of elements with
// attributes and text (no entity decoding, double-quoted values only), and a
// file reader with three modes. Texts are counted strings on the frame's
// small-object pool.
#include <list>
#include <ostream>
#include <string>

namespace CCEASXml {

// A counted byte string: the empty string owns nothing; a non-empty one owns
// a pool block of length + 1 bytes rounded up to a multiple of 4.
class light_basic_string {
 public:
  light_basic_string() = default;
  light_basic_string(const char* text);         // NOLINT: converts like a text
  light_basic_string(const std::string& text);  // NOLINT
  light_basic_string(const light_basic_string& other);
  light_basic_string& operator=(const light_basic_string& other);
  light_basic_string& operator=(const std::string& text);
  ~light_basic_string();

  void assign(const char* data, size_t len);
  const char* c_str() const { return m_data; }
  size_t size() const { return m_len; }
  bool empty() const { return m_len == 0; }
  // Size of the owned block (0 for the empty string).
  size_t capacity_bytes() const { return m_len == 0 ? 0 : BlockSize(m_len); }
  std::string str() const { return std::string(m_data, m_len); }
  // Bytes over the common length, then the shorter first; 0 when equal.
  int compare(const char* text) const;

  static size_t BlockSize(size_t len) { return (len + 1 + 3) / 4 * 4; }

 private:
  char* m_data = const_cast<char*>(kEmpty);
  size_t m_len = 0;
  static const char kEmpty[1];
};

light_basic_string operator+(const light_basic_string& a, const std::string& b);
light_basic_string operator+(const std::string& a, const light_basic_string& b);

struct CXmlAttribute {
  light_basic_string name;
  light_basic_string value;
};

class CXmlDocument {
 public:
  CXmlDocument() = default;
  ~CXmlDocument();
  CXmlDocument(const CXmlDocument&) = delete;
  CXmlDocument& operator=(const CXmlDocument&) = delete;

  // Fills the document from the file; true when the file could be read,
  // whatever the parse gave (a parse error keeps what was read before it).
  bool load(const std::string& path);
  // The first attribute of that name, or null (with a diagnostic line).
  const CXmlAttribute* FindAttribute(const char* name) const;
  // The children, not owned by the copy.
  std::list<CXmlDocument*> Children() const { return children; }

  light_basic_string name;
  light_basic_string text;
  std::list<CXmlAttribute> attributes;
  std::list<CXmlDocument*> children;
};

void dumpTree(const CXmlDocument& element, std::ostream& out, unsigned depth);
// Mode 0: the whole file; mode 1: its second line (the file is removed);
// other modes: the second line of a little-endian UTF-16 file (removed).
bool readFileContent(const std::string& path, std::string& text, int mode);

}  // namespace CCEASXml
