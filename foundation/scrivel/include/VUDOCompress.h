#pragma once
// zlib compression of memory buffers, gzip files, and files carried in an
// AsnFile message.
#include <string>

class AsnOcts;
class AsnFile;

namespace VUDO_util {

enum : unsigned long {
  ZIP_ERR_PROCESS = 0x4101F011,  // (de)compression failed, or zero capacity
  ZIP_ERR_NOMEM = 0x4101F00E,    // no memory for the output
  ZIP_ERR_FILE = 0x4101F008,     // a file failed to open, read or close
  ZIP_ERR_WRITE = 0x42008134,    // a short write, or data that did not reach its file
  ZIP_ERR_NAME = 0x42008135,     // a carried file name that would leave its folder
  ZIP_ERR_TOO_BIG = 0x4101F013,  // the data would expand past the output cap
};

// The largest output MemUncompresser makes unless told otherwise.
constexpr unsigned long kMaxUncompressedBytes = 256UL * 1024 * 1024;

class MemBufProcesser {
 public:
  MemBufProcesser(const char* src, unsigned long len) : m_pSrc(src), m_ulSrcLen(len) {}
  virtual ~MemBufProcesser() { delete[] m_pOut; }
  MemBufProcesser(const MemBufProcesser&) = delete;
  MemBufProcesser& operator=(const MemBufProcesser&) = delete;
  virtual unsigned long Process() = 0;
  const char* GetProcessedDataPtr() const { return m_pOut; }
  unsigned long GetProcessedDataLen() const { return m_ulOutLen; }

 protected:
  // Runs zlib with a growing buffer; `grow` multiplies the length zlib gave
  // after a too-small buffer. A buffer of `cap` bytes that is still too small
  // ends the run with ZIP_ERR_TOO_BIG (0: no cap).
  template <class Z>
  unsigned long Run(Z zfunc, unsigned long grow, unsigned long cap = 0);
  const char* m_pSrc;
  unsigned long m_ulSrcLen;
  char* m_pOut = nullptr;
  unsigned long m_ulOutLen = 0;
};

class MemCompresser : public MemBufProcesser {
 public:
  MemCompresser(const char* src, unsigned long len);
  unsigned long Process() override { return Compress(); }
  unsigned long Compress();
};

// Expands a zlib stream into at most `maxOut` bytes: a stream that expands
// further is refused with ZIP_ERR_TOO_BIG and nothing is returned.
class MemUncompresser : public MemBufProcesser {
 public:
  MemUncompresser(const char* src, unsigned long len, unsigned long maxOut = kMaxUncompressedBytes);
  unsigned long Process() override { return Uncompress(); }
  unsigned long Uncompress();

 private:
  unsigned long m_ulMaxOut;
};

int CompressFile(const std::string& src, const std::string& gzPath);
int UncompressFile(const std::string& gzPath, const std::string& target);
void File2Asn(const std::string& path, AsnOcts& out);
// Packs dir/name as dir/name.gz into the message; the source is removed once
// packed. 0, or the code of the failed step.
int EncodeFileToAsnFile(const std::string& dir, const std::string& name, AsnFile& file);
// Writes the carried file under dir. Its name must be a plain name inside
// dir (no "..", no absolute path). 0, or the code of the failed step.
int BuildFileFromAsnStream(const std::string& dir, const AsnFile& file);

}  // namespace VUDO_util
