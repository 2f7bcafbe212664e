// How one window's change to a settings key meets what other windows saved meanwhile: the rule
// the settings store applies to each key it writes. Pure; no files.
#pragma once

#include <nlohmann/json.hpp>

namespace vexmar::shell {

// The value to store for a key this window set. `base` is the value the window last read or
// wrote for the key (null when it never did), `mine` the value it set now, `theirs` the value
// in the file now (null when absent).
// - Nobody else changed the key (`theirs` absent or equal to `base`): `mine`, as it stands.
// - `mine`, `theirs` and `base` (absent counts as empty) are all lists of named records
//   (objects, each with a text "name" no other record of its list has): merged per name.
//   `theirs` keeps its records and order, less the names this window deleted and the records
//   it saved (new, changed or moved against `base`), which follow in `mine`'s order.
// - Anything else: `mine` replaces the value whole.
nlohmann::json merge_setting(const nlohmann::json* base, const nlohmann::json& mine,
                             const nlohmann::json* theirs);

}  // namespace vexmar::shell
