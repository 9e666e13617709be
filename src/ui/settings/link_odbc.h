// What the link.udl editor needs from ODBC and from the file itself: the
// installed drivers, a trial connection, and reading and writing the file.
// The connection string is UTF-8 text without line breaks.
#pragma once

#include <string>
#include <vector>

namespace smevo::ui {

// Where the bridge finds its connection: AppDir + "link.udl".
std::string LinkFilePath();

// The names of the ODBC drivers installed (as `Driver=` takes them), in the
// driver manager's order. Empty when none is installed. Throws on a failure
// of the driver manager itself.
std::vector<std::string> InstalledOdbcDrivers();

// Connects with the string and disconnects again. Returns what the driver
// said about the connection (database product and version, and any
// message); throws an error carrying the driver's diagnostics on failure.
std::string TryOdbcConnection(const std::string& connectionString);

// The connection string kept in link.udl; empty when there is no file.
std::string ReadLinkFile();
// Replaces link.udl with the connection string, owner-only (0600). Throws
// IoError.
void WriteLinkFile(const std::string& connectionString);

} // namespace smevo::ui
