#pragma once

#include <mutex>

// FFTW's planner is not safe to call from two threads at once; its execution is. Every part of
// the program that makes or destroys a plan holds this one lock while it does.
std::mutex& fftwPlannerMutex();
