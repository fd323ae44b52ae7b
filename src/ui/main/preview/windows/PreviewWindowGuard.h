#pragma once

#include <functional>

// Runs a preview window's loading step with processor faults translated; any exception is logged
// with the window's class name in front and gives -2.
int RunGuardedCreate(const char* className, const std::function<int()>& step);
