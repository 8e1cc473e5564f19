// The fuzz targets are pure: no input may reach the network. Search_Udp opens
// a UDP socket in its constructor, so every target replaces the C library's
// socket() with one that always refuses; the engine then simply has no socket.

#include <cerrno>

extern "C" int socket(int, int, int)
{
    errno = EACCES;
    return -1;
}

extern "C" int socketpair(int, int, int, int *)
{
    errno = EACCES;
    return -1;
}
