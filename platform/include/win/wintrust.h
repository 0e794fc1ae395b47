// Code signatures of downloaded files (wintrust.dll) and the machine's certificate stores (crypt32.dll).
// A signed cabinet carries its signature in the cabinet's reserved header area, as signing tools write it.
// A signature is trusted when its digest matches the file, its signer chains to a certificate of the "Root"
// store, every certificate of the chain is valid now, and the signer is in the "TrustedPublisher" store.
// The stores are folders of DER or PEM files: C:\Windows\System32\CertStore\<store>.
#pragma once
#include "win/types.h"

#define WINTRUST_ACTION_GENERIC_VERIFY_V2 \
  {0x00aac56b, 0xcd44, 0x11d0, {0x8c, 0xc2, 0x00, 0xc0, 0x4f, 0xc2, 0x95, 0xee}}

typedef struct WINTRUST_FILE_INFO_ {
  DWORD cbStruct;
  LPCWSTR pcwszFilePath;
  HANDLE hFile;
  GUID *pgKnownSubject;
} WINTRUST_FILE_INFO, *PWINTRUST_FILE_INFO;
static_assert(sizeof(WINTRUST_FILE_INFO) == 32);

typedef struct _WINTRUST_DATA {
  DWORD cbStruct;
  LPVOID pPolicyCallbackData;
  LPVOID pSIPClientData;
  DWORD dwUIChoice;
  DWORD fdwRevocationChecks;
  DWORD dwUnionChoice;
  union {
    WINTRUST_FILE_INFO *pFile;
    void *pOther;
  };
  DWORD dwStateAction;
  HANDLE hWVTStateData;
  WCHAR *pwszURLReference;
  DWORD dwProvFlags;
  DWORD dwUIContext;
  void *pSignatureSettings;
} WINTRUST_DATA, *PWINTRUST_DATA;
static_assert(sizeof(WINTRUST_DATA) == 88);

#define WTD_UI_ALL 1
#define WTD_UI_NONE 2
#define WTD_REVOKE_NONE 0x00000000
#define WTD_REVOKE_WHOLECHAIN 0x00000001
#define WTD_CHOICE_FILE 1
#define WTD_STATEACTION_IGNORE 0x00000000
#define WTD_STATEACTION_VERIFY 0x00000001
#define WTD_STATEACTION_CLOSE 0x00000002
#define WTD_SAFER_FLAG 0x00000100
#define WTD_CACHE_ONLY_URL_RETRIEVAL 0x00001000

#define TRUST_E_PROVIDER_UNKNOWN ((LONG)0x800B0001L)
#define TRUST_E_ACTION_UNKNOWN ((LONG)0x800B0002L)
#define TRUST_E_SUBJECT_FORM_UNKNOWN ((LONG)0x800B0003L)
#define TRUST_E_SUBJECT_NOT_TRUSTED ((LONG)0x800B0004L)
#define TRUST_E_NOSIGNATURE ((LONG)0x800B0100L)
#define CERT_E_EXPIRED ((LONG)0x800B0101L)
#define CERT_E_UNTRUSTEDROOT ((LONG)0x800B0109L)
#define CERT_E_CHAINING ((LONG)0x800B010AL)
#define TRUST_E_BAD_DIGEST ((LONG)0x80096010L)
#define TRUST_E_EXPLICIT_DISTRUST ((LONG)0x800B0111L)
#define CRYPT_E_FILE_ERROR ((LONG)0x80092003L)

// 0 when the file's signature is trusted, else the reason.
QVAPI LONG WINAPI WinVerifyTrust(HWND hwnd, GUID *pgActionID, LPVOID pWVTData);
// Adds a DER certificate to a store of the machine ("Root", "TrustedPublisher"); an administrator's call.
QVAPI BOOL WINAPI CertAddEncodedCertificateToSystemStoreW(LPCWSTR szCertStoreName, const BYTE *pbCertEncoded,
                                                          DWORD cbCertEncoded);
