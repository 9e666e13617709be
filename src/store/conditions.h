// The one WHERE builder of the store: the conditions of a statement built
// from a filter, each fixed SQL text with named parameters, and every value
// (codes, dates, the operator's search text) bound, never written into the
// text. Used by the store modules (searches and list statements) and by the
// tests' readers in tests/support/store_queries.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "app/datetime.h"
#include "store/database.h"
#include "store/row_source.h"

namespace smevo::store_detail {

class Conditions {
public:
  // Adds one condition, e.g. Add("XXLX=:XXLX").Value("XXLX", 1).
  Conditions& Add(std::string condition) {
    if (!where_.empty()) where_ += "AND";
    where_ += "(" + std::move(condition) + ")";
    return *this;
  }
  Conditions& Value(std::string name, std::int64_t value) { return Keep(std::move(name), value); }
  Conditions& Value(std::string name, std::string value) { return Keep(std::move(name), std::move(value)); }
  Conditions& Value(std::string name, TimePoint value) {
    return Keep(std::move(name), FormatDateTime(value));
  }
  // Keeps the values as prefix0, prefix1, ... and returns their parameters
  // ":prefix0,:prefix1,..." for an IN list.
  std::string ValueList(std::string_view prefix, const std::vector<std::int64_t>& values) {
    std::string list;
    for (std::size_t i = 0; i < values.size(); ++i) {
      const std::string name = std::string(prefix) + std::to_string(i);
      list += (i ? ",:" : ":") + name;
      Keep(name, values[i]);
    }
    return list;
  }

  // "" when there is no condition, else " WHERE (a)AND(b)".
  std::string Where() const { return where_.empty() ? std::string() : " WHERE " + where_; }

  void BindTo(Statement& st) const {
    for (const auto& [name, value] : values_) {
      if (const auto* i = std::get_if<std::int64_t>(&value))
        st.Bind(name, *i);
      else
        st.Bind(name, std::get<std::string>(value));
    }
  }
  // For a list statement, which its RowSource runs: the values join the
  // query's bindings.
  void BindTo(ListQuery& q) const {
    for (const auto& [name, value] : values_) {
      if (const auto* i = std::get_if<std::int64_t>(&value))
        q.bindings.emplace_back(name, *i);
      else
        q.bindings.emplace_back(name, std::get<std::string>(value));
    }
  }

private:
  Conditions& Keep(std::string name, std::variant<std::int64_t, std::string> value) {
    values_.emplace_back(std::move(name), std::move(value));
    return *this;
  }

  std::string where_;
  std::vector<std::pair<std::string, std::variant<std::int64_t, std::string>>> values_;
};

// ":P0,:P1,..." for an IN list of `count` values named prefix0, prefix1, ...
inline std::string ParameterList(std::string_view prefix, std::size_t count) {
  std::string out;
  for (std::size_t i = 0; i < count; ++i) {
    if (i) out += ",";
    out += ":" + std::string(prefix) + std::to_string(i);
  }
  return out;
}

// The first column of the first row as an integer (COUNT(*) and the like).
inline std::int64_t ScalarInt(Statement& st) {
  if (!st.Step()) return 0;
  std::int64_t value = st.Int(0);
  st.Reset();
  return value;
}

} // namespace smevo::store_detail
