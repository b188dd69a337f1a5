#pragma once
// The host file service's output stream. A relative path names a file under
// the installation root (the environment value "APP_ROOT"); without that root
// it stays relative to the working folder. Paths are UTF-8 bytes.
#include <fstream>
#include <string>

namespace HFS {

class ofstream {
 public:
  ofstream() = default;
  ofstream(const std::string& path, std::ios_base::openmode mode = std::ios_base::out) { open(path, mode); }
  void open(const std::string& path, std::ios_base::openmode mode = std::ios_base::out);
  bool is_open() const { return m_stream.is_open(); }
  // Writes `size` bytes; false once the stream failed.
  bool write(const char* data, std::streamsize size);
  ofstream& operator<<(const std::string& text) {
    write(text.data(), static_cast<std::streamsize>(text.size()));
    return *this;
  }
  // Closes the file; false when a write or the close failed.
  bool close();
  // The path actually opened.
  const std::string& path() const { return m_path; }

 private:
  std::ofstream m_stream;
  std::string m_path;
};

// The path a relative name of the file service stands for.
std::string ResolvePath(const std::string& path);

}  // namespace HFS
