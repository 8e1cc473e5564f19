#include "platform/socketbuffers.h"

#include <sys/socket.h>

namespace SocketBuffers {

Granted forceSizes(qintptr socketDescriptor, int receiveBytes, int sendBytes)
{
    const int fd = int(socketDescriptor);
    if (fd < 0)
        return {};
    Granted granted;
    granted.receive = ::setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &receiveBytes, sizeof receiveBytes) == 0;
    granted.send = ::setsockopt(fd, SOL_SOCKET, SO_SNDBUFFORCE, &sendBytes, sizeof sendBytes) == 0;
    return granted;
}

} // namespace SocketBuffers
