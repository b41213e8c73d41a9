// The portal the window serves: its three hosts and the addresses formed from them.
#pragma once

#include <string>

namespace browser_window {

struct PortalHosts {
    std::string main;   // home and publishing pages; a host, optionally with ":port"
    std::string forum;
    std::string clan;
};

struct PortalAddresses {
    std::string home;
    std::string forum;
    std::string clan;
    std::string publishing;
};

PortalAddresses portal_addresses(const PortalHosts& hosts);

// The brand label's caption: the product's name, two spaces, the main host in capitals.
std::string brand_caption(const PortalHosts& hosts);

}  // namespace browser_window
