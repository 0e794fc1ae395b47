// URL parsing of the internet library: InternetCrackUrlW.
#pragma once

#include "win/types.h"

typedef enum {
  INTERNET_SCHEME_PARTIAL = -2,
  INTERNET_SCHEME_UNKNOWN = -1,
  INTERNET_SCHEME_DEFAULT = 0,
  INTERNET_SCHEME_FTP = 1,
  INTERNET_SCHEME_GOPHER = 2,
  INTERNET_SCHEME_HTTP = 3,
  INTERNET_SCHEME_HTTPS = 4,
  INTERNET_SCHEME_FILE = 5,
  INTERNET_SCHEME_NEWS = 6,
  INTERNET_SCHEME_MAILTO = 7,
} INTERNET_SCHEME;

typedef WORD INTERNET_PORT;
#define INTERNET_INVALID_PORT_NUMBER 0
#define INTERNET_DEFAULT_FTP_PORT 21
#define INTERNET_DEFAULT_HTTP_PORT 80
#define INTERNET_DEFAULT_HTTPS_PORT 443

#define ICU_ESCAPE 0x80000000
#define ICU_DECODE 0x10000000

#define ERROR_INTERNET_INVALID_URL 12005L
#define ERROR_INTERNET_UNRECOGNIZED_SCHEME 12006L

typedef struct {
  DWORD dwStructSize;
  LPWSTR lpszScheme;
  DWORD dwSchemeLength;
  INTERNET_SCHEME nScheme;
  LPWSTR lpszHostName;
  DWORD dwHostNameLength;
  INTERNET_PORT nPort;
  LPWSTR lpszUserName;
  DWORD dwUserNameLength;
  LPWSTR lpszPassword;
  DWORD dwPasswordLength;
  LPWSTR lpszUrlPath;
  DWORD dwUrlPathLength;
  LPWSTR lpszExtraInfo;
  DWORD dwExtraInfoLength;
} URL_COMPONENTSW, *LPURL_COMPONENTSW;
static_assert(sizeof(URL_COMPONENTSW) == 104 && offsetof(URL_COMPONENTSW, lpszHostName) == 24 &&
              offsetof(URL_COMPONENTSW, nPort) == 36 && offsetof(URL_COMPONENTSW, lpszExtraInfo) == 88);

// Each component: a buffer with its length in characters gets a terminated copy (decoded with ICU_DECODE; a
// buffer too small fails with ERROR_INSUFFICIENT_BUFFER and the needed length); a null pointer with a non-zero
// length gets a pointer into the URL and the component's length; a zero length is left alone.
QVAPI BOOL WINAPI InternetCrackUrlW(LPCWSTR lpszUrl, DWORD dwUrlLength, DWORD dwFlags,
                                    LPURL_COMPONENTSW lpUrlComponents);
