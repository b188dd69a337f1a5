#pragma once
// The XML platform of the library: set up when the library is loaded and
// shut down when it is unloaded, by one global object. A failure of either
// step is logged and never leaves the object.

class TXmlParserInitial {
 public:
  using Step = void (*)();
  // The platform's own set-up and shut-down unless told otherwise.
  explicit TXmlParserInitial(Step setUp = &SetUpPlatform, Step shutDown = &ShutDownPlatform);
  ~TXmlParserInitial();
  TXmlParserInitial(const TXmlParserInitial&) = delete;
  TXmlParserInitial& operator=(const TXmlParserInitial&) = delete;

  static void SetUpPlatform();
  static void ShutDownPlatform();

 private:
  Step m_shutDown;
};
