#pragma once
// The alarm query of the fault service (command 2158) and the time records
// of its answer.

#include <ctime>

class AsnYkalDateTimeStrc;

constexpr int kAlarmQueryCommand = 2158;

// A UTC date-time record as seconds since the epoch.
time_t AlarmTimeToEpoch(const AsnYkalDateTimeStrc& t);
