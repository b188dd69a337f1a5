#include "EndeCode.h"

#include <cstdlib>
#include <cstring>
#include <fstream>

#include "AsnCodec.h"
#include "AsnReal.h"
#include "MantlePaths.h"
#include "MsgTrace.h"
#include "ParaSet.h"

namespace Plinth {

CEndeCode* CEndeCode::_instance = nullptr;

namespace {

std::mutex g_instanceMutex;
const unsigned int kMaxStructLen = 0xFFFFFF;

std::string Trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return std::string();
  size_t e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}

int ToInt(const std::string& s) { return static_cast<int>(std::strtol(s.c_str(), nullptr, 10)); }

// Minimal definite length; returns the number of bytes written into out (max 5).
int EncodeLength(unsigned long len, unsigned char* out) {
  if (len < 128) {
    out[0] = static_cast<unsigned char>(len);
    return 1;
  }
  int n = len < 256 ? 1 : len < 65536 ? 2 : len <= 0xFFFFFF ? 3 : 4;
  out[0] = static_cast<unsigned char>(0x80 + n);
  for (int i = 0; i < n; ++i) out[1 + i] = static_cast<unsigned char>(len >> (8 * (n - 1 - i)));
  return n + 1;
}

unsigned char* WritePrimitive(unsigned char* out, int& remain, unsigned char tag, const unsigned char* data,
                              unsigned long len) {
  unsigned char hdr[6];
  hdr[0] = tag;
  int h = 1 + EncodeLength(len, hdr + 1);
  if (static_cast<unsigned long>(remain) < h + len) return nullptr;
  std::memcpy(out, hdr, static_cast<size_t>(h));
  if (len) std::memcpy(out + h, data, len);
  remain -= static_cast<int>(h + len);
  return out + h + len;
}

// Fills the reserved five-byte header of a constructed element.
bool CloseConstructed(unsigned char* start, unsigned char* end, unsigned char tag) {
  unsigned long len = static_cast<unsigned long>(end - start - 5);
  if (len > kMaxStructLen) return false;  // would not fit the three length bytes
  start[0] = tag;
  start[1] = 0x83;
  start[2] = static_cast<unsigned char>(len >> 16);
  start[3] = static_cast<unsigned char>(len >> 8);
  start[4] = static_cast<unsigned char>(len);
  return true;
}

struct Header {
  unsigned char tag = 0;
  int hdrLen = 0;
  unsigned long len = 0;
};

// Reads tag and length; false when malformed or when the element does not fit.
bool ReadHeader(const unsigned char* in, int remain, Header& h) {
  if (remain < 2) return false;
  h.tag = in[0];
  if ((h.tag & 0x1F) == 0x1F) return false;
  unsigned char l = in[1];
  if (l < 0x80) {
    h.len = l;
    h.hdrLen = 2;
  } else {
    int n = l - 0x80;
    if (n < 1 || n > 4 || remain < 2 + n) return false;
    unsigned long v = 0;
    for (int i = 0; i < n; ++i) v = (v << 8) | in[2 + i];
    if (v > 0x80000000UL) return false;
    h.len = v;
    h.hdrLen = 2 + n;
  }
  return static_cast<unsigned long>(h.hdrLen) + h.len <= static_cast<unsigned long>(remain);
}

}  // namespace

std::map<int, std::vector<ParaDescItem>> CEndeCode::LoadDescriptors(const std::string& path) {
  std::map<int, std::vector<ParaDescItem>> table;
  std::ifstream in(path.c_str());
  if (!in) return table;
  std::string line;
  int accepted = 0;
  while (std::getline(in, line)) {
    size_t p;
    while ((p = line.find("#$")) != std::string::npos) line.replace(p, 2, " ");
    for (char& c : line)
      if (c == '\t') c = ' ';
    std::vector<std::string> fields;
    size_t i = 0;
    while (i < line.size()) {
      size_t j = line.find(' ', i);
      if (j == std::string::npos) j = line.size();
      if (j > i) fields.push_back(line.substr(i, j - i));
      i = j + 1;
    }
    if (fields.size() != 6) {
      msgdetail::Trace("init kld_desc_Asn1ParaDesc in line %d found error, size is %d", accepted,
                       static_cast<int>(fields.size()));
      continue;
    }
    ParaDescItem item;
    item.name = Trim(fields[2]);
    item.type = ToInt(Trim(fields[3]));
    item.param = ToInt(Trim(fields[4]));
    item.tag = ToInt(Trim(fields[5]));
    table[ToInt(Trim(fields[0]))].push_back(item);
    ++accepted;
  }
  msgdetail::Trace("init kld_desc_Asn1ParaDesc end, total size is %d.", accepted);
  return table;
}

CEndeCode::CEndeCode() {
  std::string dir = ns_mantlekit::GetPackageRelativePath("", "rtsp/DIVUdavu");
  while (!dir.empty() && dir.back() == '/') dir.pop_back();
  m_desc = LoadDescriptors(dir + "/zod/frame/conf/MCDB..kld_desc_Asn1ParaDesc.bcp");
}

CEndeCode::~CEndeCode() { m_desc.clear(); }

CEndeCode* CEndeCode::Instance() {
  if (!_instance) {
    std::lock_guard<std::mutex> lock(g_instanceMutex);
    if (!_instance) _instance = new CEndeCode();
  }
  return _instance;
}

unsigned char* CEndeCode::build(CParaSet& node, unsigned char* out, int& remain, int type, int param, int tag) {
  return Build(node, out, remain, type, param, tag, false);
}

unsigned char* CEndeCode::buildAsString(CParaSet& node, unsigned char* out, int& remain, int type, int param,
                                        int tag) {
  return Build(node, out, remain, type, param, tag, true);
}

unsigned char* CEndeCode::Build(CParaSet& node, unsigned char* out, int& remain, int type, int param, int tag,
                                bool asString) {
  if (out == nullptr || remain < 0) return nullptr;
  if (node.isNull()) return out;
  if (type == -1) type = node.getType();
  if (type > 1023) {
    param = type;
    type = 48;
  }
  if (tag == -1) tag = (type == 257 || type == 258) ? 48 : type;
  const unsigned char tagByte = static_cast<unsigned char>(tag & 0xFF);

  switch (type) {
    case 2: {
      int v = node.asInt();
      unsigned char bytes[4];
      int n = 4;
      for (int i = 0; i < 4; ++i) bytes[i] = static_cast<unsigned char>(static_cast<unsigned int>(v) >> (24 - 8 * i));
      int skip = 0;
      while (skip < 3 && ((bytes[skip] == 0x00 && !(bytes[skip + 1] & 0x80)) ||
                          (bytes[skip] == 0xFF && (bytes[skip + 1] & 0x80))))
        ++skip;
      n -= skip;
      return WritePrimitive(out, remain, tagByte, bytes + skip, static_cast<unsigned long>(n));
    }
    case 4: {
      // Only strings carry bytes; other scalars reserve their size as zero bytes.
      std::string content(static_cast<size_t>(node.size()), '\0');
      node.getBytes(&content[0], content.size(), 0);
      return WritePrimitive(out, remain, tagByte, reinterpret_cast<const unsigned char*>(content.data()),
                            content.size());
    }
    case 9: {
      std::string enc;
      AsnReal r(node.asDouble());
      if (!AsnEncode(r, enc, 100000)) return nullptr;
      if (enc.size() > static_cast<size_t>(remain)) return nullptr;
      std::memcpy(out, enc.data(), enc.size());
      remain -= static_cast<int>(enc.size());
      return out + enc.size();
    }
    case 48: {
      if (remain < 5) return nullptr;
      auto d = m_desc.find(param);
      if (d == m_desc.end()) return nullptr;
      unsigned char* p = out + 5;
      remain -= 5;
      for (const ParaDescItem& f : d->second) {
        if (f.type == 5) {
          if (remain < 2) return nullptr;
          p[0] = 0x05;
          p[1] = 0x00;
          p += 2;
          remain -= 2;
          continue;
        }
        CParaSet*& child = node.GetMapValue()[f.name];
        if (child) {
          p = Build(*child, p, remain, f.type, f.param, f.tag, asString);
          if (!p) return nullptr;
        } else if (f.tag < 128 && (f.type == 16 || f.type == 257)) {
          if (remain < 2) return nullptr;
          p[0] = 0x30;
          p[1] = 0x00;
          p += 2;
          remain -= 2;
        }
      }
      return CloseConstructed(out, p, tagByte) ? p : nullptr;
    }
    case 256: {
      // The element is built in place behind a two-byte header and moved up
      // when its length needs the longer form.
      if (remain < 2) return nullptr;
      unsigned char* body = out + 2;
      int innerRemain = remain - 2;
      unsigned char* e;
      if (node.getType() == 5) {
        if (innerRemain < 2) return nullptr;
        body[0] = 0x05;
        body[1] = 0x00;
        e = body + 2;
      } else {
        e = Build(node, body, innerRemain, -1, -1, -1, asString);
        if (!e) return nullptr;
      }
      const unsigned long len = static_cast<unsigned long>(e - body);
      unsigned char hdr[6];
      hdr[0] = tagByte;
      const int h = 1 + EncodeLength(len, hdr + 1);
      if (static_cast<unsigned long>(remain) < h + len) return nullptr;
      if (h != 2) std::memmove(out + h, body, len);
      std::memcpy(out, hdr, static_cast<size_t>(h));
      remain -= static_cast<int>(h + len);
      return out + h + len;
    }
    case 257: {
      if (remain < 5) return nullptr;
      unsigned char* p = out + 5;
      remain -= 5;
      if (param != 258) {
        for (CParaSet* e : node.GetVctValue()) {
          if (!e) continue;
          p = Build(*e, p, remain, param, -1, -1, asString);
          if (!p) return nullptr;
        }
      } else {
        for (auto& kv : node.GetMapValue()) {
          if (!kv.second) continue;
          p = Build(*kv.second, p, remain, 258, -1, -1, asString);
          if (!p) return nullptr;
        }
      }
      return CloseConstructed(out, p, tagByte) ? p : nullptr;
    }
    case 258: {
      if (remain < 5) return nullptr;
      unsigned char* p = out + 5;
      remain -= 5;
      std::string nm = node.name();
      p = WritePrimitive(p, remain, 0x04, reinterpret_cast<const unsigned char*>(nm.data()), nm.size());
      if (!p) return nullptr;
      if (asString && node.getType() == 2) node = std::to_string(node.asInt());
      p = Build(node, p, remain, -1, -1, -1, asString);
      if (!p) return nullptr;
      return CloseConstructed(out, p, tagByte) ? p : nullptr;
    }
    default:
      return nullptr;
  }
}

namespace {
// Nesting of structures, arrays and explicit tags that parse follows; deeper
// input is refused instead of running the stack out.
constexpr int kMaxParseDepth = 200;
thread_local int t_parseDepth = 0;
struct DepthGuard {
  DepthGuard() { ++t_parseDepth; }
  ~DepthGuard() { --t_parseDepth; }
  bool TooDeep() const { return t_parseDepth > kMaxParseDepth; }
};
}  // namespace

unsigned char* CEndeCode::parse(CParaSet& node, unsigned char* in, int& remain, int type, int param, int tag) {
  if (in == nullptr || remain < 0) return nullptr;
  DepthGuard depth;
  if (depth.TooDeep()) {
    msgdetail::Trace("[CEndeCode::parse] nesting deeper than %d, refused.", kMaxParseDepth);
    return nullptr;
  }
  if (param == -1 && tag == -1 && type > 1023) {
    auto d = m_desc.find(type);
    if (d != m_desc.end() && d->second.size() == 1 && d->second[0].type == 257)
      return parse(node, in, remain, 257, d->second[0].param, d->second[0].tag);
  }
  Header h;
  if (!ReadHeader(in, remain, h)) return nullptr;
  const int whole = h.hdrLen + static_cast<int>(h.len);
  unsigned char* content = in + h.hdrLen;
  unsigned char* end = in + whole;
  if (type == -1) type = h.tag;
  if (param >= 64 && param <= 255 && param != h.tag) return in;
  if (type > 1023) {
    param = type;
    type = 48;
  }
  int expected;
  if (tag == -1) {
    if (type == 257 || type == 258) {
      expected = 48;
    } else if (type == 256) {
      if (h.tag < 0xA0) {
        expected = h.tag;
      } else {
        // Wrappers inside wrappers are stepped through in place, however
        // many there are; the first element that is no wrapper is read.
        unsigned char* p = content;
        int left = static_cast<int>(h.len);
        Header ih;
        for (;;) {
          if (!ReadHeader(p, left, ih)) return nullptr;
          if (ih.tag < 0xA0) break;
          p += ih.hdrLen;
          left = static_cast<int>(ih.len);
        }
        if (!parse(node, p, left, 256, param, -1)) return nullptr;
        remain -= whole;
        return end;
      }
    } else {
      expected = type;
    }
  } else {
    expected = tag & 0xFF;
  }
  if (h.tag != expected) return in;
  if (h.tag > 0x9F && type != 48 && type != 257 && type != 258) {
    int innerRemain = static_cast<int>(h.len);
    if (!parse(node, content, innerRemain, type, param, -1)) return nullptr;
    remain -= whole;
    return end;
  }

  switch (type) {
    case 2: {
      if (h.len > 8) return nullptr;
      long long v = 0;
      if (h.len > 0) {
        v = (content[0] & 0x80) ? -1 : 0;
        for (unsigned long i = 0; i < h.len; ++i) v = static_cast<long long>((static_cast<unsigned long long>(v) << 8) | content[i]);
      }
      node = static_cast<long>(v);
      node.SetType(CParaSet::VT_INT);
      break;
    }
    case 4: {
      unsigned long limit = remain < 65536 ? 65535 : 655359;
      if (h.len > limit) return nullptr;
      node = std::string(reinterpret_cast<const char*>(content), h.len);
      break;
    }
    case 5:
      if (h.len != 0) return nullptr;
      break;
    case 9: {
      AsnReal r;
      try {
        if (!AsnDecode(r, reinterpret_cast<const char*>(in), whole)) return nullptr;
      } catch (...) {
        return nullptr;
      }
      node = r.Value();
      node.SetType(CParaSet::VT_DOUBLE);
      break;
    }
    case 48: {
      auto d = m_desc.find(param);
      if (d == m_desc.end()) return nullptr;
      // Fields are read within the structure's own content only.
      unsigned char* p = content;
      int left = static_cast<int>(h.len);
      for (const ParaDescItem& f : d->second) {
        if (left <= 0) {
          if (f.tag > 63) continue;
          return nullptr;
        }
        CParaSet* child = new CParaSet(f.name.c_str());
        unsigned char* r = parse(*child, p, left, f.type, f.param, f.tag);
        if (!r) {
          delete child;
          return nullptr;
        }
        p = r;
        if (child->isNull()) {
          delete child;
          continue;
        }
        CParaSet*& slot = node.GetMapValue()[f.name];
        if (slot) {
          msgdetail::Trace("[CEndeCode::parse] SomeOne recall this func at wrong place ,Please check.");
          delete child;
        } else {
          slot = child;
        }
      }
      node.SetType(CParaSet::VT_STRUCT);
      break;
    }
    case 256: {
      int again = remain;
      unsigned char* r = parse(node, in, again, expected, -1, -1);
      if (!r) return nullptr;
      remain = again;
      return r;
    }
    case 257: {
      for (CParaSet* e : node.GetVctValue()) delete e;
      node.GetVctValue().clear();
      unsigned char* p = content;
      int left = static_cast<int>(h.len);
      while (left > 0) {
        CParaSet* child = new CParaSet("root");
        unsigned char* r = parse(*child, p, left, param, -1, -1);
        if (!r || r == p || child->isNull()) {
          delete child;
          return nullptr;
        }
        p = r;
        if (param == 258) {
          CParaSet*& slot = node.GetMapValue()[child->name()];
          if (slot) {
            msgdetail::Trace("[CEndeCode::parse] SomeOne recall this func at wrong place ,Please check.");
            delete child;
          } else {
            slot = child;
          }
        } else {
          node.GetVctValue().push_back(child);
        }
      }
      node.SetType(param == 258 ? CParaSet::VT_STRUCT : CParaSet::VT_ARRAY);
      break;
    }
    case 258: {
      Header nh;
      int left = static_cast<int>(h.len);
      if (!ReadHeader(content, left, nh) || nh.len > 65535) return nullptr;
      node.SetName(std::string(reinterpret_cast<const char*>(content + nh.hdrLen), nh.len));
      unsigned char* p = content + nh.hdrLen + nh.len;
      left -= nh.hdrLen + static_cast<int>(nh.len);
      if (left > 0 && !parse(node, p, left, -1, -1, -1)) return nullptr;
      break;
    }
    default:
      return nullptr;
  }
  remain -= whole;
  return end;
}

}  // namespace Plinth
