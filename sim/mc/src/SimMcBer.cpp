#include "SimMcBer.h"

namespace simmc {
namespace {

std::string Len(size_t n) {
  if (n < 0x80) return std::string(1, static_cast<char>(n));
  std::string b;
  while (n > 0) {
    b.insert(b.begin(), static_cast<char>(n & 0xFF));
    n >>= 8;
  }
  return std::string(1, static_cast<char>(0x80 | b.size())) + b;
}

std::string Tlv(uint8_t tag, const std::string& v) {
  return std::string(1, static_cast<char>(tag)) + Len(v.size()) + v;
}

std::string Int(int64_t v) {
  std::string b;
  for (;;) {
    b.insert(b.begin(), static_cast<char>(v & 0xFF));
    int64_t rest = v >> 8;
    bool signBit = (static_cast<uint8_t>(b.front()) & 0x80) != 0;
    if ((rest == 0 && !signBit) || (rest == -1 && signBit)) break;
    v = rest;
  }
  return Tlv(0x02, b);
}

struct Reader {
  const std::string& s;
  size_t pos = 0;
  bool Tag(uint8_t& tag, size_t& len) {
    if (pos + 2 > s.size()) return false;
    tag = static_cast<uint8_t>(s[pos++]);
    uint8_t l = static_cast<uint8_t>(s[pos++]);
    if (l < 0x80) {
      len = l;
    } else {
      int n = l & 0x7F;
      if (n == 0 || n > 4 || pos + n > s.size()) return false;
      len = 0;
      for (int i = 0; i < n; ++i) len = (len << 8) | static_cast<uint8_t>(s[pos++]);
    }
    return pos + len <= s.size();
  }
};

}  // namespace

bool DecodeLocateReq(const std::string& ber, int64_t& userId, bool& hasName, std::string& name) {
  Reader r{ber};
  uint8_t tag = 0;
  size_t len = 0;
  if (!r.Tag(tag, len) || tag != 0x30 || r.pos + len != ber.size()) return false;
  if (!r.Tag(tag, len) || tag != 0x02 || len == 0 || len > 8) return false;
  userId = static_cast<int8_t>(ber[r.pos]);
  for (size_t i = 1; i < len; ++i) userId = (userId << 8) | static_cast<uint8_t>(ber[r.pos + i]);
  r.pos += len;
  hasName = false;
  if (r.pos == ber.size()) return true;
  if (!r.Tag(tag, len) || tag != 0x80) return false;
  hasName = true;
  name = ber.substr(r.pos, len);
  r.pos += len;
  return r.pos == ber.size();
}

std::string EncodeLocateRsp(int64_t error, const std::vector<int64_t>& exclude, const std::vector<LocateEntry>& info) {
  std::string ex, in;
  for (int64_t p : exclude) ex += Int(p);
  for (const LocateEntry& e : info) in += Tlv(0x30, Int(e.procId) + Int(e.taskMgrId) + Tlv(0x04, e.name));
  return Tlv(0x30, Int(error) + Tlv(0x30, ex) + Tlv(0x30, in));
}

}  // namespace simmc
