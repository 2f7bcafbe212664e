// Which plugin operations the page may invoke, and the check of one request against it.
// Operation identifiers are "plugin:<plugin>|<operation>", e.g. "plugin:dialog|open"; the
// application's own commands are plain names and are never checked.
#pragma once

#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vexmar::config {

enum class GrantOrigin { Local, Remote };

struct GrantRecord {
  GrantOrigin origin = GrantOrigin::Local;
  std::vector<std::string> remote_patterns;   // only for GrantOrigin::Remote
  std::vector<std::string> window_patterns;   // glob patterns of window labels
  std::vector<std::string> webview_patterns;  // glob patterns of webview labels
  std::optional<unsigned> scope_ref;

  bool operator==(const GrantRecord&) const = default;
};

// One permission of a manifest: "allow-<op>" or "deny-<op>", or a named set of others.
struct Permission {
  std::string identifier;
  std::vector<std::string> allow;  // operations (plugin-local names)
  std::vector<std::string> deny;
  std::vector<std::string> permissions;  // for sets: the permissions it includes
};

// The published permission data of one plugin namespace.
struct PermissionManifest {
  Permission default_set;                         // identifier "default"
  std::map<std::string, Permission> permissions;  // allow-/deny- per operation
};

struct AccessGrants {
  std::map<std::string, std::vector<GrantRecord>> allowed;
  std::map<std::string, std::vector<GrantRecord>> denied;  // overrides `allowed`
  std::map<unsigned, nlohmann::json> command_scopes;
  std::map<std::string, nlohmann::json> global_scopes;
  bool checks_app_commands = false;
  std::map<std::string, PermissionManifest> manifests;
};

// The grants of window "main": built from the plugin table's manifests and the window's
// capability (its list of selected permissions).
AccessGrants build_access_grants();

struct AccessRequest {
  std::string_view operation;  // "plugin:store|get"
  std::string_view window_label;
  std::string_view webview_label;
  bool local_origin = false;  // the page comes from the application's own scheme
};

// The matching records of the request's operation, or nullopt when it is not granted.
std::optional<std::vector<GrantRecord>> check_access(const AccessGrants& grants,
                                                     const AccessRequest& request);

// The rejection of a refused request.
std::string not_allowed_text(std::string_view operation);

// "plugin:<plugin>|<operation>", the form the grants and the page use.
std::string operation_identifier(std::string_view plugin, std::string_view operation);

}  // namespace vexmar::config
