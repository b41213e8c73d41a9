/*
 * Forms the portal's page addresses and the brand caption by plain concatenation, so each host is
 * used exactly as configured, port included.
 */
#include "browser_window/portal.h"

#include <algorithm>
#include <cctype>

namespace browser_window {

PortalAddresses portal_addresses(const PortalHosts& hosts)
{
    return {
        .home = "http://" + hosts.main,
        .forum = "http://" + hosts.forum + "/forum.php",
        .clan = "http://" + hosts.clan + "/group.php",
        .publishing = "http://" + hosts.main + "/portal.php",
    };
}

std::string brand_caption(const PortalHosts& hosts)
{
    std::string host = hosts.main;
    // Each byte passes through unsigned char, so no byte reaches std::toupper as a negative value.
    std::transform(host.begin(), host.end(), host.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return "Quorlin  " + host;
}

}  // namespace browser_window
