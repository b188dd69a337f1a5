/*
 * Reads section files into memory in two forms, a map from section name to lines and a list of
 * vectors that each start with the name. Both forms strip comments, trim the lines and drop blank
 * ones, then walk from the last line to the first, gathering lines in `pending` until a header
 * claims them. Lines above the first header are therefore dropped, and so are headers with nothing
 * below them. The output is cleared before the file is opened, so a failed read returns -1 and
 * leaves it empty.
 */
#include "TNSectionCfgFileReader.h"

#include <fstream>
#include <iterator>
#include <sstream>

namespace ns_utility {

namespace {

bool ReadWhole(const std::string& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

// Erases from each occurrence of `marker` up to, not including, the next
// line feed.
void StripComments(std::string& text, const std::string& marker) {
  // The search resumes at `p`, where the kept line feed or the end of the text now stands, so
  // lines never merge.
  for (size_t p = text.find(marker); p != std::string::npos; p = text.find(marker, p)) {
    const size_t nl = text.find('\n', p);
    text.erase(p, nl == std::string::npos ? std::string::npos : nl - p);
  }
}

void TrimChars(std::string& s, const char* chars) {
  const size_t b = s.find_first_not_of(chars);
  if (b == std::string::npos) {
    s.clear();
    return;
  }
  const size_t e = s.find_last_not_of(chars);
  s = s.substr(b, e - b + 1);
}

void TrimBlankTab(std::string& s) { TrimChars(s, " \t"); }

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  // `<=` lets a text that ends in a line feed yield a last empty line; both callers drop it.
  while (start <= text.size()) {
    const size_t nl = text.find('\n', start);
    if (nl == std::string::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, nl - start));
    start = nl + 1;
  }
  return lines;
}

// Strips every bracket at either end, so "[[spaced]]" gives "spaced", while "item [with] brackets"
// stays whole.
std::string SectionName(std::string line) {
  TrimBlankTab(line);
  size_t b = 0;
  while (b < line.size() && line[b] == '[') ++b;
  size_t e = line.size();
  while (e > b && line[e - 1] == ']') --e;
  return line.substr(b, e - b);
}

}  // namespace

int TNSectionCfgFileReader::LoadCfgFileContent2Map(const std::string& path,
                                                   std::map<std::string, std::list<std::string>>& out) {
  out.clear();
  std::string text;
  if (!ReadWhole(path, text)) return -1;
  StripComments(text, "#");
  TrimBlankTab(text);
  std::vector<std::string> lines;
  for (std::string l : SplitLines(text)) {
    TrimBlankTab(l);
    if (!l.empty()) lines.push_back(l);
  }
  std::list<std::string> pending;
  for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
    const size_t open = it->find('[');
    const size_t close = it->find(']');
    // The brackets may stand anywhere in the line, as long as the first '[' comes before the first
    // ']'.
    const bool header = open != std::string::npos && close != std::string::npos && open < close;
    if (!header) {
      pending.push_front(*it);
      continue;
    }
    if (pending.empty()) continue;
    const std::string name = SectionName(*it);
    // Walking upwards, an earlier (higher) occurrence replaces a later one.
    out[name] = pending;
    pending.clear();
  }
  return 0;
}

int TNSectionCfgFileReader::LoadCfgFileContent2Vec(const std::string& path,
                                                   std::vector<std::vector<std::string>>& out) {
  out.clear();
  std::string text;
  if (!ReadWhole(path, text)) return -1;
  StripComments(text, "//");
  TrimBlankTab(text);
  std::vector<std::string> lines;
  for (std::string l : SplitLines(text)) {
    TrimBlankTab(l);
    TrimChars(l, "\t");
    while (!l.empty() && l.back() == ';') l.pop_back();
    // Blanks that stood before the semicolons are at the end now, as in "value ;".
    TrimBlankTab(l);
    TrimChars(l, "\t");
    if (!l.empty()) lines.push_back(l);
  }
  std::vector<std::string> pending;
  for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
    // Stricter than the map form: the line must begin with '[', so "item [with] brackets" is
    // content here.
    const bool header = !it->empty() && (*it)[0] == '[' && it->find(']', 1) != std::string::npos;
    if (!header) {
      pending.insert(pending.begin(), *it);
      continue;
    }
    if (pending.empty()) continue;
    pending.insert(pending.begin(), SectionName(*it));
    // Sections come out bottom first, and repeated names each keep their own entry.
    out.push_back(pending);
    pending.clear();
  }
  return 0;
}

}  // namespace ns_utility
