#pragma once
// An application proxy for tests that serve NE facts or other answers but
// have no use for the host's lines: the four writes and notices every
// application proxy provides (AppProxy4Zeto.h), doing nothing.
namespace tolva_test {

template <class Base>
class QuietAppProxy : public Base {
 public:
  using Base::Base;
  void WriteLog(const char*) override {}
  void WriteText(const char*) override {}
  void WriteDebug(const char*) override {}
  void OnUtilInit() override {}
};

}  // namespace tolva_test
