/*
 * Points APP_ROOT at a temporary folder and puts the earlier setting back afterwards.
 */
#include "TemporaTestEnv.h"

#include <sys/stat.h>

#include <cstdlib>

namespace ttest {

AppRoot::AppRoot() {
  if (const char* old = std::getenv("APP_ROOT")) {
    m_old = old;
    // Tells an unset variable from one set to an empty text.
    m_hadOld = true;
  }
  setenv("APP_ROOT", m_dir.Path().c_str(), 1);
}

AppRoot::~AppRoot() {
  if (m_hadOld) {
    setenv("APP_ROOT", m_old.c_str(), 1);
  } else {
    unsetenv("APP_ROOT");
  }
}

std::string AppRoot::Write(const std::string& relative, const std::string& content) const {
  std::string path = m_dir.Path() + "/" + relative;
  // Starts behind the root and makes each parent folder in turn, outermost first.
  for (size_t p = path.find('/', m_dir.Path().size() + 1); p != std::string::npos; p = path.find('/', p + 1))
    ::mkdir(path.substr(0, p).c_str(), 0755);
  tolva_test::WriteFile(path, content);
  return path;
}

}  // namespace ttest
