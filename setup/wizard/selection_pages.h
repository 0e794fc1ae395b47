// The page objects of the printer selection step and its dialogs, and of the driver settings and install
// review steps, built once in the order they point to each other, and their places in the step table.
#pragma once
#include "wizard/page_finding.h"
#include "wizard/page_install.h"
#include "wizard/page_install_set.h"
#include "wizard/page_searching.h"
#include "wizard/page_select_prt.h"
#include "wizard/page_set_addr.h"
#include "wizard/page_srch_manu.h"
#include "wizard/page_srch_set.h"

class PageMang;

struct SelectionPages {
  PageSrchManu manual;
  PageSearching searching;
  PageSelectPrtS select_bar;
  PageSelectPrt select{&select_bar, &searching, &manual};
  PageSrchSet search_settings{&searching};
  PageFinding finding;
  PageSetAddr set_address{&select, &finding};
  PageInstallSet install_set;
  PageInstallSetS install_set_bar;
  PageInstall install;
  PageInstallS install_bar;
};

SelectionPages &TheSelectionPages();
// Puts the pages into their steps: the selection pair, the search settings, manual entry, searching,
// device address and finding dialogs, the driver settings pair and the install review pair.
void AttachSelectionPages(PageMang &manager, SelectionPages &pages = TheSelectionPages());
