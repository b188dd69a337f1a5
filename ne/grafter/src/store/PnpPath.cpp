// The plug-and-play folders of the install: where the files that clients
// may register and receive lie.
#include <limits.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "MantlePaths.h"
#include "PnpStore.h"

namespace FramePNP {

namespace {

// The steps of an absolute path, empty and "." steps dropped.
std::vector<std::string> Steps(const std::string& path) {
  std::vector<std::string> out;
  size_t at = 0;
  while (at <= path.size()) {
    size_t end = path.find('/', at);
    if (end == std::string::npos) end = path.size();
    const std::string step = path.substr(at, end - at);
    if (!step.empty() && step != ".") out.push_back(step);
    at = end + 1;
  }
  return out;
}

std::string Join(const std::vector<std::string>& steps, size_t from, size_t to) {
  std::string out;
  for (size_t i = from; i < to; ++i) out += "/" + steps[i];
  return out;
}

bool Resolve(const std::string& path, std::string& out) {
  char buf[PATH_MAX];
  if (::realpath(path.c_str(), buf) == nullptr) return false;
  out = buf;
  return true;
}

// A path's steps with its links resolved as far as the path exists; the
// steps that do not exist (yet) are kept as they are.
bool ResolveExisting(const std::vector<std::string>& steps, std::string& out) {
  for (size_t n = steps.size() + 1; n-- > 0;) {
    std::string base;
    if (!Resolve(n == 0 ? std::string("/") : Join(steps, 0, n), base)) continue;
    if (base == "/") base.clear();
    out = base + Join(steps, n, steps.size());
    return true;
  }
  return false;
}

// Whether the steps of `path` below `root` run through a folder "pnp" (not
// the last step: the file lies inside the folder).
bool InsidePnpFolder(const std::string& path, const std::string& root) {
  if (root.empty() || path.size() <= root.size() + 1 || path.compare(0, root.size(), root) != 0 ||
      path[root.size()] != '/')
    return false;
  const std::vector<std::string> below = Steps(path.substr(root.size()));
  for (size_t i = 0; i + 1 < below.size(); ++i)
    if (below[i] == "pnp") return true;
  return false;
}

bool Refuse(std::string* why, const std::string& text) {
  if (why != nullptr) *why = text;
  return false;
}

}  // namespace

bool IsPnpFilePath(const std::string& path, std::string* real, std::string* why) {
  if (path.empty() || path[0] != '/') return Refuse(why, "not an absolute path");
  const std::vector<std::string> steps = Steps(path);
  for (const std::string& s : steps)
    if (s == "..") return Refuse(why, "a \"..\" step");
  // The root as configured and as it really is (it may be reached through a link).
  const std::string configured = ns_mantlekit::GetPackageRelativePath("", "");
  const std::vector<std::string> rootSteps = Steps(configured);
  const std::string rootText = !configured.empty() && configured[0] == '/' ? Join(rootSteps, 0, rootSteps.size()) : "";
  std::string rootReal;
  if (configured.empty() || !Resolve(configured, rootReal) || rootReal == "/")
    return Refuse(why, "the install root is unknown");
  const std::string named = Join(steps, 0, steps.size());
  if (!InsidePnpFolder(named, rootText) && !InsidePnpFolder(named, rootReal))
    return Refuse(why, "not inside a plug-and-play folder of the install");
  // Where the path really leads, as far as it exists.
  std::string resolved;
  if (!ResolveExisting(steps, resolved)) return Refuse(why, "the path cannot be resolved");
  if (!InsidePnpFolder(resolved, rootReal)) return Refuse(why, "it leads out of the plug-and-play folders");
  if (real != nullptr) *real = resolved;
  return true;
}

}  // namespace FramePNP
