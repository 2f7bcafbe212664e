/*
 * Turns the JSON text of an update manifest into a struct, stopping at the first fault with an
 * error that names it. The version, notes and date are read before the platforms, so a fault in
 * them is reported even when the wanted platform is absent. Only the entry of the requested
 * platform is examined.
 */
#include "shell/updater/release_manifest.h"

#include <nlohmann/json.hpp>

#include "base/json_read.h"
#include "shell/updater/update_errors.h"

namespace vexmar::updater {
namespace {

using nlohmann::json;

// An optional text member: absent or null is none; anything else but text is malformed.
bool read_optional_text(const json& object, const char* key, std::optional<std::string>& out) {
  // `out` is written only when a text is found, so an absent or null member leaves it as the
  // caller set it.
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return true;
  if (!it->is_string()) return false;
  out = it->get<std::string>();
  return true;
}

}  // namespace

Result<ReleaseManifest> parse_release_manifest(std::string_view json_text, std::string_view target) {
  ParsedJson read = parse_json(json_text);
  // Nesting that is too deep keeps the parser's own message; other parse failures share one
  // general error.
  if (read.fault == JsonFault::too_deep) return invalid_manifest(read.message);
  if (!read) return manifest_not_json();
  const json& document = read.value;
  if (!document.is_object()) return manifest_not_object();

  ReleaseManifest manifest;
  auto version = document.find("version");
  if (version == document.end() || !version->is_string()) return manifest_field_missing("version");
  // The text is kept as written beside the parsed form, because "v0.2.0" and "0.2.0" parse alike
  // but differ as text.
  manifest.version_text = version->get<std::string>();
  auto parsed = parse_semver(manifest.version_text);
  if (!parsed) return invalid_manifest(parsed.error());
  manifest.version = std::move(parsed.value());

  std::optional<std::string> notes;
  if (!read_optional_text(document, "notes", notes)) return manifest_field_not_text("notes");
  manifest.notes = notes.value_or("");
  if (!read_optional_text(document, "pub_date", manifest.pub_date))
    return manifest_field_not_text("pub_date");

  auto platforms = document.find("platforms");
  if (platforms == document.end() || !platforms->is_object()) return manifest_field_missing("platforms");
  auto entry = platforms->find(std::string(target));
  // No entry is not an error here: `platform` stays empty and the caller decides. An entry that
  // exists but is incomplete does fail.
  if (entry != platforms->end()) {
    if (!entry->is_object()) return platform_entry_not_object();
    auto url = entry->find("url");
    auto signature = entry->find("signature");
    if (url == entry->end() || !url->is_string() || signature == entry->end() || !signature->is_string()) {
      return platform_entry_incomplete();
    }
    manifest.platform = PlatformRelease{url->get<std::string>(), signature->get<std::string>()};
  }
  return manifest;
}

}  // namespace vexmar::updater
