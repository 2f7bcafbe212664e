// Every failure text of the shell in one place (the updater's are in updater/update_errors.h).
// A request's texts reach the page as its rejection; start-up's go to standard error in the
// panic report. Header-only and free of GTK, like the plugin interface that uses it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace vexmar::shell {

// Requests over the bridge.
inline std::string wrong_key_text() { return "Request refused: missing or wrong bridge key"; }
inline std::string foreign_page_text() { return "Request refused: the page is not the application's own"; }
// Shared prefix of the malformed-request texts below, which pass in just their detail:
// request_not_json_text() gives "Invalid request: not a JSON text". Rewording the prefix here
// changes all of them together.
inline std::string invalid_request_text(const std::string& detail) { return "Invalid request: " + detail; }
inline std::string request_not_json_text() { return invalid_request_text("not a JSON text"); }
inline std::string request_not_object_text() { return invalid_request_text("not a JSON object"); }
inline std::string request_without_command_text() {
  return invalid_request_text("\"cmd\" must be a non-empty text");
}
// The field names in this text and its neighbours stand in double quotes, so the page's author can
// tell the name from the sentence around it.
inline std::string request_bytes_not_string_text() {
  return invalid_request_text("\"bytes\" must be a base64 text");
}
inline std::string request_bytes_not_base64_text() { return invalid_request_text("\"bytes\" is not base64"); }

// Running a command.
inline std::string unknown_error_text() { return "unknown error"; }
// The cause is appended unchanged, so it should read well after a colon and needs no mention of
// the command itself.
inline std::string command_failed_text(const std::string& command, const std::string& cause) {
  return "Command " + command + " failed: " + cause;
}
// Goes through command_failed_text, so a command that gave no answer reads like one that failed:
// for "export" the text is "Command export failed: no answer".
inline std::string command_unanswered_text(const std::string& command) {
  return command_failed_text(command, "no answer");
}

// Plugins and their arguments.
inline std::string unknown_operation_text(const std::string& plugin, const std::string& operation) {
  // StorePlugin::call, for one, rejects with this when the operation matches none of its own:
  // "delete" gives "Plugin store has no operation delete".
  return "Plugin " + plugin + " has no operation " + operation;
}
// The answer to a granted operation that this shell does not have: the request was allowed, so
// the refusal text would be false.
inline std::string not_available_text(const std::string& plugin, const std::string& operation) {
  // Names the command in the "plugin:name|operation" form that requests use, so the text can be
  // matched with the call that caused it.
  return "Command plugin:" + plugin + "|" + operation + " is not available in this shell";
}
inline std::string plugin_unanswered_text(const std::string& plugin, const std::string& operation) {
  return "Plugin " + plugin + " did not answer " + operation;
}
// Base of the argument texts that follow. Each puts the argument's name in quotes and says what it
// must be, so a "get" on the store whose "key" is a number would read: Invalid arguments for
// plugin:store|get: "key" must be a text.
inline std::string invalid_argument_text(const std::string& plugin, const std::string& operation,
                                         const std::string& detail) {
  return "Invalid arguments for plugin:" + plugin + "|" + operation + ": " + detail;
}
inline std::string argument_not_string_text(const std::string& plugin, const std::string& operation,
                                            const std::string& name) {
  return invalid_argument_text(plugin, operation, "\"" + name + "\" must be a text");
}
inline std::string argument_not_id_text(const std::string& plugin, const std::string& operation,
                                        const std::string& name) {
  return invalid_argument_text(plugin, operation, "\"" + name + "\" must be an id");
}
inline std::string argument_not_number_text(const std::string& plugin, const std::string& operation,
                                            const std::string& name) {
  return invalid_argument_text(plugin, operation, "\"" + name + "\" must be a number");
}
inline std::string argument_not_callback_text(const std::string& plugin, const std::string& operation,
                                              const std::string& name) {
  return invalid_argument_text(plugin, operation, "\"" + name + "\" must be a callback");
}
// The settings store.
inline std::string invalid_store_name_text(const std::string& name) { return "Invalid store name: " + name; }
// SettingsStore::read_file reports the cause alone, so the path is added once, here; a cause that
// named the file too would repeat it.
inline std::string could_not_read_settings_text(const std::filesystem::path& path, const std::string& cause) {
  return "Could not read settings file " + path.string() + ": " + cause;
}
inline std::string could_not_save_settings_text(const std::filesystem::path& path, const std::string& cause) {
  return "Could not save settings file " + path.string() + ": " + cause;
}
// For an id that SettingsStores::find answers with null. The id is printed in decimal, as in
// "Store 7 is not loaded".
inline std::string unknown_store_text(std::uint32_t id) {
  return "Store " + std::to_string(id) + " is not loaded";
}
// Why a settings file counts as damaged, and what the user is told once it is kept aside.
inline std::string settings_not_json_text() { return "it does not parse as JSON"; }
// The detail has to complete "it is ...", in lower case and without a full stop, because the
// result is set inside the brackets of damaged_settings_kept_text.
inline std::string settings_too_deep_text(const std::string& detail) { return "it is " + detail; }
inline std::string settings_not_object_text() { return "its top level is not an object"; }
// The cause is one of the phrases above, so the sentence reads "... was damaged (its top level is
// not an object)". The old file is given by its full path, the copy by its file name alone, so the
// words "in the same folder" hold just as long as the copy is placed beside the original.
inline std::string damaged_settings_kept_text(const std::filesystem::path& path, const std::string& cause,
                                              const std::filesystem::path& kept) {
  return "Settings file " + path.string() + " was damaged (" + cause + "). It was kept as " +
         kept.filename().string() + " in the same folder; settings are saved anew from now on.";
}

inline std::string opener_disabled_text() { return "Opening links and programs is disabled"; }
inline std::string window_not_found_text(const std::string& label) {
  return "Window " + label + " not found";
}
inline std::string could_not_restart_text(const std::string& cause) {
  return "Could not restart the application: " + cause;
}

// Start-up, reported by the panic report before the program ends.
inline std::string setup_failed_text(const std::string& error) { return "Failed to setup app: " + error; }
// Wraps the error that the build step returns to run_with: a configuration without windows ends as
// "error while running vexmar application: no window is configured".
inline std::string application_failed_text(const std::string& error) {
  return "error while running vexmar application: " + error;
}
// The size is plain text here and is not taken from config_thread_stack_size, so a change to that
// constant needs a change to this text.
inline std::string thread_not_started_text(const std::string& cause) {
  return "unable to create thread with 8MiB stack: " + cause;
}
// Takes no cause, because the configuration thread has by then written its own report with the
// exception's text; this line follows it.
inline std::string context_not_created_text() {
  return "the generated application context failed during its creation";
}
// With DISPLAY unset, build_shell passes an empty text and the message ends after the colon.
inline std::string display_not_opened_text(const std::string& display) {
  return "cannot open display: " + display;
}
// This text and the icon one are returned as errors by build_shell and so get the prefix of
// application_failed_text. The web context text below goes to setup_failed instead, since the loop
// is already running, and gets "Failed to setup app: ".
inline std::string no_window_configured_text() { return "no window is configured"; }
inline std::string no_window_icon_text() { return "no window icon is configured"; }
inline std::string web_context_not_created_text() { return "the web context could not be created"; }
inline std::string window_not_created_text() { return "the window could not be created"; }
inline std::string web_view_not_created_text() { return "the web view could not be created"; }

}  // namespace vexmar::shell
