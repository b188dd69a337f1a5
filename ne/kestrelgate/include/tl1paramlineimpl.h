#pragma once
// One TL1 parameter line: the blocks of one quoted line (or of an input
// message) with their values indexed by name and by position.

#include <map>
#include <string>
#include <vector>

#include "tl1data.h"
#include "tl1nameparamblock.h"

class ZetoTL1ParamLine : public ZetoTL1ParamBlock {
 public:
  virtual const std::map<std::string, std::string*>& getAllParams() const = 0;
  virtual void add(ZetoTL1PARAMTYPE type, uint32_t n) = 0;
  virtual int getIntValue(uint32_t index, int def) const = 0;
  virtual int getIntValue(const std::string& name, int def) const = 0;
  virtual float getFloatValue(uint32_t index, float def) const = 0;
  virtual float getFloatValue(const std::string& name, float def) const = 0;
  virtual bool setIntValue(const std::string& name, int value) = 0;
  virtual bool setFloatValue(const std::string& name, float value) = 0;
  virtual void setIntValue(uint32_t index, int value) = 0;
  virtual void setFloatValue(uint32_t index, float value) = 0;
  virtual void setUNIT64Value(uint32_t index, unsigned long value) = 0;
  virtual unsigned long getUNIT64Value(uint32_t index, unsigned long def) const = 0;
  virtual bool setUNIT64Value(const std::string& name, unsigned long value) = 0;
  virtual unsigned long getUNIT64Value(const std::string& name, unsigned long def) const = 0;
  virtual ZetoTL1ParamBlockVct::iterator paramBlockBegin() = 0;
  virtual ZetoTL1ParamBlockVct::iterator paramBlockEnd() = 0;
  virtual uint32_t paramBlkCount() const = 0;
};

class ZetoTL1ParamLineImpl : public ZetoTL1ParamLine {
 public:
  ZetoTL1ParamLineImpl();
  // An empty line with its own placeholder; nothing else of the source.
  ZetoTL1ParamLineImpl(const ZetoTL1ParamLineImpl&);
  ZetoTL1ParamLineImpl& operator=(const ZetoTL1ParamLineImpl&) { return *this; }
  ~ZetoTL1ParamLineImpl() override;

  // Each block followed by a colon.
  bool toString(std::string& out) const override;
  bool setStrValue(const std::string& name, const std::string& value) override;
  bool setStrValue(uint32_t index, const std::string& value) override;
  const std::string& getStrValue(const std::string& name, const std::string& def) const override;
  const std::string& getStrValue(uint32_t index, const std::string& def) const override;
  uint32_t count() const override { return static_cast<uint32_t>(m_posIndex.size()); }
  bool setStrParam(const std::string& text) override {
    m_strParam = text;
    return true;
  }
  bool deleteParam(const std::string& name) override;
  bool setNull(uint32_t index) override;
  void clear() override;
  ZetoTL1PARAMTYPE type() const override { return ZetoTL1_PARAM_LINE; }

  const std::map<std::string, std::string*>& getAllParams() const override { return m_nameIndex; }
  void add(ZetoTL1PARAMTYPE type, uint32_t n) override;
  int getIntValue(uint32_t index, int def) const override;
  int getIntValue(const std::string& name, int def) const override;
  float getFloatValue(uint32_t index, float def) const override;
  float getFloatValue(const std::string& name, float def) const override;
  bool setIntValue(const std::string& name, int value) override;
  bool setFloatValue(const std::string& name, float value) override;
  void setIntValue(uint32_t index, int value) override;
  void setFloatValue(uint32_t index, float value) override;
  void setUNIT64Value(uint32_t index, unsigned long value) override;
  unsigned long getUNIT64Value(uint32_t index, unsigned long def) const override;
  bool setUNIT64Value(const std::string& name, unsigned long value) override;
  unsigned long getUNIT64Value(const std::string& name, unsigned long def) const override;
  ZetoTL1ParamBlockVct::iterator paramBlockBegin() override;
  ZetoTL1ParamBlockVct::iterator paramBlockEnd() override;
  uint32_t paramBlkCount() const override;

  const std::string& getStrParam() const { return m_strParam; }
  ZetoTL1ParamBlockVct* getParamBlockVct() { return m_vctParamBlock; }
  // The names registered for the position-defined blocks, not owned.
  void setPosParamNameVector(const std::vector<std::string>* names);
  void addParamBlock(ZetoTL1ParamBlock* block);
  // Takes the vector and its blocks over and indexes them.
  void setParamBlockVct(ZetoTL1ParamBlockVct* vct);

 private:
  template <typename T>
  bool setByName(const std::string& name, T value, const char* emptyMsg, const char* noBlock, const char* notText);
  template <typename T>
  void setByIndex(uint32_t index, T value, const char* badIndexMsg);
  // The value at `index`; null when there is none (`badIndexMsg` traced with
  // the index) or it is empty (traced).
  const std::string* filledValueAt(uint32_t index, const char* badIndexMsg) const;
  // The value named `name`; null when the name is empty (`emptyMsg` traced)
  // or not known (`unknownMsg` traced with the name).
  const std::string* valueNamed(const std::string& name, const char* emptyMsg, const char* unknownMsg) const;

  std::string m_strParam;
  ZetoTL1ParamBlock* m_pCurrParamBlock = nullptr;
  std::vector<std::string*> m_posIndex;
  const std::vector<std::string>* m_pPosNames = nullptr;
  size_t m_posCursor = 0;
  std::string m_placeholder;
  ZetoTL1ParamBlockVct* m_vctParamBlock;
  std::map<std::string, std::string*> m_nameIndex;
};
