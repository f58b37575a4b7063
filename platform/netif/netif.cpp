/*
 * Reads the machine's network adapters from getifaddrs() and picks those fit for use. The system
 * list holds a separate entry per address family, so listAdapters() walks it twice: link-layer
 * entries create the adapters, then IPv4 entries are matched to them by name. usableAdapters()
 * filters such a result without asking the system again.
 */
#include "platform/netif/netif.h"

#include <arpa/inet.h>
#include <cstdio>
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <netinet/in.h>

namespace tivora {
namespace netif {

// Gives six pairs whatever the length: missing bytes stay zero and extra ones are cut, so 0a 1b 2c
// becomes "0a:1b:2c:00:00:00".
std::string formatMac(const unsigned char *bytes, size_t length)
{
    unsigned char b[6] = {0, 0, 0, 0, 0, 0};
    for (size_t i = 0; i < 6 && i < length; ++i)
        b[i] = bytes[i];
    char text[32];
    std::snprintf(text, sizeof(text), "%02x:%02x:%02x:%02x:%02x:%02x", b[0], b[1], b[2], b[3], b[4], b[5]);
    return text;
}

std::vector<Adapter> listAdapters()
{
    std::vector<Adapter> adapters;
    ifaddrs *list = nullptr;
    // A failed query gives the same empty list as a machine without adapters.
    if (::getifaddrs(&list) != 0)
        return adapters;

    // Link-layer entries name the adapters and carry their hardware addresses.
    for (ifaddrs *entry = list; entry; entry = entry->ifa_next) {
        // An entry may come without an address, so the pointer is tested before its family is
        // read.
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_PACKET || !entry->ifa_name)
            continue;
        const auto *link = reinterpret_cast<const sockaddr_ll *>(entry->ifa_addr);
        Adapter adapter;
        adapter.name = entry->ifa_name;
        adapter.mac = formatMac(link->sll_addr, link->sll_halen);
        adapter.loopback = (entry->ifa_flags & IFF_LOOPBACK) != 0;
        adapters.push_back(adapter);
    }
    // IPv4 entries give each adapter its first address and mask.
    for (ifaddrs *entry = list; entry; entry = entry->ifa_next) {
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET || !entry->ifa_name)
            continue;
        for (Adapter &adapter : adapters) {
            if (adapter.name != entry->ifa_name || adapter.ip != "0.0.0.0")
                continue;
            char text[INET_ADDRSTRLEN] = {0};
            ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in *>(entry->ifa_addr)->sin_addr, text, sizeof(text));
            adapter.ip = text;
            if (entry->ifa_netmask) {
                char mask[INET_ADDRSTRLEN] = {0};
                ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in *>(entry->ifa_netmask)->sin_addr, mask,
                            sizeof(mask));
                adapter.mask = mask;
            }
        }
    }
    ::freeifaddrs(list);
    return adapters;
}

std::vector<Adapter> usableAdapters(const std::vector<Adapter> &adapters)
{
    std::vector<Adapter> usable;
    for (const Adapter &adapter : adapters) {
        if (adapter.loopback || adapter.ip == "0.0.0.0" || adapter.ip == "127.0.0.1" || adapter.ip.empty())
            continue;
        // All zeros is also what formatMac() returns for an adapter that reports no hardware
        // address.
        if (adapter.mac.empty() || adapter.mac == "00:00:00:00:00:00")
            continue;
        usable.push_back(adapter);
    }
    return usable;
}

} // namespace netif
} // namespace tivora
