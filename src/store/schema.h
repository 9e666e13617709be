// The local store's tables, codes and first-start seed.
#pragma once

#include <memory>
#include <string>

#include "store/database.h"

namespace smevo {

// Schema version kept in PRAGMA user_version (3: the phrase list's date
// index).
inline constexpr int kSchemaVersion = 4;

// Dictionary types.
inline constexpr const char* kDictIndustry = "系统.行业类型";
inline constexpr const char* kDictSendFlag = "短信.发送标志";
inline constexpr const char* kDictMessageType = "系统.短信类型";
inline constexpr const char* kDictReplyFlag = "短信.回复标志";

// DXZX.FSBZ / FSZT.CGBZ. kSendInterrupted (DXZX only) marks the row a send
// writes before its first request until the send completes it: a send that
// never ends (the process killed) leaves it so.
enum SendFlag : int { kSendSubmitted = 0, kSendTimedWaiting = 1, kSendFailed = 2, kSendInterrupted = 3 };
// DXZX.XXLX / FSZT.XXLX
enum MessageType : int { kMsgImmediate = 0, kMsgTimed = 1, kMsgBridge = 2, kMsgAutoReply = 3 };
// JSDX.HFBZ
enum ReplyFlag : int { kNotReplied = 0, kReplied = 1 };

// Creates the nine tables and seeds the dictionary when the file is new;
// migrates older schema versions. Safe to call on every open.
void EnsureSchema(Database& db);

// Opens the store at ConnectionString (creating and seeding it when missing).
std::unique_ptr<Database> OpenStore();
std::unique_ptr<Database> OpenStore(const std::string& path);

} // namespace smevo
