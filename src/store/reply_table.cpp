/*
 * Prepares one insert with three bound markers into the operator's reply table when constructed,
 * then runs it once per received message, so each Execute only binds values and executes.
 */
#include "store/reply_table.h"

#include "odbc/odbc.h"

namespace smevo {

ReplyTableInsert::ReplyTableInsert(OdbcConnection& connection, const std::string& table, std::stop_token stop,
                                   int timeoutSeconds)
    : table_(table), statement_(std::make_unique<OdbcStatement>(connection)) {
  statement_->Guard(std::move(stop), timeoutSeconds);
  statement_->Prepare("insert into " + QuoteOdbcIdentifier(table, connection.IdentifierQuote()) +
                      " (SPCode,mobile,msgcontent) values (?,?,?)");
}

ReplyTableInsert::~ReplyTableInsert() = default;

void ReplyTableInsert::Execute(const std::string& serviceCode, const std::string& number,
                               const std::string& content) {
  // Positions 1 to 3 follow the column order in the prepared text: SPCode, mobile, msgcontent.
  statement_->BindText(1, serviceCode).BindText(2, number).BindText(3, content);
  statement_->Execute();
}

} // namespace smevo
