// `reveal_in_explorer`: opening the desktop's file manager on the folder of an output file.
#pragma once

#include <string>

#include "base/result.h"

namespace vexmar::commands {

// The folder part of `path` by Windows path rules: both "\" and "/" separate components,
// a drive ("C:") or UNC ("\\server\share") prefix and a root separator stay. A path with no
// last component to remove (a root, a bare drive, "") is answered unchanged; a bare file name
// gives "". C:\Users\me\out.xlsx → C:\Users\me, C:\out.xlsx → C:\, /home/me/x.csv → /home/me.
std::string explorer_target(const std::string& path);

// What the opener is given for a target: the current folder "." for the empty target, and a
// relative target behind "./", so no target can read as an option or a URL to the opener.
std::string opener_argument(const std::string& target);

// Whether the opener may be given `argument`: a folder (or a link to one), or a path where
// nothing exists, which the opener reports as missing itself. Anything else, a file or a path
// through a file, it would open with that file's default program. Fails with the system's
// message: "Not a directory (os error 20)", or why the path could not be looked at.
Status check_opens_as_folder(const std::string& argument);

// Starts `xdg-open` on the folder of `path` without waiting for it. Fails with
// "Could not open Explorer: {cause}" when that folder is not one (check_opens_as_folder) or the
// opener cannot be started.
Status reveal_in_explorer(const std::string& path);

}  // namespace vexmar::commands
