#include "shell/settings_store.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "base/atomic_output.h"
#include "base/json_read.h"
#include "base/os.h"
#include "base/os_error.h"
#include "shell/settings_merge.h"
#include "shell/shell_errors.h"

namespace vexmar::shell {

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

std::string dump_object(const Json& object) {
  return object.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

bool is_plain_file_name(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\0') == std::string::npos;
}

Result<std::string> read_all(int fd) {
  std::string text;
  char buffer[65536];
  for (;;) {
    ssize_t n = os().read(fd, buffer, sizeof buffer);
    if (n == 0) return text;
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(os_error_text(errno));
    }
    text.append(buffer, static_cast<std::size_t>(n));
  }
}

// A store file's contents: its object (empty when the file is missing), or why it is damaged.
struct FileContents {
  Json object = Json::object();
  std::optional<std::string> damage;
};

// Errors: the system's text.
Result<FileContents> read_store_file(const fs::path& path) {
  int fd = os().open(path.string(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return FileContents{};
    return fail(os_error_text(errno));
  }
  auto text = read_all(fd);
  os().close(fd);
  if (!text) return text.failure();
  // Nesting too deep to be written back counts as damage: saving it would crash the window.
  ParsedJson parsed = parse_json(*text);
  if (!parsed) {
    bool too_deep = parsed.fault == JsonFault::too_deep;
    return FileContents{.damage =
                            too_deep ? settings_too_deep_text(parsed.message) : settings_not_json_text()};
  }
  if (!parsed.value.is_object()) return FileContents{.damage = settings_not_object_text()};
  return FileContents{.object = std::move(parsed.value), .damage = std::nullopt};
}

// The store file's lock, held while the file is read and written back. Every running copy of
// the program takes it, so one window's save cannot slip between another's read and write.
class StoreLock {
 public:
  // Waits until the lock is free. Errors: the system's text.
  static Result<StoreLock> take(const fs::path& store_path) {
    std::error_code ec;
    fs::create_directories(store_path.parent_path(), ec);
    if (ec) return fail(os_error_text(ec.value()));
    int fd = os().open(lock_file_path(store_path).string(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return fail(os_error_text(errno));
    while (os().flock(fd, LOCK_EX) != 0) {
      if (errno == EINTR) continue;
      int error = errno;
      os().close(fd);
      return fail(os_error_text(error));
    }
    return StoreLock(fd);
  }

  StoreLock(StoreLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  StoreLock& operator=(StoreLock&&) = delete;
  StoreLock(const StoreLock&) = delete;
  StoreLock& operator=(const StoreLock&) = delete;
  // Closing the last descriptor of the lock file releases the lock.
  ~StoreLock() {
    if (fd_ >= 0) os().close(fd_);
  }

 private:
  explicit StoreLock(int fd) : fd_(fd) {}
  int fd_;
};

// Renames a damaged store file to a name of damaged_file_name() that is free; answers the new
// path. Called under the lock, so no other copy of the program picks the same name meanwhile.
// Errors: the system's text.
Result<fs::path> keep_damaged_file(const fs::path& path) {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  for (int copy = 1;; ++copy) {
    fs::path kept = path.parent_path() / damaged_file_name(path.filename().string(), local, copy);
    struct stat info {};
    if (os().lstat(kept.string(), &info) == 0) continue;
    if (errno != ENOENT) return fail(os_error_text(errno));
    if (os().rename(path.string(), kept.string()) != 0) return fail(os_error_text(errno));
    return kept;
  }
}

}  // namespace

fs::path lock_file_path(const fs::path& path) {
  return path.parent_path() / ('.' + path.filename().string() + ".lock");
}

std::string damaged_file_name(const std::string& name, const std::tm& local_time, int copy) {
  std::size_t dot = name.rfind('.');
  if (dot == 0 || dot == std::string::npos) dot = name.size();
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local_time);
  std::string suffix = copy > 1 ? '-' + std::to_string(copy) : "";
  return name.substr(0, dot) + ".damaged-" + stamp + suffix + name.substr(dot);
}

Status write_file_atomically(const fs::path& path, const std::string& bytes) {
  std::error_code ec;
  fs::create_directories(path.parent_path(), ec);
  if (ec) return fail(os_error_text(ec.value()));

  // Settings are private to the user: a new file is readable by them alone.
  auto output = AtomicOutput::create(path.string(), OutputOptions{.new_file_mode = 0600});
  if (!output) return output.failure();
  if (auto written = output->write_all(bytes.data(), bytes.size()); !written) return written;
  return output->commit();
}

SettingsStore::SettingsStore(fs::path path, Json defaults, bool auto_save)
    : path_(std::move(path)), defaults_(std::move(defaults)), auto_save_(auto_save) {}

Result<Json> SettingsStore::read_file(bool locked) {
  auto contents = read_store_file(path_);
  if (!contents) return contents.failure();
  if (!contents->damage) return std::move(contents->object);
  if (!locked) {
    // Another copy of the program may be replacing the file right now: decide under the lock.
    auto lock = StoreLock::take(path_);
    if (!lock) return lock.failure();
    return read_file(true);
  }
  auto kept = keep_damaged_file(path_);
  if (!kept) return kept.failure();
  notice_ = damaged_settings_kept_text(path_, *contents->damage, *kept);
  return Json::object();
}

Status SettingsStore::reload() {
  auto object = read_file(false);
  if (!object) return fail(could_not_read_settings_text(path_, object.error()));
  stored_ = std::move(*object);
  return ok_status();
}

std::optional<Json> SettingsStore::get(const std::string& key) {
  if (auto unsaved = unsaved_.find(key); unsaved != unsaved_.end()) return *unsaved;
  std::optional<Json> value;
  if (auto stored = stored_.find(key); stored != stored_.end()) {
    value = *stored;
  } else if (auto fallback = defaults_.find(key); fallback != defaults_.end()) {
    value = *fallback;
  }
  if (value) {
    seen_[key] = *value;
  } else {
    seen_.erase(key);
  }
  return value;
}

bool SettingsStore::has(const std::string& key) const {
  return unsaved_.contains(key) || stored_.contains(key) || defaults_.contains(key);
}

Status SettingsStore::set(const std::string& key, Json value) {
  unsaved_[key] = std::move(value);
  return auto_save_ ? save() : ok_status();
}

Status SettingsStore::save() {
  auto lock = StoreLock::take(path_);
  if (!lock) return fail(could_not_save_settings_text(path_, lock.error()));
  auto on_disk = read_file(true);
  if (!on_disk) return fail(could_not_save_settings_text(path_, on_disk.error()));
  for (const auto& [key, mine] : unsaved_.items()) {
    auto base = seen_.find(key);
    auto theirs = on_disk->find(key);
    Json merged = merge_setting(base != seen_.end() ? &*base : nullptr, mine,
                                theirs != on_disk->end() ? &*theirs : nullptr);
    (*on_disk)[key] = std::move(merged);
  }
  Status written = write_file_atomically(path_, dump_object(*on_disk));
  if (!written) return fail(could_not_save_settings_text(path_, written.error()));
  stored_ = std::move(*on_disk);
  for (const auto& [key, mine] : unsaved_.items()) seen_[key] = mine;
  unsaved_ = Json::object();
  return ok_status();
}

std::optional<std::string> SettingsStore::take_notice() { return std::exchange(notice_, std::nullopt); }

Result<std::uint32_t> SettingsStores::load(const std::string& name, const Json& defaults, bool auto_save) {
  if (!is_plain_file_name(name)) return fail(invalid_store_name_text(name));
  if (auto known = ids_by_name_.find(name); known != ids_by_name_.end()) {
    Status read = stores_.at(known->second)->reload();
    if (!read) return read.failure();
    return known->second;
  }

  auto store = std::make_unique<SettingsStore>(folder_ / name,
                                               defaults.is_object() ? defaults : Json::object(), auto_save);
  // A file that cannot be read makes no store, so nothing can save over it.
  if (Status read = store->reload(); !read) return read.failure();
  std::uint32_t id = next_id_++;
  ids_by_name_.emplace(name, id);
  stores_.emplace(id, std::move(store));
  return id;
}

SettingsStore* SettingsStores::find(std::uint32_t id) {
  auto it = stores_.find(id);
  return it == stores_.end() ? nullptr : it->second.get();
}

}  // namespace vexmar::shell
