#pragma once
// Helpers of the fibre script import: the keep-alive of the script job's
// progress channel, and the event-send state registrar installed while an
// import creates fibres.

#include <ctime>

class AsnType;

// Sends an empty script detail (the client sees the job still runs) when
// more than 9 seconds passed since `lastDetail`, and stores the current time
// there; otherwise nothing. Import loops call it once per item.
void KeepScriptDetailAlive(time_t& lastDetail);

// The event-send state registrar of a fibre import: while installed, the
// import's fibre events leave their send state unchanged (both operations
// answer 0).
class CFiberScriptEventStat {
 public:
  virtual ~CFiberScriptEventStat();
  virtual int UpdateEventSendState(int eventKind, AsnType* body, unsigned int& state);
  virtual int NextEventSendState();

  // The registrar installed now, or null.
  static CFiberScriptEventStat* Installed();

  // Installs a new registrar for the scope of an import and removes and
  // deletes it at the end. Installed() stays null when the process has no
  // reliable-event proxy (Ok() false).
  class Scope {
   public:
    Scope();
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;
    bool Ok() const { return m_stat != nullptr; }

   private:
    CFiberScriptEventStat* m_stat = nullptr;
  };
};
