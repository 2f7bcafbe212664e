#include "shell/settings_store.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "base/atomic_output.h"
#include "base/json_read.h"
#include "base/os_error.h"

namespace vexmar::shell {

namespace {

std::string dump_object(const nlohmann::json& object) {
  return object.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

bool is_plain_file_name(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\0') == std::string::npos;
}

Result<std::string> read_all(int fd) {
  std::string text;
  char buffer[65536];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n == 0) return text;
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(os_error_text(errno));
    }
    text.append(buffer, static_cast<std::size_t>(n));
  }
}

}  // namespace

std::string invalid_store_name_text(const std::string& name) { return "Invalid store name: " + name; }
std::string could_not_read_settings_text(const std::filesystem::path& path, const std::string& cause) {
  return "Could not read settings file " + path.string() + ": " + cause;
}
std::string invalid_settings_text(const std::filesystem::path& path, const std::string& cause) {
  return "Settings file " + path.string() + " is not a valid JSON object and was left unchanged: " + cause;
}
std::string could_not_save_settings_text(const std::filesystem::path& path, const std::string& cause) {
  return "Could not save settings file " + path.string() + ": " + cause;
}
std::string unknown_store_text(std::uint32_t id) { return "Store " + std::to_string(id) + " is not loaded"; }

Status write_file_atomically(const std::filesystem::path& path, const std::string& bytes) {
  std::error_code ec;
  std::filesystem::create_directories(path.parent_path(), ec);
  if (ec) return fail(ec.message() + " (os error " + std::to_string(ec.value()) + ")");

  // Settings are private to the user: a new file is readable by them alone.
  auto output = AtomicOutput::create(path.string(), OutputOptions{.new_file_mode = 0600});
  if (!output) return output.failure();
  if (auto written = output->write_all(bytes.data(), bytes.size()); !written) return written;
  return output->commit();
}

SettingsStore::SettingsStore(std::filesystem::path path, nlohmann::json object, bool auto_save)
    : path_(std::move(path)), object_(std::move(object)), auto_save_(auto_save) {}

std::optional<nlohmann::json> SettingsStore::get(const std::string& key) const {
  auto it = object_.find(key);
  if (it == object_.end()) return std::nullopt;
  return *it;
}

bool SettingsStore::has(const std::string& key) const { return object_.contains(key); }

Status SettingsStore::set(const std::string& key, nlohmann::json value) {
  object_[key] = std::move(value);
  return auto_save_ ? save() : ok_status();
}

Status SettingsStore::save() const {
  Status written = write_file_atomically(path_, dump_object(object_));
  if (!written) return fail(could_not_save_settings_text(path_, written.error()));
  return ok_status();
}

Result<std::uint32_t> SettingsStores::load(const std::string& name, const nlohmann::json& defaults,
                                           bool auto_save) {
  if (!is_plain_file_name(name)) return fail(invalid_store_name_text(name));
  if (auto it = ids_by_name_.find(name); it != ids_by_name_.end()) return it->second;

  const std::filesystem::path path = folder_ / name;
  nlohmann::json object = nlohmann::json::object();
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    auto text = read_all(fd);
    ::close(fd);
    if (!text) return fail(could_not_read_settings_text(path, text.error()));
    // A file that does not parse, or nests too deep to be written back, is kept for the user
    // to mend: the store is not made, so nothing can save over it.
    ParsedJson parsed = parse_json(*text);
    if (!parsed) {
      bool too_deep = parsed.fault == JsonFault::too_deep;
      return fail(
          invalid_settings_text(path, too_deep ? "it is " + parsed.message : "it does not parse as JSON"));
    }
    object = std::move(parsed.value);
    if (!object.is_object()) return fail(invalid_settings_text(path, "its top level is not an object"));
  } else if (errno != ENOENT) {
    return fail(could_not_read_settings_text(path, os_error_text(errno)));
  }
  if (defaults.is_object()) {
    for (const auto& [key, value] : defaults.items()) {
      if (!object.contains(key)) object[key] = value;
    }
  }

  std::uint32_t id = next_id_++;
  ids_by_name_.emplace(name, id);
  stores_.emplace(id, std::make_unique<SettingsStore>(path, std::move(object), auto_save));
  return id;
}

SettingsStore* SettingsStores::find(std::uint32_t id) {
  auto it = stores_.find(id);
  return it == stores_.end() ? nullptr : it->second.get();
}

}  // namespace vexmar::shell
