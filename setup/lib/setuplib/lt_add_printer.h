// Printer creation: the INF of a package, the driver (installed or read), and the queue with its port,
// print processor, unique name, colour profiles and PnP data; and the installed-driver questions.
#pragma once
#include "setuplib/lt_driver_data.h"
#include "windows.h"

// 1 and the INF (a file path as given, else the first Windows-4.0 INF of the folder that opens as the class).
// The output holds MAX_PATH bytes; the section output, when given, becomes "".
int LTGetInfFile(LPCSTR path, LPCSTR inf_class, LPSTR inf_path, LPSTR section);
// 0 on success, -1 on failure.
int LTInstallPrinterDriver(LPCSTR source_folder, LPCSTR inf_path, LPCSTR model_filter, LONG drv_os, LONG port_type,
                           DWORD *reboot_flags, DriverData **result, HWND progress_window, UINT progress_message);
int LTGetDriverData(LPCSTR inf_path, LPCSTR model_filter, LONG drv_os, LONG port_type, DriverData **result);

// 0 the queue exists; -1 no record or no port; -99 a step that left no system error; else a system error.
// printer_name_out and port_out hold MAX_PATH bytes.
int LTAddPrinter(HWND owner, DriverData *data, LPCSTR printer_name, LPCSTR port_or_address, int add_port, BYTE reuse,
                 LPCSTR location, DWORD snmp_enabled, DWORD snmp_index, LPCSTR community, LPSTR printer_name_out,
                 int *suffix, LPCSTR lpr_queue, LPCSTR p2p_settings_file, LPCSTR p2p_prefix, DWORD auto_confirm,
                 LPSTR port_out);

// The name buffer holds MAX_PATH bytes and is changed in place to the queue's unique name.
int MKDaddLocalPrinter(LPCSTR driver, LPCSTR print_processor, LPCSTR datatype, LPCSTR port, LPCSTR location,
                       LPSTR name, int *suffix);
int MKDaddLocalPrinterIndirect(PRINTER_INFO_2A *description, LPSTR new_name, int *suffix);
// 1 when a free name was found (or no printer exists), 0 when the name and all 100 suffixes are taken.
int makePrinterName(LPSTR name, int *suffix);
int LTsetColorProfiles(LPCSTR printer, const DriverData *data);
int CM_Locate_Devnode();
int EnumPrinterDrivers(LPCSTR driver, DWORD os_type);
// The printers using the driver; names, ports and locations are malloc'd NUL-separated lists the caller frees.
int LTgetPrinterPortDriver(LPCSTR driver, char **names, char **ports, char **locations);
