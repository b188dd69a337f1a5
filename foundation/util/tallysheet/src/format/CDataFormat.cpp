/*
 * Turns C++ values into JSON text by building a Json::Value and writing it with the default
 * jsoncpp writer. Lists go under the key lstData and maps under mapObject; an empty container
 * never touches its root value, which is then written as null. The methods are reached through one
 * shared instance, created on the first getInstance call and deleted by finalize.
 */
#include "CDataFormat.h"

#include <json/json.h>

#include "TallysheetLog.h"

CDataFormat* CDataFormat::m_pDataFormat = nullptr;
std::mutex CDataFormat::m_mtxLocker;

namespace {

std::string Write(const Json::Value& v) {
  Json::StreamWriterBuilder builder;
  return Json::writeString(builder, v);
}

template <class T>
std::string WriteList(const std::list<T>& values) {
  Json::Value root;
  for (const T& v : values) root["lstData"].append(Json::Value(static_cast<double>(v)));
  return Write(root);
}

}  // namespace

CDataFormat* CDataFormat::getInstance() {
  if (m_pDataFormat == nullptr) {
    std::lock_guard<std::mutex> l(m_mtxLocker);
    if (m_pDataFormat == nullptr) m_pDataFormat = new CDataFormat();
  }
  return m_pDataFormat;
}

// Pointers handed out earlier are invalid after this; the next getInstance call builds a new
// object.
void CDataFormat::finalize() {
  delete m_pDataFormat;
  m_pDataFormat = nullptr;
}

std::string CDataFormat::formatInt(const int& value) { return Write(Json::Value(value)); }

std::string CDataFormat::formatInt(const std::list<int>& values) {
  Json::Value root;
  for (int v : values) root["lstData"].append(Json::Value(v));
  return Write(root);
}

std::string CDataFormat::formatDouble(const double& value) { return Write(Json::Value(value)); }

std::string CDataFormat::formatDouble(const std::list<double>& values) { return WriteList(values); }

std::string CDataFormat::formatFloat(const float& value) { return formatDouble(static_cast<double>(value)); }

std::string CDataFormat::formatFloat(const std::list<float>& values) { return WriteList(values); }

std::string CDataFormat::formatChar(const char* text) {
  // A null pointer gives a text of no characters, which is not JSON, while an empty C string gives
  // a pair of quotes.
  if (text == nullptr) {
    ns_tallysheet::LogWarn(
        "DATA_FORMAT: NULL Pointer received for data formating in CDataFormat::formatChar(const char* cData) ",
        "formatChar", __LINE__);
    return std::string();
  }
  return Write(Json::Value(text));
}

// The character is wrapped in a string because Json::Value would take a plain char as an integer
// and write x as 120.
std::string CDataFormat::formatChar(char c) { return Write(Json::Value(std::string(1, c))); }

// Entries come out in key order, and each key and value sits in an array of its own with one
// element.
std::string CDataFormat::formatObject(const std::map<std::string, std::string>& values) {
  Json::Value root;
  for (const auto& e : values) {
    Json::Value entry;
    entry["mapkey"].append(Json::Value(e.first.c_str()));
    entry["mapvalue"].append(Json::Value(e.second.c_str()));
    root["mapObject"].append(entry);
  }
  return Write(root);
}
