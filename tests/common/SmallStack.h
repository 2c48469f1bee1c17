#pragma once
// Runs work on a thread with a small (128 KiB) stack, so that a walk recursing
// once per level of a few thousand levels overflows it for certain: tests of
// deep trees use it to show that a walk is a loop.
#include <functional>

void RunOnSmallStack(std::function<void()> work);
