#pragma once
// Localized texts of numeric error codes, loaded once from the "errcode_*"
// files of the frame, of every installed package and of the installation
// root (later directories win), for the current language.

#include <map>
#include <string>

class CErrcodeInfoLoaderImpl;

class CErrcodeInfoLoader {
 public:
  static CErrcodeInfoLoader* GetInstance();

  // The code's text, empty when unknown.
  void GetErrcodeInfo(int code, std::string& text);
  // Code label + code + "\n" + cause label + text.
  void GetErrcodeInfoInner(int code, std::string& text);
  // Adds every loaded pair whose code is not in `codes` yet.
  void GetAllErrorCode(std::map<int, std::string>& codes);

  ~CErrcodeInfoLoader();
  CErrcodeInfoLoader(const CErrcodeInfoLoader&) = delete;
  CErrcodeInfoLoader& operator=(const CErrcodeInfoLoader&) = delete;

 private:
  CErrcodeInfoLoader();
  static CErrcodeInfoLoader* m_pInstance;
  CErrcodeInfoLoaderImpl* m_pImpl;
};
