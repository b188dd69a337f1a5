/*
 * Gives callers one abstract interface to parameter values by name or by index, however a block
 * stores them. One block keeps a std::map, so a name has a single value; the other keeps a vector,
 * where the slot identifies the value. Code that holds only a base pointer can ask type() which
 * kind it has. Both blocks own their strings and can be copy-constructed but not assigned.
 */
#pragma once
// TL1 parameter blocks: name-defined (name=value pairs, kept in name order)
// and position-defined (values in order).

#include <cstdint>
#include <exception>
#include <map>
#include <string>
#include <vector>

enum ZetoTL1PARAMTYPE { ZetoTL1_NAME_PARAM = 0, ZetoTL1_POS_PARAM = 1, ZetoTL1_PARAM_LINE = 2, ZetoTL1_EMPTY_POS = 3 };

// Holds no data, and its virtual destructor lets a block be deleted through a base pointer. The
// parameter line derives from it too, so type() may also report ZetoTL1_PARAM_LINE.
class ZetoTL1ParamBlock {
 public:
  virtual ~ZetoTL1ParamBlock() = default;
  // Appends the block's text to the output.
  virtual bool toString(std::string& out) const = 0;
  virtual bool setStrValue(const std::string& name, const std::string& value) = 0;
  virtual bool setStrValue(uint32_t index, const std::string& value) = 0;
  // The result is a reference: if it is def itself, a temporary passed as def dies at the end of
  // the full expression, so copy the result before then.
  virtual const std::string& getStrValue(const std::string& name, const std::string& def) const = 0;
  virtual const std::string& getStrValue(uint32_t index, const std::string& def) const = 0;
  virtual uint32_t count() const = 0;
  virtual bool setStrParam(const std::string& text) = 0;
  virtual bool deleteParam(const std::string& name) = 0;
  virtual bool setNull(uint32_t index) = 0;
  virtual void clear() = 0;
  virtual ZetoTL1PARAMTYPE type() const = 0;
};

class ZetoTL1NameParamBlock : public ZetoTL1ParamBlock {
 public:
  ZetoTL1NameParamBlock() = default;
  ZetoTL1NameParamBlock(const ZetoTL1NameParamBlock& o) : ZetoTL1ParamBlock(), m_params(o.m_params) {}
  ZetoTL1NameParamBlock& operator=(const ZetoTL1NameParamBlock&) = delete;

  bool toString(std::string& out) const override;
  bool setStrValue(const std::string& name, const std::string& value) override;
  bool setStrValue(uint32_t index, const std::string& value) override;
  const std::string& getStrValue(const std::string& name, const std::string& def) const override;
  const std::string& getStrValue(uint32_t index, const std::string& def) const override;
  uint32_t count() const override { return static_cast<uint32_t>(m_params.size()); }
  bool setStrParam(const std::string& text) override;
  bool deleteParam(const std::string& name) override;
  bool setNull(uint32_t index) override;
  void clear() override { m_params.clear(); }
  ZetoTL1PARAMTYPE type() const override { return ZetoTL1_NAME_PARAM; }
  virtual void reserved() {}

  bool hasName(const char* name) const;
  // Gives direct access to the stored pairs, so changes made here bypass setStrValue.
  std::map<std::string, std::string>& params() { return m_params; }
  const std::map<std::string, std::string>& params() const { return m_params; }

 private:
  std::map<std::string, std::string> m_params;
};

class ZetoTL1PosParamBlock : public ZetoTL1ParamBlock {
 public:
  ZetoTL1PosParamBlock() = default;
  // Starts with n empty values, so count() is n at once and addValue appends behind them: after a
  // construction with 2, the first added value gets index 2.
  explicit ZetoTL1PosParamBlock(uint32_t n) : m_values(n) {}
  ZetoTL1PosParamBlock(const ZetoTL1PosParamBlock& o) : ZetoTL1ParamBlock(), m_values(o.m_values) {}
  ZetoTL1PosParamBlock& operator=(const ZetoTL1PosParamBlock&) = delete;
  // Runs clear() so the values are overwritten before their memory is released; inside a
  // destructor the call resolves to this class's own version.
  ~ZetoTL1PosParamBlock() override { clear(); }

  bool toString(std::string& out) const override;
  bool setStrValue(const std::string& name, const std::string& value) override;
  bool setStrValue(uint32_t index, const std::string& value) override;
  const std::string& getStrValue(const std::string& name, const std::string& def) const override;
  const std::string& getStrValue(uint32_t index, const std::string& def) const override;
  uint32_t count() const override { return static_cast<uint32_t>(m_values.size()); }
  bool setStrParam(const std::string& text) override;
  bool deleteParam(const std::string& name) override;
  bool setNull(uint32_t index) override;
  // Overwrites every value with '0' characters, then removes them.
  void clear() override;
  ZetoTL1PARAMTYPE type() const override { return ZetoTL1_POS_PARAM; }

  // Growing the vector may move its strings, so pointers or references to earlier values must be
  // taken again afterwards.
  void addValue(const std::string& value) { m_values.push_back(value); }
  std::vector<std::string>& values() { return m_values; }
  const std::vector<std::string>& values() const { return m_values; }

 private:
  std::vector<std::string> m_values;
};

// Offered to users of the parameter interfaces; nothing here throws it.
class ZetoTL1ParamException : public std::exception {
 public:
  ZetoTL1ParamException(const std::string& name, const std::string& value, const std::string& msg)
      : m_name(name), m_value(value), m_msg(msg) {}
  // The pointer stays valid only while this exception object lives.
  const char* what() const noexcept override { return m_msg.c_str(); }
  void paramInfo(std::string& name, std::string& value) const {
    name = m_name;
    value = m_value;
  }

 private:
  std::string m_name;
  std::string m_value;
  std::string m_msg;
};
