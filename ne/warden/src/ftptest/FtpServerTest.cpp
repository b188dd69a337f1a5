#include "FtpServerTest.h"

#include <Python.h>
#include <ace/Guard_T.h>
#include <ace/Thread_Mutex.h>
#include <libssh/callbacks.h>
#include <libssh/libssh.h>
#include <libssh/sftp.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <new>

#include "AutoPassword.h"
#include "FileWatchdog.h"
#include "LocationInfo.h"
#include "LogGlobal.h"
#include "LogProcess.h"
#include "PlinthProcess.h"
#include "PlinthTrace.h"
#include "StringUtils.h"
#include "securec.h"
#include "TRsaAlgorithm.h"
#include "WardenSecurity.h"
#include "ZetoClock.h"

namespace Warden {

namespace {

constexpr const char* kFile = "warden_api";

// The fixed test program. test_ftp leaves its verdict in err_msg ("ok" or a
// tag with the traceback) and the directory's names in ftp_files.
const char* const kProgram = R"PY(
import ftplib
import io
import socket
import traceback

class TestFTP(ftplib.FTP):
    def connect(self, host='', port=0, timeout=3, source_address=None):
        if host:
            self.host = host
        if port > 0:
            self.port = port
        # Every socket of the session waits at most 3 seconds, those of the
        # data connections too.
        self.timeout = 3
        last = None
        for af, kind, proto, _, addr in socket.getaddrinfo(self.host, self.port, 0, socket.SOCK_STREAM):
            s = None
            try:
                s = socket.socket(af, kind, proto)
                s.settimeout(self.timeout)
                s.connect(addr)
            except OSError as e:
                last = e
                if s is not None:
                    s.close()
                continue
            self.sock = s
            self.af = af
            break
        else:
            raise last if last is not None else OSError('no address')
        self.file = self.sock.makefile('r', encoding=self.encoding)
        self.welcome = self.getresp()
        return self.welcome

    # A reply longer than this is a failed reply: a server that sends reply
    # lines without end does not grow the test's memory.
    max_reply_bytes = 1024 * 1024

    def getmultiline(self):
        line = self.getline()
        if line[3:4] == '-':
            code = line[:3]
            while 1:
                nextline = self.getline()
                line = line + ('\n' + nextline)
                if len(line) > self.max_reply_bytes:
                    raise ftplib.Error('reply longer than %d bytes' % self.max_reply_bytes)
                if nextline[:3] == code and nextline[3:4] != '-':
                    break
        return line

    def login(self, user='', passwd='', acct=''):
        resp = self.sendcmd('USER ' + user)
        if resp[0] == '3':
            self.sock.sendall(('PASS ' + passwd[0::2]).encode(self.encoding))
            self.sock.sendall(b'\r\n')
            resp = self.getresp()
            if resp[0] == '3':
                resp = self.sendcmd('ACCT ' + acct)
        if resp[0] != '2':
            raise ftplib.error_reply(resp)
        return resp

err_msg = 'ok'
ftp_files = ''

# A listing longer than this fails like any other failed listing: a server
# that streams names without end does not grow the test's memory.
max_names = 100000
max_bytes = 8 * 1024 * 1024

def bounded_nlst(ftp):
    names = []
    size = 0
    def add(line):
        nonlocal size
        size += len(line) + 1
        if len(names) >= max_names or size > max_bytes:
            raise ftplib.Error('listing longer than %d names or %d bytes' % (max_names, max_bytes))
        names.append(line)
    ftp.retrlines('NLST', add)
    return names

def trace_text():
    text = io.StringIO()
    traceback.print_exc(file=text)
    return text.getvalue()

def test_ftp(ip, user, password, directory, port=21, createdir=1):
    global err_msg, ftp_files
    ftp = TestFTP()
    try:
        ftp.connect(ip, port)
    except Exception:
        err_msg = 'TE_ERR_CONNECT_FAILD ' + trace_text()
        return
    try:
        ftp.login(user, password)
        while directory:
            try:
                ftp.cwd(directory)
                break
            except Exception:
                if createdir == 0:
                    err_msg = 'TE_ERR_DIR_NOT_EXIST ' + trace_text()
                    break
                try:
                    ftp.mkd(directory)
                except Exception:
                    err_msg = 'TE_ERR_MKDIR_FAILD ' + trace_text()
                break
        if err_msg == 'ok':
            ftp_files = '\n'.join(bounded_nlst(ftp))
            ftp.quit()
    except Exception:
        err_msg = 'TE_ERR_LOGIN_FAILD ' + trace_text()
    finally:
        ftp.close()
)PY";

// The shared interpreter. The first FTP test starts it; the log library's
// watch thread finalises it once no test has used it for 120 seconds of the
// host clock, and the next test starts it again. A test holds it for its run,
// so an idle release falling due meanwhile waits for a later pass. An
// interpreter started by another party before the first test is used, never
// finalised.
struct PythonCode {
  zeto::Clock::time_point lastUse;
  int users = 0;
  PyThreadState* mainState = nullptr;  // saved when this instance initialised the interpreter
};

constexpr std::chrono::seconds kPythonIdle{120};

// Made by the library's static initialiser; guards the shared pointer and
// the instance's creation, stamping and release, never a running test.
ACE_Thread_Mutex g_pythonMutex;
PythonCode* g_python = nullptr;

void* PythonCodeIdleCheck(void*);

PythonCode* AcquirePythonCode() {
  ACE_Guard<ACE_Thread_Mutex> lock(g_pythonMutex);
  if (g_python == nullptr) {
    auto* code = new PythonCode;
    if (!Py_IsInitialized()) {
      // Without the interpreter's signal handlers: the server's signal
      // dispositions stay its own. The interpreter lock exists from here on.
      Py_InitializeEx(0);
      code->mainState = PyThreadState_Get();
      PyImport_AddModule("__main__");
      PyEval_SaveThread();
    }
    g_python = code;
    FileWatchdog::addWatchTask(&PythonCodeIdleCheck);
  }
  ++g_python->users;
  g_python->lastUse = zeto::GetClock().Now();
  return g_python;
}

void ReturnPythonCode() {
  ACE_Guard<ACE_Thread_Mutex> lock(g_pythonMutex);
  if (g_python == nullptr) return;
  --g_python->users;
  g_python->lastUse = zeto::GetClock().Now();
}

// Destroys the shared instance (only when it is idle for `idleOnly`): the
// interpreter it started is finalised.
void ReleasePythonCode(bool idleOnly) {
  ACE_Guard<ACE_Thread_Mutex> lock(g_pythonMutex);
  if (g_python == nullptr || g_python->users > 0) return;
  if (idleOnly && zeto::GetClock().Now() - g_python->lastUse < kPythonIdle) return;
  PythonCode* code = g_python;
  g_python = nullptr;
  if (code->mainState != nullptr) {
    try {
      // The state this thread had current before the main state is made so.
      PyThreadState* current = PyGILState_GetThisThreadState();
      PyEval_RestoreThread(code->mainState);
      LogProcess::Debug(
          format("cThread=%p, mainThread=%p", static_cast<void*>(current), static_cast<void*>(code->mainState)),
          LocationInfo(kFile, "ReleasePythonCode", __LINE__));
      Py_Finalize();
    } catch (...) {
    }
  }
  delete code;
}

// A pass of the log library's watch thread.
void* PythonCodeIdleCheck(void*) {
  ReleasePythonCode(true);
  return nullptr;
}

// Runs a test under a Python thread state of its own, made from the saved
// main state (the main state itself stays unused until the finalisation, so
// no test's modules take it for their main thread). An interpreter started
// by another party is entered the usual way.
class PyThreadStateGuard {
 public:
  explicit PyThreadStateGuard(const PythonCode& code) {
    PyThreadState* main = code.mainState;
    if (main == nullptr) {
      m_gil = PyGILState_Ensure();
      return;
    }
    m_own = PyThreadState_New(PyThreadState_GetInterpreter(main));
    PyEval_RestoreThread(m_own);
  }
  ~PyThreadStateGuard() {
    if (m_own != nullptr) {
      PyThreadState_Clear(m_own);
      PyThreadState_DeleteCurrent();
    } else {
      PyGILState_Release(m_gil);
    }
  }
  PyThreadStateGuard(const PyThreadStateGuard&) = delete;
  PyThreadStateGuard& operator=(const PyThreadStateGuard&) = delete;

 private:
  PyThreadState* m_own = nullptr;
  PyGILState_STATE m_gil{};
};

void Wipe(std::string& s) {
  SecureWipe(s);
  s.clear();
}

std::string Str(PyObject* o) {
  if (o == nullptr || !PyUnicode_Check(o)) return std::string();
  const char* t = PyUnicode_AsUTF8(o);
  return t != nullptr ? t : std::string();
}

// Logs the pending Python error: its value's text, then each line of its
// traceback as the traceback module formats it. The error stays pending.
void log_python_exception() {
  const LocationInfo at(kFile, "log_python_exception", __LINE__);
  if (!Py_IsInitialized()) {
    LogProcess::Info("Python unInitialized", at);
    return;
  }
  if (PyErr_Occurred() == nullptr) {
    LogProcess::Info("", at);
    return;
  }
  PyObject *type = nullptr, *value = nullptr, *tb = nullptr;
  PyErr_Fetch(&type, &value, &tb);
  PyErr_NormalizeException(&type, &value, &tb);
  if (value != nullptr) {
    PyObject* s = PyObject_Str(value);
    std::string text = Str(s);
    Py_XDECREF(s);
    if (tb != nullptr) {
      PyObject* module = PyImport_ImportModule("traceback");
      PyObject* fn = module != nullptr ? PyObject_GetAttrString(module, "format_exception") : nullptr;
      PyObject* lines = fn != nullptr ? PyObject_CallFunctionObjArgs(fn, type, value, tb, nullptr) : nullptr;
      if (lines != nullptr && PyList_Check(lines))
        for (Py_ssize_t i = 0; i < PyList_Size(lines); ++i) text += "Traceback:" + Str(PyList_GetItem(lines, i));
      if (lines == nullptr) PyErr_Clear();
      Py_XDECREF(lines);
      Py_XDECREF(fn);
      Py_XDECREF(module);
    }
    LogProcess::Info(text, at);
  }
  PyErr_Restore(type, value, tb);
}

// Runs the program in the module's dictionary (its thread state and the
// interpreter lock taken by the caller) and reads its verdict; the module's
// reference is released.
unsigned int RunFtpProgram(PyObject* main, const FtpTestInfo& info, bool createDir, std::string& errMsg,
                           std::string& files) {
  // The password handed to the program: each character followed by '*'.
  const size_t size = 2 * info.strPassword.size() + 1;
  char* copy = new (std::nothrow) char[size];
  if (copy == nullptr) {
    Py_DECREF(main);
    LogProcess::Error(kFtpNoMemory, "alloc memory error.", LocationInfo(kFile, "test_ftp", __LINE__));
    return kFtpNoMemory;
  }
  if (const errno_t err = memset_s(copy, size, 0, size); err != EOK)
    LogProcess::Error(kFtpNoMemory, format("memset_s failed at line 382 errno is %d", static_cast<int>(err)),
                      LocationInfo(kFile, "test_ftp", __LINE__));
  for (size_t i = 0; i < info.strPassword.size(); ++i) {
    copy[2 * i] = info.strPassword[i];
    copy[2 * i + 1] = '*';
  }
  copy[size - 1] = '\0';
  unsigned int rc = 0;
  // A copy of the module's dictionary: the program's globals ("err_msg",
  // "ftp_files") stay apart from those of tests running at the same time.
  PyObject* globals = PyDict_Copy(PyModule_GetDict(main));
  Py_DECREF(main);
  if (PyDict_GetItemString(globals, "__builtins__") == nullptr)
    PyDict_SetItemString(globals, "__builtins__", PyEval_GetBuiltins());
  PyObject* ran = PyRun_String(kProgram, Py_file_input, globals, globals);
  PyObject* fn = ran != nullptr ? PyDict_GetItemString(globals, "test_ftp") : nullptr;
  PyObject* result = nullptr;
  if (fn != nullptr) {
    PyObject* args = Py_BuildValue("(ssssii)", info.strIP.c_str(), info.strUser.c_str(), copy,
                                   ("/" + info.strWorkPath).c_str(), info.iPort, createDir ? 1 : 0);
    if (args != nullptr) result = PyObject_CallObject(fn, args);
    Py_XDECREF(args);
  }
  if (result == nullptr) {
    log_python_exception();
    PyErr_Print();
    LogProcess::Error(kFtpScriptFailed, "PyRun_StringFlags error", LocationInfo(kFile, "test_ftp", __LINE__));
    rc = kFtpScriptFailed;
  } else {
    errMsg = Str(PyDict_GetItemString(globals, "err_msg"));
    files = Str(PyDict_GetItemString(globals, "ftp_files"));
  }
  Py_XDECREF(result);
  Py_XDECREF(ran);
  Py_DECREF(globals);
  (void)memset_s(copy, size, 0, size);
  delete[] copy;
  return rc;
}

unsigned int test_ftp(const PythonCode& code, const FtpTestInfo& info) {
  // A line end in the user or the password would reach the server as further
  // commands: such a value is refused before anything is written or sent.
  if (info.strUser.find_first_of("\r\n") != std::string::npos ||
      info.strPassword.find_first_of("\r\n") != std::string::npos) {
    LogProcess::Error(kFtpBadValue, "test ftp: the user or the password holds a line end.",
                      LocationInfo(kFile, "test_ftp", __LINE__));
    return kFtpBadValue;
  }
  std::string local;
  unsigned int localRc = 0;
  if (info.strServerType == "0" && !info.strHomePath.empty()) {
    local = info.strHomePath + "/" + (info.strWorkPath.empty() ? "" : info.strWorkPath + "/") + "testftp.temp";
    localRc = TestLocalFile(local);
  }
  // The Python thread state and the interpreter lock are held to the end of
  // the test, on every path.
  PyThreadStateGuard guard(code);
  PyObject* main = PyImport_ImportModule("__main__");
  if (main == nullptr) {
    PyErr_Clear();
    LogProcess::Error(kFtpScriptFailed, "PyImport_ImportModule error", LocationInfo(kFile, "test_ftp", __LINE__));
    return kFtpScriptFailed;
  }
  const bool createDir = info.strServerType != "kolnad.not_mkdir" && info.strServerType != "0";
  std::string errMsg, files;
  unsigned int rc = RunFtpProgram(main, info, createDir, errMsg, files);
  if (rc != 0) return rc;
  struct Tag {
    const char* tag;
    unsigned int code;
  };
  static const Tag kTags[] = {{"TE_ERR_MKDIR_FAILD", kFtpMkdirFailed},
                              {"TE_ERR_LOGIN_FAILD", kFtpLoginFailed},
                              {"TE_ERR_CONNECT_FAILD", kFtpConnectFailed},
                              {"TE_ERR_DIR_NOT_EXIST", kFtpDirMissing}};
  if (errMsg != "ok") {
    for (const Tag& t : kTags) {
      if (errMsg.find(t.tag) == std::string::npos) continue;
      if (localRc == 0 && !local.empty()) std::remove(local.c_str());
      LogProcess::Error(t.code, "test ftp result. " + errMsg,
                        LocationInfo(kFile, "test_ftp", __LINE__));
      return t.code;
    }
  }
  if (localRc != 0) {
    LogProcess::Error(localRc, "test ftp result. " + errMsg, LocationInfo(kFile, "test_ftp", __LINE__));
    return localRc;
  }
  if (!local.empty()) std::remove(local.c_str());
  if (info.strHomePath.empty()) return 0;
  // A server may list the names with their directory's path.
  if (files.find("testftp.temp") != std::string::npos) return 0;
  LogProcess::Error(kFtpDirMissing, "test ftp result. " + errMsg, LocationInfo(kFile, "test_ftp", __LINE__));
  return kFtpDirMissing;
}

// The server's key against the expected one when the check is asked for:
// the key field of the recorded OpenSSH line, byte for byte. A key the server
// did not give is never accepted, also where no key field is recorded: the
// password would go to a server that proved nothing.
bool ServerKeyAccepted(ssh_session s, const FtpTestInfo& info) {
  if (info.strAuthServer != "true") return true;
  ssh_key key = nullptr;
  std::string presented;
  if (ssh_get_server_publickey(s, &key) == SSH_OK) {
    char* b64 = nullptr;
    if (ssh_pki_export_pubkey_base64(key, &b64) == SSH_OK && b64 != nullptr) presented = b64;
    ssh_string_free_char(b64);
    ssh_key_free(key);
  }
  if (!presented.empty() && presented == Plinth::GetPubKeyFromOPenSSH(info.strServerFingerprint)) return true;
  LogProcess::Warn("PubKey is not equl between 3rd ftp server and NMS.",
                   LocationInfo(kFile, "serverKeyVerificationCB", __LINE__));
  return false;
}

// The library's last error of a failed login step, in the SFTP library's
// codes: a refused login, a refused server key, anything else.
constexpr int kSftpErrAuth = 0x40000D;
constexpr int kSftpErrHostKey = 0x400014;

struct SftpFailure {
  int result = 0;     // what the failing step returned
  int lastError = 0;  // the library's last error
};

// A failed step of the SFTP test with the library's last error.
void SftpError(unsigned int code, int myError, int lastError, ssh_session s) {
  LogProcess::Error(code,
                    format("FTPConfMgr::testFTPFunc: test sftp myError=%d,lastError=%d(%s)", myError, lastError,
                           ssh_get_error(s)),
                    LocationInfo(kFile, "test_sftp", __LINE__));
}

// The SFTP library's lines in the process log, at the level the process logs.
void SshLogLine(int priority, const char*, const char* text, void*) {
  LogSftpCallBack(priority <= SSH_LOG_WARNING ? 2 : priority == SSH_LOG_PROTOCOL ? 3 : 4, text);
}

int SshLogLevel(int sftpLevel) {
  return sftpLevel <= 2 ? SSH_LOG_WARNING : sftpLevel == 3 ? SSH_LOG_PROTOCOL : SSH_LOG_FUNCTIONS;
}

// Connects, checks the server's key and logs in; 0, or the failing step's
// result with the library's last error.
SftpFailure SftpConnect(ssh_session s, const FtpTestInfo& info, ssh_key key) {
  if (const int r = ssh_connect(s); r != SSH_OK) return {r, ssh_get_error_code(s)};
  if (!ServerKeyAccepted(s, info)) return {2, kSftpErrHostKey};
  const int auth = key == nullptr ? ssh_userauth_password(s, nullptr, info.strPassword.c_str())
                                  : ssh_userauth_publickey(s, nullptr, key);
  if (auth != SSH_AUTH_SUCCESS) return {auth, kSftpErrAuth};
  return {};
}

unsigned int SftpSteps(ssh_session s, const FtpTestInfo& info) {
  ssh_key key = nullptr;
  if (!info.strKeyContent.empty() &&
      ssh_pki_import_privkey_base64(info.strKeyContent.c_str(),
                                    info.strKeyPassword.empty() ? nullptr : info.strKeyPassword.c_str(), nullptr,
                                    nullptr, &key) != SSH_OK) {
    SftpError(kFtpSftpKeyFailed, static_cast<int>(kFtpSftpKeyFailed), ssh_get_error_code(s), s);
    return kFtpSftpKeyFailed;
  }
  const SftpFailure f = SftpConnect(s, info, key);
  ssh_key_free(key);
  if (f.result != 0) {
    SftpError(static_cast<unsigned int>(f.result), f.result, f.lastError, s);
    return MapSftpError(f.lastError, info);
  }
  // Starting SFTP on the logged-in session ends the connect: its failure is
  // reported as a failed connect, with the library's last error.
  sftp_session sftp = sftp_new(s);
  const int started = sftp != nullptr ? sftp_init(sftp) : SSH_ERROR;
  if (started != SSH_OK) {
    const int lastError = ssh_get_error_code(s);
    SftpError(static_cast<unsigned int>(started), started, lastError, s);
    if (sftp != nullptr) sftp_free(sftp);
    return MapSftpError(lastError, info);
  }
  unsigned int rc = 0;
  const bool noMkdir = info.strServerType == "kolnad.not_mkdir" || info.strServerType == "0";
  if (rc == 0 && !info.strWorkPath.empty()) {
    sftp_attributes a = sftp_stat(sftp, info.strWorkPath.c_str());
    if (a != nullptr) {
      sftp_attributes_free(a);
    } else {
      LogProcess::Debug("getFileOrDirAttr error for " + info.strWorkPath, LocationInfo(kFile, "test_sftp", __LINE__));
      if (noMkdir) {
        rc = kFtpDirMissing;
      } else if (sftp_mkdir(sftp, info.strWorkPath.c_str(), 0755) != 0) {
        LogProcess::Error(0,
                          format("mkdir %s failed: test sftp myError=%d,lastError=%d(%s)", info.strWorkPath.c_str(), 0,
                                 ssh_get_error_code(s), ssh_get_error(s)),
                          LocationInfo(kFile, "test_sftp", __LINE__));
        rc = kFtpMkdirFailed;
      }
    }
  }
  if (rc == 0 && info.strServerType == "0" && !info.strHomePath.empty()) {
    const std::string rel = (info.strWorkPath.empty() ? "" : info.strWorkPath + "/") + "testsftp.temp";
    const std::string local = info.strHomePath + "/" + rel;
    rc = TestLocalFile(local);
    if (rc == 0) {
      sftp_attributes a = sftp_stat(sftp, rel.c_str());
      if (a == nullptr) {
        LogProcess::Debug("getFileOrDirAttr error for " + rel, LocationInfo(kFile, "test_sftp", __LINE__));
        rc = kFtpDirMissing;
      }
      sftp_attributes_free(a);
    }
    std::remove(local.c_str());
  }
  sftp_free(sftp);
  return rc;
}

unsigned int test_sftp(const FtpTestInfo& info) {
  ssh_session s = ssh_new();
  if (s == nullptr) {
    LogProcess::Error(0, "FTPConfMgr::testFTPFunc: SFTP_getNewSession failed", LocationInfo(kFile, "test_sftp", __LINE__));
    return kFtpConnectFailed;
  }
  const int port = info.iPort > 0 ? info.iPort : 22;
  long timeout = 10;
  ssh_options_set(s, SSH_OPTIONS_HOST, info.strIP.c_str());
  ssh_options_set(s, SSH_OPTIONS_PORT, &port);
  ssh_options_set(s, SSH_OPTIONS_USER, info.strUser.c_str());
  ssh_options_set(s, SSH_OPTIONS_TIMEOUT, &timeout);
  ssh_options_set(s, SSH_OPTIONS_KNOWNHOSTS, "/dev/null");
  // The library's log level and callback belong to the calling thread.
  ssh_set_log_level(SshLogLevel(MapSftpLogLevel(LogGlobal::getInstance()->getDevLogLevel())));
  ssh_set_log_callback(&SshLogLine);
  const unsigned int rc = SftpSteps(s, info);
  ssh_disconnect(s);
  ssh_free(s);
  ssh_set_log_callback(nullptr);
  return rc;
}

}  // namespace

FtpTestInfo::~FtpTestInfo() {
  Wipe(strPassword);
  Wipe(strKeyPassword);
  Wipe(strKeyContent);
}

void LogSftpCallBack(int level, const char* text) {
  const std::string line = text != nullptr ? text : "";
  const LocationInfo loc(kFile, "LogSftpCallBack", __LINE__);
  switch (level) {
    case 2:
      LogProcess::Error(0, line, loc);
      break;
    case 4:
      LogProcess::Debug(line, loc);
      break;
    case 1:
      LogProcess::Fatal(0, line, loc);
      break;
    default:
      LogProcess::Info(line, loc);
  }
}

int MapSftpLogLevel(int processLevel) {
  switch (processLevel) {
    case 5:
      return 2;
    case 1:
    case 2:
      return 4;
    case 6:
      return 1;
    default:
      return 3;
  }
}

unsigned int MapSftpError(int libError, const FtpTestInfo& info) {
  if (libError == kSftpErrAuth) return kFtpLoginFailed;
  if (libError == kSftpErrHostKey) return info.strAuthServer == "true" ? kFtpKeyRefused : kFtpLoginFailed;
  return kFtpConnectFailed;
}

unsigned int TestLocalFile(const std::string& path) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) {
    LogProcess::Error(kFtpMkdirFailed, format("TestLocalDir: read/write %s failed)", path.c_str()),
                      LocationInfo(kFile, "TestLocalFile", __LINE__));
    return kFtpMkdirFailed;
  }
  out << "012345678901234567890123456789012";
  return 0;
}

unsigned int TestFtpConnection(const FtpTestInfo& info) {
  if (info.iProtocol != 0) return test_sftp(info);
  // The test holds the shared interpreter from here to its end.
  const PythonCode* code = AcquirePythonCode();
  const unsigned int rc = test_ftp(*code, info);
  ReturnPythonCode();
  return rc;
}

void decryptPasswd(const AsnOcts& in, std::string& out) {
  AutoPassword cipher, plain;
  cipher.Set(in.c_str(), static_cast<uint32_t>(in.length()));
  if (TRsaAlgorithm::decrypt(cipher, plain) != 0) {
    Plinth::Trace("[decryptPasswd] TRsaAlgorithm::decrypt error.");
    return;
  }
  Wipe(out);
  out.assign(plain.GetData(), plain.GetLength());
}

void OnAsnCmd_4193210(AsnType* req, AsnType* rsp, ZetoGnlTask*) {
  LogProcess::Debug("FRAME_CMD_TEST_OSSFTPINFO", LocationInfo(kFile, "OnAsnCmd_4193210", __LINE__));
  auto* r = dynamic_cast<asn_security::AsnTestFtpReq*>(req);
  auto* s = dynamic_cast<asn_security::AsnTestFtpRsp*>(rsp);
  if (s == nullptr) return;
  if (r == nullptr || r->ftpInfo.get() == nullptr) {
    s->result.Set(kFtpNoDescription);
    return;
  }
  const asn_security::AsnFtpInfo& f = *r->ftpInfo;
  FtpTestInfo info;
  info.strIP = f.ip.str();
  decryptPasswd(f.password, info.strPassword);
  const std::string path = f.path.str();
  const size_t b = path.find_first_not_of(" \t");
  info.strWorkPath = b == std::string::npos ? std::string() : path.substr(b, path.find_last_not_of(" \t") - b + 1);
  info.strUser = f.name.str();
  info.iProtocol = static_cast<int16_t>(f.protocal.Value());
  info.iPort = static_cast<int>(f.port.Value());
  if (info.strIP.find('\'') != std::string::npos) {
    Plinth::Trace("oFtp.strIP is invalid.");
    s->result.Set(kFtpBadValue);
    return;
  }
  if (info.strUser.find_first_of("`~*()+=\\/|{}[]'\":;<>?") != std::string::npos) {
    Plinth::Trace("oFtp.strUser is invalid.");
    s->result.Set(kFtpBadValue);
    return;
  }
  if (info.strWorkPath.find('\'') != std::string::npos) {
    Plinth::Trace("oFtp.strWorkPath is invalid.");
    s->result.Set(kFtpBadValue);
    return;
  }
  if (!f.ossType.empty()) info.strServerType = f.ossType.str();
  if (f.keyPassword.get() != nullptr) decryptPasswd(*f.keyPassword.get(), info.strKeyPassword);
  if (f.keyContent.get() != nullptr) {
    if (f.keyContent->empty()) Plinth::Trace("oAsnInfo.keyContent in AsnTestFtpReq is empty.");
    decryptPasswd(*f.keyContent.get(), info.strKeyContent);
    if (info.strKeyContent.empty()) {
      LogProcess::Error(kFtpKeyUndecryptable, "failed to decrypt the keycontent.",
                        LocationInfo(kFile, "OnAsnCmd_4193210", __LINE__));
      s->result.Set(kFtpKeyUndecryptable);
      return;
    }
  }
  if (f.homePath.get() != nullptr) info.strHomePath = f.homePath->str();
  if (f.authenticateServer.get() != nullptr) info.strAuthServer = f.authenticateServer->str();
  if (f.hashAlgorithm.get() != nullptr) info.strHashAlgorithm = f.hashAlgorithm->str();
  if (f.serverFingerprint.get() != nullptr) info.strServerFingerprint = f.serverFingerprint->str();
  const unsigned int rc = TestFtpConnection(info);
  if (rc != 0)
    LogProcess::Error(rc, "test ftp error. ip=" + info.strIP + ", type=" + std::to_string(info.iProtocol),
                      LocationInfo(kFile, "OnAsnCmd_4193210", __LINE__));
  s->result.Set(static_cast<long long>(rc));
}

}  // namespace Warden
