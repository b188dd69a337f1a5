#pragma once
// The parameter of a cross-process event: an ASN.1 value encoded once into
// bytes. Reference counted like TEEventParam; with auto-delete on, the last
// Release frees it.

class AsnType;
class TECountedLockEx;

class TEAsnEventParam {
 public:
  // Encodes the value (empty when it cannot be encoded).
  explicit TEAsnEventParam(AsnType& value);
  // Copies len bytes (empty for a null buffer or len <= 0).
  TEAsnEventParam(const char* buf, long len);
  virtual ~TEAsnEventParam();
  TEAsnEventParam(const TEAsnEventParam&) = delete;
  TEAsnEventParam& operator=(const TEAsnEventParam&) = delete;

  // 0 with a new buffer (delete[]) and its length, or -1.
  int Encode(AsnType& value, char** buf, long& len) const;
  // The bytes (not copied): 0, or -1 when empty.
  int GetBinStream(char** buf, long& len);
  // Decodes the bytes into value: 0, or -1.
  int Decode(AsnType& value);
  int GetAsnEvent(AsnType& value) { return Decode(value); }

  void AddRef(int n);
  // True when no reference is left; deletes the object first when
  // auto-delete is on.
  bool Release(int n);

  char* m_pBuf = nullptr;
  long long m_Length = 0;
  bool m_bAutoDelete = true;

 private:
  TECountedLockEx* m_pLock;
};
