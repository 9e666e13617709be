// The tests' readers of the store: the searches and counts that only tests
// need (what a send, a fetch or an editor left in the tables). The program
// reads these tables through its list statements and Find operations; these
// readers exist so that a test can check rows without a list.
//
// Conditions come from the store's one WHERE builder, every value bound. A
// row is read by the store's own Find operation where the program has one,
// so a test sees a row as the program reads it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/datetime.h"
#include "store/database.h"
#include "store/inbox.h"
#include "store/messages.h"
#include "store/phrases.h"

namespace smevo::test {

// ------------------------------------------------------------------- DYK
struct PhraseFilter {
  std::optional<std::int64_t> group;          // LMDM
  std::optional<std::string> contentContains; // XXNR contains the text, literally
};
// Matching phrases, most recently changed first.
std::vector<PhraseRow> SearchPhrases(Database& db, const PhraseFilter& filter = {});
std::int64_t CountPhrases(Database& db, const PhraseFilter& filter = {});

// ------------------------------------------------------------------ DXZX
struct MessageFilter {
  std::optional<std::int64_t> sendFlag;       // FSBZ
  std::optional<std::int64_t> type;           // XXLX
  std::optional<std::string> identifier;      // FSJG
  std::optional<TimePoint> writtenFrom;       // ZHXGRQ >= (inclusive)
  std::optional<TimePoint> writtenBefore;     // ZHXGRQ < (exclusive)
  std::optional<std::string> contentContains; // XXNR contains the text, literally
};
// Matching rows, most recently written first.
std::vector<MessageRow> SearchMessages(Database& db, const MessageFilter& filter = {});
std::int64_t CountMessages(Database& db, const MessageFilter& filter = {});

// ------------------------------------------------------------------ FSZT
// One FSZT row.
struct StatusRow {
  std::string GUID;
  std::int64_t XXLX = 0; // MessageType
  std::string SJHM;      // the one number
  std::string XXNR;
  std::string FSSJ;      // moment of submission, as stored
  std::int64_t ZT = 0;   // always 0
  std::int64_t CGBZ = 0; // SendFlag: 0 or 2
  std::string FSJG;      // the gateway's status text
};
struct StatusFilter {
  std::optional<std::int64_t> type;     // XXLX
  std::optional<std::int64_t> sendFlag; // CGBZ
  std::optional<std::string> number;    // SJHM
  std::optional<TimePoint> sentFrom;    // FSSJ >= (inclusive)
  std::optional<TimePoint> sentBefore;  // FSSJ < (exclusive)
};
// Matching rows, latest sent first.
std::vector<StatusRow> SearchStatusRows(Database& db, const StatusFilter& filter = {});
std::int64_t CountStatusRows(Database& db, const StatusFilter& filter = {});

// ------------------------------------------------------------------ JSDX
struct InboxFilter {
  std::optional<std::int64_t> replyFlag;      // HFBZ
  std::optional<std::string> sender;          // SJHM
  std::optional<TimePoint> storedFrom;        // JSSJ >= (inclusive)
  std::optional<TimePoint> storedBefore;      // JSSJ < (exclusive)
  std::optional<std::string> contentContains; // XXNR contains the text, literally
};
// Matching rows, most recently stored first.
std::vector<InboxRow> SearchInbox(Database& db, const InboxFilter& filter = {});
std::int64_t CountInbox(Database& db, const InboxFilter& filter = {});

} // namespace smevo::test
