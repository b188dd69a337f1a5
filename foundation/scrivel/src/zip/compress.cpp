/*
 * Compresses and expands data with zlib, in memory and from file to file, and packs files into and
 * out of AsnFile messages. The memory classes only choose a first buffer size, a growth factor and
 * a limit; the shared Run loop does the work and leaves the result in m_pOut and m_ulOutLen. For
 * messages, a file is compressed to a .gz beside it and loaded into the message, and on the way
 * back the .gz is written, expanded to the target and removed.
 */
#include <errno.h>
#include <zlib.h>

#include <cstdio>
#include <memory>
#include <new>

#include "VUDOCompress.h"
#include "VUDOTrace.h"
#include "ZetoOS.h"
#include "scrivelfile.h"

namespace VUDO_util {

// On entry m_ulOutLen is the buffer size to try first; on success it is the length of the result.
// A cap of 0 means no limit. With 100 source bytes, growth 4 and cap 1000, the sizes tried are 400
// and then 1600 cut to 1000; if that is still too small, the answer is ZIP_ERR_TOO_BIG.
template <class Z>
unsigned long MemBufProcesser::Run(Z zfunc, unsigned long grow, unsigned long cap) {
  delete[] m_pOut;
  m_pOut = nullptr;
  while (true) {
    if (cap != 0 && m_ulOutLen > cap) m_ulOutLen = cap;
    const unsigned long size = m_ulOutLen;
    // Growing by a factor never leaves zero, so a zero size has to end here. An empty input to
    // Uncompress takes this way, since 0 * 4 is 0.
    if (size == 0) return ZIP_ERR_PROCESS;
    m_pOut = new (std::nothrow) char[size];
    if (m_pOut == nullptr) return ZIP_ERR_NOMEM;
    uLongf len = size;
    const int r = zfunc(reinterpret_cast<Bytef*>(m_pOut), &len, reinterpret_cast<const Bytef*>(m_pSrc), m_ulSrcLen);
    if (r == Z_BUF_ERROR) {
      delete[] m_pOut;
      m_pOut = nullptr;
      if (cap != 0 && size >= cap) {
        m_ulOutLen = 0;
        return ZIP_ERR_TOO_BIG;
      }
      // zlib leaves the bytes it managed in len; grow from the larger of that
      // and the buffer tried, so the loop always makes progress.
      const unsigned long base = len > size ? len : size;
      m_ulOutLen = base * grow;
      continue;
    }
    if (r == Z_OK) {
      m_ulOutLen = len;
      return 0;
    }
    delete[] m_pOut;
    m_pOut = nullptr;
    m_ulOutLen = 0;
    return ZIP_ERR_PROCESS;
  }
}

MemCompresser::MemCompresser(const char* src, unsigned long len) : MemBufProcesser(src, len) {
  // Room for data that does not shrink: 1 percent and 12 bytes more than the source, so 100 bytes
  // get 113. Run doubles it if that is not enough.
  m_ulOutLen = len * 101 / 100 + 12;
}

unsigned long MemCompresser::Compress() {
  // After a success m_ulOutLen holds the compressed length, which may be too small to start from,
  // so a repeated call goes back to the first estimate.
  if (m_pOut != nullptr) m_ulOutLen = m_ulSrcLen * 101 / 100 + 12;
  return Run([](Bytef* d, uLongf* dl, const Bytef* s, uLong sl) { return compress(d, dl, s, sl); }, 2);
}

// A limit of 0 becomes 1, because Run would take 0 to mean no limit at all.
MemUncompresser::MemUncompresser(const char* src, unsigned long len, unsigned long maxOut)
    : MemBufProcesser(src, len), m_ulMaxOut(maxOut == 0 ? 1 : maxOut) {
  m_ulOutLen = len * 4;
}

unsigned long MemUncompresser::Uncompress() {
  m_ulOutLen = m_ulSrcLen * 4;
  const unsigned long rc =
      Run([](Bytef* d, uLongf* dl, const Bytef* s, uLong sl) { return uncompress(d, dl, s, sl); }, 4, m_ulMaxOut);
  if (rc == ZIP_ERR_TOO_BIG)
    TETrace("MemUncompresser: %lu compressed bytes expand past %lu bytes, refused\n", m_ulSrcLen, m_ulMaxOut);
  return rc;
}

namespace {
constexpr size_t kBlock = 16384;
}

int CompressFile(const std::string& src, const std::string& gzPath) {
  std::unique_ptr<char[]> buf(new (std::nothrow) char[kBlock]);
  if (!buf) return -1;
  FILE* in = ZETO_OS::fopen(src.c_str(), "rb", "UTF-8");
  if (in == nullptr) {
    TETrace("CompressFile: fopen error! filename: %s, lasterr: %d\n", src.c_str(), errno);
    return ZIP_ERR_FILE;
  }
  gzFile out = gzopen(gzPath.c_str(), "wb");
  if (out == nullptr) {
    TETrace("CompressFile: can't gzopen %s\n", gzPath.c_str());
    std::fclose(in);
    return ZIP_ERR_FILE;
  }
  int ret = 0;
  while (true) {
    const size_t n = std::fread(buf.get(), 1, kBlock, in);
    // fread gives 0 both at the end of the file and on an error; only ferror tells them apart.
    if (n == 0) {
      if (std::ferror(in)) {
        TETrace("CompressFile: fread error, filename: %s, lasterr: %d\n", src.c_str(), errno);
        ret = ZIP_ERR_FILE;
      }
      break;
    }
    if (gzwrite(out, buf.get(), static_cast<unsigned>(n)) != static_cast<int>(n)) {
      ret = ZIP_ERR_WRITE;
      break;
    }
  }
  std::fclose(in);
  // gzclose writes out what zlib still holds, so a full disk may show only here. Its failure
  // replaces an earlier code in ret.
  if (gzclose(out) != Z_OK) return ZIP_ERR_FILE;
  return ret;
}

// On an error the partly written target stays on disk; removing it is left to the caller, as
// BuildFileFromAsnStream does.
int UncompressFile(const std::string& gzPath, const std::string& target) {
  std::unique_ptr<char[]> buf(new (std::nothrow) char[kBlock]);
  if (!buf) return -1;
  gzFile in = gzopen(gzPath.c_str(), "rb");
  if (in == nullptr) {
    TETrace("UncompressFile: can't gzopen %s\n", gzPath.c_str());
    return ZIP_ERR_FILE;
  }
  FILE* out = ZETO_OS::fopen(target.c_str(), "wb", "UTF-8");
  if (out == nullptr) {
    TETrace("UncompressFile: fopen error! filename: %s, lasterr: %d\n", target.c_str(), errno);
    gzclose(in);
    return ZIP_ERR_FILE;
  }
  int ret = 0;
  while (true) {
    const int n = gzread(in, buf.get(), static_cast<unsigned>(kBlock));
    if (n < 0) {
      ret = ZIP_ERR_FILE;
      break;
    }
    if (n == 0) break;
    if (std::fwrite(buf.get(), 1, static_cast<size_t>(n), out) != static_cast<size_t>(n)) {
      TETrace("UncompressFile: fwrite error, filename: %s, lasterr: %d\n", target.c_str(), errno);
      ret = ZIP_ERR_WRITE;
      break;
    }
  }
  gzclose(in);
  // Buffered bytes may reach the disk only now, so a failed close counts as a write error, unless
  // an earlier error is already being reported.
  if (std::fclose(out) != 0 && ret == 0) ret = ZIP_ERR_WRITE;
  return ret;
}

// Sets `out` only after the whole file has been read. If the file can't be opened or read, or is
// empty, `out` keeps its old content and the caller is not told.
void File2Asn(const std::string& path, AsnOcts& out) {
  FILE* fp = ZETO_OS::fopen(path.c_str(), "rb", "UTF-8");
  if (fp == nullptr) return;
  if (std::fseek(fp, 0, SEEK_END) == 0) {
    const long size = std::ftell(fp);
    if (size > 0 && std::fseek(fp, 0, SEEK_SET) == 0) {
      std::string data(static_cast<size_t>(size), '\0');
      if (std::fread(&data[0], 1, data.size(), fp) == data.size()) {
        std::fclose(fp);
        out.Set(data);
        return;
      }
    }
  }
  std::fclose(fp);
}

namespace {
std::string WithSlash(const std::string& dir) {
  // An empty folder stays empty, so the name remains relative; adding a slash would point it at
  // the root directory.
  if (!dir.empty() && dir.back() != '/' && dir.back() != '\\') return dir + "/";
  return dir;
}

// A name from a message may only name a file inside the folder.
bool IsPlainName(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  if (name.find('/') != std::string::npos || name.find('\\') != std::string::npos) return false;
  // The paths are later passed on with c_str(), which ends at the first null character. For a name
  // "a", null, "b", the .gz path and the target would both be cut to the same file.
  return name.find('\0') == std::string::npos;
}
}  // namespace

int EncodeFileToAsnFile(const std::string& dir, const std::string& name, AsnFile& file) {
  const std::string full = WithSlash(dir) + name;
  const std::string gz = full + ".gz";
  const int ret = CompressFile(full, gz);
  if (ret != 0) {
    TETrace("\nGZip File fail! filename:%s, zipFile:%s\n", full.c_str(), gz.c_str());
    ZETO_OS::unlink(gz.c_str(), "UTF-8");
    return ret;
  }
  // The original goes only once its .gz is complete; on success the .gz takes its place in the
  // folder.
  ZETO_OS::unlink(full.c_str(), "UTF-8");
  File2Asn(gz, file.fileData);
  file.fileName.Set(name);
  file.iFlag = 1;
  return 0;
}

int BuildFileFromAsnStream(const std::string& dir, const AsnFile& file) {
  const std::string name = file.fileName.str();
  // Must come before the name is joined to the folder, since the paths built from it are written
  // to and deleted below.
  if (!IsPlainName(name)) {
    TETrace("\nBuildFileFromAsnStream: refused file name '%s': not a plain name\n", name.c_str());
    return ZIP_ERR_NAME;
  }
  const std::string d = WithSlash(dir);
  const std::string gz = d + name + ".gz";
  const std::string target = d + name;
  FILE* fp = ZETO_OS::fopen(gz.c_str(), "w+b", "UTF-8");
  const size_t len = file.fileData.Len();
  if (fp == nullptr || std::fwrite(file.fileData.data(), 1, len, fp) != len) {
    TETrace("\nOpen File for write error!filename:%s, lasterr:%d\n", gz.c_str(), errno);
    if (fp != nullptr) std::fclose(fp);
    ZETO_OS::unlink(gz.c_str(), "UTF-8");
    return ZIP_ERR_WRITE;
  }
  if (std::fclose(fp) != 0) {
    TETrace("\nOpen File for write error!filename:%s, lasterr:%d\n", gz.c_str(), errno);
    ZETO_OS::unlink(gz.c_str(), "UTF-8");
    return ZIP_ERR_WRITE;
  }
  const int ret = UncompressFile(gz, target);
  if (ret != 0) {
    TETrace("\nUnZip File fail! filename:%s, unzipFile:%s\n", gz.c_str(), target.c_str());
    ZETO_OS::unlink(target.c_str(), "UTF-8");
  }
  // The .gz is only a step on the way, so it goes whether or not the expansion worked.
  ZETO_OS::unlink(gz.c_str(), "UTF-8");
  return ret;
}

}  // namespace VUDO_util
