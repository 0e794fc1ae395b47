/*
 * Builds the selection and install pages once, as a shared set, and enters them in the page
 * manager's numbered steps, with a bar page or null beside each.
 */
#include "wizard/selection_pages.h"

#include "wizard/page_mang.h"

SelectionPages &TheSelectionPages() {
  // Not deleted, so the pages stay valid until the process ends.
  static SelectionPages *pages = new SelectionPages;
  return *pages;
}

void AttachSelectionPages(PageMang &manager, SelectionPages &pages) {
  manager.SetPages(1, &pages.select, &pages.select_bar);
  manager.SetPages(8, &pages.search_settings, nullptr);
  manager.SetPages(9, &pages.manual, nullptr);
  manager.SetPages(15, &pages.searching, nullptr);
  manager.SetPages(19, &pages.set_address, nullptr);
  manager.SetPages(21, &pages.finding, nullptr);
  manager.SetPages(2, &pages.install, &pages.install_bar);
  manager.SetPages(33, &pages.install_set, &pages.install_set_bar);
}
