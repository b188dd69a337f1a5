/*
 * Keeps the parameter blocks of one TL1 line and gives typed access to their values. Reading and
 * writing take separate paths. The getters look in m_nameIndex and m_posIndex, which addParamBlock
 * fills with pointers to strings inside the blocks, while the setters write to m_pCurrParamBlock,
 * the block last made by add. For a received line, setPosParamNameVector has to come before
 * setParamBlockVct, since values in position blocks get their names from that list. The line owns
 * its block vector and the blocks in it, and clear drops the pointers before it frees them.
 */
#include "tl1paramlineimpl.h"

#include <sstream>

#include "lyrexadaptertrace.h"
#include "tl1stringvector.h"
#include "tl1tool.h"

namespace {

// By-name getters read with a stream directly.
template <typename T>
bool StreamRead(const std::string& text, T& value) {
  // Reading stops at the first character that does not belong to the number, and the rest is
  // ignored: "42 dB" gives 42. Text that does not start with a number, or a number out of range,
  // fails and leaves value as it was.
  std::istringstream in(text);
  T v{};
  in >> v;
  if (in.fail()) return false;
  value = v;
  return true;
}

}  // namespace

ZetoTL1ParamLineImpl::ZetoTL1ParamLineImpl() : m_vctParamBlock(new ZetoTL1ParamBlockVct()) {}

// Only the placeholder is copied; the new line starts with no blocks, empty indexes and no current
// block. Sharing the block pointers would make both destructors delete them.
ZetoTL1ParamLineImpl::ZetoTL1ParamLineImpl(const ZetoTL1ParamLineImpl& o)
    : ZetoTL1ParamLine(), m_placeholder(o.m_placeholder), m_vctParamBlock(new ZetoTL1ParamBlockVct()) {}

ZetoTL1ParamLineImpl::~ZetoTL1ParamLineImpl() {
  clear();
  delete m_vctParamBlock;
}

bool ZetoTL1ParamLineImpl::toString(std::string& out) const {
  // The blocks append to out, so it has to be emptied first. A name block A=1 followed by a
  // position block with x and y gives "A=1:x,y:", with the last colon kept.
  out.clear();
  if (m_vctParamBlock == nullptr) return false;
  for (const ZetoTL1ParamBlock* b : *m_vctParamBlock) {
    b->toString(out);
    out += ":";
  }
  return true;
}

bool ZetoTL1ParamLineImpl::setStrValue(const std::string& name, const std::string& value) {
  LyrexAdapterAssert(m_pCurrParamBlock, "当前名字参数块为空");
  if (m_pCurrParamBlock == nullptr) return false;
  // A position block answers false here, so a name can be set only while a name block is current.
  return m_pCurrParamBlock->setStrValue(name, value);
}

bool ZetoTL1ParamLineImpl::setStrValue(uint32_t index, const std::string& value) {
  LyrexAdapterAssert(m_pCurrParamBlock, "当前位置参数块为空");
  if (m_pCurrParamBlock == nullptr) return false;
  return m_pCurrParamBlock->setStrValue(index, value);
}

// Shared by the numeric getters by index. A null result means that the caller returns its default,
// and it covers both a bad index and an empty value. badIndexMsg needs one integer conversion, for
// the index.
const std::string* ZetoTL1ParamLineImpl::filledValueAt(uint32_t index, const char* badIndexMsg) const {
  if (index >= m_posIndex.size()) {
    ZetoTool::ZetoTl1Print(badIndexMsg, index);
    return nullptr;
  }
  const std::string* v = m_posIndex[index];
  if (v->empty()) {
    ZetoTool::ZetoTl1Print("get null value when use index %d,return defaultvalue", index);
    return nullptr;
  }
  return v;
}

// Null means an empty or unknown name, but an empty value is still returned as found, so the
// numeric getters test for it themselves. emptyMsg is printed as plain text, while unknownMsg is a
// format that takes the name.
const std::string* ZetoTL1ParamLineImpl::valueNamed(const std::string& name, const char* emptyMsg,
                                                    const char* unknownMsg) const {
  if (name.empty()) {
    ZetoTool::ZetoTl1Print("%s", emptyMsg);
    return nullptr;
  }
  auto it = m_nameIndex.find(name);
  if (it == m_nameIndex.end()) {
    ZetoTool::ZetoTl1Print(unknownMsg, name.c_str());
    return nullptr;
  }
  return it->second;
}

const std::string& ZetoTL1ParamLineImpl::getStrValue(const std::string& name, const std::string& def) const {
  const std::string* v = valueNamed(name, "The name of parameter is empty when getStrValue in ZetoTL1ParamLineImpl",
                                    "Can't get parameter by name %s whengetStrValue in ZetoTL1ParamLineImpl\n");
  // The returned reference points into a block, or to def, and so ends with clear or with the life
  // of def.
  return v != nullptr ? *v : def;
}

const std::string& ZetoTL1ParamLineImpl::getStrValue(uint32_t index, const std::string& def) const {
  // An empty value is returned as it is here; the numeric getters by index replace it with the
  // default.
  if (index < m_posIndex.size()) return *m_posIndex[index];
  ZetoTool::ZetoTl1Print("Invalid index for position parameterwhen getStrValue in ZetoTL1ParamLineImpl,index=%d\n",
                         index);
  return def;
}

bool ZetoTL1ParamLineImpl::deleteParam(const std::string& name) {
  LyrexAdapterAssert(m_pCurrParamBlock, "删除参数时，当前参数块为空");
  if (m_pCurrParamBlock == nullptr) return false;
  return m_pCurrParamBlock->deleteParam(name);
}

bool ZetoTL1ParamLineImpl::setNull(uint32_t index) {
  LyrexAdapterAssert(m_pCurrParamBlock, "设置空位置参数时，当前参数块为空");
  if (m_pCurrParamBlock == nullptr) return false;
  return m_pCurrParamBlock->setNull(index);
}

// Brings the line back to a state without blocks, keeping the vector itself for reuse. The list of
// position names and its cursor stay as they are.
void ZetoTL1ParamLineImpl::clear() {
  m_nameIndex.clear();
  // These pointers lead into the blocks, so the overwriting has to happen before the blocks are
  // deleted below.
  for (std::string* v : m_posIndex) v->assign(v->size(), '0');
  m_posIndex.clear();
  if (m_vctParamBlock != nullptr) {
    for (ZetoTL1ParamBlock* b : *m_vctParamBlock) {
      if (b == nullptr)
        LyrexAdapterAssertReport(__FILE__, __LINE__, "pBlock", "释放参数行中的参数块时，参数表中有空指针的参数块");
      delete b;
    }
    m_vctParamBlock->clear();
  }
  // The current block was one of those just deleted, so setters must find null here until add is
  // called again.
  m_pCurrParamBlock = nullptr;
}

void ZetoTL1ParamLineImpl::add(ZetoTL1PARAMTYPE type, uint32_t n) {
  // Reset first so that an invalid type leaves no current block; later setters then fail instead
  // of writing to the previous block.
  m_pCurrParamBlock = nullptr;
  ZetoTL1ParamBlock* b = nullptr;
  switch (type) {
    case ZetoTL1_NAME_PARAM:
      b = new ZetoTL1NameParamBlock();
      break;
    case ZetoTL1_POS_PARAM:
      // The count n matters for this type alone; the other two ignore it.
      b = new ZetoTL1PosParamBlock(n);
      break;
    case ZetoTL1_EMPTY_POS:
      b = new ZetoTL1PosParamBlock();
      break;
    default:
      ZetoTool::ZetoTl1Print("Invalid parameter type %d when user add in ZetoTL1ParamLineImpl \n", type);
      return;
  }
  if (m_vctParamBlock == nullptr) m_vctParamBlock = new ZetoTL1ParamBlockVct();
  // The vector takes ownership of the block. The indexes are not touched, so values set through
  // the current block show up in toString but not in the getters of the line.
  m_vctParamBlock->push_back(b);
  m_pCurrParamBlock = b;
}

int ZetoTL1ParamLineImpl::getIntValue(uint32_t index, int def) const {
  const std::string* v = filledValueAt(index, "Invalid index when getIntValue in ZetoTL1ParamLineImpl index=%d\n");
  if (v == nullptr) return def;
  int r = def;
  if (!ZetoTool::stringToType(*v, r)) {
    ZetoTool::ZetoTl1Print("Can't convert string to integer,Parameter index=%d , value=%s\n", index, v->c_str());
    return def;
  }
  return r;
}

int ZetoTL1ParamLineImpl::getIntValue(const std::string& name, int def) const {
  const std::string* v = valueNamed(name, "he name of parameter is empty when getIntValue in ZetoTL1ParamLineImpl\n",
                                    "Can't get parameter by name %s when getIntValue in ZetoTL1ParamLineImpl\n");
  if (v == nullptr) return def;
  if (v->empty()) {
    ZetoTool::ZetoTl1Print("%s's value is null,return defaultvalue", name.c_str());
    return def;
  }
  int r = def;
  // Goes through StreamRead, so "3.7" gives 3 and text after the number is ignored. The getter by
  // index converts with ZetoTool::stringToType instead.
  if (!StreamRead(*v, r)) {
    ZetoTool::ZetoTl1Print("Can't convert string to integer,Parametername=%s , value=%s\n", name.c_str(), v->c_str());
    return def;
  }
  return r;
}

float ZetoTL1ParamLineImpl::getFloatValue(uint32_t index, float def) const {
  const std::string* v = filledValueAt(index, "Invalid index when getFloatValue in ZetoTL1ParamLineImpl index=%d\n");
  if (v == nullptr) return def;
  float r = def;
  // Both float getters use StreamRead, unlike the integer ones, where only the lookup by name
  // does.
  if (!StreamRead(*v, r)) {
    ZetoTool::ZetoTl1Print("Can't convert string to float,Parameterindex=%d , value=%s\n", index, v->c_str());
    return def;
  }
  return r;
}

float ZetoTL1ParamLineImpl::getFloatValue(const std::string& name, float def) const {
  const std::string* v = valueNamed(name, "The name of parameter is empty when getFloatValue in ZetoTL1ParamLineImpl",
                                    "Can't get parameter by name %s when getFloatValue in ZetoTL1ParamLineImpl\n");
  if (v == nullptr) return def;
  if (v->empty()) {
    ZetoTool::ZetoTl1Print("The %s value is null,return defaultvalue", name.c_str());
    return def;
  }
  float r = def;
  if (!StreamRead(*v, r)) {
    ZetoTool::ZetoTl1Print("Can't convert string to float,Parameter,name=%s , value=%s\n", name.c_str(), v->c_str());
    return def;
  }
  return r;
}

unsigned long ZetoTL1ParamLineImpl::getUNIT64Value(uint32_t index, unsigned long def) const {
  const std::string* v = filledValueAt(index, "Invalid index when getIntValue in ZetoTL1ParamLineImpl index=%d\n");
  if (v == nullptr) return def;
  unsigned long r = def;
  if (!ZetoTool::stringToType(*v, r)) {
    ZetoTool::ZetoTl1Print("Can't convert string to other type,Parameter index=%d,value=%s\n", index, v->c_str());
    return def;
  }
  return r;
}

unsigned long ZetoTL1ParamLineImpl::getUNIT64Value(const std::string& name, unsigned long def) const {
  const std::string* v = valueNamed(name, "The name of parameter is empty when getIntValue in ZetoTL1ParamLineImpl\n",
                                    "Can't get parameter by name %s when getIntValue in ZetoTL1ParamLineImpl\n");
  if (v == nullptr) return def;
  if (v->empty()) {
    ZetoTool::ZetoTl1Print("get null value when use name %s,return defaultvalue", name.c_str());
    return def;
  }
  unsigned long r = def;
  if (!ZetoTool::stringToType(*v, r)) {
    ZetoTool::ZetoTl1Print("Can't convert string to other type,Parameter name=%s,value=%s\n", name.c_str(), v->c_str());
    return def;
  }
  return r;
}

// Turns the value into text and leaves storing it to the current block. False covers an empty
// name, no current block, a failed conversion and a block that refuses names.
template <typename T>
bool ZetoTL1ParamLineImpl::setByName(const std::string& name, T value, const char* emptyMsg, const char* noBlock,
                                     const char* notText) {
  if (name.empty()) {
    ZetoTool::ZetoTl1Print("%s", emptyMsg);
    return false;
  }
  LyrexAdapterAssert(m_pCurrParamBlock, noBlock);
  if (m_pCurrParamBlock == nullptr) return false;
  std::string text;
  const bool r = ZetoTool::typeToString(value, text);
  LyrexAdapterAssert(r, notText);
  if (!r) return false;
  return m_pCurrParamBlock->setStrValue(name, text);
}

// The caller gets no result: with no current block, an index out of range or a failed conversion,
// the value is dropped and the block stays unchanged.
template <typename T>
void ZetoTL1ParamLineImpl::setByIndex(uint32_t index, T value, const char* badIndexMsg) {
  LyrexAdapterAssert(m_pCurrParamBlock, "");
  if (m_pCurrParamBlock == nullptr) return;
  if (index >= m_pCurrParamBlock->count()) {
    ZetoTool::ZetoTl1Print(badIndexMsg, index);
    return;
  }
  std::string text;
  const bool r = ZetoTool::typeToString(value, text);
  LyrexAdapterAssert(r, "");
  if (!r) return;
  // A name block passes the count check for a valid index but still refuses to be set by position,
  // so this has an effect on position blocks only.
  m_pCurrParamBlock->setStrValue(index, text);
}

bool ZetoTL1ParamLineImpl::setIntValue(const std::string& name, int value) {
  return setByName(name, value, "The name of parameter is empty when setIntValue in ZetoTL1ParamLineImpl",
                   "设置名字参数的整型值时，当前参数块的指针为空", "设置名字参数的整型值时，转化成字符串失败");
}
bool ZetoTL1ParamLineImpl::setFloatValue(const std::string& name, float value) {
  return setByName(name, value, "The name of parameter is empty when setFloatValue in ZetoTL1ParamLineImpl\n", "", "");
}
bool ZetoTL1ParamLineImpl::setUNIT64Value(const std::string& name, unsigned long value) {
  return setByName(name, value, "The name of parameter is empty when setFloatValue in ZetoTL1ParamLineImpl\n",
                   "当前的参数块为空", "转换成字符类型失败");
}
void ZetoTL1ParamLineImpl::setIntValue(uint32_t index, int value) {
  setByIndex(index, value, "Invalid index when setIntValue in ZetoTL1ParamLineImplindex=%d\n");
}
void ZetoTL1ParamLineImpl::setFloatValue(uint32_t index, float value) {
  setByIndex(index, value, "Invalid index when setFloatValue in ZetoTL1ParamLineImplindex=%d\n");
}
void ZetoTL1ParamLineImpl::setUNIT64Value(uint32_t index, unsigned long value) {
  setByIndex(index, value, "Invalid index when setUNIT64Value in ZetoTL1ParamLineImplindex=%d\n");
}

ZetoTL1ParamBlockVct::iterator ZetoTL1ParamLineImpl::paramBlockBegin() {
  LyrexAdapterAssert(m_vctParamBlock, "获取参数行的参数块的表头时，发现表指针为空");
  // The new vector is kept in the member so that a following paramBlockEnd returns an iterator of
  // the same vector; a begin and end from different vectors could not be compared.
  if (m_vctParamBlock == nullptr) m_vctParamBlock = new ZetoTL1ParamBlockVct();
  return m_vctParamBlock->begin();
}

ZetoTL1ParamBlockVct::iterator ZetoTL1ParamLineImpl::paramBlockEnd() {
  LyrexAdapterAssert(m_vctParamBlock, "获取参数行的参数块的表尾时，发现表指针为空");
  if (m_vctParamBlock == nullptr) m_vctParamBlock = new ZetoTL1ParamBlockVct();
  return m_vctParamBlock->end();
}

uint32_t ZetoTL1ParamLineImpl::paramBlkCount() const {
  LyrexAdapterAssert(m_vctParamBlock, "获取参数行的参数块的个数时，发现表指针为空");
  return m_vctParamBlock == nullptr ? 0 : static_cast<uint32_t>(m_vctParamBlock->size());
}

// The list is not copied, so it must stay alive while blocks are added. Each entry holds the
// comma-separated names for one position block, and setting a list starts again at the first
// entry.
void ZetoTL1ParamLineImpl::setPosParamNameVector(const std::vector<std::string>* names) {
  m_pPosNames = names;
  m_posCursor = 0;
}

// Enters the values of a block in the indexes without storing the block itself; ownership comes
// with the vector in setParamBlockVct. Blocks must arrive in message order, because m_posCursor
// moves through the name list along with them.
void ZetoTL1ParamLineImpl::addParamBlock(ZetoTL1ParamBlock* block) {
  if (block == nullptr) LyrexAdapterAssertReport(__FILE__, __LINE__, "pBlock", "往参数行中增加参数块时传入了空指针");
  if (block == nullptr) return;
  if (block->type() == ZetoTL1_NAME_PARAM) {
    auto* nb = static_cast<ZetoTL1NameParamBlock*>(block);
    for (auto& p : nb->params()) {
      ZetoTool::ZetoTL1ExcludeTransfer(p.second);
      // The index keeps the address of the stored value, so the parameter must not be deleted from
      // the block while the line is still read. A name seen again in a later block replaces the
      // earlier pointer, while m_posIndex keeps both.
      m_nameIndex[p.first] = &p.second;
      m_posIndex.push_back(&p.second);
    }
    // A name block uses up an entry of the list only if that entry is the marker "TL1_EMPTY_NAME";
    // otherwise the entry waits for the next position block.
    if (m_pPosNames != nullptr && m_posCursor < m_pPosNames->size() && (*m_pPosNames)[m_posCursor] == "TL1_EMPTY_NAME")
      ++m_posCursor;
    return;
  }
  if (block->type() == ZetoTL1_POS_PARAM) {
    // Without a name list the values of position blocks are not indexed at all, not even by
    // position.
    if (m_pPosNames == nullptr) return;
    auto* pb = static_cast<ZetoTL1PosParamBlock*>(block);
    if (m_posCursor >= m_pPosNames->size()) {
      std::string text;
      pb->toString(text);
      ZetoTool::ZetoTl1Print("There is a posparamblock not registered name of the value.\n");
      ZetoTool::ZetoTl1Print("The block is : \n %s", text.c_str());
      return;
    }
    // An empty block still uses up its entry, so that the next block meets its own names. It adds
    // nothing to m_posIndex.
    if (pb->count() == 0) {
      ++m_posCursor;
      return;
    }
    const std::string& entry = (*m_pPosNames)[m_posCursor];
    TL1StringVector names;
    TL1StringVector::split(names, entry.c_str(), ",");
    if (names.size() < pb->count())
      ZetoTool::ZetoTl1Print("The name of parameter block of position from app isn't enough,%s\n", entry.c_str());
    // The names decide how many values are indexed. Names "A,B,C" with values "1,2" give A=1 and
    // B=2 and point C at the placeholder; names "A" with the same values leave "2" out of both
    // indexes.
    for (size_t i = 0; i < names.size(); ++i) {
      if (i < pb->values().size()) {
        std::string& v = pb->values()[i];
        ZetoTool::ZetoTL1ExcludeTransfer(v);
        m_nameIndex[names[i]] = &v;
        m_posIndex.push_back(&v);
      } else {
        LyrexAdapterTrace(3, "register value more than message from device, name is %s", names[i]);
        // The missing value still takes a place in m_posIndex, so positions after it match the
        // registered names.
        m_posIndex.push_back(&m_placeholder);
        m_nameIndex[names[i]] = &m_placeholder;
      }
    }
    ++m_posCursor;
    return;
  }
  ZetoTool::ZetoTl1Print("not name param and not pos param, so what r u?");
}

void ZetoTL1ParamLineImpl::setParamBlockVct(ZetoTL1ParamBlockVct* vct) {
  if (m_vctParamBlock != nullptr) {
    // Only the vector is deleted below, not blocks in it, so the line has to be cleared before a
    // new vector is set.
    LyrexAdapterAssert(m_vctParamBlock->empty(), "设置参数行的参数块表时原参数表不为空");
    delete m_vctParamBlock;
    m_vctParamBlock = nullptr;
  }
  if (vct == nullptr) LyrexAdapterAssertReport(__FILE__, __LINE__, "pVct", "设置参数行的参数块表时，传入的指针为空");
  if (vct == nullptr) return;  // the line is then without a block vector
  // From here the line owns vct and its blocks, and both must have been made with new.
  m_vctParamBlock = vct;
  for (ZetoTL1ParamBlock* b : *m_vctParamBlock) addParamBlock(b);
}
