#include "store/schema.h"

#include <sys/stat.h>

#include <filesystem>

#include "app/error.h"
#include "app/globals.h"
#include "store/dictionary.h"

namespace smevo {

namespace {

// A braced upper-case GUID (version 4 layout) built only from SQLite's own
// functions, so that any tool opening the file can insert rows.
#define SMEVO_GUID_DEFAULT                                                                                   \
  "DEFAULT ('{' || hex(randomblob(4)) || '-' || hex(randomblob(2)) || '-4' ||"                               \
  " substr(hex(randomblob(2)), 2) || '-' || substr('89AB', 1 + (random() & 3), 1) ||"                        \
  " substr(hex(randomblob(2)), 2) || '-' || hex(randomblob(6)) || '}')"

// Date-time columns hold "yyyy-mm-dd hh:mm:ss" text (local time) and are
// declared TEXT so that SQLite never converts them; range bounds given as
// "yyyy-mm-dd" and "yyyy-mm-dd 23:59:59" then compare correctly as text.
//
// Indexes serve the lists and the look-ups by GUID. KHGL.SJHM has a plain
// index, not a unique one: the program keeps numbers unique itself (the editor
// refuses a used number, the import skips it), and a unique index would turn
// any slip there into a failed statement half-way through an import. The
// dictionary's (ZDLX, ZDDM) is unique: a duplicate code would double every
// row that joins on it.
constexpr const char* kCreateSchema = R"sql(
CREATE TABLE IF NOT EXISTS KHGL (
  KHDM   INTEGER PRIMARY KEY AUTOINCREMENT,
  KHXM   TEXT,
  SJHM   TEXT,
  DZYJ   TEXT,
  HYLX   INTEGER DEFAULT 0,
  LXDH   TEXT,
  LXDZ   TEXT,
  SFZH   TEXT,
  CSRQ   TEXT,
  BZ     TEXT,
  ZHXGRQ TEXT
);
CREATE INDEX IF NOT EXISTS KHGL_SJHM ON KHGL (SJHM);
CREATE INDEX IF NOT EXISTS KHGL_HYLX ON KHGL (HYLX);
CREATE INDEX IF NOT EXISTS KHGL_ZHXGRQ ON KHGL (ZHXGRQ, KHDM);

CREATE TABLE IF NOT EXISTS LBGL (
  LBDM   INTEGER PRIMARY KEY AUTOINCREMENT,
  LBMC   TEXT,
  SJLBDM INTEGER DEFAULT 0,
  ZHXGRQ TEXT
);
CREATE INDEX IF NOT EXISTS LBGL_SJLBDM ON LBGL (SJLBDM, LBDM);

CREATE TABLE IF NOT EXISTS KHLB (
  KHDM   INTEGER,
  LBDM   INTEGER,
  ZHXGRQ TEXT
);
CREATE INDEX IF NOT EXISTS KHLB_KHDM ON KHLB (KHDM, LBDM);
CREATE INDEX IF NOT EXISTS KHLB_LBDM ON KHLB (LBDM, KHDM);

CREATE TABLE IF NOT EXISTS SJZD (
  ZDLX TEXT,
  ZDDM INTEGER,
  ZDMC TEXT
);
CREATE UNIQUE INDEX IF NOT EXISTS SJZD_ZDLX_ZDDM ON SJZD (ZDLX, ZDDM);

CREATE TABLE IF NOT EXISTS DXZX (
  GUID   TEXT )sql" SMEVO_GUID_DEFAULT R"sql(,
  XXNR   TEXT,
  SJHM   TEXT,
  FSBZ   INTEGER,
  XXLX   INTEGER,
  FSSJ   TEXT,
  ZHXGRQ TEXT,
  FSSL   INTEGER,
  FSJG   TEXT
);
CREATE INDEX IF NOT EXISTS DXZX_GUID ON DXZX (GUID);
CREATE INDEX IF NOT EXISTS DXZX_ZHXGRQ ON DXZX (ZHXGRQ);
CREATE INDEX IF NOT EXISTS DXZX_FSBZ_FSSJ ON DXZX (FSBZ, FSSJ);

CREATE TABLE IF NOT EXISTS FSZT (
  GUID TEXT )sql" SMEVO_GUID_DEFAULT R"sql(,
  XXLX INTEGER,
  SJHM TEXT,
  XXNR TEXT,
  FSSJ TEXT,
  ZT   INTEGER DEFAULT 0,
  CGBZ INTEGER,
  FSJG TEXT
);
-- No index on FSZT.GUID: the send writes a hundred status rows per batch and
-- a random GUID index dirties a page per row (bench/send_bench: a 100 000-
-- number send about 5x slower); the one statement that finds a row by GUID deletes a
-- single row at the operator's request and can afford a scan.
CREATE INDEX IF NOT EXISTS FSZT_FSSJ ON FSZT (FSSJ);

CREATE TABLE IF NOT EXISTS JSDX (
  GUID   TEXT )sql" SMEVO_GUID_DEFAULT R"sql(,
  SJHM   TEXT,
  XXNR   TEXT,
  JSSJ   TEXT,
  YHSJ   TEXT,
  SPCODE TEXT,
  HFBZ   INTEGER DEFAULT 0,
  HFSJ   TEXT
);
CREATE INDEX IF NOT EXISTS JSDX_GUID ON JSDX (GUID);
CREATE INDEX IF NOT EXISTS JSDX_JSSJ ON JSDX (JSSJ);

-- The receiver's copies into the customer's table still to be made: the
-- GUID of the JSDX row, written in the transaction that stores the row and
-- removed once the copy is in (a copy cut off by a stop is made later).
CREATE TABLE IF NOT EXISTS JSFZ (
  GUID TEXT
);

CREATE TABLE IF NOT EXISTS DYLM (
  LMDM   INTEGER PRIMARY KEY AUTOINCREMENT,
  LMMC   TEXT,
  SJLMDM INTEGER DEFAULT 0,
  ZHXGRQ TEXT
);
CREATE INDEX IF NOT EXISTS DYLM_SJLMDM ON DYLM (SJLMDM, LMDM);

CREATE TABLE IF NOT EXISTS DYK (
  GUID   TEXT )sql" SMEVO_GUID_DEFAULT R"sql(,
  LMDM   INTEGER,
  XXNR   TEXT,
  ZHXGRQ TEXT
);
CREATE INDEX IF NOT EXISTS DYK_GUID ON DYK (GUID);
CREATE INDEX IF NOT EXISTS DYK_LMDM ON DYK (LMDM);
-- The phrase library's lists are newest first: with 100 000 phrases the
-- roots' lists read their first screenful along this index instead of
-- sorting the table (bench/ui/phrase_library_bench).
CREATE INDEX IF NOT EXISTS DYK_ZHXGRQ ON DYK (ZHXGRQ);
)sql";

#undef SMEVO_GUID_DEFAULT

int UserVersion(Database& db) {
  Statement st = db.Prepare("PRAGMA user_version");
  int version = st.Step() ? static_cast<int>(st.Int(0)) : 0;
  st.Reset();
  return version;
}

// Creates the directory of the store when missing, owner-only.
void EnsureStoreDirectory(const std::string& path, bool restrict) {
  std::filesystem::path dir = std::filesystem::path(path).parent_path();
  if (dir.empty()) return;
  std::error_code ec;
  bool existed = std::filesystem::is_directory(dir, ec);
  if (!existed) std::filesystem::create_directories(dir, ec);
  if (!existed || restrict) ::chmod(dir.c_str(), 0700);
}

} // namespace

void EnsureSchema(Database& db) {
  if (UserVersion(db) >= kSchemaVersion) return;
  // One write transaction: two connections opening a new store at once do
  // not both seed it; the loser finds the version already set.
  Database::Transaction tx(db);
  int version = UserVersion(db);
  if (version < 1) db.Execute(kCreateSchema);
  // Version 2: the send flag of an interrupted send. Each version's new
  // dictionary codes join an older store; what it holds stays as it is.
  SeedDictionary(db, version);
  // Version 3: the phrase library's and the customer centre's lists read
  // newest first along an index.
  if (version < 3) {
    db.Execute("CREATE INDEX IF NOT EXISTS DYK_ZHXGRQ ON DYK (ZHXGRQ)");
    db.Execute("CREATE INDEX IF NOT EXISTS KHGL_ZHXGRQ ON KHGL (ZHXGRQ, KHDM)");
  }
  // Version 4: the receiver's pending copies.
  if (version < 4) db.Execute("CREATE TABLE IF NOT EXISTS JSFZ (GUID TEXT)");
  // Later versions add their steps here: if (version < 5) { ... }
  if (version < kSchemaVersion) db.Execute("PRAGMA user_version = " + std::to_string(kSchemaVersion));
  tx.Commit();
}

std::unique_ptr<Database> OpenStore(const std::string& path) {
  if (path.empty()) throw DatabaseError("no store path is set");
  EnsureStoreDirectory(path, false);
  auto db = std::make_unique<Database>(path);
  EnsureSchema(*db);
  return db;
}

std::unique_ptr<Database> OpenStore() {
  std::string path = ConnectionString.Get();
  if (path.empty()) throw DatabaseError("no store path is set");
  EnsureStoreDirectory(path, true); // DATA holds only the store: keep it private
  auto db = std::make_unique<Database>(path);
  EnsureSchema(*db);
  return db;
}

} // namespace smevo
