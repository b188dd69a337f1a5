#include "PlinthText.h"

#include <cstdint>
#include <locale>
#include <sstream>

#include "PlinthTrace.h"

namespace Plinth {

std::string Trim(const std::string& text) {
  static const char kWs[] = " \t\n\r";
  size_t b = text.find_first_not_of(kWs);
  if (b == std::string::npos) return std::string();
  size_t e = text.find_last_not_of(kWs);
  return text.substr(b, e - b + 1);
}

int Split(std::vector<std::string>& out, const std::string& text, const std::string& delimiters) {
  out.clear();
  size_t start = 0;
  if (!delimiters.empty()) {
    for (size_t pos = text.find_first_of(delimiters, start); pos != std::string::npos;
         pos = text.find_first_of(delimiters, start)) {
      out.push_back(text.substr(start, pos - start));
      start = pos + 1;
    }
  }
  out.push_back(text.substr(start));
  return static_cast<int>(out.size());
}

namespace {
uint64_t ReadHex(const std::string& digits) {
  std::istringstream in(digits);
  in.imbue(std::locale::classic());
  uint64_t v = 0;
  in >> std::hex >> v;
  return in.fail() ? 0 : v;
}
void PutBE(uint64_t v, char* out) {
  for (int i = 7; i >= 0; --i) {
    out[i] = static_cast<char>(v & 0xFF);
    v >>= 8;
  }
}
}  // namespace

void ConvertTo16BytesByGUID(const std::string& guid, char* out) {
  if (out == nullptr) return;
  if (guid.size() != 32) {
    Trace("[ConvertTo16BytesByGUID] guid %s remove - is not 32 len", guid.c_str());
    return;
  }
  PutBE(ReadHex(guid.substr(0, 16)), out);
  PutBE(ReadHex(guid.substr(16, 16)), out + 8);
}

std::string IntToStr(int value) {
  std::ostringstream os;
  os << value;
  return os.str();
}

}  // namespace Plinth
