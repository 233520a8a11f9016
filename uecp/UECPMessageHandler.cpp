/*
 * Runs UECP requests over a transport this handler owns. Open builds a TCP transport from the
 * stored parameters. The transport's IO thread delivers frames through FrameReceived into the
 * bounded received list. Transact and TransactElements send one frame, then take the
 * acknowledgement and the answer from that list, and sending first empties the list, so only
 * frames that arrive after the send are considered. The sequence counter goes into each frame and
 * advances after each request. TransferConnection moves the open transport and its parameters to
 * another handler and points the transport's frames at it.
 */
#include "uecp/UECPMessageHandler.h"

#include "base/FrameBuilder.h"
#include "base/FrameLimits.h"
#include "base/FrameParser.h"
#include "base/FrameQueue.h"
#include "base/Stopwatch.h"
#include "io/TCP_UECP_IO_2.h"
#include "io/UECP_IO.h"

#include <algorithm>
#include <cstring>
#include <mutex>

namespace {

// What is left of a wait of timeoutMs that started when watch did.
uint32_t Remaining(const Stopwatch& watch, uint32_t timeoutMs) {
    // Clamps at zero instead of wrapping: with timeoutMs 1000 and 1200 ms elapsed the result is 0,
    // not a huge unsigned value.
    const uint32_t elapsed = watch.Elapsed();
    return elapsed < timeoutMs ? timeoutMs - elapsed : 0;
}

} // namespace

UECPMessageHandler::UECPMessageHandler() = default;

UECPMessageHandler::~UECPMessageHandler() {
    if (transport_) {
        transport_->Close(false);
        SetTransport(nullptr);
    }
}

// Runs on the transport's IO thread; the received list is bounded at kReceivedLimit (32) frames.
void UECPMessageHandler::FrameReceived(const uint8_t* bytes, int length,
                                       const AutoFrameBuffer* /*source*/) {
    ::QueueFrame(ParseFrame(bytes, length), received_, kReceivedLimit);
}

// The family operations below ignore their arguments and report not supported unless a subclass
// overrides them.
UECP_IO_Error UECPMessageHandler::GetSerialNumber(std::string& /*text*/, uint16_t /*address*/) {
    return IDS_ERR_NOT_SUPPORTED;
}

UECP_IO_Error UECPMessageHandler::GetDeviceInfo(DeviceInfo& /*info*/, uint16_t /*address*/) {
    return IDS_ERR_NOT_SUPPORTED;
}

UECP_IO_Error UECPMessageHandler::ReadWord(uint16_t& /*value*/, uint16_t /*address*/) {
    return IDS_ERR_NOT_SUPPORTED;
}

UECP_IO_Error UECPMessageHandler::WriteBlock(const ByteBuffer& /*block*/, uint16_t /*address*/) {
    return IDS_ERR_NOT_SUPPORTED;
}

void UECPMessageHandler::SetTransport(std::unique_ptr<UECP_IO> transport) {
    transport_ = std::move(transport);
    // Release store, so that IsOpen on another thread sees the transport change; open_ mirrors
    // whether a transport is held.
    open_.store(transport_ != nullptr, std::memory_order_release);
}

UECP_IO_Error UECPMessageHandler::Open() {
    if (transport_) {
        return IDS_ERR_DEVICE_ALREADY_OPEN;
    }
    // The sequence is reset and the received list emptied before the parameter checks, so this
    // also happens on an Open that fails for missing or non-TCP parameters.
    sequence_ = 0;
    ClearReceived();
    if (!params_) {
        return IDS_ERR_OPEN_PARAMS_NOT_SET;
    }
    const auto* tcp = dynamic_cast<const TCP_ConnectionParams*>(params_.get());
    // Both checks must pass: the kind tag must say TCP and the object must really be
    // TCP_ConnectionParams.
    if (params_->kind != UECP_IO_ConnectionParams::kKindTcp || tcp == nullptr) {
        return IDS_ERR_NOT_SUPPORTED;
    }
    auto transport = std::make_unique<TCP_UECP_IO_2>(this);
    transport->SetHookList(hooks_);
    TCP_UECP_IO_2* raw = transport.get();
    // The transport is stored before connecting, so a failed connect is cleaned up by Close(true),
    // which aborts and deletes it; raw stays valid because transport_ now owns the object.
    SetTransport(std::move(transport));
    const UECP_IO_Error result = raw->Open(*tcp);
    // Recorded on success and on failure alike.
    connectFailure_ = raw->LastConnectFailure();
    if (result != IDS_ERR_OK) {
        Close(true);
    }
    return result;
}

void UECPMessageHandler::Close(bool abort) {
    if (transport_) {
        transport_->Close(abort);
        SetTransport(nullptr);
    }
}

// Replaces any earlier parameters; an already open transport keeps the connection it has.
void UECPMessageHandler::SetConnectionParams(const TCP_ConnectionParams& params) {
    auto copy = std::make_unique<TCP_ConnectionParams>(TCP_ConnectionParams::kDefaultHost,
                                                       TCP_ConnectionParams::kDefaultPort);
    copy->CopyFrom(params);
    copy->SetHost(params.host);
    copy->address = params.address;
    copy->port = params.port;
    params_ = std::move(copy);
}

UECP_IO_Error UECPMessageHandler::TransferConnection(UECPMessageHandler& target) {
    if (!params_) {
        return IDS_ERR_OPEN_PARAMS_NOT_SET;
    }
    if (!transport_) {
        return IDS_ERR_DEVICE_NOT_OPEN;
    }
    // The parameter and transport checks come first, so a transfer to itself without a transport
    // still fails.
    if (&target == this) {
        return IDS_ERR_OK;
    }
    // The reader is detached first, so the IO thread stops delivering frames to this handler
    // before its transport is moved away.
    transport_->SetFrameReader(nullptr);
    std::unique_ptr<UECP_IO> transport = std::move(transport_);
    SetTransport(nullptr);
    std::unique_ptr<UECP_IO_ConnectionParams> params = std::move(params_);

    // The target's own connection is closed gracefully and its parameters dropped before it
    // receives these.
    target.Close(false);
    target.params_.reset();

    // The target holds the transport before frames reach it, so it never sees itself closed.
    UECP_IO* raw = transport.get();
    target.params_ = std::move(params);
    target.SetTransport(std::move(transport));
    raw->SetFrameReader(&target);
    return IDS_ERR_OK;
}

uint64_t UECPMessageHandler::SentBytes() const {
    return transport_ ? transport_->SentBytes() : 0;
}

uint64_t UECPMessageHandler::AcknowledgedBytes() const {
    return transport_ ? transport_->AcknowledgedBytes() : 0;
}

UECP_IO_Error UECPMessageHandler::WaitSendDrained(int32_t stallMs,
                                                  const std::atomic<bool>* cancel) {
    if (!transport_) {
        return IDS_ERR_DEVICE_NOT_OPEN;
    }
    return transport_->WaitSendDrained(WaitTimeout(stallMs), cancel);
}

// Negative means the connection's read time-out, or that of default TCP parameters when none are
// set: with readTimeout 1000, -1 gives 1000 and 250 gives 250.
uint32_t UECPMessageHandler::WaitTimeout(int32_t timeout) const {
    if (timeout >= 0) {
        return static_cast<uint32_t>(timeout);
    }
    return params_ ? params_->readTimeout : TCP_ConnectionParams().readTimeout;
}

UECP_IO_Error UECPMessageHandler::NextFrame(std::unique_ptr<FrameData>& result,
                                            FrameDataListCS* list, int32_t timeout) {
    return ::NextFrame(result, list != nullptr ? *list : received_, WaitTimeout(timeout));
}

bool UECPMessageHandler::AwaitsAck(int32_t ackMode) const {
    // ackMode 1 always waits, -1 follows defaultAck_ (true unless changed), any other value never
    // waits.
    return ackMode == 1 || (ackMode == -1 && defaultAck_);
}

void UECPMessageHandler::AdvanceSequence() {
    // Wraps from 255 to 1, skipping 0: 254, 255, 1, 2. A sequence of 0 occurs only before the
    // first request after construction or Open.
    sequence_ = sequence_ == 255 ? 1 : static_cast<uint8_t>(sequence_ + 1);
}

void UECPMessageHandler::ClearReceived() {
    received_.Clear();
}

int UECPMessageHandler::BuildFrame(const UECPMessage& message, uint8_t* output,
                                   int outputCapacity) const {
    return EncodeUecpFrame(message.address, sequence_, message.data, message.length, output,
                           outputCapacity);
}

UECP_IO_Error UECPMessageHandler::SendBytes(const uint8_t* bytes, int length) {
    if (!transport_) {
        return IDS_ERR_DEVICE_NOT_OPEN;
    }
    // Discarding unsent bytes and received frames first keeps a stale acknowledgement or answer
    // from an earlier request from being taken as this one's.
    transport_->ClearSendBuffer();
    received_.Clear();
    const UECP_IO_Error result = transport_->Send(bytes, length);
    if (result == IDS_ERR_OK) {
        FrameSent(bytes, length);
    }
    return result;
}

UECP_IO_Error UECPMessageHandler::SendFrame(UECPMessage& message) {
    // BuildFrame returns -1 for a length outside 0..255; that becomes an invalid-parameter error
    // and nothing is sent.
    uint8_t frame[kUecpStuffedMax];
    const int length = BuildFrame(message, frame, sizeof frame);
    if (length < 0) {
        return IDS_ERR_INVALID_PARAMETER;
    }
    return SendBytes(frame, length);
}

// Only a frame of at least two bytes whose first byte is kAckMec counts; every other frame taken
// here is dropped. With a limit of 0 there is exactly one look.
bool UECPMessageHandler::TakeAck(std::unique_ptr<FrameData>& ack, uint32_t timeoutMs) {
    Stopwatch watch;
    do {
        std::unique_ptr<FrameData> frame;
        // Time-outs and CRC errors only end this look; the wait goes on until its limit. Each
        // look gets what is left of the limit, so that frames arriving late cannot stretch it.
        if (::NextFrame(frame, received_, Remaining(watch, timeoutMs)) == IDS_ERR_OK &&
            frame->size() >= 2 && frame->data()[0] == kAckMec) {
            ack = std::move(frame);
            return true;
        }
    } while (watch.Elapsed() < timeoutMs);
    return false;
}

UECP_IO_Error UECPMessageHandler::WaitAck(UECPMessage& message) {
    std::unique_ptr<FrameData> ack;
    if (!TakeAck(ack, WaitTimeout(message.timeout))) {
        return IDS_ERR_NO_ACK;
    }
    // The second byte of the acknowledgement is its code.
    return AckCodeToError(ack->data()[1]);
}

// An answerMec or answerCode of 0 matches anything. The code is byte 4, so a code match needs at
// least five bytes. Example with 1000 ms: a first look that times out with 1000 ms left is a read
// time-out; after a non-matching frame at 600 ms, a time-out with 400 ms left is no answer.
UECP_IO_Error UECPMessageHandler::WaitAnswer(UECPMessage& message) {
    const uint32_t timeoutMs = WaitTimeout(message.timeout);
    Stopwatch watch;
    do {
        std::unique_ptr<FrameData> frame;
        // Each look gets what is left of the limit, so that frames arriving late cannot stretch
        // the wait. A look that the limit cuts short right after a frame that did not match
        // (within the last half of the wait) ends a wait in which frames kept coming: no answer.
        // One that met silence for longer is a read time-out.
        const uint32_t left = Remaining(watch, timeoutMs);
        const UECP_IO_Error result = ::NextFrame(frame, received_, left);
        if (result == IDS_ERR_READ_TIMEOUT && left < timeoutMs / 2) {
            return IDS_ERR_NO_ANSWER;
        }
        // Any other failure, such as a CRC error, ends the whole wait at once, unlike TakeAck,
        // which keeps looking.
        if (result != IDS_ERR_OK) {
            return result;
        }
        const uint8_t* d = frame->data();
        const int n = frame->size();
        const bool mecOk = message.answerMec == 0 || (n >= 1 && d[0] == message.answerMec);
        const bool codeOk = message.answerCode == 0 || (n >= 5 && d[4] == message.answerCode);
        if (mecOk && codeOk) {
            message.answer = std::move(frame);
            return IDS_ERR_OK;
        }
    } while (watch.Elapsed() < timeoutMs);
    return IDS_ERR_NO_ANSWER;
}

UECP_IO_Error UECPMessageHandler::Transact(UECPMessage& message) {
    // The lock spans send, acknowledgement and answer, so requests from two threads cannot
    // interleave their frames or empty each other's received list.
    std::lock_guard<MyCriticalSection> lock(*this);
    if (!transport_) {
        return IDS_ERR_DEVICE_NOT_OPEN;
    }
    UECP_IO_Error result = SendFrame(message);
    if (result == IDS_ERR_OK && AwaitsAck(message.ackMode)) {
        result = WaitAck(message);
    }
    if (result == IDS_ERR_OK && message.answerExpected) {
        result = WaitAnswer(message);
    }
    // Reached whenever the transport was present, so a failed send or a missing acknowledgement
    // still advances the counter.
    AdvanceSequence();
    return result;
}

UECP_IO_Error UECPMessageHandler::TransactElements(UECPElementsRequest& request) {
    std::lock_guard<MyCriticalSection> lock(*this);
    if (!transport_) {
        return IDS_ERR_DEVICE_NOT_OPEN;
    }
    request.results.clear();
    request.answers.clear();

    UECPMessage message;
    // The clamp bounds only the copy into message.data; message.length keeps the request's own
    // value, so BuildFrame rejects an out-of-range length.
    const int32_t length = std::clamp<int32_t>(request.length, -1, UECPMessage::kDataSize);
    if (length > 0) {
        std::memcpy(message.data, request.data, static_cast<size_t>(length));
    }
    message.length = request.length;
    message.address = request.address;
    message.timeout = request.timeout;
    UECP_IO_Error stage = SendFrame(message);

    if (stage == IDS_ERR_OK && AwaitsAck(request.ackMode)) {
        std::unique_ptr<FrameData> ack;
        if (!TakeAck(ack, WaitTimeout(request.timeout))) {
            stage = IDS_ERR_NO_ACK;
        } else {
            const uint8_t* d = ack->data();
            const int n = ack->size();
            const size_t count = request.elements.size();
            // A two- or three-byte acknowledgement carries one code for all elements: code 0 with
            // four elements gives four OK results.
            if (n == 2 || n == 3) {
                request.results.assign(count, AckCodeToError(d[1]));
            } else {
                // One entry per element: the code, then one more byte after a 0, two otherwise.
                for (int pos = 1; pos < n && request.results.size() < count;) {
                    request.results.push_back(AckCodeToError(d[pos]));
                    pos += d[pos] == 0 ? 2 : 3;
                }
            }
            // The first failing element's code becomes the request's result, but later elements
            // are still eligible for their answers.
            for (UECP_IO_Error r : request.results) {
                if (r != IDS_ERR_OK) {
                    stage = r;
                    break;
                }
            }
        }
    }

    // Answers are awaited only for elements that have a result, so when no acknowledgement was
    // awaited or the send failed, results is empty and nothing is waited for.
    UECP_IO_Error walk = IDS_ERR_OK;
    for (size_t i = 0; i < request.results.size(); ++i) {
        const UECPElementsRequest::Element& element = request.elements[i];
        if (!element.answered || request.results[i] != IDS_ERR_OK) {
            continue;
        }
        // The same message is reused, so each element's wait gets the request's full time-out and
        // its answer is moved out before the next one.
        message.answerMec = element.answerMec;
        message.answerCode = element.answerCode;
        walk = WaitAnswer(message);
        if (walk != IDS_ERR_OK) {
            break;
        }
        request.answers.push_back(std::move(message.answer));
    }
    AdvanceSequence();
    // An acknowledgement or send failure takes precedence over a failed answer wait.
    return stage != IDS_ERR_OK ? stage : walk;
}
