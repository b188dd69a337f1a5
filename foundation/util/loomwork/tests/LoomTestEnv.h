#pragma once
// One installation root per test process (APP_ROOT, set before main), files
// written under it, and an interpreter that records what it is handed.
#include <sys/stat.h>

#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "XMLInterpreter.h"
#include "XMLTag.h"

namespace loomtest {

inline tolva_test::TempDir& RootDir() {
  static tolva_test::TempDir dir;
  return dir;
}

// The root with a trailing "/".
inline std::string Root() {
  static const bool set = (setenv("APP_ROOT", RootDir().Path().c_str(), 1), true);
  (void)set;
  return RootDir().Path() + "/";
}

inline std::string Write(const std::string& rel, const std::string& content) {
  std::string p = Root() + rel;
  for (size_t i = 1; i < p.size(); ++i) {
    if (p[i] == '/') mkdir(p.substr(0, i).c_str(), 0755);
  }
  tolva_test::WriteFile(p, content);
  return p;
}

// A description file for interpreter `name` with the given children.
inline std::string Doc(const std::string& name, const std::string& children) {
  return "<?xml version=\"1.0\"?>\n<root interpreter=\"" + name + "\">\n" + children + "</root>\n";
}

// Records the "id" attribute of each child it sees (or the child's name).
class Recorder : public XMLInterpreter {
 public:
  explicit Recorder(std::vector<std::string>* seen, int result = 0) : m_seen(seen), m_result(result) {}
  int InterpretXMLTag(const XMLTag& tag) override {
    std::lock_guard<std::mutex> l(m_lock);
    if (tag.pChildTagList == nullptr) {
      m_seen->push_back("(empty)");
      return m_result;
    }
    for (const XMLTag* c : *tag.pChildTagList) {
      const char* id = c->GetItemValue("id");
      m_seen->push_back(id ? id : c->strTagName);
    }
    return m_result;
  }

 private:
  std::mutex m_lock;
  std::vector<std::string>* m_seen;
  int m_result;
};

}  // namespace loomtest
