#pragma once

// Network adapters of this machine, in the order the system lists them.

#include <string>
#include <vector>

namespace tivora {
namespace netif {

struct Adapter
{
    std::string name;             // system name ("eth0")
    std::string ip = "0.0.0.0";   // first IPv4 address, dotted
    std::string mask = "0.0.0.0"; // its mask, dotted
    std::string mac;              // hardware address "00:1a:2b:3c:4d:5e"; all zero when the adapter has none
    bool loopback = false;
};

// Every adapter with a link-layer entry, in system order, with its first IPv4 address and mask.
std::vector<Adapter> listAdapters();

// The adapters fit to name the device: a real IPv4 address (not "0.0.0.0", not "127.0.0.1"), a
// non-zero hardware address, and not the loopback. Order is kept.
std::vector<Adapter> usableAdapters(const std::vector<Adapter> &adapters);

// "%02x:%02x:%02x:%02x:%02x:%02x" of the first six bytes (missing bytes read as zero).
std::string formatMac(const unsigned char *bytes, size_t length);

} // namespace netif
} // namespace tivora
