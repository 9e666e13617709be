/*
 * Looks up the codes the store assigned to customers and groups by their natural keys, each
 * through one query whose first row supplies the code.
 */
#include "store/codes.h"

namespace smevo {
namespace {

// Only the first row is read, and the statement is reset afterwards; no row gives nullopt.
std::optional<std::int64_t> FirstCode(Statement& st, const char* column) {
  if (!st.Step()) return std::nullopt;
  std::int64_t code = st.Int(column);
  st.Reset();
  return code;
}

} // namespace

std::optional<std::int64_t> CustomerCodeByMobile(Database& db, const std::string& mobile) {
  Statement st = db.Prepare("SELECT * FROM KHGL WHERE (SJHM=:SJHM)");
  st.Bind("SJHM", mobile);
  return FirstCode(st, "KHDM");
}

// Only the name is bound; the parent, an integer, is written into the SQL as its decimal digits.
std::optional<std::int64_t> CustomerGroupCode(Database& db, const std::string& name, std::int64_t parent) {
  // The parent is one of our own integer codes and may stand in the text.
  Statement st =
      db.Prepare("SELECT * FROM LBGL WHERE (LBMC=:LBMC)AND(SJLBDM=" + std::to_string(parent) + ")");
  st.Bind("LBMC", name);
  return FirstCode(st, "LBDM");
}

std::optional<std::int64_t> PhraseGroupCode(Database& db, const std::string& name, std::int64_t parent) {
  Statement st =
      db.Prepare("SELECT * FROM DYLM WHERE (LMMC=:LMMC)AND(SJLMDM=" + std::to_string(parent) + ")");
  st.Bind("LMMC", name);
  return FirstCode(st, "LMDM");
}

} // namespace smevo
