#pragma once

// The packet-capture library (packet.dll) as DllPacketDriver calls it: the
// types and signatures of the functions used, declared once for the driver
// and for the stand-in library of the tests.

#include <windows.h>

namespace PacketDll {

// An open adapter. Only the device handle, the first member, is read: null
// or INVALID_HANDLE_VALUE means the open failed.
struct Adapter
{
    HANDLE hFile;
};

// The descriptor of one send or receive, laid out as the library fills it;
// after a receive, ulBytesReceived tells how much of Buffer holds records.
struct Packet
{
    HANDLE hEvent;
    OVERLAPPED OverLapped;
    PVOID Buffer;
    UINT Length;
    DWORD ulBytesReceived;
    BOOLEAN bIoComplete;
};

using AllocatePacketFn = Packet *(*)();
using FreePacketFn = void (*)(Packet *);
using OpenAdapterFn = Adapter *(*)(char *);
using CloseAdapterFn = void (*)(Adapter *);
using SetIntFn = BOOLEAN (*)(Adapter *, int);
using SetHwFilterFn = BOOLEAN (*)(Adapter *, ULONG);
using InitPacketFn = void (*)(Packet *, PVOID, UINT);
using TransferFn = BOOLEAN (*)(Adapter *, Packet *, BOOLEAN);

// The read timeout for "return at once with what is waiting".
constexpr int NoWait = -1;

} // namespace PacketDll
