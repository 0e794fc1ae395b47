// A session of the bound SNMP manager for one export call, and its GET helpers.
#pragma once

#include <algorithm>
#include <cstring>

#include "snmp_manager.h"

namespace ddproc {

inline char kMibCommunity[] = "public";
constexpr INT kMibAccessTimeoutMs = 1000, kMibAccessRetries = 1;
constexpr INT kMibQueryTimeoutMs = 2000, kMibQueryRetries = 3;
constexpr size_t kMibOidTextRoom = 256;
constexpr size_t kMibTextRoom = 128;

inline void MibCopyText(char *out, size_t room, const char *text) {
  size_t n = std::min(std::strlen(text), room - 1);
  std::memcpy(out, text, n);
  out[n] = '\0';
}

// One open session of the bound manager; closed when it goes.
class MibSession {
 public:
  MibSession(const SnmpManagerTable &t, LPCSTR host, INT timeout, INT retries) : t_(t) {
    session_ = t.open(const_cast<LPSTR>(host), kMibCommunity, timeout, retries);
  }
  ~MibSession() {
    if (session_) t_.close(session_);
  }
  explicit operator bool() const { return session_ != nullptr; }

  // GET of oid followed by suffix; `read` sees the answer while its list is alive. False when the request
  // failed.
  template <typename Read>
  bool get(const char *oid, const char *suffix, Read read) {
    char text[kMibOidTextRoom];
    MibCopyText(text, sizeof text, oid);
    size_t used = std::strlen(text);
    MibCopyText(text + used, sizeof text - used, suffix);
    SnmpVarBindList list{};
    list.list = static_cast<SnmpVarBind *>(t_.memAlloc(sizeof(SnmpVarBind)));
    if (!list.list) return false;
    list.len = 1;
    SnmpSetVarBindOid(t_, list.list[0], text);
    AsnInteger status = 0, index = 0;
    bool ok = t_.request(session_, SNMP_PDU_GET, &list, &status, &index);
    if (ok) read(list.list[0], status, index);
    t_.varBindListFree(&list);
    return ok;
  }
  bool get_text(const char *oid, const char *suffix, char (&out)[kMibTextRoom]) {
    out[0] = '\0';
    return get(oid, suffix, [&](const SnmpVarBind &b, AsnInteger status, AsnInteger index) {
      if (status || !VarBindGetString(b, index, out, sizeof out)) out[0] = '\0';
    });
  }
  bool get_integer(const char *oid, const char *suffix, LONG &value, int &valid) {
    valid = 0;
    value = -1;
    return get(oid, suffix, [&](const SnmpVarBind &b, AsnInteger status, AsnInteger index) {
      VarBindGetInteger(b, status, index, valid, value);
    });
  }
  const SnmpManagerTable &table() const { return t_; }

 private:
  const SnmpManagerTable &t_;
  LPSNMP_MGR_SESSION session_ = nullptr;
};

}  // namespace ddproc
