/*
 * Reads and changes named values held as printer data or under a registry key, and applies a batch
 * of changes that is undone when one fails. set and remove consult a process-wide fault countdown
 * before they hand over to the backend's put or erase; get never touches it. RewriteValues saves
 * each value just before its step runs, and on a failure replays the saved contents through the
 * same set and remove.
 */
#include "value_store.h"

#include <atomic>

namespace qv::stores {
namespace {

std::atomic<int> g_fail_at{0};

LPWSTR mutable_name(const std::u16string &name) { return const_cast<LPWSTR>(name.c_str()); }

BYTE *data_of(const StoredValue &v) { return v.data.empty() ? nullptr : const_cast<BYTE *>(v.data.data()); }

}  // namespace

void FailValueChangeAt(int n) { g_fail_at = n; }

namespace {
// Set to 2, the first change stores 1 and passes, the second stores 0 and fails. The countdown is
// then off, so the undo that follows is not hit by it.
bool fault_now() {
  int left = g_fail_at.load();
  if (left <= 0) return false;
  g_fail_at = left - 1;
  return left == 1;
}
}  // namespace

DWORD ValueStore::set(const std::u16string &name, const StoredValue &value) {
  return fault_now() ? DWORD{ERROR_WRITE_FAULT} : put(name, value);
}

DWORD ValueStore::remove(const std::u16string &name) {
  return fault_now() ? DWORD{ERROR_WRITE_FAULT} : erase(name);
}

std::optional<StoredValue> PrinterDataStore::get(const std::u16string &name) {
  StoredValue v;
  DWORD needed = 0;
  DWORD rc = GetPrinterDataW(printer_, mutable_name(name), &v.type, nullptr, 0, &needed);
  // Success without a buffer means an empty value; a value with data answers ERROR_MORE_DATA and
  // its size.
  if (rc == ERROR_SUCCESS && needed == 0) return v;
  if (rc != ERROR_MORE_DATA) return std::nullopt;
  v.data.resize(needed);
  if (GetPrinterDataW(printer_, mutable_name(name), &v.type, v.data.data(), needed, &needed) != ERROR_SUCCESS)
    return std::nullopt;
  v.data.resize(needed);
  return v;
}

DWORD PrinterDataStore::put(const std::u16string &name, const StoredValue &value) {
  return SetPrinterDataW(printer_, mutable_name(name), value.type, data_of(value),
                         static_cast<DWORD>(value.data.size()));
}

DWORD PrinterDataStore::erase(const std::u16string &name) {
  return DeletePrinterDataW(printer_, mutable_name(name));
}

std::optional<StoredValue> RegistryStore::get(const std::u16string &name) {
  StoredValue v;
  DWORD size = 0;
  // Unlike printer data, the registry reports success when asked for the size alone.
  if (RegQueryValueExW(key_, name.c_str(), nullptr, &v.type, nullptr, &size) != ERROR_SUCCESS) return std::nullopt;
  v.data.resize(size);
  if (RegQueryValueExW(key_, name.c_str(), nullptr, &v.type, v.data.empty() ? nullptr : v.data.data(), &size) !=
      ERROR_SUCCESS)
    return std::nullopt;
  // A value that shrank between the two calls is cut to its new size; one that grew fails the
  // second call and reads as none.
  v.data.resize(size);
  return v;
}

DWORD RegistryStore::put(const std::u16string &name, const StoredValue &value) {
  return static_cast<DWORD>(RegSetValueExW(key_, name.c_str(), 0, value.type, data_of(value),
                                           static_cast<DWORD>(value.data.size())));
}

DWORD RegistryStore::erase(const std::u16string &name) { return static_cast<DWORD>(RegDeleteValueW(key_, name.c_str())); }

namespace {

struct Former {
  std::u16string name;
  std::optional<StoredValue> value;
};

DWORD run_step(ValueStore &store, const ListStep &step) {
  switch (step.kind) {
    case ListStep::kSet:
      return store.set(step.name, step.value);
    case ListStep::kEmpty:
      return store.set(step.name, StoredValue{step.value.type, {}});
    case ListStep::kRemove:
      return store.remove(step.name);
  }
  return ERROR_INVALID_PARAMETER;
}

void restore(ValueStore &store, const std::vector<Former> &former) {
  // Backwards, so that a name changed twice ends with its oldest content: A set to B, then a
  // failed change to C, restores B and then A.
  for (auto it = former.rbegin(); it != former.rend(); ++it) {
    if (it->value)
      store.set(it->name, *it->value);
    else
      store.remove(it->name);
  }
}

}  // namespace

DWORD RewriteValues(ValueStore &store, const std::vector<ListStep> &steps) {
  std::vector<Former> former;
  former.reserve(steps.size());
  for (const auto &step : steps) {
    former.push_back({step.name, store.get(step.name)});
    DWORD rc = run_step(store, step);
    if (rc != ERROR_SUCCESS) {
      restore(store, former);
      return rc;
    }
  }
  return ERROR_SUCCESS;
}

}  // namespace qv::stores
