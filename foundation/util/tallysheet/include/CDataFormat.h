#pragma once
// Renders export values as JSON text (jsoncpp, default stream writer).
// Lists become {"lstData": [...]}, maps {"mapObject": [{"mapkey": [k],
// "mapvalue": [v]}, ...]}; empty lists and maps give "null".

#include <list>
#include <map>
#include <mutex>
#include <string>

class CDataFormat {
 public:
  static CDataFormat* getInstance();
  static void finalize();

  std::string formatInt(const int& value);
  std::string formatInt(const std::list<int>& values);
  std::string formatDouble(const double& value);
  std::string formatDouble(const std::list<double>& values);
  std::string formatFloat(const float& value);
  std::string formatFloat(const std::list<float>& values);
  // A JSON string literal; an empty text (and a warning) for null.
  std::string formatChar(const char* text);
  std::string formatChar(char c);
  std::string formatObject(const std::map<std::string, std::string>& values);

  static CDataFormat* m_pDataFormat;
  static std::mutex m_mtxLocker;

 private:
  CDataFormat() = default;
};
