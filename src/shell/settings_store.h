// The settings store's files: JSON objects kept in memory, one per file name, written back
// atomically on request. Free of GTK.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "base/result.h"

namespace vexmar::shell {

// One store file's contents in memory.
class SettingsStore {
 public:
  SettingsStore(std::filesystem::path path, nlohmann::json object, bool auto_save);

  std::optional<nlohmann::json> get(const std::string& key) const;
  bool has(const std::string& key) const;
  // With auto-save on, every set is written at once and its failure returned.
  Status set(const std::string& key, nlohmann::json value);
  // Writes the whole object: temporary file in the same folder, flushed, then renamed over
  // the old file, so a crash leaves either the old or the new contents.
  Status save() const;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
  nlohmann::json object_;
  bool auto_save_;
};

// The stores of one folder: every load of the same name answers the same store.
class SettingsStores {
 public:
  explicit SettingsStores(std::filesystem::path folder) : folder_(std::move(folder)) {}

  // The id of the store for `name` (a plain file name inside the folder). The first load
  // reads the file; a missing file starts empty. `defaults` fill keys the file lacks.
  // Errors: invalid_store_name_text, could_not_read_settings_text, invalid_settings_text.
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

std::string invalid_store_name_text(const std::string& name);
std::string could_not_read_settings_text(const std::filesystem::path& path, const std::string& cause);
std::string invalid_settings_text(const std::filesystem::path& path, const std::string& cause);
std::string could_not_save_settings_text(const std::filesystem::path& path, const std::string& cause);
std::string unknown_store_text(std::uint32_t id);

}  // namespace vexmar::shell
