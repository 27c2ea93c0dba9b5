#pragma once
// The error values of the command forms: the storage and game-side error
// records as JSON objects, members in byte order of their keys.

#include "app/command_reply.hpp"
#include "app/command_table.hpp"

namespace quorvane::app {

}  // namespace quorvane::app
