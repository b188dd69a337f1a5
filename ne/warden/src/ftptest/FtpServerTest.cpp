#include "FtpServerTest.h"

#include <Python.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>

#include "AutoPassword.h"
#include "LocationInfo.h"
#include "LogProcess.h"
#include "PlinthTrace.h"
#include "TRsaAlgorithm.h"
#include "WardenSecurity.h"

namespace Warden {

namespace {

constexpr const char* kFile = "warden_api";

// The fixed test program. test_ftp leaves its verdict in err_msg ("ok" or a
// tag with the traceback) and the directory's names in ftp_files.
const char* const kProgram = R"PY(
import ftplib
import socket
import traceback

class TestFTP(ftplib.FTP):
    def connect(self, host='', port=0, timeout=3, source_address=None):
        if host:
            self.host = host
        if port > 0:
            self.port = port
        last = None
        for af, kind, proto, _, addr in socket.getaddrinfo(self.host, self.port, 0, socket.SOCK_STREAM):
            s = None
            try:
                s = socket.socket(af, kind, proto)
                s.settimeout(3)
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

    def login(self, user='', passwd='', acct=''):
        resp = self.sendcmd('USER ' + user)
        if resp[0] == '3':
            resp = self.sendcmd('PASS ' + passwd[0::2])
            if resp[0] == '3':
                resp = self.sendcmd('ACCT ' + acct)
        if resp[0] != '2':
            raise ftplib.error_reply(resp)
        return resp

err_msg = 'ok'
ftp_files = ''

def test_ftp(ip, user, password, directory, port=21, createdir=1):
    global err_msg, ftp_files
    ftp = TestFTP()
    try:
        ftp.connect(ip, port)
    except Exception:
        err_msg = 'TE_ERR_CONNECT_FAILD ' + traceback.format_exc()
        return
    try:
        ftp.login(user, password)
        while directory:
            try:
                ftp.cwd(directory)
                break
            except ftplib.error_perm:
                if createdir == 0:
                    err_msg = 'TE_ERR_DIR_NOT_EXIST ' + traceback.format_exc()
                    break
                try:
                    ftp.mkd(directory)
                    ftp.cwd(directory)
                except Exception:
                    err_msg = 'TE_ERR_MKDIR_FAILD ' + traceback.format_exc()
                break
        if err_msg == 'ok':
            ftp_files = '\n'.join(ftp.nlst())
            ftp.quit()
    except Exception:
        err_msg = 'TE_ERR_LOGIN_FAILD ' + traceback.format_exc()
    finally:
        ftp.close()
)PY";

std::once_flag g_pythonOnce;

// The interpreter, started once for the process and left running; each test
// takes the interpreter lock for its run only.
void StartPython() {
  std::call_once(g_pythonOnce, [] {
    if (Py_IsInitialized()) return;
    Py_InitializeEx(0);
    PyEval_SaveThread();
  });
}

void Wipe(std::string& s) {
  if (!s.empty()) std::memset(&s[0], 0xCC, s.size());
  s.clear();
}

std::string Str(PyObject* o) {
  if (o == nullptr || !PyUnicode_Check(o)) return std::string();
  const char* t = PyUnicode_AsUTF8(o);
  return t != nullptr ? t : std::string();
}

void LogPythonError() {
  PyObject *type = nullptr, *value = nullptr, *tb = nullptr;
  PyErr_Fetch(&type, &value, &tb);
  PyErr_NormalizeException(&type, &value, &tb);
  std::string text;
  if (value != nullptr) {
    PyObject* s = PyObject_Str(value);
    text = Str(s);
    Py_XDECREF(s);
  }
  LogProcess::Info("python: " + text, LocationInfo(kFile, "log_python_exception", __LINE__));
  Py_XDECREF(type);
  Py_XDECREF(value);
  Py_XDECREF(tb);
}

unsigned int RunFtpProgram(const FtpTestInfo& info, bool createDir, std::string& errMsg, std::string& files) {
  std::string copy;
  try {
    copy.reserve(2 * info.strPassword.size());
    for (char c : info.strPassword) {
      copy += c;
      copy += '*';
    }
  } catch (...) {
    LogProcess::Error(kFtpNoMemory, "alloc memory error.", LocationInfo(kFile, "test_ftp", __LINE__));
    return kFtpNoMemory;
  }
  StartPython();
  PyGILState_STATE gil = PyGILState_Ensure();
  unsigned int rc = 0;
  PyObject* globals = PyDict_New();
  PyDict_SetItemString(globals, "__builtins__", PyEval_GetBuiltins());
  PyObject* ran = PyRun_String(kProgram, Py_file_input, globals, globals);
  PyObject* fn = ran != nullptr ? PyDict_GetItemString(globals, "test_ftp") : nullptr;
  PyObject* result = nullptr;
  if (fn != nullptr) {
    PyObject* args = Py_BuildValue("(ssssii)", info.strIP.c_str(), info.strUser.c_str(), copy.c_str(),
                                   ("/" + info.strWorkPath).c_str(), info.iPort, createDir ? 1 : 0);
    if (args != nullptr) result = PyObject_CallObject(fn, args);
    Py_XDECREF(args);
  }
  if (result == nullptr) {
    LogPythonError();
    LogProcess::Error(kFtpScriptFailed, "PyRun_StringFlags error", LocationInfo(kFile, "test_ftp", __LINE__));
    rc = kFtpScriptFailed;
  } else {
    errMsg = Str(PyDict_GetItemString(globals, "err_msg"));
    files = Str(PyDict_GetItemString(globals, "ftp_files"));
  }
  Py_XDECREF(result);
  Py_XDECREF(ran);
  Py_DECREF(globals);
  PyGILState_Release(gil);
  std::fill(copy.begin(), copy.end(), '\0');
  return rc;
}

unsigned int test_ftp(const FtpTestInfo& info) {
  std::string local;
  unsigned int localRc = 0;
  if (info.strServerType == "0" && !info.strHomePath.empty()) {
    local = info.strHomePath + "/" + (info.strWorkPath.empty() ? "" : info.strWorkPath + "/") + "testftp.temp";
    localRc = TestLocalFile(local);
  }
  const bool createDir = info.strServerType != "kolnad.not_mkdir" && info.strServerType != "0";
  std::string errMsg, files;
  unsigned int rc = RunFtpProgram(info, createDir, errMsg, files);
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
      LogProcess::Error(t.code, "test ftp result. " + errMsg.substr(0, errMsg.find('\n')),
                        LocationInfo(kFile, "test_ftp", __LINE__));
      return t.code;
    }
  }
  if (localRc != 0) return localRc;
  if (!local.empty()) std::remove(local.c_str());
  if (info.strHomePath.empty()) return 0;
  if (("\n" + files + "\n").find("\ntestftp.temp\n") != std::string::npos) return 0;
  LogProcess::Error(kFtpDirMissing, "test ftp result. the test file is not listed",
                    LocationInfo(kFile, "test_ftp", __LINE__));
  return kFtpDirMissing;
}

}  // namespace

FtpTestInfo::~FtpTestInfo() {
  Wipe(strPassword);
  Wipe(strKeyPassword);
  Wipe(strKeyContent);
}

unsigned int TestLocalFile(const std::string& path) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) {
    LogProcess::Error(kFtpMkdirFailed, "TestLocalDir: read/write " + path + " failed)",
                      LocationInfo(kFile, "TestLocalFile", __LINE__));
    return kFtpMkdirFailed;
  }
  out << "012345678901234567890123456789012";
  return 0;
}

unsigned int TestFtpServer(const FtpTestInfo& info) {
  if (info.iProtocol == 0) return test_ftp(info);
  // SFTP servers are not tested by this build: a clear refusal.
  LogProcess::Error(kFtpSftpUnsupported, "test sftp: SFTP servers cannot be tested here",
                    LocationInfo(kFile, "TestFtpServer", __LINE__));
  return kFtpSftpUnsupported;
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
  const unsigned int rc = TestFtpServer(info);
  if (rc != 0)
    LogProcess::Error(rc, "test ftp error. ip=" + info.strIP + ", type=" + std::to_string(info.iProtocol),
                      LocationInfo(kFile, "OnAsnCmd_4193210", __LINE__));
  s->result.Set(static_cast<long long>(rc));
}

}  // namespace Warden
