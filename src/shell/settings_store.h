// The settings store's files: JSON objects, one per file name, shared by every running copy of
// the program. A save takes a lock beside the file, reads it again and writes back only the
// keys this window set (see settings_merge.h), so no window drops what another one saved.
// Free of GTK.
#pragma once

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "base/result.h"
#include "shell/shell_errors.h"

namespace vexmar::shell {

// One store file as this window sees it: the file's contents as last read or written, with the
// values set since the last save on top.
class SettingsStore {
 public:
  SettingsStore(std::filesystem::path path, nlohmann::json defaults, bool auto_save);

  // Reads the file again; values set and not yet saved stay. A missing file reads as empty. A
  // damaged one (not a JSON object, or nested too deep to be written back) is renamed to
  // damaged_file_name() and the store goes on empty, with a notice for the user.
  // Errors: could_not_read_settings_text.
  Status reload();

  // The value of `key`: set and unsaved, else in the file, else from the defaults.
  std::optional<nlohmann::json> get(const std::string& key);
  bool has(const std::string& key) const;
  // With auto-save on, every set is written at once and its failure returned.
  Status set(const std::string& key, nlohmann::json value);
  // Under the lock: reads the file again, merges each key set since the last save into it and
  // writes it through a temporary file renamed over the old one, so a crash leaves either the
  // old or the new contents. A damaged file is kept aside as by reload. After a failure the
  // set values stay for the next save. Errors: could_not_save_settings_text.
  Status save();

  // The text for the user about a damaged file kept aside, once; then none.
  std::optional<std::string> take_notice();

  const std::filesystem::path& path() const { return path_; }

 private:
  // The file's object; a damaged file is kept aside, under the lock: the caller's when
  // `locked`, else one taken to read the file again first. Errors: the cause alone.
  Result<nlohmann::json> read_file(bool locked);

  std::filesystem::path path_;
  nlohmann::json defaults_;
  bool auto_save_;
  nlohmann::json stored_ = nlohmann::json::object();
  nlohmann::json unsaved_ = nlohmann::json::object();
  // Per key, the value this window's page last read or wrote: what its next value of the key
  // was made from, and so the base its change is merged against.
  nlohmann::json seen_ = nlohmann::json::object();
  std::optional<std::string> notice_;
};

// The stores of one folder: every load of the same name answers the same store.
class SettingsStores {
 public:
  explicit SettingsStores(std::filesystem::path folder) : folder_(std::move(folder)) {}

  // The id of the store for `name` (a plain file name inside the folder), which every load
  // reads again (SettingsStore::reload). The defaults of the first load fill keys the file lacks.
  // Errors: invalid_store_name_text, could_not_read_settings_text.
  Result<std::uint32_t> load(const std::string& name, const nlohmann::json& defaults, bool auto_save);

  // Null for an id that no load answered.
  SettingsStore* find(std::uint32_t id);

 private:
  std::filesystem::path folder_;
  std::map<std::string, std::uint32_t> ids_by_name_;
  std::map<std::uint32_t, std::unique_ptr<SettingsStore>> stores_;
  std::uint32_t next_id_ = 1;
};

// Writes `bytes` to `path` through a temporary file and a rename.
Status write_file_atomically(const std::filesystem::path& path, const std::string& bytes);

// The lock file of a store file: `name` + ".lock", hidden, in the same folder.
std::filesystem::path lock_file_path(const std::filesystem::path& path);

// The name a damaged store file is kept under, in local time: "vexmar-settings.json" becomes
// "vexmar-settings.damaged-20261218-054841.json", and "…-054841-2.json" for the second copy
// of one second.
std::string damaged_file_name(const std::string& name, const std::tm& local_time, int copy);

}  // namespace vexmar::shell
