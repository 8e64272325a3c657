/*
 * Converts the system clock's time since its epoch into fractional seconds.
 */
#include "platform/foundation/Time.h"

#include <chrono>

namespace foundation {

double secondsSince1970()
{
    auto sinceEpoch = std::chrono::system_clock::now().time_since_epoch();
    return std::chrono::duration<double>(sinceEpoch).count();
}

}
