// The driver settings step: the language of the drivers to install and the components to install (the
// current set's present driver components, then every tool set's components), edited straight in the install
// engine's component sets, which the following steps read.
#pragma once
#include <utility>
#include <vector>

#include "wizard/page_core.h"

struct ComponentSet;

class PageInstallSet : public PageCore {
 public:
  UINT GetIDD() const override;
  const CtrlTextRow *GetCtrlTextTable() const override;
  BOOL CreatePage(HWND parent, const RECT &rect) override;

 protected:
  BOOL OnInitDialog() override;
  BOOL OnCommand(WORD id, WORD code, HWND control) override;
  bool WindowProc(UINT message, WPARAM wparam, LPARAM lparam, INT_PTR *result) override;

 private:
  void InsertRow(const ComponentSet &set, int index);
  void OnItemChanged(int row, UINT new_state);
  void RefreshChecks();
  void FillLanguageBox();
  void OnLanguageChange();
};

class PageInstallSetS : public PageCore {
 public:
  UINT GetIDD() const override;
  const CtrlTextRow *GetCtrlTextTable() const override;
  BOOL CreatePage(HWND parent, const RECT &rect) override;
  void DoCancel() override { NotifyMang(1196); }

 protected:
  BOOL OnInitDialog() override;
  BOOL OnCommand(WORD id, WORD code, HWND control) override;
};

// The component a row of the list stands for: the row's set and its index there, or {null, -1}. Rows first
// count the current set's present components, then every component of the tool sets in chain order.
std::pair<ComponentSet *, int> ComponentOfRow(ComponentSet &current, ComponentSet *tools, int row);
// Set when the user chose another driver language on the page; the update records name it.
bool &DriverLanguageChanged();
