#pragma once

// The raw client library, which the SQL benchmarks measure the project's layers against.
#include <cstddef>
#include <mysql.h>
#include <stdexcept>
#include <string>
#include <vector>

inline MYSQL* RawConnect(const char* user, const char* password, const char* database) {
  MYSQL* mysql = mysql_init(nullptr);
  mysql_optionsv(mysql, MYSQL_SET_CHARSET_NAME, "cp1250");
  if (!mysql_real_connect(mysql, "127.0.0.1", user, password, database, 3306, nullptr,
                          CLIENT_MULTI_RESULTS))
    throw std::runtime_error(mysql_error(mysql));
  return mysql;
}

// Runs a statement and copies every value of every result into strings; the number of values.
inline std::size_t RawRun(MYSQL* mysql, const char* statement) {
  if (mysql_query(mysql, statement) != 0)
    throw std::runtime_error(mysql_error(mysql));
  std::vector<std::string> copy;
  do {
    if (MYSQL_RES* result = mysql_store_result(mysql)) {
      const unsigned count = mysql_num_fields(result);
      while (MYSQL_ROW row = mysql_fetch_row(result)) {
        const unsigned long* lengths = mysql_fetch_lengths(result);
        for (unsigned i = 0; i < count; ++i)
          copy.emplace_back(row[i] ? row[i] : "", row[i] ? lengths[i] : 0);
      }
      mysql_free_result(result);
    }
  } while (mysql_next_result(mysql) == 0);
  return copy.size();
}
