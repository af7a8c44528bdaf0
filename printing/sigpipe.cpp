/*
 * Blocks SIGPIPE in the constructor and restores the thread's old mask in the destructor, first
 * consuming a signal raised in between.
 */
#include "sigpipe.h"

#include <cerrno>
#include <ctime>

#include <pthread.h>

namespace printing {

sigpipe_guard::sigpipe_guard()
{
    sigset_t pending;
    sigemptyset(&pending);
    sigpending(&pending);
    // A SIGPIPE already pending is not the guard's to consume.
    was_pending_ = sigismember(&pending, SIGPIPE) == 1;
    sigset_t block;
    sigemptyset(&block);
    sigaddset(&block, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &block, &old_mask_);
}

sigpipe_guard::~sigpipe_guard()
{
    if (!was_pending_) {
        sigset_t pending;
        sigemptyset(&pending);
        sigpending(&pending);
        if (sigismember(&pending, SIGPIPE) == 1) {
            sigset_t pipe_only;
            sigemptyset(&pipe_only);
            sigaddset(&pipe_only, SIGPIPE);
            const struct timespec now {
            };
            while (sigtimedwait(&pipe_only, nullptr, &now) == -1 && errno == EINTR) {}
        }
    }
    // Comes last: unblocking with SIGPIPE still pending would deliver it.
    pthread_sigmask(SIG_SETMASK, &old_mask_, nullptr);
}

} // namespace printing
