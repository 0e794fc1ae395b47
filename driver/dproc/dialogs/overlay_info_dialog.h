// Overlay Information (119, 212 with a second form, 195 for forms kept in the printer): the overlay form printed
// with the document, its pages and placement, Import and Delete on the sheet's form list, the chosen form's
// header data, and for printer-stored forms the form management dialog and the download tool.
#pragma once

#include <windows.h>

#include <array>
#include <string>

#include "form_store.h"
#include "option_item.h"

constexpr int kOverlayInfoTemplate = 119, kOverlayInfo2Template = 212, kPrinterOverlayInfoTemplate = 195;

INT_PTR CALLBACK OverlayInfoDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// The seven values a form's information shows, in their order: form name, file name with extension, folder
// (drive and folder without the trailing backslash), paper, orientation, colour, resolution.
using FormInformationValues = std::array<std::u16string, 7>;
// Out of the entry's path and header: the paper is the first row of `papers` (ending with an empty key)
// that is not the user size (256) and has the header's width and length, else the last user-size row's name,
// else empty. Every text read from the header stays within its field.
FormInformationValues FormInformation(const std::u16string &path, const qv::stores::FormFileHeader &header,
                                      const PaperSizeItem *papers);
// The information text: per value its label, a tab and the value, each line ended by CR LF, an empty line
// after the folder. `labels` are the seven labels in the same order.
std::u16string FormInformationText(const FormInformationValues &values, const std::array<std::u16string, 7> &labels);
