#include "platform/socketbuffers.h"

namespace SocketBuffers {

// Windows has no request past the limits; the plain one is all there is.
Granted forceSizes(qintptr, int, int)
{
    return {};
}

} // namespace SocketBuffers
