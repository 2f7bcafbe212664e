/*
 * Works out which plugin operations the main window may call and answers requests against that
 * result. Manifests with one allow and one deny permission per operation are built from the plugin
 * table; the window's capability list is then expanded through them into two maps, allowed and
 * denied, keyed by operation identifier. Checking a request reads those two maps and changes
 * nothing. A bad entry in the capability list therefore throws while the grants are built, not
 * when a request arrives.
 */
#include "config/access_grants.h"

#include <fnmatch.h>

#include <stdexcept>

#include "config/plugin_table.h"

namespace vexmar::config {

namespace {

// Permission names use dashes where operations use underscores: some_name is granted by
// allow-some-name. The permission's own list keeps the underscore form, because identifiers are
// made from that.
std::string permission_suffix(std::string_view operation) {
  std::string suffix(operation);
  for (char& c : suffix) {
    if (c == '_') c = '-';
  }
  return suffix;
}

std::map<std::string, PermissionManifest> build_manifests() {
  std::map<std::string, PermissionManifest> manifests;
  // This reference stays valid while the loop adds more manifests, because inserting into a
  // std::map does not move its elements.
  PermissionManifest& core = manifests["core"];
  core.default_set.identifier = "default";
  for (const PluginDescription& plugin : plugin_table()) {
    PermissionManifest& manifest = manifests[std::string(plugin.name)];
    manifest.default_set.identifier = "default";
    for (std::string_view operation : plugin.operations) {
      std::string suffix = permission_suffix(operation);
      manifest.permissions["allow-" + suffix] =
          Permission{"allow-" + suffix, {std::string(operation)}, {}, {}};
      manifest.permissions["deny-" + suffix] = Permission{"deny-" + suffix, {}, {std::string(operation)}, {}};
    }
    for (std::string_view operation : plugin.default_operations) {
      // These names carry no plugin prefix; apply_permission adds the one of the manifest they
      // stand in. The entries of the core's set name another plugin and so are written in full.
      manifest.default_set.permissions.push_back("allow-" + permission_suffix(operation));
    }
    // The core's own default set stands for the default sets of its built-in plugins.
    if (plugin.built_into_core) core.default_set.permissions.push_back(std::string(plugin.name) + ":default");
  }
  return manifests;
}

GrantRecord main_window_record() {
  // Access is tied to the window's label alone: with no webview patterns, the webview's label
  // cannot match.
  return GrantRecord{.origin = GrantOrigin::Local,
                     .remote_patterns = {},
                     .window_patterns = {"main"},
                     .webview_patterns = {},
                     .scope_ref = std::nullopt};
}

// Adds what one "<namespace>:<permission>" selects, following sets into their members.
void apply_permission(const std::map<std::string, PermissionManifest>& manifests, std::string_view qualified,
                      AccessGrants& grants, int depth = 0) {
  // A set that contains itself would otherwise recurse without end. A capability entry starts at
  // depth 0, so core:default reaches a plugin's default set at 1 and that set's allow permissions
  // at 2.
  if (depth > 8) throw std::runtime_error("permission sets nest too deep at " + std::string(qualified));
  std::size_t colon = qualified.find(':');
  if (colon == std::string_view::npos)
    throw std::runtime_error("unqualified permission " + std::string(qualified));
  std::string plugin(qualified.substr(0, colon));
  std::string name(qualified.substr(colon + 1));
  auto manifest = manifests.find(plugin);
  if (manifest == manifests.end()) throw std::runtime_error("no manifest for " + std::string(qualified));

  const Permission* permission = nullptr;
  // The default set is stored apart from the named permissions, so it is not found by the lookup
  // below.
  if (name == "default") {
    permission = &manifest->second.default_set;
  } else if (auto it = manifest->second.permissions.find(name); it != manifest->second.permissions.end()) {
    permission = &it->second;
  }
  if (!permission) throw std::runtime_error("unknown permission " + std::string(qualified));

  for (const std::string& member : permission->permissions) {
    std::string qualified_member = member;
    // A member without a colon belongs to the same plugin: allow-x inside plugin p becomes
    // p:allow-x.
    if (member.find(':') == std::string::npos) qualified_member.insert(0, plugin + ":");
    apply_permission(manifests, qualified_member, grants, depth + 1);
  }
  for (const std::string& operation : permission->allow) {
    // An operation reached through two permissions gets two equal records, and check_access can
    // then return both.
    grants.allowed[operation_identifier(plugin, operation)].push_back(main_window_record());
  }
  for (const std::string& operation : permission->deny) {
    grants.denied[operation_identifier(plugin, operation)].push_back(main_window_record());
  }
}

bool glob_matches(const std::string& pattern, std::string_view label) {
  // The label is copied because fnmatch needs a terminated string, which a string_view does not
  // promise. An error from fnmatch counts as no match.
  return fnmatch(pattern.c_str(), std::string(label).c_str(), 0) == 0;
}

bool record_matches(const GrantRecord& record, const AccessRequest& request) {
  // Both the grant and the request must be local; a matching label does not help a request from
  // elsewhere.
  if (record.origin != GrantOrigin::Local || !request.local_origin) return false;
  // A match in either list is enough, so a webview pattern can admit a request whose window label
  // fits nothing.
  for (const std::string& pattern : record.webview_patterns) {
    if (glob_matches(pattern, request.webview_label)) return true;
  }
  for (const std::string& pattern : record.window_patterns) {
    if (glob_matches(pattern, request.window_label)) return true;
  }
  return false;
}

}  // namespace

std::string operation_identifier(std::string_view plugin, std::string_view operation) {
  // Grants are stored and looked up under this exact text, so a request has to spell its operation
  // the same way: plugin p with do_it gives plugin:p|do_it.
  return "plugin:" + std::string(plugin) + "|" + std::string(operation);
}

AccessGrants build_access_grants() {
  AccessGrants grants;
  grants.manifests = build_manifests();
  for (std::string_view permission : main_window_capability()) {
    apply_permission(grants.manifests, permission, grants);
  }
  return grants;
}

std::optional<std::vector<GrantRecord>> check_access(const AccessGrants& grants,
                                                     const AccessRequest& request) {
  const std::string operation(request.operation);
  // A denial looks just at whether the operation is listed, not at the record's window or origin,
  // so it holds for every request and wins over any allow.
  if (grants.denied.contains(operation)) return std::nullopt;
  auto allowed = grants.allowed.find(operation);
  if (allowed == grants.allowed.end()) return std::nullopt;
  std::vector<GrantRecord> selected;
  for (const GrantRecord& record : allowed->second) {
    if (record_matches(record, request)) selected.push_back(record);
  }
  // A returned list thus has at least one record, and the caller can tell a refusal by the empty
  // optional alone.
  if (selected.empty()) return std::nullopt;
  return selected;
}

std::string not_allowed_text(std::string_view operation) {
  return "Command " + std::string(operation) + " not allowed by ACL";
}

}  // namespace vexmar::config
