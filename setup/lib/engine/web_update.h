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

// A driver a package must bring to be taken: its description file below the package's folder, and the newest
// of the media's and the installed driver's date and version it has to pass.
struct PackageDriver {
  std::string driver_name;  // ANSI, as the description file names it
  std::u16string description;
  DWORD os_type = 0;
  bool has_baseline = false;
  LONG date = 0;
  std::string version;
};

struct UpdateListEntry {
  WCHAR *url = nullptr;
  WCHAR *sub_path = nullptr;
  std::vector<PackageDriver> drivers;  // every driver listed under the URL
};
void FreeUpdateList(UpdateListEntry *list, int count);

void PrepareUpdateTempDir(SetupMang &setup);
int GetNewestDriverInfo(const ComponentSet *set, LPCWSTR folder, int *not_obtained, int driver);
// *count: the packages taken as updates (0 when every one listed was older than or as new as what it would
// replace), -1 when the lists could not be read.
int DownloadNewestDriver(SetupMang &setup, DrvMang &manager, UnfMang *slots, DownloadProgressFn progress,
                         void *context, int *error_shown, int *count);

int CheckNewerComponent(UpdateListEntry **list, SetupMang &setup, DrvMang &manager, UnfMang *slots);
int CopyWorkDirectory(SetupMang &setup, DrvMang &manager, UnfMang *slots);
// *taken (when given): the packages whose drivers were newer and went over LatestDriver.
int UpdateComponent(UpdateListEntry *list, int count, SetupMang &setup, DrvMang &manager, DownloadProgressFn progress,
                    void *context, int *error_shown, int *taken = nullptr);
int CopyComponentFiles(SetupMang &setup, DrvMang &manager, const ComponentSet &set, const DRVINI_COMP_INF *u,
                       const DRVINI_COMP_INF *m, int index, std::vector<std::u16string> &copied);
std::u16string MakeDownloadName(LPCWSTR folder);
int downloadHttp(WUPSession &session, LPCWSTR url, HANDLE file);
int downloadFtp(WUPSession &session, LPCWSTR url, HANDLE file);
int downloadBig(WUPSession &session, HINTERNET source, HANDLE file);

// Orders two drivers by their description's date, then by their version's numbers ("3.1.10" after "3.1.9", a
// missing number as 0): below 0 when the first is older, 0 when they are as new, above 0 when it is newer.
int CompareDriverVersion(LONG date_a, const std::string &version_a, LONG date_b, const std::string &version_b);
// A package is a signed cabinet: 1 when its signature is trusted (the media's publisher, in the media's driver
// folder as Publisher.cer, chained to a root the machine trusts).
int VerifyPackageSignature(LPCWSTR package);
// Unpacks a package into the folder; 0, or -1 when it cannot be read or names a file outside the folder.
int UnpackPackage(LPCWSTR package, LPCWSTR folder);
// Whether every file and folder the set's driver components name lies inside the folder.
bool ComponentPathsInside(const ComponentSet &set, const std::u16string &folder);
