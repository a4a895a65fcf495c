#pragma once
// The commands commission and verify: a bus plan, position by position, with the prompts
// read from standard input one line each.

#include "cli/CliOptions.h"

#include <functional>

namespace ds_link {
class TPort;
}  // namespace ds_link
namespace protocol {
class TRunState;
}  // namespace protocol

namespace cli {

// On `link`, in its run state `state`. `preparePort` opens the port anew (throws ECliError
// when it cannot); `giveBack` restores the link's receiver afterwards.
int Commission(const TCliOptions& options, ds_link::TPort& link, protocol::TRunState& state,
               const std::function<void()>& preparePort, const std::function<void()>& giveBack);
int Verify(const TCliOptions& options, ds_link::TPort& link, protocol::TRunState& state,
           const std::function<void()>& preparePort, const std::function<void()>& giveBack);

}  // namespace cli
