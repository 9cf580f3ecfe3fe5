#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <unistd.h>

#include <climits>
#include <string>

#include "service/ServerRequest.h"

// The host's own addresses are read from its interfaces rather than by resolving
// the host name, so no name-service query can leave the machine or stall the caller.
std::string LocalIpAddress() {
    char host[HOST_NAME_MAX + 1] = {0};
    if (gethostname(host, sizeof(host) - 1) != 0 || host[0] == '\0') return std::string();
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return std::string();
    std::string loopback;
    std::string found;
    for (ifaddrs* it = list; it != nullptr && found.empty(); it = it->ifa_next) {
        if (it->ifa_addr == nullptr || it->ifa_addr->sa_family != AF_INET) continue;
        if ((it->ifa_flags & IFF_UP) == 0) continue;
        char text[INET_ADDRSTRLEN] = {0};
        const auto* address = reinterpret_cast<const sockaddr_in*>(it->ifa_addr);
        if (inet_ntop(AF_INET, &address->sin_addr, text, sizeof(text)) == nullptr) continue;
        if ((it->ifa_flags & IFF_LOOPBACK) != 0) {
            if (loopback.empty()) loopback = text;
        } else {
            found = text;
        }
    }
    freeifaddrs(list);
    return found.empty() ? loopback : found;
}
