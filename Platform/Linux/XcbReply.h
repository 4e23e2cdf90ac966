#pragma once

#include <cstdlib>
#include <memory>

namespace Platform {

// An xcb reply (or any block xcb hands over) owned until it goes out of scope, then freed as xcb
// asks: with free().
struct XcbFree {
    void operator()(void* block) const { std::free(block); }
};
template <typename T> using XcbReply = std::unique_ptr<T, XcbFree>;

} // namespace Platform
