#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "CCEASXml.h"
#include "PlinthMemory.h"
#include "ZetoOutputString.h"
#include "cstr_util.h"

namespace CCEASXml {

const char light_basic_string::kEmpty[1] = {'\0'};

light_basic_string::light_basic_string(const char* text) { assign(text, text == nullptr ? 0 : std::strlen(text)); }
light_basic_string::light_basic_string(const std::string& text) { assign(text.data(), text.size()); }
light_basic_string::light_basic_string(const light_basic_string& other) { assign(other.m_data, other.m_len); }

light_basic_string& light_basic_string::operator=(const light_basic_string& other) {
  if (this != &other) assign(other.m_data, other.m_len);
  return *this;
}

light_basic_string& light_basic_string::operator=(const std::string& text) {
  assign(text.data(), text.size());
  return *this;
}

light_basic_string::~light_basic_string() {
  if (m_len != 0) Plinth::Free(m_data, BlockSize(m_len));
}

void light_basic_string::assign(const char* data, size_t len) {
  if (len == 0 || data == nullptr) {
    if (m_len != 0) Plinth::Free(m_data, BlockSize(m_len));
    m_data = const_cast<char*>(kEmpty);
    m_len = 0;
    return;
  }
  if (m_len != 0 && BlockSize(m_len) == BlockSize(len)) {
    std::memmove(m_data, data, len);  // the source may be part of this string
  } else {
    char* block = static_cast<char*>(Plinth::Malloc(BlockSize(len)));
    std::memcpy(block, data, len);
    if (m_len != 0) Plinth::Free(m_data, BlockSize(m_len));
    m_data = block;
  }
  m_data[len] = '\0';
  m_len = len;
}

int light_basic_string::compare(const char* text) const {
  const size_t n = std::strlen(text);
  int c = std::memcmp(m_data, text, std::min(n, m_len));
  if (c != 0) return c;
  return m_len < n ? -1 : (m_len > n ? 1 : 0);
}

light_basic_string operator+(const light_basic_string& a, const std::string& b) { return a.str() + b; }
light_basic_string operator+(const std::string& a, const light_basic_string& b) { return a + b.str(); }

namespace {

struct Parser {
  std::istream& in;
  int Next() {
    int c = in.get();
    if (c == EOF) throw std::runtime_error("xml: unexpected eof");
    return c;
  }
  static bool Blank(int c) { return c == ' ' || c == '\r' || c == '\t' || c == '\n'; }
  static bool NameChar(int c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
           c == '.';
  }
  void skipBlanks(int& c) {
    while (Blank(c)) c = Next();
  }
  void expectChar(int& c, char want) {
    skipBlanks(c);
    if (c != want) throw std::runtime_error(std::string("xml syntax error, expected ") + want);
    c = in.get();
  }
  std::string readName(int& c) {
    skipBlanks(c);
    std::string name;
    while (NameChar(c)) {
      name += static_cast<char>(c);
      c = Next();
    }
    return name;
  }
  // Parses one element; `c` is the element's own current character.
  void parseElement(CXmlDocument& e) {
    int c = Next();
    skipBlanks(c);
    if (c == '<') c = Next();
    e.name = readName(c);
    skipBlanks(c);
    if (c != '>') {
      for (;;) {
        if (c == '/' && in.peek() == '>') {
          in.get();
          return;
        }
        CXmlAttribute a;
        a.name = readName(c);
        expectChar(c, '=');
        expectChar(c, '"');
        std::string value;
        while (c != '"') {
          if (c == EOF) throw std::runtime_error("xml: unexpected eof");
          value += static_cast<char>(c);
          c = Next();
        }
        c = in.get();
        cstr_util::Trim(value);
        a.value = value;
        e.attributes.push_back(a);
        skipBlanks(c);
        if (c == '>') break;
      }
    }
    c = Next();
    skipBlanks(c);
    // Children: each starts right after its "<".
    while (c == '<' && in.peek() != '/') {
      auto* child = new CXmlDocument();
      try {
        parseElement(*child);
      } catch (...) {
        delete child;
        throw;
      }
      e.children.push_back(child);
      int p = in.peek();
      if (Blank(p) || p == '<') c = in.get();
      skipBlanks(c);
    }
    if (c != '<') {
      std::string text;
      while (c != '<') {
        text += static_cast<char>(c);
        c = Next();
      }
      cstr_util::Trim(text);
      e.text = text;
    }
    c = Next();
    expectChar(c, '/');
    std::string end = readName(c);
    if (e.name.compare(end.c_str()) != 0)
      throw light_basic_string("xml syntax error: beginning name ") + (e.name.str() + " did not match end name " + end);
    expectChar(c, '>');
  }
};

}  // namespace

CXmlDocument::~CXmlDocument() {
  for (CXmlDocument* c : children) delete c;
}

const CXmlAttribute* CXmlDocument::FindAttribute(const char* attrName) const {
  for (const CXmlAttribute& a : attributes)
    if (a.name.compare(attrName) == 0) return &a;
  ZetoOutputString("The record is not exist.\n", 0, 1);
  return nullptr;
}

bool CXmlDocument::load(const std::string& path) {
  std::string content;
  if (!readFileContent(path, content, 0)) {
    ZetoOutputString("File not exist!\n", 0, 1);
    return false;
  }
  while (cstr_util::ReplaceBetween(content, "<?xml", "?>", "")) {
  }
  size_t d = content.find("<!DOCTYPE");
  if (d != std::string::npos) {
    size_t end = content.find('>', d);
    content.erase(d, end == std::string::npos ? std::string::npos : end + 1 - d);
  }
  while (cstr_util::ReplaceBetween(content, "<!--", "-->", "")) {
  }
  std::istringstream in(content);
  Parser p{in};
  try {
    p.parseElement(*this);
  } catch (const std::exception&) {
    ZetoOutputString("xml parse error!\n", 0, 1);
  } catch (...) {
    ZetoOutputString("xml parse unkonw error!\n", 0, 1);
  }
  return true;
}

void dumpTree(const CXmlDocument& e, std::ostream& out, unsigned depth) {
  for (unsigned i = 0; i < depth; ++i) out << "-------";
  if (!e.name.empty()) {
    out << e.name.str();
    if (!e.attributes.empty()) {
      out << "[ ";
      for (const CXmlAttribute& a : e.attributes) out << a.name.str() << " = " << a.value.str() << " ";
      out << "]";
    }
  }
  if (!e.text.empty()) out << "-------(" << e.text.str() << ")";
  out << "\n" << std::flush;
  for (const CXmlDocument* c : e.children) dumpTree(*c, out, depth + 1);
}

bool readFileContent(const std::string& path, std::string& text, int mode) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    ZetoOutputString("open file is error!\n", 0, 1);
    return false;
  }
  if (mode == 0) {
    text.assign((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return true;
  }
  std::string first, second;
  if (std::getline(in, first) && !in.eof()) {
    std::getline(in, second);
    if (mode == 1) {
      text = second;
    } else {
      std::string low;
      for (size_t i = 1; i < second.size() && low.size() < 1023; i += 2) low += second[i];
      text = low;
    }
  }
  in.close();
  if (std::remove(path.c_str()) != 0) ZetoOutputString(("cannot remove " + path).c_str(), 0, 1);
  return true;
}

}  // namespace CCEASXml
