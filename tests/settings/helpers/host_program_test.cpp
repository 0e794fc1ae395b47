// Which program paths count as Excel, and that the test binary itself does not.
#include <gtest/gtest.h>

#include "settings_helpers.h"

namespace {

TEST(HostProgram, OnlyExcelDotExeCounts) {
  struct Case {
    std::u16string_view path;
    bool excel;
  };
  const Case cases[] = {
      {u"C:\\Program Files\\Office\\EXCEL.EXE", true},
      {u"C:\\Program Files\\Office\\excel.exe", true},
      {u"C:\\Office\\Excel.Exe", true},
      {u"EXCEL.EXE", true},
      {u"/opt/office/EXCEL.EXE", true},
      {u"C:\\EXCEL.EXE\\WINWORD.EXE", false},  // a folder of that name is not the program
      {u"C:\\Office\\EXCEL.COM", false},
      {u"C:\\Office\\EXCELX.EXE", false},
      {u"C:\\Office\\XEXCEL.EXE", false},
      {u"C:\\Office\\EXCEL", false},
      {u"C:\\Office\\EXCEL.EXE.EXE", false},
      {u"C:\\Office\\EXCEL.EX", false},
      {u"C:\\Office\\.EXE", false},
      {u"C:\\Office\\", false},
      {u"", false},
  };
  for (const Case &c : cases)
    EXPECT_EQ(IsExcelProgramPath(c.path), c.excel) << std::string(c.path.begin(), c.path.end());
}

TEST(HostProgram, TheTestProcessIsNotExcel) { EXPECT_FALSE(IsHostExcel()); }

}  // namespace
