// The game process's calls into the image and the module, watched while
// they run: a fault (an access violation, an illegal instruction, a stack
// overflow and the like) or a call that runs longer than its budget ends the
// run with exit status 1 and a line saying what happened where, never a
// dialog.
#pragma once

namespace game32 {

// How long one call into the image or the module may run before the run ends.
inline constexpr unsigned kCallBudgetMs = 5000;

// A call into the image or the module while it lives; what names it in the
// line that ends the run ("loading the module").
class WatchedCall {
public:
    explicit WatchedCall(const char* what);
    ~WatchedCall();
    WatchedCall(const WatchedCall&) = delete;
    WatchedCall& operator=(const WatchedCall&) = delete;
};

// From here on, for the process's life: no dialog of the system or of wine for
// a fault or a missing file, the fault filters, and the watchdog's thread.
void WatchCalls();

}  // namespace game32
