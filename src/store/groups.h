// Customer groups (LBGL) and phrase groups (DYLM): two forests of the same
// shape, each row a code the store assigns, a name and its parent's code (0
// at the top). Every statement the program runs on these tables.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "store/database.h"

namespace smevo {

// One LBGL row.
struct CustomerGroupRow {
  std::int64_t LBDM = 0;   // assigned by the store
  std::string LBMC;        // name, unique among the groups of one parent
  std::int64_t SJLBDM = 0; // parent; 0 at the top (may name a missing group)
  std::string ZHXGRQ;      // creation, as stored
};

// One DYLM row.
struct PhraseGroupRow {
  std::int64_t LMDM = 0;
  std::string LMMC;
  std::int64_t SJLMDM = 0;
  std::string ZHXGRQ;
};

// --------------------------------------------------------- customer groups
// Inserts a group (ZHXGRQ = now) and returns its new LBDM, read back by name
// and parent: with a name the parent already has, the older group's code.
std::int64_t InsertCustomerGroup(Database& db, const std::string& name, std::int64_t parent);
// LBDM of the group with this name under this parent (0: top), the first row found.
std::optional<std::int64_t> CustomerGroupCode(Database& db, const std::string& name, std::int64_t parent);
std::optional<CustomerGroupRow> FindCustomerGroup(Database& db, std::int64_t code);
// Every group, by ascending LBDM.
std::vector<CustomerGroupRow> CustomerGroups(Database& db);
// Deletes the group row only (its links and sub-groups are the caller's
// concern); returns the rows deleted.
int DeleteCustomerGroup(Database& db, std::int64_t code);
// Gives the group a new name; its code, parent and links stay. Returns the
// rows changed (0: no such group).
int RenameCustomerGroup(Database& db, std::int64_t code, const std::string& name);

// ----------------------------------------------------------- phrase groups
std::int64_t InsertPhraseGroup(Database& db, const std::string& name, std::int64_t parent);
std::optional<std::int64_t> PhraseGroupCode(Database& db, const std::string& name, std::int64_t parent);
std::optional<PhraseGroupRow> FindPhraseGroup(Database& db, std::int64_t code);
// Every group, by ascending LMDM.
std::vector<PhraseGroupRow> PhraseGroups(Database& db);
int DeletePhraseGroup(Database& db, std::int64_t code);
int RenamePhraseGroup(Database& db, std::int64_t code, const std::string& name);
// Codes of the phrase groups with this name, under any parent, ascending.
std::vector<std::int64_t> PhraseGroupsNamed(Database& db, const std::string& name);

} // namespace smevo
