/*
 * Opens the desktop's file manager on the folder that holds a given path. The folder is first
 * worked out from the text alone, then put into a form the opener takes as a path, then looked up
 * on disk, and only after that is the opener started. Failures of the lookup and of the start are
 * reported under the same heading.
 */
#include "commands/reveal_in_explorer.h"

#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <string_view>
#include <vector>

#include "base/os_error.h"
#include "commands/command_errors.h"
#include "commands/process_spawn.h"

namespace vexmar::commands {

namespace {

inline bool is_separator(char c) { return c == '\\' || c == '/'; }

// Length of a leading "C:" or "\\server\share" (also "\\?\X" and "\\.\X") prefix.
size_t prefix_length(std::string_view path) {
  if (path.size() >= 2 && is_separator(path[0]) && is_separator(path[1])) {
    // Returns the index of the next separator, or the path's size. For \\server\share\x.csv the
    // first component ends at 8 and the second at 14, so the prefix is 14 long.
    auto component_end = [&](size_t from) {
      while (from < path.size() && !is_separator(path[from])) ++from;
      return from;
    };
    size_t first_end = component_end(2);
    // There is no second component, as in \\server, so the whole path is prefix.
    if (first_end >= path.size()) return path.size();
    return component_end(first_end + 1);
  }
  if (path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0]))) return 2;
  return 0;
}

}  // namespace

std::string explorer_target(const std::string& path) {
  std::string_view view = path;
  size_t head = prefix_length(view);
  // The root separator is counted into the head so that the cut cannot remove it. C:\out.xlsx has
  // a head of 3 and gives C:\, while C:out.xlsx has a head of 2 and gives C: without a root.
  bool has_root = head < view.size() && is_separator(view[head]);
  if (has_root) ++head;

  // The components after prefix and root, as [begin, end) spans. Empty components and "."
  // are not components, but a leading "." of a path without root is.
  std::vector<std::pair<size_t, size_t>> components;
  size_t pos = head;
  while (pos < view.size()) {
    size_t end = pos;
    while (end < view.size() && !is_separator(view[end])) ++end;
    std::string_view component = view.substr(pos, end - pos);
    // For ./x.csv the dot counts and is what remains; in /./x.csv it is skipped and the result is
    // the root.
    bool leading_current_dir = component == "." && pos == head && !has_root;
    if (!component.empty() && (component != "." || leading_current_dir)) components.emplace_back(pos, end);
    pos = end + 1;
  }
  if (components.empty()) return path;
  components.pop_back();
  // Cutting at the end of the previous component also drops the separators and dots after it:
  // /a//b/./c.csv gives /a//b. The text before the cut is kept as written.
  size_t keep = components.empty() ? head : components.back().second;
  return path.substr(0, keep);
}

std::string opener_argument(const std::string& target) {
  if (target.empty()) return ".";
  if (target.front() == '/') return target;
  return "./" + target;
}

Status check_opens_as_folder(const std::string& argument) {
  struct stat info {};
  // stat follows links, so a link to a folder passes as a folder, and a link whose target is gone
  // counts as nothing there.
  if (::stat(argument.c_str(), &info) != 0) return errno == ENOENT ? ok_status() : fail(os_error_text(errno));
  if (!S_ISDIR(info.st_mode)) return fail(os_error_text(ENOTDIR));
  return ok_status();
}

Status reveal_in_explorer(const std::string& path) {
  std::string argument = opener_argument(explorer_target(path));
  // The check and the start must be given the same string, or the check would say nothing about
  // what is opened.
  if (Status folder = check_opens_as_folder(argument); !folder) {
    return fail(errors::could_not_open_explorer(folder.error()));
  }
  Status started = start_detached("xdg-open", {argument});
  if (!started) return fail(errors::could_not_open_explorer(started.error()));
  return ok_status();
}

}  // namespace vexmar::commands
