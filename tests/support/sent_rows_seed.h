// Seeding the sent-message tables (DXZX, FSZT) for the list tests and the
// list benchmarks at a million rows.
//
// Header-only and on purpose the one place that writes these rows directly,
// in bulk with values a test chooses (the store module's inserts take the
// moment from the clock).
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "app/datetime.h"
#include "store/database.h"
#include "store/messages.h"
#include "store/row_source.h"

namespace smevo::seed {

// One FSZT row as the send writes it. An empty guid lets the store draw one.
struct StatusRow {
  StatusRow(int type_, std::string number_, std::string content_, std::string sentAt_, int flag_,
            std::string result_, std::string guid_ = {})
      : type(type_), number(std::move(number_)), content(std::move(content_)), sentAt(std::move(sentAt_)),
        flag(flag_), result(std::move(result_)), guid(std::move(guid_)) {}

  int type = 0; // XXLX
  std::string number;
  std::string content;
  std::string sentAt; // FSSJ, "yyyy-mm-dd hh:mm:ss"
  int flag = 0;       // CGBZ
  std::string result; // FSJG
  std::string guid;
};

// Inserts the rows in one transaction.
inline void InsertStatusRows(Database& db, const std::vector<StatusRow>& rows) {
  Database::Transaction tx(db);
  Statement withGuid = db.Prepare("INSERT INTO FSZT (GUID,XXLX,SJHM,XXNR,FSSJ,ZT,CGBZ,FSJG) "
                                  "VALUES (:GUID,:XXLX,:SJHM,:XXNR,:FSSJ,0,:CGBZ,:FSJG)");
  Statement drawn = db.Prepare("INSERT INTO FSZT (XXLX,SJHM,XXNR,FSSJ,ZT,CGBZ,FSJG) "
                               "VALUES (:XXLX,:SJHM,:XXNR,:FSSJ,0,:CGBZ,:FSJG)");
  for (const StatusRow& row : rows) {
    Statement& st = row.guid.empty() ? drawn : withGuid;
    if (!row.guid.empty()) st.Bind("GUID", row.guid);
    st.Bind("XXLX", row.type)
        .Bind("SJHM", row.number)
        .Bind("XXNR", row.content)
        .Bind("FSSJ", row.sentAt)
        .Bind("CGBZ", row.flag)
        .Bind("FSJG", row.result)
        .Execute();
  }
  tx.Commit();
}

// `sends` immediate sends of `numbersPerSend` numbers each, `apart` from one
// another (a minute unless given) from 2024-03-01 08:00:00: per send one DXZX row and one FSZT row per
// number sharing the send's content, time and result (every 50th number
// failed). Everything in one transaction.
inline void SeedSentMessages(Database& db, int sends, int numbersPerSend,
                             std::chrono::seconds apart = std::chrono::minutes(1)) {
  Database::Transaction tx(db);
  Statement message = db.Prepare("INSERT INTO DXZX (XXNR,SJHM,FSBZ,XXLX,ZHXGRQ,FSSL,FSJG) "
                                 "VALUES (:XXNR,:SJHM,0,0,:ZHXGRQ,:FSSL,:FSJG)");
  Statement status = db.Prepare("INSERT INTO FSZT (XXLX,SJHM,XXNR,FSSJ,ZT,CGBZ,FSJG) "
                                "VALUES (:XXLX,:SJHM,:XXNR,:FSSJ,0,:CGBZ,:FSJG)");
  const TimePoint base = FromLocal(2024, 3, 1, 8, 0, 0);
  std::int64_t row = 0;
  for (int s = 0; s < sends; ++s) {
    const std::string content =
        "尊敬的客户：本店第" + std::to_string(s) + "期会员活动将于周末开始，欢迎光临选购，回复TD退订。";
    const std::string at = FormatDateTime(base + apart * s);
    std::string firstNumbers;
    for (int n = 0; n < numbersPerSend; ++n, ++row) {
      const std::string number = std::to_string(13000000000LL + (row * 7919) % 1000000000LL);
      if (n < 3) firstNumbers += (n ? ";" : "") + number;
      const bool failed = row % 50 == 49;
      status.Bind("XXLX", 0)
          .Bind("SJHM", number)
          .Bind("XXNR", content)
          .Bind("FSSJ", at)
          .Bind("CGBZ", failed ? 2 : 0)
          .Bind("FSJG", failed ? "发送失败" : "提交成功")
          .Execute();
    }
    message.Bind("XXNR", content)
        .Bind("SJHM", firstNumbers)
        .Bind("ZHXGRQ", at)
        .Bind("FSSL", numbersPerSend)
        .Bind("FSJG", "提交成功")
        .Execute();
  }
  tx.Commit();
}

// The sent history by number over [from, to) (the messages module's list).
inline ListQuery StatusListQuery(const std::string& from, const std::string& to,
                                 const std::string& number = {}) {
  return SentByNumberList({from, to}, number);
}

} // namespace smevo::seed
