/*
 * Connects the PJL placeholder services to the password, cipher, text and page-list functions.
 * FillPjlValueServices records the model's source and fills the table; the encrypting and
 * chapter-page adapters ask that source on each call, while the decrypting ones do not use it.
 */
#include "pjl_value_services.h"

#include <atomic>

#include "chapter_pages.h"
#include "job_encryption.h"
#include "password_cipher.h"
#include "pjl_text.h"

namespace {

std::atomic<PjlModelSource> g_model_source{nullptr};

const ModelInfo *service_model() {
  // Loaded once into a local, so the null test and the call use the same pointer even if another
  // thread stores a new source in between.
  PjlModelSource source = g_model_source.load();
  return source ? source() : nullptr;
}

}  // namespace

DWORD DecryptJobPassword(HANDLE printer, BYTE *buffer, DWORD cipherLength, DWORD size) {
  return DecryptPassword(PasswordCipherSettings(), printer, buffer, cipherLength, size);
}

DWORD DecryptJobPasswordAes(HANDLE printer, BYTE *buffer, DWORD cipherLength, DWORD size) {
  return DecryptPasswordAes(PasswordCipherSettings(), printer, buffer, cipherLength, size);
}

int EncryptJobPjlValue(HANDLE printer, int cipherFlag, const BYTE *deviceOptions, const void *deviceOptionList,
                       LPSTR value, DWORD room) {
  const ModelInfo *model = service_model();
  if (!model) return 0;
  DWORD n = EncryptPjlValue(printer, cipherFlag, deviceOptions, model,
                            static_cast<const DeviceOptionFeature *>(deviceOptionList), value, room);
  return static_cast<int>(n);
}

void FormatJobChapterPages(const void *entries, DWORD count, LPCWSTR chapter, LPSTR out, DWORD room) {
  const ModelInfo *model = service_model();
  // Unlike encryption, the list is still formatted without a model, with a tab-paper setting of 0.
  FormatNumberListText(static_cast<const qv::stores::InterSheetPageEntry *>(entries), count, chapter, out, room,
                       model ? model->PPS_TabPaperSetting : 0);
}

void FillPjlValueServices(qv::render::PjlServices &services, PjlModelSource model) {
  // The source is one shared variable: a later call replaces it for tables filled earlier too.
  g_model_source.store(model);
  services.wide_to_pjl_text = WideToPjlText;
  services.get_user_name_text = GetUserNameText;
  services.decrypt_password = DecryptJobPassword;
  services.decrypt_password_aes = DecryptJobPasswordAes;
  services.encrypt_pjl_value = EncryptJobPjlValue;
  services.format_number_list_text = FormatJobChapterPages;
}
