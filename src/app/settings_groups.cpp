/*
 * Saves settings by writing each value to the settings file first and only then storing it in the
 * matching process-wide value, with polling intervals clamped to at least one.
 */
#include "app/settings_groups.h"

#include "app/globals.h"

namespace smevo {

// For example, 0 or -5 becomes 1, while 7 stays 7.
int AtLeastOne(int value) { return value <= 0 ? 1 : value; }

void SaveSignature(const std::string& signature) {
  Ini().WriteString(ini::kSignatureSection, ini::kSignature, signature);
  // Set only after the write, so a throwing write leaves Signature unchanged.
  Signature = signature;
}

int SaveTimedScanMinutes(int minutes) {
  const int stored = AtLeastOne(minutes);
  // The clamped value is what is written, stored and returned, so a caller passing 0 gets 1 back.
  Ini().WriteInteger(ini::kTimedScanSection, ini::kTimedScan, stored);
  TimedScanMinutes = stored;
  return stored;
}

void SaveReceiverSettings(const ReceiverSettings& settings) {
  IniFile& file = Ini();
  using namespace ini;
  // Each value is written first, then stored, so a refused write leaves the
  // running program and the file in step.
  const int poll = AtLeastOne(settings.pollMinutes);
  file.WriteString(kReceiveSection, kAutoReceive, settings.autoReceive ? "1" : "0");
  AutoReceive = settings.autoReceive ? 1 : 0;
  file.WriteString(kReceiveSection, kReceivePoll, std::to_string(poll));
  ReceivePollMinutes = poll;
  file.WriteString(kReceiveSection, kAutoReply, settings.autoReply ? "1" : "0");
  AutoReply = settings.autoReply ? 1 : 0;
  file.WriteString(kReceiveSection, kAutoReplyText, settings.replyText);
  AutoReplyText = settings.replyText;
}

void SaveBridgeSettings(const BridgeSettings& settings) {
  IniFile& file = Ini();
  using namespace ini;
  // Clamped before any write, so the file and BridgePollSeconds hold the same number; 0 seconds is
  // stored as 1.
  const int poll = AtLeastOne(settings.pollSeconds);
  file.WriteString(kBridgeSection, kAutoBridge, settings.autoBridge ? "1" : "0");
  AutoBridge = settings.autoBridge ? 1 : 0;
  file.WriteString(kBridgeSection, kBridgePoll, std::to_string(poll));
  BridgePollSeconds = poll;
  file.WriteString(kBridgeSection, kBridgeSql, settings.sql);
  BridgeSql = settings.sql;
  file.WriteString(kBridgeSection, kBridgeReplyTable, settings.replyTable);
  BridgeReplyTable = settings.replyTable;
}

} // namespace smevo
