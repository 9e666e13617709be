// The data dictionary (SJZD): display names of the codes the other tables
// hold, and its first-start seed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "store/database.h"

namespace smevo {

// One SJZD row.
struct DictionaryRow {
  std::string ZDLX;      // dictionary type (kDictIndustry, ...)
  std::int64_t ZDDM = 0; // code, unique within its type
  std::string ZDMC;      // display name
};

// Writes the codes the program relies on and a first list of industries,
// leaving any (type, code) the store already holds as it is. A store of an
// older schema version gets only the codes added since that version (a new
// store, version 0, gets all), so an industry the operator deleted is not
// brought back.
void SeedDictionary(Database& db, int storeVersion = 0);

void InsertDictionaryEntry(Database& db, const DictionaryRow& row);
std::optional<DictionaryRow> FindDictionaryEntry(Database& db, const std::string& type, std::int64_t code);
// The first entry of the type with exactly this name (any characters, quotes
// included, are just characters).
std::optional<DictionaryRow> FindDictionaryEntryByName(Database& db, const std::string& type,
                                                       const std::string& name);
// The entries of one type by ascending code.
std::vector<DictionaryRow> DictionaryEntries(Database& db, const std::string& type);
int DeleteDictionaryEntry(Database& db, const std::string& type, std::int64_t code);

} // namespace smevo
