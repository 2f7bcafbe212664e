#include "config/plugin_table.h"

#include <array>

namespace vexmar::config {

namespace {

using Ops = std::string_view;

// The shell core's built-in plugin that this shell has: window events.
constexpr std::array<Ops, 4> event_ops{"emit", "emit_to", "listen", "unlisten"};

constexpr std::array<Ops, 5> dialog_ops{"ask", "confirm", "message", "open", "save"};
constexpr std::array<Ops, 1> log_ops{"log"};
constexpr std::array<Ops, 2> process_ops{"exit", "restart"};
// Links and programs: registered so its operations have names, all of them denied below.
constexpr std::array<Ops, 5> opener_ops{"execute", "kill", "open", "spawn", "stdin_write"};
constexpr std::array<Ops, 1> opener_default{"open"};
constexpr std::array<Ops, 14> store_ops{"clear", "delete", "entries", "get", "get_store", "has", "keys",
                                        "length", "load", "reload", "reset", "save", "set", "values"};
constexpr std::array<Ops, 4> updater_ops{"check", "download", "download_and_install", "install"};

constexpr std::array<PluginDescription, 7> plugins{{
    {"event", event_ops, event_ops},
    {"dialog", dialog_ops, dialog_ops},
    {"log", log_ops, log_ops},
    {"process", process_ops, process_ops},
    {"opener", opener_ops, opener_default},
    {"store", store_ops, store_ops},
    {"updater", updater_ops, updater_ops},
}};

// What window "main" may use: the core defaults (window events), the open and save dialogs,
// the store's load/get/set/save/has, the process and updater plugins; every operation of links
// and programs and the log are named and then denied, and a denial wins.
constexpr std::array<Ops, 26> capability{
    "core:default",
    "dialog:allow-open",
    "dialog:allow-save",
    "store:allow-get",
    "store:allow-has",
    "store:allow-load",
    "store:allow-save",
    "store:allow-set",
    "process:default",
    "updater:default",
    "updater:allow-check",
    "updater:allow-download-and-install",
    "opener:default",
    "opener:allow-execute",
    "opener:allow-kill",
    "opener:allow-open",
    "opener:allow-spawn",
    "opener:allow-stdin-write",
    "opener:deny-execute",
    "opener:deny-kill",
    "opener:deny-open",
    "opener:deny-spawn",
    "opener:deny-stdin-write",
    "log:default",
    "log:allow-log",
    "log:deny-log",
};

}  // namespace

std::span<const PluginDescription> plugin_table() { return plugins; }

std::span<const std::string_view> main_window_capability() { return capability; }

}  // namespace vexmar::config
