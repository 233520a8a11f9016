/*
 * Simulates a module that answers UECP requests in its application and loader modes, and
 * loader-protocol requests in loader mode. The constructor copies the starting state from the
 * options and fills two tables: UECP commands keyed by mode, the two set bytes and the command
 * code, and loader commands keyed by the first message byte. Handle traces each request, lets an
 * optional fault hook drop or replace it, dispatches it to the matching handler and then shows the
 * reply to the hook. Loader handlers collect an image, flash it over a number of polls and stage
 * new versions, which Restart installs.
 */
#include "sim/ModuleDevice.h"

#include "sim/SimFaultHook.h"
#include "sim/SimImage.h"
#include "sim/SimTrace.h"

#include <cstdio>

namespace {

// The first byte every accepted UECP message must carry, and the first byte of every answer
// MecAnswer builds.
constexpr uint8_t kMec = 0x2D;
// The first byte of every acknowledgement, in UECP frames and in loader frames alike.
constexpr uint8_t kAckMec = 0x18;
constexpr uint8_t kSetN = 0x4E; // "NS": the module's own command set
constexpr uint8_t kSetS = 0x53;

// Acknowledgement codes the module sends.
constexpr uint8_t kAckOk = 0;
constexpr uint8_t kAckCrc = 1;
constexpr uint8_t kAckUnknown = 3;
constexpr uint8_t kAckElementLength = 7;
constexpr uint8_t kAckFieldLength = 8;

// The flash offset at which a completed flash stages an application version.
constexpr uint32_t kApplicationOffset = 0x100000;

// Formats as "0x" and eight upper-case hex digits; for example, 0x100000 becomes "0x00100000".
std::string Hex32(uint32_t v) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", v);
    return text;
}

std::vector<uint8_t> Chars(const std::string& text) {
    return {text.begin(), text.end()};
}

} // namespace

// The queue of next loader versions is consumed from the front, one entry per loader flash that
// completes at offset 0.
ModuleDevice::ModuleDevice(const SimOptions& options, SimTrace& trace)
    : options_(options), trace_(trace) {
    state_.mode = options.mode;
    state_.appVersion = options.appVersion;
    state_.loaderVersion = options.loaderVersion;
    state_.mac = options.mac;
    state_.nextLoaderVersions.assign(options.nextLoaderVersions.begin(),
                                     options.nextLoaderVersions.end());
    RegisterModuleCommands();
    RegisterLoaderCommands();
}

// A second registration with the same mode, set bytes and code replaces the first.
void ModuleDevice::RegisterUecpCommand(ModuleMode mode, uint8_t set0, uint8_t set1, uint8_t code,
                                       UecpCommand command) {
    uecpCommands_[Key{static_cast<int>(mode), set0, set1, code}] = std::move(command);
}

void ModuleDevice::RegisterLoaderCommand(uint8_t code, Command command) {
    loaderCommands_[code] = std::move(command);
}

// The acknowledgement echoes the request's address and sequence, and the sequence also forms the
// third message byte.
SimFrame ModuleDevice::Ack(const SimRequest& request, uint8_t code) {
    SimFrame frame;
    frame.address = request.address;
    frame.sequence = request.sequence;
    frame.message = {kAckMec, code, request.sequence};
    return frame;
}

// A loader frame carries only its payload; no address or sequence is set.
SimFrame ModuleDevice::LoaderFrame(std::vector<uint8_t> payload) {
    SimFrame frame;
    frame.kind = SimFrameKind::Loader;
    frame.message = std::move(payload);
    return frame;
}

// The length byte counts the set bytes, the code and the data. A 6-byte MAC gives 9, in an 11-byte
// message, which matches the check HandleUecp applies to requests.
SimFrame ModuleDevice::MecAnswer(const SimRequest& request, uint8_t set0, uint8_t set1,
                                 uint8_t code, const std::vector<uint8_t>& data) {
    SimFrame frame;
    frame.address = request.address;
    frame.sequence = request.sequence;
    frame.message = {kMec, static_cast<uint8_t>(data.size() + 3), set0, set1, code};
    frame.message.insert(frame.message.end(), data.begin(), data.end());
    return frame;
}

SimReply ModuleDevice::Handle(const SimRequest& request) {
    TraceRequest(request);
    SimReply reply;
    // When BeforeRequest returns false, the empty reply goes back. When Replace returns true, the
    // reply the hook filled goes back. In both cases AfterRequest is not called.
    if (hook_ != nullptr && (!hook_->BeforeRequest(request) || hook_->Replace(request, reply))) {
        return reply;
    }
    if (request.kind == SimFrameKind::Loader) {
        HandleLoader(request, reply);
    } else {
        HandleUecp(request, reply);
    }
    if (hook_ != nullptr) {
        hook_->AfterRequest(request, reply);
    }
    return reply;
}

void ModuleDevice::TraceRequest(const SimRequest& request) {
    const std::vector<uint8_t>& m = request.message;
    if (request.kind == SimFrameKind::Loader) {
        // Loader data chunks are traced by their size only, counting the bytes after the command
        // byte.
        if (!m.empty() && m[0] == 0x03) {
            trace_.Line("rx loader 03 chunk=" + std::to_string(m.size() - 1));
        } else {
            trace_.Line("rx loader " + HexBytes(m));
        }
        return;
    }
    trace_.Line("rx uecp addr=" + std::to_string(request.address) +
                " sqc=" + std::to_string(request.sequence) + " " + HexBytes(m));
}

void ModuleDevice::HandleUecp(const SimRequest& request, SimReply& reply) {
    const std::vector<uint8_t>& m = request.message;
    // The checks run in a fixed order: CRC, then frame length, then the MEC byte, then element
    // length, then command lookup. The first one that fails gives the only acknowledgement sent.
    if (!request.crcOk) {
        trace_.Line("bad-crc");
        reply.frames.push_back(Ack(request, kAckCrc));
        return;
    }
    if (!request.lengthOk || m.empty()) {
        trace_.Line("bad-length");
        reply.frames.push_back(Ack(request, kAckFieldLength));
        return;
    }
    if (m[0] != kMec) {
        reply.frames.push_back(Ack(request, kAckUnknown));
        return;
    }
    // The second byte must count the bytes after it. At least the two set bytes and the code are
    // needed; a bare 5-byte command carries 3.
    if (m.size() < 5 || m[1] != m.size() - 2) {
        reply.frames.push_back(Ack(request, kAckElementLength));
        return;
    }
    // The current mode is part of the key, so a command registered only for the application mode
    // is answered as unknown in loader mode.
    const auto it = uecpCommands_.find(Key{static_cast<int>(state_.mode), m[2], m[3], m[4]});
    if (it == uecpCommands_.end()) {
        reply.frames.push_back(Ack(request, kAckUnknown));
        return;
    }
    SimReply result;
    // The handler's return value becomes the acknowledgement code only for acknowledged commands.
    // That acknowledgement goes before any answer frames the handler produced.
    const int code = it->second.run(request, result);
    if (it->second.acknowledged) {
        reply.frames.push_back(Ack(request, static_cast<uint8_t>(code)));
    }
    reply.frames.insert(reply.frames.end(), result.frames.begin(), result.frames.end());
    // The handler only asks for a restart through the reply; the state does not change here.
    reply.restart = result.restart;
    reply.restartMode = result.restartMode;
}

void ModuleDevice::HandleLoader(const SimRequest& request, SimReply& reply) {
    const std::vector<uint8_t>& m = request.message;
    // An empty message, an unregistered code, or any loader request outside loader mode gets a
    // loader frame acknowledging it as unknown.
    const auto it = m.empty() ? loaderCommands_.end() : loaderCommands_.find(m[0]);
    if (state_.mode != ModuleMode::Loader || it == loaderCommands_.end()) {
        reply.frames.push_back(LoaderFrame({kAckMec, kAckUnknown}));
        return;
    }
    it->second(request, reply);
}

void ModuleDevice::RegisterModuleCommands() {
    const auto app = ModuleMode::Application;
    const auto answer = [](const SimRequest& r, uint8_t code, const std::vector<uint8_t>& data) {
        return MecAnswer(r, kSetN, kSetS, code, data);
    };
    // Reports the current mode as a single byte. It is registered for both modes, so it works
    // before and after a restart into the loader.
    const auto status = [this, answer](const SimRequest& r, SimReply& reply) {
        reply.frames.push_back(answer(r, 0x02, {static_cast<uint8_t>(state_.mode)}));
        return kAckOk;
    };
    RegisterUecpCommand(app, kSetN, kSetS, 0x02, {true, status});
    RegisterUecpCommand(ModuleMode::Loader, kSetN, kSetS, 0x02, {true, status});

    RegisterUecpCommand(app, kSetN, kSetS, 0x03, {true, [](const SimRequest&, SimReply& reply) {
                                                      reply.restart = true;
                                                      reply.restartMode = ModuleMode::Loader;
                                                      return kAckOk;
                                                  }});
    RegisterUecpCommand(
        app, kSetN, kSetS, 0x04,
        {true, [this, answer](const SimRequest& r, SimReply& reply) {
             reply.frames.push_back(answer(r, 0x04, {state_.mac.begin(), state_.mac.end()}));
             return kAckOk;
         }});
    RegisterUecpCommand(app, kSetN, kSetS, 0x05,
                        {true, [this](const SimRequest& r, SimReply&) {
                             // Exactly 11 bytes are required: the five header bytes and six
                             // address bytes. Any other size gets the element-length
                             // acknowledgement and leaves the MAC unchanged.
                             if (r.message.size() != 11) {
                                 return kAckElementLength;
                             }
                             std::copy(r.message.begin() + 5, r.message.end(), state_.mac.begin());
                             trace_.Line("mac " + HexBytes(r.message.data() + 5, 6));
                             return kAckOk;
                         }});
    // This command is not acknowledged, so its reply carries only the restart request.
    RegisterUecpCommand(app, kSetN, kSetS, 0x80, {false, [](const SimRequest&, SimReply& reply) {
                                                      reply.restart = true;
                                                      reply.restartMode = ModuleMode::Application;
                                                      return kAckOk;
                                                  }});
    RegisterUecpCommand(app, kSetN, kSetS, 0x09,
                        {true, [this, answer](const SimRequest& r, SimReply& reply) {
                             reply.frames.push_back(answer(r, 0x09, Chars(state_.appVersion)));
                             return kAckOk;
                         }});
}

void ModuleDevice::RegisterLoaderCommands() {
    RegisterLoaderCommand(0x01, [](const SimRequest&, SimReply& reply) {
        reply.restart = true;
        reply.restartMode = ModuleMode::Application;
        return 0;
    });
    RegisterLoaderCommand(0x03, [this](const SimRequest& r, SimReply&) {
        // Bytes beyond maxImage are dropped, yet the command still succeeds. For example, with
        // maxImage 1000, an image of 900 bytes and a 256-byte chunk, 100 bytes are kept and an
        // overflow of 156 is traced.
        const size_t count = r.message.size() - 1;
        trace_.CountLoaderData(count);
        const size_t room =
            options_.maxImage - std::min<size_t>(options_.maxImage, state_.image.size());
        const size_t kept = std::min(count, room);
        state_.image.insert(state_.image.end(), r.message.begin() + 1,
                            r.message.begin() + 1 + static_cast<long>(kept));
        trace_.Line("chunk " + std::to_string(count) +
                    " total=" + std::to_string(state_.image.size()));
        if (kept < count) {
            trace_.Line("overflow " + std::to_string(count - kept));
        }
        return 0;
    });
    // Nothing is recorded here; the flash finishes only after the configured number of busy polls.
    RegisterLoaderCommand(0x04, [this](const SimRequest&, SimReply&) {
        const uint32_t size = static_cast<uint32_t>(state_.image.size());
        const uint32_t crc = SimCrc32(state_.image.data(), state_.image.size());
        trace_.Line("flash offset=" + Hex32(state_.flashOffset) + " bytes=" + std::to_string(size) +
                    " crc32=" + Hex32(crc).substr(2));
        state_.flashing = true;
        state_.pollsLeft = options_.flashPolls;
        return 0;
    });
    RegisterLoaderCommand(0x05, [this](const SimRequest&, SimReply&) {
        state_.image.clear();
        state_.flashing = false;
        trace_.Line("erase");
        return 0;
    });
    RegisterLoaderCommand(0x06, [this](const SimRequest&, SimReply& reply) {
        // Answers busy while polls remain. With flashPolls 2, the answers are busy, busy, then
        // done. Without an active flash, the first poll already answers done.
        if (state_.flashing && state_.pollsLeft > 0) {
            --state_.pollsLeft;
            trace_.Line("poll busy");
            reply.frames.push_back(LoaderFrame({0x06, 0x01}));
            return 0;
        }
        // A finished flash records its offset, size and CRC. At the application offset it stages
        // the version found in the image, else the configured one, if any. At offset 0 it stages
        // the next queued loader version.
        if (state_.flashing) {
            state_.flashing = false;
            const uint32_t size = static_cast<uint32_t>(state_.image.size());
            state_.flashed.push_back(
                {state_.flashOffset, size, SimCrc32(state_.image.data(), state_.image.size())});
            if (state_.flashOffset == kApplicationOffset) {
                std::optional<std::string> version = FindImageVersion(state_.image);
                if (!version && !options_.flashedAppVersion.empty()) {
                    version = options_.flashedAppVersion;
                }
                if (version) {
                    state_.pendingAppVersion = version;
                }
            } else if (state_.flashOffset == 0 && !state_.nextLoaderVersions.empty()) {
                state_.pendingLoaderVersion = state_.nextLoaderVersions.front();
                state_.nextLoaderVersions.pop_front();
            }
        }
        trace_.Line("poll done");
        reply.frames.push_back(LoaderFrame({0x06, 0x00}));
        return 0;
    });
    RegisterLoaderCommand(0x07, [](const SimRequest&, SimReply& reply) {
        reply.frames.push_back(LoaderFrame({kAckMec, kAckOk}));
        return 0;
    });
    // The offset follows in four big-endian bytes; for example, 08 00 10 00 00 sets 0x00100000. A
    // message of any other size leaves the offset unchanged and sends no frame.
    RegisterLoaderCommand(0x08, [this](const SimRequest& r, SimReply&) {
        if (r.message.size() != 5) {
            trace_.Line("malformed offset");
            return 0;
        }
        state_.flashOffset = (uint32_t{r.message[1]} << 24) | (uint32_t{r.message[2]} << 16) |
                             (uint32_t{r.message[3]} << 8) | r.message[4];
        trace_.Line("offset " + Hex32(state_.flashOffset));
        return 0;
    });
    RegisterLoaderCommand(0x09, [this](const SimRequest&, SimReply& reply) {
        std::vector<uint8_t> payload = {0x09};
        payload.insert(payload.end(), state_.loaderVersion.begin(), state_.loaderVersion.end());
        reply.frames.push_back(LoaderFrame(payload));
        return 0;
    });
}

// Staged versions take effect only here. Any collected image and unfinished flash are discarded,
// and the offset returns to 0, so a new flash must set it again.
void ModuleDevice::Restart(ModuleMode mode) {
    ++state_.restarts;
    if (state_.flashing) {
        trace_.Line("flash aborted");
    }
    if (state_.pendingAppVersion) {
        state_.appVersion = *state_.pendingAppVersion;
        trace_.Line("install application " + state_.appVersion);
        state_.pendingAppVersion.reset();
    }
    if (state_.pendingLoaderVersion) {
        state_.loaderVersion = *state_.pendingLoaderVersion;
        trace_.Line("install loader " + state_.loaderVersion);
        state_.pendingLoaderVersion.reset();
    }
    state_.image.clear();
    state_.flashing = false;
    state_.pollsLeft = 0;
    state_.flashOffset = 0;
    state_.mode = mode;
}
