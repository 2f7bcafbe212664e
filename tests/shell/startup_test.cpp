// The start-up failures end the process with exit code 101 after a report on standard error.
#include "shell/startup.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace vexmar::shell {
namespace {

// The cases that call run_with start from steps() and change at most one step, so the exit under
// test has a single cause. The configuration step in steps() works, on an empty set of page files.
class StartupFailure : public ::testing::Test {
 protected:
  // Set before each EXPECT_EXIT, because run_with starts a thread of its own. In this style the
  // child process runs the test binary afresh instead of going on from a bare fork.
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }

  static StartupSteps steps() {
    StartupSteps steps;
    steps.context_thread_body = [] { return config::build_context(config::PageFiles{}); };
    // Building fails here by design, so a run whose configuration thread succeeds still ends in an
    // exit and no window is opened.
    steps.build = [](ShellBuilder, config::AppContext) -> Result<std::unique_ptr<Shell>> {
      return fail("not in this test");
    };
    return steps;
  }
};

TEST_F(StartupFailure, ConfigurationThreadCannotStart) {
  StartupSteps failing = steps();
  // The expected report still says 8MiB, so its text does not follow the size set here.
  failing.config_stack_size = std::size_t(1) << 62;  // no system gives a thread this stack
  EXPECT_EXIT(
      run_with(failing), ::testing::ExitedWithCode(101),
      "thread 'main' panicked at .*startup.cpp:[0-9]+:[0-9]+:\nunable to create thread with 8MiB stack: "
      ".*\\(os error [0-9]+\\)");
}

TEST_F(StartupFailure, ConfigurationThreadEndsAbnormally) {
  StartupSteps failing = steps();
  failing.context_thread_body = []() -> config::AppContext {
    // The text of the exception must appear in the thread's own report, before the general message
    // about the context.
    throw std::runtime_error("invalid package version x");
  };
  EXPECT_EXIT(run_with(failing), ::testing::ExitedWithCode(101),
              "thread 'context-builder' panicked at .*:\ninvalid package version x\n"
              "the generated application context failed during its creation");
}

TEST_F(StartupFailure, ShellCannotBeBuilt) {
  EXPECT_EXIT(run_with(steps()), ::testing::ExitedWithCode(101),
              "thread 'main' panicked at .*:\nerror while running vexmar application: not in this test");
}

TEST_F(StartupFailure, WindowOrWebViewCannotBeMade) {
  EXPECT_EXIT(setup_failed("the web view could not be created"), ::testing::ExitedWithCode(101),
              "panicked at .*:\nFailed to setup app: the web view could not be created");
}

TEST(Startup, BuilderHoldsThePluginsInTheirOrder) {
  ShellBuilder builder = assemble_builder();
  std::vector<std::string> names;
  for (const auto& entry : builder.plugins()) names.push_back(entry.name);
  EXPECT_EQ(names, (std::vector<std::string>{"dialog", "opener", "store", "updater", "process"}));
  EXPECT_TRUE(builder.command_handler());
  EXPECT_TRUE(builder.setup()().ok());
}

TEST(Startup, ALaterPluginOfTheSameNameReplacesTheEarlierInPlace) {
  ShellBuilder builder;
  builder.add_plugin("a", nullptr);
  builder.add_plugin("b", nullptr);
  int made = 0;
  builder.add_plugin("a", [&made](const config::AppContext&) -> std::unique_ptr<Plugin> {
    ++made;
    return nullptr;
  });
  ASSERT_EQ(builder.plugins().size(), 2u);
  EXPECT_EQ(builder.plugins()[0].name, "a");
  // Index 0 must now hold the second factory for "a". A count of 1 also shows that add_plugin
  // stored the factory without calling it.
  builder.plugins()[0].make(config::AppContext{});
  EXPECT_EQ(made, 1);
}

}  // namespace
}  // namespace vexmar::shell
