#pragma once
// The handler interface of the database key-change tool. When the install's
// key is rotated the tool loads each key-change plug-in, gets a handler from
// its unmangled export
//
//   extern "C" KeyChangeHandler* _make_KeyChangeHandler();
//
// calls Update (re-encipher what the plug-in owns under the current key) and,
// when the change is to be undone, Rollback; it then deletes the handler.
// Every operation returns 0 on success. The slot order is the contract.

class KeyChangeHandler {
 public:
  virtual int Update() = 0;
  virtual int Rollback() = 0;
  // Before Update: whether the plug-in can run here (0 = yes).
  virtual int CheckEnv() = 0;
  // After the change was kept: release what the plug-in kept for a rollback.
  virtual int Finish() = 0;
  virtual ~KeyChangeHandler() = default;
};

using MakeKeyChangeHandlerFn = KeyChangeHandler* (*)();
