// The file dialog plugin: native open and save dialogs (GtkFileChooserNative).
//   open {options: {multiple, filters: [{name, extensions}], defaultPath}} -> null | path | [paths]
//   save {options: {defaultPath, filters}}                                 -> null | path
// Null means the user cancelled. The dialogs' titles are open_dialog_title() and
// save_dialog_title(); tests find the dialogs by them.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "shell/plugin.h"

namespace vexmar::shell {

std::unique_ptr<Plugin> make_dialog_plugin();

inline constexpr const char* open_dialog_title = "Open Files";
inline constexpr const char* save_dialog_title = "Save File";

// A GTK file-name pattern that matches the extension in any letter case ("csv" ->
// "*.[cC][sS][vV]"); "*" matches every file.
std::string extension_pattern(const std::string& extension);

}  // namespace vexmar::shell
