// The rows of the platform database's tables as text: a test takes them before a step and again after it to
// show which rows the step added or took away (registry keys and values, spooler drivers, ports, printers).
#pragma once

#include <initializer_list>
#include <map>
#include <set>
#include <string>
#include <string_view>

#include "qv/db.h"

namespace qvtest {

// Table name -> its rows, each as its columns' SQL literals joined by '|'.
using DbRows = std::map<std::string, std::multiset<std::string>>;

// Every table whose name starts with one of `prefixes`, without the columns named in `left_out` (by default a
// registry key's last-write time, which a change taken back still moves).
inline DbRows database_rows(std::initializer_list<std::string_view> prefixes,
                            std::initializer_list<std::string_view> left_out = {"written"}) {
  return qv::db::read([&](qv::db::Db &db) {
    DbRows out;
    auto tables = db.prepare("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name");
    while (tables.step()) {
      const std::string table = tables.text(0);
      bool wanted = false;
      for (std::string_view p : prefixes) wanted = wanted || table.rfind(p, 0) == 0;
      if (!wanted) continue;
      std::string columns;
      auto info = db.prepare("SELECT name FROM pragma_table_info(?1)");
      info.bind(1, table);
      while (info.step()) {
        const std::string column = info.text(0);
        bool skip = false;
        for (std::string_view l : left_out) skip = skip || column == l;
        if (!skip) columns += (columns.empty() ? "quote(\"" : " || '|' || quote(\"") + column + "\")";
      }
      if (columns.empty()) continue;
      // The names come from the database's own schema.
      auto rows = db.prepare("SELECT " + columns + " FROM \"" + table + "\"");
      auto &set = out[table];
      while (rows.step()) set.insert(rows.text(0));
    }
    return out;
  });
}

// The rows only one side has: "+table: row" for those added in `after`, "-table: row" for those gone.
inline std::string database_difference(const DbRows &before, const DbRows &after) {
  std::string text;
  auto side = [&text](const DbRows &from, const DbRows &other, char mark) {
    for (const auto &[table, rows] : from) {
      auto there = other.find(table);
      for (const std::string &row : rows)
        if (there == other.end() || there->second.count(row) < rows.count(row))
          text += std::string(1, mark) + table + ": " + row + "\n";
    }
  };
  side(after, before, '+');
  side(before, after, '-');
  return text;
}

}  // namespace qvtest
