/*
 * Writes CSV records through a stdio stream that the writer owns from construction until close or
 * destruction. Each field passes through the quoting step before it reaches the stream. A failed
 * open does not throw: it is logged, and later writes answer with an error code.
 */
#include "CSVWriter.h"

#include "TallysheetLog.h"

using ns_tallysheet::LogError;
using ns_tallysheet::LogWarn;

CSVWriter::CSVWriter() = default;

CSVWriter::CSVWriter(const std::string& fileName) : m_strFileName(fileName) { open(false, true); }

CSVWriter::CSVWriter(const std::string& fileName, bool append) : m_strFileName(fileName) { open(append, false); }

void CSVWriter::open(bool append, bool writeMode) {
  m_bClosed = false;
  m_bOpenFailed = false;
  m_pFile = std::fopen(m_strFileName.c_str(), append ? "a+" : "w+");
  if (m_pFile == nullptr) {
    m_bClosed = true;
    m_bOpenFailed = true;
    LogError(CSV_OPEN_FAILED, "CSV_WRITER: Opening the Data File Failed, File Name : " + m_strFileName, "CSVWriter",
             __LINE__);
    if (writeMode) LogError(CSV_OPEN_FAILED, "CSV_WRITER: open Mode is Write", "CSVWriter", __LINE__);
  }
}

CSVWriter::~CSVWriter() {
  // A file that never opened is skipped here, which avoids the warning close gives for a null
  // stream.
  if (!m_bClosed && m_pFile != nullptr) close();
  m_pFile = nullptr;
  m_strFileName.clear();
  m_bOpenFailed = false;
}

// Doubles quotes while copying and decides about the outer pair on the way. For example,  a"b
// becomes  "a""b" , while  a b  stays bare because its blank is neither first nor last.
std::string CSVWriter::preTreatCSVString(const std::string& field) {
  if (field.empty()) return std::string();
  std::string out;
  out.reserve(field.size() + 2);
  bool quote = false;
  for (size_t i = 0; i < field.size(); ++i) {
    char c = field[i];
    out += c;
    if (c == '"') out += '"';
    if (!quote) {
      if (c == '"' || c == ',' || c == '\r' || c == '\n') quote = true;
      if ((c == ' ' || c == '\t') && (i == 0 || i + 1 == field.size())) quote = true;
    }
  }
  return quote ? "\"" + out + "\"" : out;
}

int CSVWriter::writeRecord(const std::list<char*>& fields) {
  if (m_bClosed || m_pFile == nullptr) {
    LogError(CSV_FILE_CLOSED, "CSV_WRITER: The file is already closed, File name is : " + m_strFileName, "writeRecord",
             __LINE__);
    return CSV_FILE_CLOSED;
  }
  size_t i = 0;
  for (const char* f : fields) {
    // The blank that stands for a null field is itself a leading blank, so it reaches the file in
    // quotes, as  " " . An empty field leaves nothing between its commas.
    std::string text = preTreatCSVString(f != nullptr ? std::string(f) : std::string(" "));
    // fwrite returns 0 for zero bytes, so an empty field must skip the call or it would count as a
    // failure.
    if (!text.empty() && std::fwrite(text.data(), 1, text.size(), m_pFile) == 0) return CSV_WRITE_FAILED;
    // With three fields, i is 1 and 2 after the first two, which get a comma, and 3 after the
    // last, which gets none.
    if (++i < fields.size()) std::fputc(',', m_pFile);
  }
  std::fputc('\n', m_pFile);
  return 0;
}

int CSVWriter::close() {
  if (m_bReleased) return 0;  // closed before: the stream is not released twice
  if (m_pFile == nullptr) {
    LogWarn("CSV_WRITER: data file was not opened successfully, file pointer is null. file name: " + m_strFileName,
            "close", __LINE__);
    return 0;
  }
  int rc = std::fclose(m_pFile);
  // fclose releases the stream whatever its result.
  m_pFile = nullptr;
  // Set before the result is checked, so a second close after a failed one returns 0. Writes are
  // refused as well, since the stream pointer is already null.
  m_bReleased = true;
  if (rc == -1) {
    LogError(0xFFFFFFFF, "CSV_WRITER: Failed to Close the file, Should try later" + m_strFileName, "close", __LINE__);
    return -1;
  }
  m_bClosed = true;
  return rc;
}
