// The wizard's steps: one fixed table of page pairs, modal pages, questions and help topics, and the manager
// that turns every id a page forwards into a move through that table.
#pragma once
#include <array>
#include <string>

#include "windows.h"

class PageCore;

enum StepKind : int { kStepPages = 0, kStepModal = 1, kStepQuestion = 2, kStepHelp = 3 };
constexpr int kStepCount = 34;
constexpr int kStepEnd = -1, kStepStay = -99;
constexpr int kMaxStepLinks = 16;

struct StepLink {
  int id;
  int target;  // a step, kStepEnd or kStepStay
};

struct StepEntry {
  int index;
  int kind;
  PageCore *main_page;
  PageCore *bar_page;
  int key;    // caption key (pages), question key, help context; 302 for modal pages
  int style;  // message-box type of a question
  std::array<StepLink, kMaxStepLinks> links;
};

// The steps as the wizard walks them, pages not yet attached.
std::array<StepEntry, kStepCount + 1> DefaultStepTable();
// The default push button of a step's button bar (0 for none).
int StepDefaultButton(int step);
// HHCtrl.ocx's version is 4.74.8702.0 or later (parts from the first; the first that differs decides).
bool HelpVersionRecentEnough(const WORD version[4]);

class PageMang {
 public:
  PageMang();
  // Attaches the page objects of a step (the page manager links and creates them in InitPages).
  void SetPages(int step, PageCore *main_page, PageCore *bar_page);
  int InitPages(HWND frame, HWND page_area, HWND button_area);
  int GoToStep(int step, int link_index);
  int OnPageCommand(int id);
  void CancelCurrentStep();
  int ChangeLanguage(LANGID lang);
  // Destroys the step pages' windows (the frame is ending).
  void ReleasePages();

  int help_close = 0;
  HWND last_help = nullptr;
  std::u16string help_path;
  int current_step = 0;
  int uninstall_start = 24;
  HWND frame = nullptr, page_area = nullptr, button_area = nullptr;
  std::u16string frame_caption;  // the frame's own, for a step whose title Lang.ini lacks
  std::array<StepEntry, kStepCount + 1> table;

 private:
  void ShowStep(int from, int to, bool followed);
  int ShowHelp(const StepEntry &topic);
  void BuildHelpPath();
  void SetFrameCaption(int step);
};

PageMang &ThePageMang();
// Hooks the manager into the frame (InitPages and the frame's cancel).
void AttachPageMangToFrame();
