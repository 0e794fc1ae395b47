// The newer-driver download run: the wizard's download page shown modally while a worker fetches and
// unpacks the newer components, then the user told when nothing newer could be had.
#pragma once
#include <memory>

#include "windows.h"

class DrvMang;
class UnfMang;

// The download page as the run sees it: a modal run that ends when the worker reports -1, and the progress
// setter the worker calls (its own thread; the page moves its bar at most once every 10 ms and ends on -1,
// also when -1 came before its window existed).
class DownloadPage {
 public:
  virtual ~DownloadPage() = default;
  virtual INT_PTR RunModal() = 0;
  virtual void SetDownloadProgress(unsigned value) = 0;
};

// What the wizard lends the run: its download page and its restart.
struct NewestDriverHost {
  std::unique_ptr<DownloadPage> (*make_page)() = nullptr;
  void (*restart_self)() = nullptr;
};
void SetNewestDriverHost(const NewestDriverHost &host);

// 1 when newer components were downloaded and unpacked into LatestDriver; 0 otherwise (after telling the user
// and restarting the installer, unless the update already showed its failure).
int CheckNewestDriver(DrvMang &manager, UnfMang *slots);
