#pragma once

// Which firewall an operator of this system is told to open when the cards'
// UDP replies do not arrive: the words for it are the window's.
namespace FirewallHint {

enum class Firewall {
    WindowsDefender,   // Windows' own
    Netfilter,         // Linux: nftables, or ufw or firewalld in front of it
};

Firewall ofThisSystem();

} // namespace FirewallHint
