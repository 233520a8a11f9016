#include "sim/SimFleet.h"

namespace {

// Adds n to a decimal text, keeping its width (leading zeros) as long as it fits; a text that
// is not all digits gets the index appended.
std::string AddToDecimal(const std::string& text, int n) {
    if (n == 0) {
        return text;
    }
    const bool digits = !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
    if (!digits || text.size() > 18) {
        return text + std::to_string(n);
    }
    std::string sum = std::to_string(std::stoull(text) + static_cast<unsigned long long>(n));
    if (sum.size() < text.size()) {
        sum.insert(0, text.size() - sum.size(), '0');
    }
    return sum;
}

} // namespace

SimOptions SimFleet::ModuleOptions(const SimOptions& options, int index, int count) {
    SimOptions o = options;
    o.modules = 1;
    if (o.port != 0) {
        o.port = static_cast<uint16_t>(o.port + index);
    }
    o.host.serialNumber = AddToDecimal(options.host.serialNumber, index);
    // The MAC address plus the index over its last three bytes.
    uint32_t low =
        (static_cast<uint32_t>(o.mac[3]) << 16) | (static_cast<uint32_t>(o.mac[4]) << 8) | o.mac[5];
    low = (low + static_cast<uint32_t>(index)) & 0xFFFFFFu;
    o.mac[3] = static_cast<uint8_t>(low >> 16);
    o.mac[4] = static_cast<uint8_t>(low >> 8);
    o.mac[5] = static_cast<uint8_t>(low);
    if (!o.tracePath.empty() && count > 1) {
        o.tracePath += "-" + std::to_string(index);
    }
    return o;
}

SimFleet::SimFleet(const SimOptions& options, int count, const Adjust& adjust) {
    for (int i = 0; i < count; ++i) {
        SimOptions o = ModuleOptions(options, i, count);
        if (adjust) {
            adjust(i, o);
        }
        servers_.push_back(std::make_unique<SimServer>(o));
    }
}

SimFleet::~SimFleet() {
    Stop();
}

bool SimFleet::Start() {
    for (size_t i = 0; i < servers_.size(); ++i) {
        if (!servers_[i]->Start()) {
            error_ = "module " + std::to_string(i) + ": " + servers_[i]->Error();
            Stop();
            return false;
        }
    }
    return true;
}

void SimFleet::Stop() {
    for (auto& server : servers_) {
        server->Stop();
    }
}
