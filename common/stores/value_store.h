// Named values of printer data or of a registry key, and the rewrite of a numbered list of them that either
// lands whole or leaves the previous list as it was.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

namespace qv::stores {

struct StoredValue {
  DWORD type = REG_BINARY;
  std::vector<BYTE> data;
};

class ValueStore {
 public:
  virtual ~ValueStore() = default;
  // The value, or none when it is missing or cannot be read.
  virtual std::optional<StoredValue> get(const std::u16string &name) = 0;
  // Changes pass the test fault below before they reach the store.
  DWORD set(const std::u16string &name, const StoredValue &value);
  DWORD remove(const std::u16string &name);

 protected:
  virtual DWORD put(const std::u16string &name, const StoredValue &value) = 0;
  virtual DWORD erase(const std::u16string &name) = 0;
};

class PrinterDataStore final : public ValueStore {
 public:
  explicit PrinterDataStore(HANDLE printer) : printer_(printer) {}
  std::optional<StoredValue> get(const std::u16string &name) override;

 private:
  DWORD put(const std::u16string &name, const StoredValue &value) override;
  DWORD erase(const std::u16string &name) override;
  HANDLE printer_;
};

class RegistryStore final : public ValueStore {
 public:
  explicit RegistryStore(HKEY key) : key_(key) {}
  std::optional<StoredValue> get(const std::u16string &name) override;

 private:
  DWORD put(const std::u16string &name, const StoredValue &value) override;
  DWORD erase(const std::u16string &name) override;
  HKEY key_;
};

// One step of a list rewrite: set a value, or drop it (remove, or empty data where readers expect the name
// to stay).
struct ListStep {
  enum Kind { kSet, kRemove, kEmpty } kind;
  std::u16string name;
  StoredValue value;
};

// Runs the steps in order. On the first failure every value touched so far gets its former content back
// and the failure is returned.
DWORD RewriteValues(ValueStore &store, const std::vector<ListStep> &steps);

// For tests: the `n`-th value change (write or removal) from now, 1 the next, fails with ERROR_WRITE_FAULT;
// 0 turns it off.
void FailValueChangeAt(int n);

}  // namespace qv::stores
