#pragma once
// The host's time-zone service: the server's current local and UTC time, and
// conversions between UTC records, seconds since the epoch and local records.
// The server's zone is the process's (TZ, else the system's).

#include <ctime>

// A broken-down time: full year, month 1-12, day, hour, minute, second, the
// zone offset in seconds east of UTC and the daylight-saving flag.
struct ZetoTime {
  int year = 1970;
  int month = 1;
  int day = 1;
  int hour = 0;
  int minute = 0;
  int second = 0;
  int zone = 0;
  int dst = 0;
};

class ZetoTZone {
 public:
  static ZetoTZone* instance();

  // The server's current local time with its zone offset and DST flag; 0, or
  // -1 when the clock or the zone cannot be read.
  static int getServerLocalTime(ZetoTime& out);
  // The current UTC time (zone 0, DST 0); 0 or -1.
  static int getServerUTCTime(ZetoTime& out);
  // Seconds since the epoch of a UTC record (its zone and DST are not
  // looked at); -1 when a field is out of range.
  static long toLongTime(const ZetoTime& utc);
  // The UTC record of seconds since the epoch.
  static ZetoTime toZetoTime(long seconds);
  // The record of a broken-down time, with the zone offset and DST flag given.
  static ZetoTime fromTm(const tm& t, int zone, int dst);
  // The local record of a UTC record that carries the zone offset and DST
  // flag to apply: the instant moved by the offset, the flag kept. 0 or -1.
  int getLocalTime(const ZetoTime& utc, ZetoTime& local) const;

  // Replaces the wall clock (seconds since the epoch); null restores it.
  static void SetNowSource(time_t (*now)());
};
