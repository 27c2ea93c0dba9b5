// The launcher's entry.
#include "app/run.hpp"

int main() { quorvane::app::run(); }
