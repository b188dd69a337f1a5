/*
 * Holds one group of TL1 parameters in either of two forms, keyed by name or ordered by position.
 * setStrParam fills a block from comma-separated text and toString appends it to a string in the
 * same form, while getters and setters reach single values. A setter or delete that does not fit
 * the form of the block returns false, so code that works through either form has to look at the
 * result.
 */
#include "tl1nameparamblock.h"

#include "lyrexadaptertrace.h"
#include "tl1stringvector.h"
#include "tl1tool.h"

// Name-defined block.

bool ZetoTL1NameParamBlock::toString(std::string& out) const {
  // The text is appended to out, so without this return pop_back would cut a character off what
  // the caller already has there. With A=1 and B=2 the loop adds "A=1,B=2," and only the last
  // comma goes.
  if (m_params.empty()) return true;
  for (const auto& p : m_params) out += p.first + "=" + p.second + ",";
  out.pop_back();
  return true;
}

bool ZetoTL1NameParamBlock::setStrValue(const std::string& name, const std::string& value) {
  if (name.empty()) {
    ZetoTool::ZetoTl1Print("The name of parameter is empty when setStrValue in ZetoTL1NameParamBlock\n");
    return false;
  }
  m_params[name] = value;
  return true;
}

bool ZetoTL1NameParamBlock::setStrValue(uint32_t, const std::string&) {
  ZetoTool::ZetoTl1Print("You should not use setStrValue by position in ZetoTL1NameParamBlock\n");
  return false;
}

// The result refers to the stored string or to def itself, so def must outlive the use of the
// returned reference.
const std::string& ZetoTL1NameParamBlock::getStrValue(const std::string& name, const std::string& def) const {
  if (name.empty()) {
    ZetoTool::ZetoTl1Print("The name of parameter is empty when getStrValue in ZetoTL1NameParamBlock\n");
    return def;
  }
  auto it = m_params.find(name);
  if (it == m_params.end()) {
    LyrexAdapterTrace(3, "Can't get parameter by name %s when getStrValue in ZetoTL1NameParamBlock\n", name.c_str());
    return def;
  }
  return it->second;
}

const std::string& ZetoTL1NameParamBlock::getStrValue(uint32_t index, const std::string& def) const {
  if (index >= count()) {
    ZetoTool::ZetoTl1Print("Invalid position when getStrValue in ZetoTL1NameParamBlock\n");
    return def;
  }
  auto it = m_params.begin();
  // Position here means the place in the iteration order of m_params, reached by stepping from the
  // start. The range check above keeps the iterator short of end().
  std::advance(it, index);
  return it->second;
}

// Returns true even when pieces are dropped. A piece without '=', with a name over 31 characters
// or with a name already held is reported and skipped, so "A=1,A=2,B" leaves just A with value 1,
// whereas setStrValue would overwrite A.
bool ZetoTL1NameParamBlock::setStrParam(const std::string& text) {
  if (text.empty()) return true;
  TL1StringVector pieces;
  TL1StringVector::splitUnprotected(pieces, text.c_str(), ",");
  for (const char* piece : pieces) {
    const std::string p(piece);
    const size_t eq = p.find('=');
    if (eq == std::string::npos) {
      ZetoTool::ZetoTl1Print("The name of parameter can't be null,the str is %s\n", piece);
      continue;
    }
    const std::string name = p.substr(0, eq);
    if (name.size() > 31) {
      ZetoTool::ZetoTl1Print("The length of parameter name is too long,The name is %s\n", name.c_str());
      continue;
    }
    if (m_params.count(name) != 0) {
      ZetoTool::ZetoTl1Print("The parameter whose name is %s repeat!\n", name.c_str());
      continue;
    }
    // Only the first '=' divides the piece, so "A=b=c" stores "b=c" under A.
    m_params[name] = p.substr(eq + 1);
  }
  return true;
}

bool ZetoTL1NameParamBlock::deleteParam(const std::string& name) {
  if (name.empty()) {
    ZetoTool::ZetoTl1Print("Name of Parameter is null when deleteParam in ZetoTL1NameParamBlock\n");
    return false;
  }
  if (m_params.erase(name) == 0) {
    ZetoTool::ZetoTl1Print("Can't find parameter whose name is %s when deleteParam in ZetoTL1NameParamBlock\n",
                           name.c_str());
    return false;
  }
  return true;
}

bool ZetoTL1NameParamBlock::setNull(uint32_t) {
  ZetoTool::ZetoTl1Print("You should not use setNull in ZetoTL1NameParamBlock\n");
  return false;
}

bool ZetoTL1NameParamBlock::hasName(const char* name) const {
  LyrexAdapterAssert(name != NULL, "在TL1消息中查找名字参数块时，传入的名字为空");
  // Looking up the name builds a std::string from it, which is undefined for a null pointer.
  if (name == nullptr) return false;
  return m_params.count(name) != 0;
}

// Position-defined block.

bool ZetoTL1PosParamBlock::toString(std::string& out) const {
  if (m_values.empty()) return true;
  for (const std::string& v : m_values) out += v + ",";
  out.pop_back();
  return true;
}

bool ZetoTL1PosParamBlock::setStrValue(const std::string&, const std::string&) { return false; }

bool ZetoTL1PosParamBlock::setStrValue(uint32_t index, const std::string& value) {
  if (index >= count()) {
    ZetoTool::ZetoTl1Print("Invalid index for position parameterwhen setStrValue,index=%d\n", index);
    return false;
  }
  m_values[index] = value;
  return true;
}

const std::string& ZetoTL1PosParamBlock::getStrValue(const std::string&, const std::string& def) const { return def; }

const std::string& ZetoTL1PosParamBlock::getStrValue(uint32_t index, const std::string& def) const {
  if (index >= count()) {
    ZetoTool::ZetoTl1Print("Invalid index for position parameterwhen getStrValue,index=%d\n", index);
    return def;
  }
  return m_values[index];
}

bool ZetoTL1PosParamBlock::setStrParam(const std::string& text) {
  if (text.empty()) return true;
  TL1StringVector pieces;
  if (!TL1StringVector::splitUnprotected(pieces, text.c_str(), ",")) {
    ZetoTool::ZetoTl1Print("Exception raised when ZetoTL1PosParamBlock::setStrParam!");
    return false;
  }
  // Pieces go behind the values already held and do not replace them.
  for (const char* piece : pieces) m_values.emplace_back(piece);
  return true;
}

bool ZetoTL1PosParamBlock::deleteParam(const std::string&) {
  ZetoTool::ZetoTl1Print("You should not use deleteParam in ZetoTL1PosParamBlock\n");
  return false;
}

bool ZetoTL1PosParamBlock::setNull(uint32_t index) {
  if (index >= count()) {
    ZetoTool::ZetoTl1Print("Invalid index of parameter when setNull in ZetoTL1PosParamBlockindex=%d,vector size=%lu \n",
                           index, static_cast<unsigned long>(m_values.size()));
    return false;
  }
  // The slot stays so that later values keep their index: "a,b,c" with index 1 set to null is
  // written by toString as "a,,c".
  m_values[index].clear();
  return true;
}

void ZetoTL1PosParamBlock::clear() {
  // Each value is overwritten at its own length before the strings are released.
  for (std::string& v : m_values) v.assign(v.size(), '0');
  m_values.clear();
}
