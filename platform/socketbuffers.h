#pragma once

#include <QtGlobal>

// Socket buffers beyond the system's usual limits. The plain requests stop at
// those limits (on Linux net.core.rmem_max and wmem_max, 208 KB unless
// raised); a process with the privilege may ask for more.
namespace SocketBuffers {

struct Granted
{
    bool receive = false;
    bool send = false;
};

// Asks for the given sizes past the limits on an open socket; which requests
// the system took. Where it has no such request (Windows), neither: the
// caller then asks the plain way.
Granted forceSizes(qintptr socketDescriptor, int receiveBytes, int sendBytes);

} // namespace SocketBuffers
