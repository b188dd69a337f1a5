#pragma once
// Cache of the four resource texts of error identifiers, appended to JSON answers.
#include <map>
#include <memory>
#include <string>

namespace Json {
class Value;
}

namespace Plinth {

struct ErrDetail {
  std::string desc;
  std::string detail;
  std::string reason;
  std::string advice;
};

enum enAttrType { ATTR_DESC = 0, ATTR_DETAIL = 1, ATTR_REASON = 2, ATTR_ADVICE = 3 };

class ErrorManage {
public:
  static ErrorManage* Instance();
  static void Destroy();

  bool InitRes(const std::string& path);
  // Appends the four texts to "descArgs", "detailArgs", "reasonArgs" and
  // "adviceArgs"; empty strings (and 0x4101F000) when they are not all found.
  int AppendError(const std::string& id, Json::Value& out);
  // Formats the cached text of the attribute as a printf format with the
  // arguments and keeps the result as the attribute's text.
  int FormatAttr(const std::string& id, enAttrType attr, ...);

  static ErrorManage* m_pInstance;

private:
  ErrorManage();
  ~ErrorManage();
  struct Impl;
  std::unique_ptr<Impl> m_impl;
};

}  // namespace Plinth
