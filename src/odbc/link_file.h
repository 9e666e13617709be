// link.udl: the file in the program's directory that says where the
// customer's database is. It holds one ODBC connection string, e.g.
//   Driver=SQLite3;Database=/srv/shop/orders.db
//   Driver=PostgreSQL Unicode;Server=127.0.0.1;Port=5432;Database=shop;Uid=sms;Pwd=...
// Lines that are blank or start with '#' are comments. The file may hold a
// password, so it is written for its owner only (0600).
#pragma once

#include <string>

#include "odbc/odbc.h"

namespace smevo {

// The file's name: lower case, in AppDir.
inline constexpr const char* kLinkFileName = "link.udl";
// What the settings page shows as the customer database's connection.
inline constexpr const char* kLinkConnectionText = "FILE NAME=LINK.UDL";

// AppDir + "link.udl".
std::string LinkFilePath();
bool LinkFileExists();
// The connection string the file holds: its first line that is neither
// blank nor a comment, trimmed. Throws IoError when the file is missing or
// unreadable ("找不到数据连接文件：" + path) and OdbcError when it holds no
// connection string.
std::string ReadLinkFile();
// The file's whole text for the editor ("" when there is none). Throws IoError.
std::string ReadLinkFileText();
// Replaces the file with the connection string (one line), owner-only
// (0600), written whole or not at all. Throws IoError; OdbcError when the
// text holds a line break or is empty after trimming.
void WriteLinkFile(const std::string& connectionString);

// A connection to the customer's database as link.udl describes it.
// Throws IoError or OdbcError.
std::unique_ptr<OdbcConnection> OpenLinkedDatabase();

} // namespace smevo
