/*
 * Writes files whose relative paths are resolved against APP_ROOT, or left as they are when it is
 * unset or empty.
 */
#include "HFSStream.h"

#include <cstdlib>

namespace HFS {

std::string ResolvePath(const std::string& path) {
  if (path.empty() || path[0] == '/') return path;
  const char* root = std::getenv("APP_ROOT");
  if (root == nullptr || *root == '\0') return path;
  std::string out(root);
  if (out.back() != '/') out += '/';
  return out + path;
}

void ofstream::open(const std::string& path, std::ios_base::openmode mode) {
  // Opening a file stream that is already open fails, so the old file is closed first.
  if (m_stream.is_open()) m_stream.close();
  m_path = ResolvePath(path);
  m_stream.open(m_path, mode | std::ios_base::out | std::ios_base::binary);
}

bool ofstream::write(const char* data, std::streamsize size) {
  if (!m_stream.is_open()) return false;
  m_stream.write(data, size);
  return static_cast<bool>(m_stream);
}

bool ofstream::close() {
  if (!m_stream.is_open()) return false;
  // Flushed before closing so that a late write error shows in the result.
  bool ok = static_cast<bool>(m_stream.flush());
  m_stream.close();
  return ok && !m_stream.fail();
}

}  // namespace HFS
