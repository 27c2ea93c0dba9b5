// The main of the test programs: the tests, or, when the program was started
// again as a test's second launcher, that launcher's step.

#include <gtest/gtest.h>

#include "support/other_launcher_steps.hpp"

int main(int argc, char** argv) {
  if (const auto status = quorvane::testing::run_other_launcher_step(argc, argv)) return *status;
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
