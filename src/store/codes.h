// Codes the store assigns on insert (KHDM, LBDM, LMDM) are learnt afterwards
// by selecting the row just written through its natural key; the first row
// found gives the code.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "store/database.h"

namespace smevo {

// KHGL.KHDM of the customer with this mobile number.
std::optional<std::int64_t> CustomerCodeByMobile(Database& db, const std::string& mobile);
// LBGL.LBDM of the customer group with this name under this parent (0: top).
std::optional<std::int64_t> CustomerGroupCode(Database& db, const std::string& name, std::int64_t parent);
// DYLM.LMDM of the phrase group with this name under this parent (0: top).
std::optional<std::int64_t> PhraseGroupCode(Database& db, const std::string& name, std::int64_t parent);

} // namespace smevo
