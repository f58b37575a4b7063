// Device id: the adapter filter and the hardware address text.

#include "bimsdk/network/httpclient.h"
#include "platform/netif/netif.h"

#include <gtest/gtest.h>

using tivora::netif::Adapter;

namespace {

// Checks how network adapters become a device id: a hand-made list goes through the filter, fixed
// bytes go through the address formatter, and the machine's own adapters are read with
// getMacAddress and listAdapters. The helper here builds one record, not flagged as loopback
// unless the caller asks for it. The last test depends on its host, which must have a loopback
// interface to list.
Adapter adapter(const std::string &name, const std::string &ip, const std::string &mac, bool loopback = false)
{
    Adapter a;
    a.name = name;
    a.ip = ip;
    a.mac = mac;
    a.loopback = loopback;
    return a;
}

} // namespace

TEST(Netif, FilterKeepsUsableAdaptersInSystemOrder)
{
    // Apart from "lo", which fails on three counts, each unusable entry has a single disqualifying
    // trait, so a filter that lost one of its rules would let an extra adapter through.
    const std::vector<Adapter> all = {
        adapter("zero-mac", "10.0.0.5", "00:00:00:00:00:00"),
        adapter("no-ipv4", "0.0.0.0", "00:1a:2b:3c:4d:5f"),
        adapter("lo", "127.0.0.1", "00:00:00:00:00:00", true),
        adapter("loopback-flagged", "10.9.9.9", "02:00:00:00:00:01", true),
        adapter("loopback-address", "127.0.0.1", "02:00:00:00:00:02"),
        adapter("eth0", "192.168.1.2", "00:1a:2b:3c:4d:5e"),
        adapter("eth1", "10.1.1.1", "00:1a:2b:3c:4d:60"),
    };
    const std::vector<Adapter> usable = tivora::netif::usableAdapters(all);
    ASSERT_EQ(usable.size(), 2u);
    EXPECT_EQ(usable[0].name, "eth0");
    EXPECT_EQ(usable[1].name, "eth1");
    EXPECT_TRUE(tivora::netif::usableAdapters({}).empty());
}

TEST(Netif, HardwareAddressIsLowerCaseHexWithColons)
{
    const unsigned char bytes[] = {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E, 0x77};
    // Six bytes make the text whatever the count: the seventh is ignored here, and with two given
    // the other four print as 00.
    EXPECT_EQ(tivora::netif::formatMac(bytes, 7), "00:1a:2b:3c:4d:5e");
    EXPECT_EQ(tivora::netif::formatMac(bytes, 2), "00:1a:00:00:00:00");
}

TEST(Netif, SystemListNeverYieldsTheLoopbackAsDeviceId)
{
    std::vector<Brevanto::IM::AdapterRecord> records(3);
    EXPECT_EQ(Brevanto::IM::getMacAddress(records), 0);
    for (const auto &record : records) {
        EXPECT_NE(record.ip, "127.0.0.1");
        EXPECT_NE(record.ip, "0.0.0.0");
        EXPECT_NE(record.mac, "00:00:00:00:00:00");
        EXPECT_LE(record.name.size(), Brevanto::IM::AdapterRecord::kNameMax);
    }
    bool sawLoopback = false;
    for (const Adapter &a : tivora::netif::listAdapters())
        sawLoopback = sawLoopback || a.loopback;
    EXPECT_TRUE(sawLoopback) << "the listing reports the loopback (and the filter drops it)";
}
