/*
 * Checks that keys are 64 lowercase hex digits and do not repeat, and that the script holds its
 * key once, as JSON text.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <set>

#include "shell/bridge.h"

namespace vexmar::shell {
namespace {

TEST(BridgeKey, EveryLaunchMakesAFreshRandomKey) {
  std::set<std::string> keys;
  for (int launch = 0; launch < 50; ++launch) {
    std::string key = make_bridge_key();
    EXPECT_EQ(key.size(), 64u);
    EXPECT_EQ(key.find_first_not_of("0123456789abcdef"), std::string::npos) << key;
    keys.insert(key);
  }
  // A set drops duplicates, so 50 entries mean no two keys were equal.
  EXPECT_EQ(keys.size(), 50u);
}

TEST(BridgeScript, CarriesTheKeyAsAJsonTextOnly) {
  std::string script = bridge_script("00ff");
  EXPECT_EQ(script.find("00ff"), script.rfind("00ff")) << "the key appears once";
  // Whatever a key held, it could not end its string and run as script.
  const std::string hostile = "\";alert(1);//\\\n";
  std::string with_hostile = bridge_script(hostile);
  EXPECT_EQ(with_hostile.find(hostile), std::string::npos);
  // dump() escapes the quotes, backslash and newline.
  EXPECT_NE(with_hostile.find(nlohmann::json(hostile).dump()), std::string::npos);
}

}  // namespace
}  // namespace vexmar::shell
