// Key handles. Opened keys get handle values from a counter that never repeats, so a closed handle stays
// invalid; predefined handles resolve on every use, since the caller's identity decides what they reach.
#include "registry/handles.h"

#include <map>
#include <mutex>

#include "qv/platform.h"
#include "qv/text.h"
#include "security/identity.h"

namespace qv::registry {
namespace {

// Guards both the handle table and the counter below. It is not recursive, so a function that
// holds it must not call another one that takes it.
std::mutex g_mutex;
std::map<uintptr_t, KeyRef> g_handles;
// Handle values start here and rise by 4: 0x1000, 0x1004, 0x1008. They stay far from the
// predefined handles, whose upper 32 bits are all ones.
uintptr_t g_next = 0x1000;

void drop_handles() {
  std::lock_guard lock(g_mutex);
  // The counter is deliberately left alone, because restarting it would let a handle from before
  // the reset name a new key.
  g_handles.clear();
}

// Creates the missing keys of a fixed path below `from` (the layer's own seeded paths).
int64_t ensure_path(int64_t from, std::initializer_list<std::u16string_view> names) {
  std::vector<std::u16string> parts(names.begin(), names.end());
  // Looking first in a read transaction keeps the usual case, where the path exists, free of a
  // write.
  auto found = db::read([&](db::Db &db) { return walk(db, from, parts); });
  if (found) return *found;
  return db::write([&](db::Db &db) {
    int64_t cur = from;
    for (const auto &p : parts) {
      // Each child is looked up again inside the write transaction, since another caller may have
      // created part of the path after the read ended.
      auto child = find_child(db, cur, p);
      cur = child ? *child : add_child(db, cur, p, u"");
    }
    return cur;
  });
}

KeyRef predefined_key(int64_t id, Scope scope) { return KeyRef{id, std::move(scope), KEY_ALL_ACCESS, true}; }

}  // namespace

int64_t user_hive(const std::u16string &sid) { return ensure_path(kUsersRoot, {sid}); }

LONG resolve_handle(HKEY h, KeyRef &out) {
  ensure_tables();
  auto value = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(h));
  // Predefined handles are 32-bit values with the top bit set, sign-extended to 64 bits, as in
  // 0xFFFFFFFF80000002. Both halves are tested before the value is compared with the known roots.
  bool predefined = (reinterpret_cast<uintptr_t>(h) >> 32) == 0xFFFFFFFFu && (value & 0x80000000u);
  if (predefined) {
    if (h == HKEY_LOCAL_MACHINE) {
      out = predefined_key(kMachineRoot, {kMachineRoot, u""});
    } else if (h == HKEY_USERS) {
      out = predefined_key(kUsersRoot, {kUsersRoot, u""});
    } else if (h == HKEY_CURRENT_USER) {
      // The current user's root follows the process identity, while may_write asks for the
      // effective one. A thread acting as another user therefore still reaches the process user's
      // hive here, but is judged by its own rights.
      auto sid = security::process_identity().sid;
      out = predefined_key(user_hive(sid), {kUsersRoot, sid});
    } else if (h == HKEY_CLASSES_ROOT) {
      out = predefined_key(ensure_path(kMachineRoot, {u"SOFTWARE", u"Classes"}), {kMachineRoot, u""});
    } else if (h == HKEY_CURRENT_CONFIG) {
      out = predefined_key(
          ensure_path(kMachineRoot, {u"SYSTEM", u"CurrentControlSet", u"Hardware Profiles", u"Current"}),
          {kMachineRoot, u""});
    } else {
      return ERROR_INVALID_HANDLE;
    }
    return ERROR_SUCCESS;
  }
  std::lock_guard lock(g_mutex);
  auto it = g_handles.find(reinterpret_cast<uintptr_t>(h));
  if (it == g_handles.end()) return ERROR_INVALID_HANDLE;
  // The caller gets a copy, so the key stays usable after the lock is released even if another
  // thread closes the handle.
  out = it->second;
  return ERROR_SUCCESS;
}

HKEY new_handle(const KeyRef &key) {
  platform::on_reset(drop_handles);
  std::lock_guard lock(g_mutex);
  uintptr_t v = g_next;
  g_next += 4;
  g_handles.emplace(v, key);
  return reinterpret_cast<HKEY>(v);
}

bool close_handle(HKEY h) {
  std::lock_guard lock(g_mutex);
  // Predefined handles are not in the table, so for them, as for a handle closed twice, this
  // returns false.
  return g_handles.erase(reinterpret_cast<uintptr_t>(h)) == 1;
}

std::vector<std::u16string> split_path(std::u16string_view path) {
  std::vector<std::u16string> parts;
  size_t i = 0;
  // The bound includes path.size() so that the last component is handled too; a missing separator
  // sets j to the end, and the next i ends the loop. "A\\B\" gives A and B.
  while (i <= path.size()) {
    size_t j = path.find(u'\\', i);
    if (j == std::u16string_view::npos) j = path.size();
    if (j > i) parts.emplace_back(path.substr(i, j - i));
    i = j + 1;
  }
  return parts;
}

Scope scope_below(const KeyRef &base, const std::vector<std::u16string> &parts) {
  // Directly below HKEY_USERS the first component names the hive. From any other key the scope is
  // already settled and is passed on unchanged.
  if (base.id == kUsersRoot && !parts.empty()) return {kUsersRoot, parts[0]};
  return base.scope;
}

void prepare_hive(const KeyRef &base, const std::vector<std::u16string> &parts) {
  if (base.id != kUsersRoot || parts.empty()) return;
  // Only these two identities get a hive made for them; any other name under HKEY_USERS must
  // already exist.
  for (const auto &sid : {security::effective_identity().sid, security::process_identity().sid})
    if (iequals(parts[0], sid)) {
      user_hive(sid);
      return;
    }
}

bool may_write(const Scope &scope) {
  auto who = security::effective_identity();
  if (who.admin) return true;
  // An empty hive means HKEY_USERS itself, where only an administrator may write.
  return scope.root == kUsersRoot && !scope.hive.empty() && iequals(scope.hive, who.sid);
}

LONG grant(REGSAM desired, const Scope &scope, ACCESS_MASK &granted) {
  // View flags and generic bits are taken out first and then replaced by specific registry rights,
  // so the granted mask never holds them. GENERIC_READ alone comes out as KEY_READ.
  ACCESS_MASK m = desired & ~static_cast<ACCESS_MASK>(KEY_WOW64_RES | MAXIMUM_ALLOWED | 0xF0000000u);
  if (desired & GENERIC_READ) m |= KEY_READ;
  if (desired & GENERIC_WRITE) m |= KEY_WRITE;
  if (desired & GENERIC_EXECUTE) m |= KEY_EXECUTE;
  if (desired & GENERIC_ALL) m |= KEY_ALL_ACCESS;
  bool writable = may_write(scope);
  // MAXIMUM_ALLOWED adapts to the caller and does not fail by itself: without write access it
  // yields KEY_READ. An explicit write right in the same request is still refused below.
  if (desired & MAXIMUM_ALLOWED) m |= writable ? KEY_ALL_ACCESS : KEY_READ;
  if ((m & kWriteRights) && !writable) return ERROR_ACCESS_DENIED;
  granted = m;
  return ERROR_SUCCESS;
}

std::optional<int64_t> walk(db::Db &db, int64_t from, const std::vector<std::u16string> &parts) {
  // With no parts the starting key itself is the result.
  int64_t cur = from;
  for (const auto &p : parts) {
    auto child = find_child(db, cur, p);
    if (!child) return std::nullopt;
    cur = *child;
  }
  return cur;
}

}  // namespace qv::registry
