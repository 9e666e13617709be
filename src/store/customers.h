// Customers (KHGL) and their group links (KHLB): every statement the program
// runs on these tables. Values are bound; rows are plain structs whose fields
// carry the column names.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "store/database.h"
#include "store/row_source.h"

namespace smevo {

// One KHGL row.
struct CustomerRow {
  std::int64_t KHDM = 0;           // assigned by the store
  std::string KHXM;                // name
  std::string SJHM;                // mobile number
  std::string DZYJ;                // company
  std::int64_t HYLX = 0;           // industry code (SJZD "系统.行业类型")
  std::string LXDH;                // telephone
  std::string LXDZ;                // address
  std::string SFZH;                // QQ number
  std::string CSRQ = "1900-01-01"; // birthday; 1900-01-01: none recorded
  std::string BZ;                  // remark
  std::string ZHXGRQ;              // last change, as stored
};

// The compose tree's view of a customer: code, number and name.
struct CustomerNameRow {
  std::int64_t KHDM = 0;
  std::string SJHM, KHXM;
};

// One KHLB row (without its time stamp).
struct CustomerLinkRow {
  std::int64_t KHDM = 0, LBDM = 0;
};

// The customer search: every set field narrows the result.
struct CustomerFilter {
  std::vector<std::int64_t> groups = {};        // linked to at least one of these groups (empty: any)
  std::optional<std::string> mobilePrefix = {}; // SJHM begins with the text
  std::optional<std::string> mobile = {};       // SJHM is exactly the text (its index)
  std::optional<std::string> nameContains = {}; // KHXM contains the text
  std::optional<std::int64_t> industry = {};    // HYLX
  bool ungrouped = false;                       // only customers without any KHLB row
};

// Writes customers and their links with statements prepared once, for loops
// (imports, fixtures). Each call is one statement; nothing is wrapped in a
// transaction here.
class CustomerWriter {
public:
  explicit CustomerWriter(Database& db);
  // Inserts the row (KHDM and ZHXGRQ are ignored: the store assigns the code,
  // the time is now) and returns the new KHDM, read back by the number.
  std::int64_t Insert(const CustomerRow& row);
  // One KHLB row, written now.
  void Link(std::int64_t customer, std::int64_t group);

private:
  Statement insert_, lookup_, link_;
};

std::int64_t InsertCustomer(Database& db, const CustomerRow& row);
// Writes every column but KHDM back to the row with row.KHDM; ZHXGRQ = now.
// Returns the rows changed (0: no such customer).
int UpdateCustomer(Database& db, const CustomerRow& row);
std::optional<CustomerRow> FindCustomer(Database& db, std::int64_t code);
// KHDM of the customer with this mobile number (the first row found).
std::optional<std::int64_t> CustomerCodeByMobile(Database& db, const std::string& mobile);
// Matching customers by ascending KHDM. Text filters match literally ('%',
// '_', quotes and '\' are just characters).
std::vector<CustomerRow> SearchCustomers(Database& db, const CustomerFilter& filter);
std::int64_t CountCustomers(Database& db, const CustomerFilter& filter = {});
// Deletes the customers and their links in one transaction (the links never
// outlive their customer). Returns the customers deleted.
int DeleteCustomers(Database& db, const std::vector<std::int64_t>& codes);

// ---- the customer centre, its editor and picker, the CLI ----

// The customer centre's list: every KHGL column and ZDMC, the name of the
// customer's industry, for the customers that meet the filter and whose
// industry has a row in the dictionary (one without is never listed); the
// most recently changed first. Key KHDM. One group in the filter lists its
// direct members only.
ListQuery CustomerList(const CustomerFilter& filter = {});
inline constexpr const char* kCustomerListColumns[] = {"KHDM", "KHXM", "SJHM", "DZYJ", "HYLX",   "LXDH",
                                                       "LXDZ", "SFZH", "CSRQ", "BZ",   "ZHXGRQ", "ZDMC"};

// The picker's list: the code, number and name of the customers that meet
// the filter, whatever their industry, by descending number. Key KHDM.
ListQuery PickCustomers(const CustomerFilter& filter);
inline constexpr const char* kPickCustomersColumns[] = {"KHDM", "SJHM", "KHXM"};

// The editor's save in one transaction: the row inserted (row.KHDM 0) or
// updated (ZHXGRQ = now), then its links replaced by `groups`. Returns the
// customer's code. Nothing is written when any statement fails.
std::int64_t SaveCustomer(Database& db, const CustomerRow& row, const std::vector<std::int64_t>& groups);

// Every customer's code, number and name by ascending KHDM.
std::vector<CustomerNameRow> CustomerNames(Database& db);

// Links.
void LinkCustomer(Database& db, std::int64_t customer, std::int64_t group);
// Removes every link of the customer; returns how many there were.
int UnlinkCustomer(Database& db, std::int64_t customer);
// The customer's links become exactly `groups` (each once), in the caller's
// transaction if any.
void SetCustomerGroups(Database& db, std::int64_t customer, const std::vector<std::int64_t>& groups);
// The customer's group codes, in the order stored.
std::vector<std::int64_t> GroupsOfCustomer(Database& db, std::int64_t customer);
// Every link, in the order stored.
std::vector<CustomerLinkRow> CustomerLinks(Database& db);

// ---- importing customer records (the customer editor's "导入", smevo-cli
// customers import) ----

// How an import went, record by record.
struct CustomerImportResult {
  std::size_t added = 0;
  std::size_t invalidNumber = 0; // the number is not 11 digits
  std::size_t duplicate = 0;     // the number is in KHGL already (or came earlier in the import)
  std::size_t failed = 0;        // the store refused the row
};

// Adds each row (KHXM, SJHM, DZYJ, SFZH, HYLX, CSRQ as given; the other
// columns as given, normally empty) whose number passes IsMobileNumber and is
// not yet in KHGL (looked up through its index), linked to `groups`. All in
// one transaction: a failing row is counted and the next one follows; when
// the commit fails nothing is added and the error is thrown.
CustomerImportResult ImportCustomerRecords(Database& db, const std::vector<CustomerRow>& rows,
                                           const std::vector<std::int64_t>& groups);

} // namespace smevo
