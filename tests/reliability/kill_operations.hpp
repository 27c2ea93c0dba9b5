#pragma once
// The operations of the kill campaign. Each owns its loopback fakes and its
// scratch data folder, puts the folder in the state a run starts from, and
// says what must hold after a run killed at any moment and after the normal
// run that follows.

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "reliability/kill_harness.hpp"

namespace quorvane::reliability {

class KillOperation {
 public:
  virtual ~KillOperation() = default;
  virtual std::string name() const = 0;
  // The data folder of the runs (for the checks every operation shares).
  virtual const ScratchData& data() const = 0;
  // Puts the data folder in the state round `round` starts from (round 0:
  // from nothing, or close to it) and remembers what it holds.
  virtual void prepare(int round, std::mt19937& random) = 0;
  // The command of the round prepared last.
  virtual InvokeCall call() const = 0;
  // What must hold once a run was killed: every target file whole or as it
  // was before the run.
  virtual void check_interrupted(Findings& findings) = 0;
  // What must hold once the normal run has succeeded: everything in place.
  virtual void check_completed(Findings& findings) = 0;
};

std::unique_ptr<KillOperation> make_vanilla_install();
std::unique_ptr<KillOperation> make_modpack_sync();
std::unique_ptr<KillOperation> make_runtime_install();
std::unique_ptr<KillOperation> make_forge_install();
std::unique_ptr<KillOperation> make_skin_import();
std::unique_ptr<KillOperation> make_configuration_writes();

}  // namespace quorvane::reliability
