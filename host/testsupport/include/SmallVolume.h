#pragma once
// A small volume for tests of a full disk (header only, over TestSupport.h):
// a tmpfs mounted on a folder of the test's own, filled by a file until it
// takes no more.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "TestSupport.h"

namespace tolva_test {

// A tmpfs of `size` mounted on a folder of its own for a test that fills it:
// Mounted() false, Why() saying why, where this machine cannot mount (not
// root, no right to mount). Detached lazily (files may still be open on it)
// when the object ends.
class SmallVolume {
 public:
  SmallVolume(const std::string& path, const std::string& size) : m_path(path) {
    if (geteuid() != 0) {
      m_why = "mounting a volume needs root";
      return;
    }
    ::mkdir(path.c_str(), 0755);
    std::string out;
    const int rc = RunToEnd({"mount", "-t", "tmpfs", "-o", "size=" + size + ",mode=0755", "tolva-full", path}, {},
                            path + ".mount.log", 30000, out);
    if (rc != 0) m_why = "this machine cannot mount a tmpfs (mount: status " + std::to_string(rc) + ": " + out + ")";
  }
  ~SmallVolume() {
    if (!Mounted()) return;
    std::string out;
    RunToEnd({"umount", "-l", m_path}, {}, m_path + ".umount.log", 30000, out);
  }
  bool Mounted() const { return m_why.empty(); }
  const std::string& Why() const { return m_why; }

  // Writes a file until the volume takes no more; false when it never filled.
  bool Fill(const std::string& file) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) return false;
    bool full = false;
    for (size_t chunk : {size_t(65536), size_t(4096), size_t(512), size_t(1)}) {
      const std::string bytes(chunk, 'f');
      for (int i = 0; i < 1000000; ++i) {
        if (::write(fd, bytes.data(), bytes.size()) < static_cast<ssize_t>(bytes.size())) {
          full = errno == ENOSPC || full;
          break;
        }
      }
    }
    ::close(fd);
    return full;
  }

 private:
  std::string m_path, m_why;
};

}  // namespace tolva_test
