#include "platform/clock.h"

#include <ctime>

#include <time.h>

namespace platform {

clock_reading read_clock()
{
    // One reading for both, so that the date and the time always agree,
    // also across midnight.
    // The precise clock, as the wait for the next second uses: time() may
    // lag it by a few milliseconds and show the second that just ended.
    struct timespec precise {};
    clock_gettime(CLOCK_REALTIME, &precise);
    const std::time_t now = precise.tv_sec;
    std::tm local{};
    localtime_r(&now, &local);
    clock_reading reading{};
    std::strftime(reading.time, sizeof reading.time, "%H:%M:%S", &local);
    std::strftime(reading.date, sizeof reading.date, "%m/%d/%y", &local);
    return reading;
}

} // namespace platform
