/*
 * Parses semantic versions and orders them by precedence. The parser cuts the text from the back,
 * first build metadata, then the pre-release, and expects exactly three numbers in what remains.
 * Comparison relies on the parser having refused leading zeros, since it orders numeric
 * identifiers as text without converting them.
 */
#include "shell/updater/semver.h"

#include <algorithm>
#include <charconv>

#include "shell/updater/update_errors.h"

namespace vexmar::updater {
namespace {

bool is_digits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A numeric part: digits only, no leading zero unless it is "0".
bool parse_number(std::string_view text, std::uint64_t& out) {
  if (!is_digits(text) || (text.size() > 1 && text[0] == '0')) return false;
  // from_chars reports a value beyond 64 bits as an error, so 18446744073709551616 is refused and
  // does not wrap to 0.
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && end == text.data() + text.size();
}

bool is_identifier_char(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

// Keeps empty parts and returns at least one, so that "1..2" or the nothing after the dash in
// "1.2.3-" reaches the validators and is refused there.
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    std::size_t at = text.find(separator, start);
    parts.push_back(text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
    if (at == std::string_view::npos) return parts;
    start = at + 1;
  }
}

// `numeric_rules` forbids leading zeros in all-digit identifiers. It is set for pre-releases only:
// "1.0.0-007" is refused, "1.0.0+007" accepted.
bool valid_identifiers(const std::vector<std::string_view>& identifiers, bool numeric_rules) {
  for (std::string_view id : identifiers) {
    if (id.empty() || !std::all_of(id.begin(), id.end(), is_identifier_char)) return false;
    if (numeric_rules && is_digits(id) && id.size() > 1 && id[0] == '0') return false;
  }
  return true;
}

}  // namespace

Result<SemVer> parse_semver(std::string_view text) {
  std::string_view rest = text;
  if (!rest.empty() && rest[0] == 'v') rest.remove_prefix(1);

  // The plus must be looked for before the dash, as build metadata may contain dashes.
  // "1.2.3-rc-1+b-2" loses "b-2" here, then splits at its first dash into "1.2.3" and "rc-1".
  std::size_t plus = rest.find('+');
  if (plus != std::string_view::npos) {
    if (!valid_identifiers(split(rest.substr(plus + 1), '.'), false)) return invalid_version(text);
    rest = rest.substr(0, plus);
  }
  SemVer version;
  std::size_t dash = rest.find('-');
  if (dash != std::string_view::npos) {
    auto identifiers = split(rest.substr(dash + 1), '.');
    if (!valid_identifiers(identifiers, true)) return invalid_version(text);
    for (std::string_view id : identifiers) version.pre_release.emplace_back(id);
    rest = rest.substr(0, dash);
  }
  auto numbers = split(rest, '.');
  if (numbers.size() != 3 || !parse_number(numbers[0], version.major) ||
      !parse_number(numbers[1], version.minor) || !parse_number(numbers[2], version.patch)) {
    return invalid_version(text);
  }
  return version;
}

std::strong_ordering compare_semver(const SemVer& a, const SemVer& b) {
  if (auto c = a.major <=> b.major; c != 0) return c;
  if (auto c = a.minor <=> b.minor; c != 0) return c;
  if (auto c = a.patch <=> b.patch; c != 0) return c;
  // A release outranks any of its pre-releases.
  if (a.pre_release.empty() && b.pre_release.empty()) return std::strong_ordering::equal;
  if (a.pre_release.empty()) return std::strong_ordering::greater;
  if (b.pre_release.empty()) return std::strong_ordering::less;
  std::size_t common = std::min(a.pre_release.size(), b.pre_release.size());
  for (std::size_t id_idx = 0; id_idx < common; ++id_idx) {
    const std::string& x = a.pre_release[id_idx];
    const std::string& y = b.pre_release[id_idx];
    bool x_numeric = is_digits(x);
    bool y_numeric = is_digits(y);
    // Comparing lengths first puts "9" before "10", which plain text order would reverse, and
    // identifiers of any length compare without overflow.
    if (x_numeric && y_numeric) {
      // Equal-length digit strings without leading zeros order like their numbers.
      if (auto c = x.size() <=> y.size(); c != 0) return c;
      if (auto c = x <=> y; c != 0) return c;
    } else if (x_numeric != y_numeric) {
      // A numeric identifier sorts below one with letters or dashes: "rc.1" comes before
      // "rc.beta".
      return x_numeric ? std::strong_ordering::less : std::strong_ordering::greater;
    } else if (auto c = x <=> y; c != 0) {
      return c;
    }
  }
  // All shared identifiers are equal, so the longer list wins: "rc" comes before "rc.1".
  return a.pre_release.size() <=> b.pre_release.size();
}

}  // namespace vexmar::updater
