// The customer's table for received messages (BridgeReplyTable), in the
// customer's own database over ODBC: the one statement the program writes
// there. The table name is the operator's setting, quoted as an identifier
// with the driver's quote character; the values are bound.
#pragma once

#include <memory>
#include <stop_token>
#include <string>

namespace smevo {

class OdbcConnection;
class OdbcStatement;

class ReplyTableInsert {
public:
  // Prepares "insert into <table> (SPCode,mobile,msgcontent) values (?,?,?)".
  // Throws OdbcError (a table the database refuses to prepare against).
  // With a stop token, a stop request cancels the statement under way, and
  // each run gives up after `timeoutSeconds` (0: no limit).
  ReplyTableInsert(OdbcConnection& connection, const std::string& table, std::stop_token stop = {},
                   int timeoutSeconds = 0);
  ~ReplyTableInsert();
  ReplyTableInsert(const ReplyTableInsert&) = delete;
  ReplyTableInsert& operator=(const ReplyTableInsert&) = delete;

  const std::string& Table() const { return table_; }
  // One received message. Throws OdbcError.
  void Execute(const std::string& serviceCode, const std::string& number, const std::string& content);

private:
  std::string table_;
  std::unique_ptr<OdbcStatement> statement_;
};

} // namespace smevo
