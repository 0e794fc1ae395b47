// Documents from outside read by the serializer: any counts, texts and keys stay inside the record's arrays
// and the stores' limits, and a record read is released whole.
#include "oemdev_block.h"
#include "settings_serializer.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  IniDoc *doc = IniDocParseFileBytes(data, size);
  if (!doc) return 0;
  OEMDEV block = GetOEMDevTemplate();
  EasySetRecord record{};
  record.block = &block;
  SerializeDeviceSettings(kSerializeRead, doc, &record);
  if (record.publicCount > kMaxDocumentPublicWatermarks || record.privateCount > kMaxDocumentPrivateWatermarks ||
      record.orderCount > kMaxDocumentOrderEntries || record.formCount > kMaxDocumentForms ||
      record.deviceOptions.OptionCount > kMaxDocumentOptions || record.customPaper.count > 10 ||
      record.customPaper.count < 0)
    std::abort();
  for (auto *list : record.interSheets)
    if (list && list->page_count > kMaxDocumentSheetPages) std::abort();
  // Written back, what was read is a document again.
  IniDoc *out = IniDocCreate();
  SerializeDeviceSettings(kSerializeWrite, out, &record);
  IniDocFree(out);
  FreeEasySetRecord(&record);
  for (BYTE &flag : record.header.restoreFlags) flag = 1;
  SerializeEasySet(kSerializeRead, doc, &record);
  FreeEasySetRecord(&record);
  IniDocFree(doc);
  return 0;
}
