// A kernel socket table (/proc/net/tcp or tcp6) as the agent browser bridge reads
// it: two bytes of port, then the table's text.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "ZarnKit/Cloud/QuorlithBridge.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const int port = data[0] << 8 | data[1];
    const std::string_view table(reinterpret_cast<const char*>(data + 2), size - 2);
    (void)QuorlithBridge::loopbackListenerOwners(table, port);
    return 0;
}
