// Newer components from the download site: the newer Driver.ini (or Tool.ini) a set's URL names, the list of
// components whose downloaded entry is newer, the work copy of the media's driver folders, and the signed
// packages fetched over HTTP or FTP and unpacked over it.
#pragma once
#include <string>
#include <vector>

#include "engine/component_set.h"
#include "wininet.h"
#include "windows.h"

class DrvMang;
class SetupMang;
class UnfMang;

// Progress of a transfer, 0..100; the result is not looked at.
using DownloadProgressFn = int (*)(void *context, unsigned percent);

// One transfer's internet session and its progress target.
struct WUPSession {
  WUPSession();
  ~WUPSession();
  WUPSession(const WUPSession &) = delete;
  WUPSession &operator=(const WUPSession &) = delete;
  HINTERNET session = nullptr;
  DownloadProgressFn progress = nullptr;
  void *context = nullptr;
  DWORD expected = 0;
  // Set when a transfer broke off after it began (the failure shown to the user); its text.
  std::u16string error_text;
};

struct UpdateListEntry {
  WCHAR *url = nullptr;
  WCHAR *sub_path = nullptr;
};
void FreeUpdateList(UpdateListEntry *list, int count);

void PrepareUpdateTempDir(SetupMang &setup);
int GetNewestDriverInfo(const ComponentSet *set, LPCWSTR folder, int *not_obtained, int driver);
int DownloadNewestDriver(SetupMang &setup, DrvMang &manager, UnfMang *slots, DownloadProgressFn progress,
                         void *context, int *error_shown, int *count);

int CheckNewerComponent(UpdateListEntry **list, SetupMang &setup, DrvMang &manager, UnfMang *slots);
int CopyWorkDirectory(SetupMang &setup, DrvMang &manager, UnfMang *slots);
int UpdateComponent(UpdateListEntry *list, int count, SetupMang &setup, DrvMang &manager, DownloadProgressFn progress,
                    void *context, int *error_shown);
int CopyComponentFiles(SetupMang &setup, DrvMang &manager, const ComponentSet &set, const DRVINI_COMP_INF *u,
                       const DRVINI_COMP_INF *m, int index, std::vector<std::u16string> &copied);
std::u16string MakeDownloadName(LPCWSTR folder);
int downloadHttp(WUPSession &session, LPCWSTR url, HANDLE file);
int downloadFtp(WUPSession &session, LPCWSTR url, HANDLE file);
int downloadBig(WUPSession &session, HINTERNET source, HANDLE file);

// A package is a signed cabinet: 1 when its signature is trusted (the media's publisher, in the media's driver
// folder as Publisher.cer, chained to a root the machine trusts).
int VerifyPackageSignature(LPCWSTR package);
// Unpacks a package into the folder; 0, or -1 when it cannot be read or names a file outside the folder.
int UnpackPackage(LPCWSTR package, LPCWSTR folder);
// Whether every file and folder the set's driver components name lies inside the folder.
bool ComponentPathsInside(const ComponentSet &set, const std::u16string &folder);
