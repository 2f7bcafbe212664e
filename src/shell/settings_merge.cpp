#include "shell/settings_merge.h"

#include <cstddef>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace vexmar::shell {

namespace {

using Json = nlohmann::json;

// The records of a list by name, or false when it is no list of uniquely named records.
bool index_by_name(const Json& list, std::map<std::string, const Json*>& by_name) {
  if (!list.is_array()) return false;
  for (const Json& record : list) {
    auto name = record.is_object() ? record.find("name") : record.end();
    if (!record.is_object() || name == record.end() || !name->is_string()) return false;
    if (!by_name.emplace(name->get<std::string>(), &record).second) return false;
  }
  return true;
}

// The names of `list` that `other` also holds, in `list`'s order.
std::vector<std::string> shared_names(const Json& list, const std::map<std::string, const Json*>& other) {
  std::vector<std::string> names;
  for (const Json& record : list) {
    const std::string& name = record["name"].get_ref<const std::string&>();
    if (other.contains(name)) names.push_back(name);
  }
  return names;
}

}  // namespace

Json merge_setting(const Json* base, const Json& mine, const Json* theirs) {
  if (theirs == nullptr || (base != nullptr && *theirs == *base)) return mine;

  const Json empty = Json::array();
  const Json& base_list = base != nullptr ? *base : empty;
  std::map<std::string, const Json*> base_by_name;
  std::map<std::string, const Json*> mine_by_name;
  std::map<std::string, const Json*> theirs_by_name;
  bool named_records = index_by_name(base_list, base_by_name) && index_by_name(mine, mine_by_name) &&
                       index_by_name(*theirs, theirs_by_name);
  if (!named_records) return mine;

  // The page appends a record it saves and drops the old one of that name, so a record kept
  // here with the same contents was saved again where it no longer follows the records both
  // lists hold in their old order: from there on every shared record counts as saved.
  const std::vector<std::string> base_order = shared_names(base_list, mine_by_name);
  std::set<std::string> saved;
  std::size_t base_position = 0;
  bool in_old_order = true;
  for (const std::string& name : shared_names(mine, base_by_name)) {
    while (in_old_order && base_position < base_order.size() && base_order[base_position] != name)
      ++base_position;
    in_old_order = in_old_order && base_position < base_order.size();
    if (in_old_order) ++base_position;
    if (!in_old_order || *base_by_name.at(name) != *mine_by_name.at(name)) saved.insert(name);
  }
  for (const auto& [name, record] : mine_by_name) {
    if (!base_by_name.contains(name)) saved.insert(name);
  }

  Json merged = Json::array();
  for (const Json& record : *theirs) {
    const std::string& name = record["name"].get_ref<const std::string&>();
    bool deleted_here = base_by_name.contains(name) && !mine_by_name.contains(name);
    if (!deleted_here && !saved.contains(name)) merged.push_back(record);
  }
  for (const Json& record : mine) {
    if (saved.contains(record["name"].get_ref<const std::string&>())) merged.push_back(record);
  }
  return merged;
}

}  // namespace vexmar::shell
