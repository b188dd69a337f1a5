#pragma once
// Descriptor-driven BER coding of parameter trees.
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace Plinth {

class CParaSet;

struct ParaDescItem {
  std::string name;
  int type = 0;
  int param = 0;
  int tag = -1;
};

class CEndeCode {
public:
  static CEndeCode* Instance();
  ~CEndeCode();

  // Writes one element for the node; returns the position after it, or null.
  unsigned char* build(CParaSet& node, unsigned char* out, int& remain, int type, int param, int tag);
  // As build, but integer values of name/value pairs go out as decimal text.
  unsigned char* buildAsString(CParaSet& node, unsigned char* out, int& remain, int type, int param, int tag);
  // Reads one element into the node; returns the position after it, the input
  // position itself when the element is absent, or null on failure.
  unsigned char* parse(CParaSet& node, unsigned char* in, int& remain, int type, int param, int tag);

  // The descriptor table as loaded (descriptor id to its fields in file order).
  const std::map<int, std::vector<ParaDescItem>>& Descriptors() const { return m_desc; }
  // Loads a descriptor file into a table; lines without six fields are skipped.
  static std::map<int, std::vector<ParaDescItem>> LoadDescriptors(const std::string& path);

  static CEndeCode* _instance;

private:
  CEndeCode();
  unsigned char* Build(CParaSet& node, unsigned char* out, int& remain, int type, int param, int tag, bool asString);

  std::map<int, std::vector<ParaDescItem>> m_desc;
};

}  // namespace Plinth
