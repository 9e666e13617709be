// The groups of settings the settings page saves, each as a whole: value by
// value in the order of the struct, each is written to MESSENGER.INI and
// then stored in its process-wide value, so a running worker sees it from
// its next use of it. A write that fails (IoError; ConvertError for a text
// without a GBK form) throws and leaves that value and the later ones of the
// group as they were, in memory and in the file.
#pragma once

#include <string>

namespace smevo {

// Polling intervals of 0 or less are stored as 1.
int AtLeastOne(int value);

// The signature exactly as typed (blanks included); MESSENGER_GRQM/G_GRQM.
void SaveSignature(const std::string& signature);

// The look-back of the timed-message scan, in minutes (Time_DSDX/Time_DSDX);
// returns the value stored.
int SaveTimedScanMinutes(int minutes);

// The receiver's settings, section MESSENGER_JSDX.
struct ReceiverSettings {
  bool autoReceive = false; // AUTO_JSDX, 1 or 0
  int pollMinutes = 3;      // Time_JSDX
  bool autoReply = false;   // AUTO_HFDX, 1 or 0
  std::string replyText;    // MSG_HFDX
};
void SaveReceiverSettings(const ReceiverSettings& settings);

// The enterprise SMS centre bridge's settings, section MESSENGER_DXZX.
struct BridgeSettings {
  bool autoBridge = false; // AUTO_DXZX, 1 or 0
  int pollSeconds = 3;     // Time_DXZX
  std::string sql;         // SQL_DXZX
  std::string replyTable;  // TABLE_DXZX
};
void SaveBridgeSettings(const BridgeSettings& settings);

} // namespace smevo
