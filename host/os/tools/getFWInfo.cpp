// getFWInfo: writes the server facts file (default
// $APP_ROOT/var/tmp/firmwareinfos.xml, or the path given) from the kernel's
// facts: host and system names, processors (/proc/cpuinfo) and memory
// (/proc/meminfo). Each fact is a child element whose attribute "name" names
// it; the text is its value.
//
//   getFWInfo [OUTPUT.xml]
#include <sys/utsname.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Control bytes other than tab are dropped, line breaks included, since XML 1.0 forbids most of
// them even as references. The unsigned cast keeps UTF-8 bytes above 0x7F, which compare as
// negative where char is signed.
std::string Escape(const std::string& s) {
  std::string o;
  for (char c : s) {
    switch (c) {
      case '&':
        o += "&amp;";
        break;
      case '<':
        o += "&lt;";
        break;
      case '>':
        o += "&gt;";
        break;
      case '"':
        o += "&quot;";
        break;
      default:
        if (static_cast<unsigned char>(c) >= 0x20 || c == '\t') o += c;
    }
  }
  return o;
}

// Line ends are cut only at the tail: " 16 kB\r" has b = 1 and e = 5, giving the five characters
// "16 kB".
std::string Trim(const std::string& s) {
  const size_t b = s.find_first_not_of(" \t");
  const size_t e = s.find_last_not_of(" \t\r\n");
  return b == std::string::npos ? "" : s.substr(b, e - b + 1);
}

void Field(std::ostringstream& out, const std::string& name, const std::string& value) {
  out << "    <item name=\"" << Escape(name) << "\">" << Escape(value) << "</item>\n";
}

}  // namespace

int main(int argc, char** argv) {
  std::string path;
  if (argc > 1) {
    path = argv[1];
  } else {
    const char* root = std::getenv("APP_ROOT");
    if (root == nullptr) {
      std::fprintf(stderr, "getFWInfo: APP_ROOT is not set and no output file given\n");
      return 2;
    }
    path = std::string(root) + "/var/tmp/firmwareinfos.xml";
  }
  std::ostringstream out;
  out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<FirmwareInfos>\n  <ServerInfo>\n";
  utsname u{};
  // If uname fails, these three items are left out and the rest is still written.
  if (uname(&u) == 0) {
    Field(out, "HostName", u.nodename);
    Field(out, "OS", std::string(u.sysname) + " " + u.release);
    Field(out, "Machine", u.machine);
  }
  std::ifstream mem("/proc/meminfo");
  std::string line, total;
  // The prefix is nine characters long, so substr(9) starts just past the colon. The unit stays in
  // the value, and without such a line total is empty.
  while (std::getline(mem, line))
    if (line.compare(0, 9, "MemTotal:") == 0) total = Trim(line.substr(9));
  Field(out, "MemTotal", total);
  out << "  </ServerInfo>\n";

  std::ifstream cpu("/proc/cpuinfo");
  // Starts with one empty record so that back() is valid from the first line on.
  std::vector<std::map<std::string, std::string>> cpus(1);
  while (std::getline(cpu, line)) {
    if (Trim(line).empty()) {
      // Consecutive blank lines open no further record; a final blank line leaves an empty one,
      // which the output loop skips.
      if (!cpus.back().empty()) cpus.emplace_back();
      continue;
    }
    const size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    // Splitting at the first colon keeps later colons in the value; a repeated key keeps its last
    // value.
    cpus.back()[Trim(line.substr(0, colon))] = Trim(line.substr(colon + 1));
  }
  for (const auto& c : cpus) {
    if (c.empty()) continue;
    out << "  <CPUInfo>\n";
    // This list fixes the output order, and keys the kernel does not report are omitted.
    for (const char* k : {"processor", "model name", "cpu MHz", "cpu cores"}) {
      auto it = c.find(k);
      if (it != c.end()) Field(out, k, it->second);
    }
    out << "  </CPUInfo>\n";
  }
  // The kernel names no memory modules; one entry carries the total.
  out << "  <MemoryInfo>\n";
  Field(out, "ExInfo", "MemTotal " + total);
  out << "  </MemoryInfo>\n</FirmwareInfos>\n";

  // The temporary file sits beside the target, so rename replaces it in one step and readers never
  // see a half-written file.
  const std::string tmp = path + ".tmp";
  {
    // The enclosing block closes the stream, flushing its buffer before the rename.
    std::ofstream f(tmp, std::ios::trunc);
    if (!(f << out.str())) {
      std::fprintf(stderr, "getFWInfo: cannot write %s\n", tmp.c_str());
      return 1;
    }
  }
  if (std::rename(tmp.c_str(), path.c_str()) != 0) {
    std::fprintf(stderr, "getFWInfo: cannot write %s\n", path.c_str());
    return 1;
  }
  return 0;
}
