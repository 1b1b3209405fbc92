// Cleanup for frames that hold memory handles, file slots or activations
// across calls that may jump to an outer error trap (a read refused for good
// jumps to the outermost one, past every frame between): the cleanup runs
// when a jump (or any exception) unwinds through the frame, never on a
// normal return, where the frame lets go of what it holds itself. Declare it
// after what it cleans up; the cleanup must not throw.
//
//     mmHandle path = NativeFSMakePath(...);
//     OnUnwind freePath([&] { mmFree(path); });
#pragma once

#include <exception>
#include <utility>

template <class Cleanup>
class OnUnwind {
  public:
    explicit OnUnwind(Cleanup cleanup)
        : cleanup_(std::move(cleanup)), pending_(std::uncaught_exceptions()) {}
    ~OnUnwind() {
        if (std::uncaught_exceptions() > pending_)
            cleanup_();
    }
    OnUnwind(const OnUnwind&) = delete;
    OnUnwind& operator=(const OnUnwind&) = delete;

  private:
    Cleanup cleanup_;
    int pending_;
};
