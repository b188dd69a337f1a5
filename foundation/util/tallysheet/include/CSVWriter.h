#pragma once
// One CSV data file of a northbound export: a record per writeRecord, fields
// separated by ",", ended by a line feed; a field is quoted only when it
// holds a double quote, a comma, CR or LF, or starts or ends with a blank or
// tab, and inner double quotes are doubled.

#include <cstdio>
#include <list>
#include <string>

class CSVWriter {
 public:
  enum { CSV_FILE_CLOSED = 71006, CSV_WRITE_FAILED = 71007, CSV_OPEN_FAILED = 71009 };

  CSVWriter();
  // Opens for writing, creating or truncating the file ("w+").
  explicit CSVWriter(const std::string& fileName);
  // With append, opens with "a+" (created, or appended to); otherwise "w+".
  CSVWriter(const std::string& fileName, bool append);
  ~CSVWriter();
  CSVWriter(const CSVWriter&) = delete;
  CSVWriter& operator=(const CSVWriter&) = delete;

  // 0; 71006 without an open file; 71007 when a field could not be written.
  // A null field is written as one blank.
  int writeRecord(const std::list<char*>& fields);
  // The stdio close result; 0 when no file is open.
  int close();
  bool IsFileClosed() const { return m_bClosed; }
  // The field as it is written to the file.
  std::string preTreatCSVString(const std::string& field);

 private:
  void open(bool append, bool writeMode);

  std::string m_strFileName;
  FILE* m_pFile = nullptr;
  bool m_bClosed = false;
  bool m_bOpenFailed = false;
  bool m_bReleased = false;  // the stream went back to stdio
};
