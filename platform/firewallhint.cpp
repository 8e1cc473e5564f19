#include "platform/firewallhint.h"

#include <QtGlobal>

namespace FirewallHint {

Firewall ofThisSystem()
{
#ifdef Q_OS_WIN
    return Firewall::WindowsDefender;
#else
    return Firewall::Netfilter;
#endif
}

} // namespace FirewallHint
