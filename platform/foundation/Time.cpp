#include "platform/foundation/Time.h"

#include <chrono>

namespace foundation {

double seconds_since_1970()
{
    auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
    return std::chrono::duration<double>(since_epoch).count();
}

}
