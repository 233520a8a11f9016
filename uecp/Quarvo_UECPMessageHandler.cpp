/*
 * Talks to the module in two ways. Module requests are laid out by FillModuleRequest and sent
 * through the base class's Transact. Loader commands become loader frames that SendLoaderMessage
 * builds, sends and then waits on. Query methods on both paths first ask for an answer matched by
 * MEC and code, then hand the answer bytes to a decoder. Every received frame goes through one
 * parser into the shared received queue. Successful data writes record their wire end position,
 * which lets LoaderDataAcknowledged turn the transport's acknowledged byte count back into image
 * bytes.
 */
#include "uecp/Quarvo_UECPMessageHandler.h"

#include "base/FrameBuilder.h"
#include "base/FrameLimits.h"
#include "base/FrameParser.h"
#include "base/FrameQueue.h"
#include "uecp/QuarvoAnswers.h"

#include <cstring>
#include <mutex>

namespace {

// Leads every module request and is the answerMec awaited for module answers.
constexpr uint8_t kMec = 0x2D;

// Goes in byte 4 of a module request. For queries the same code is the awaited answerCode.
enum ModuleCommand : uint8_t {
    kGetStatus = 0x02,
    kStartLoader = 0x03,
    kGetMac = 0x04,
    kSetMac = 0x05,
    kGetBridgeVersion = 0x09,
    kReboot = 0x80,
};

// Goes in byte 0 of the loader payload. For the flash-status and version queries, the code itself
// is the awaited answerMec.
enum LoaderCommand : uint8_t {
    kLoaderRestart = 0x01,
    kLoaderWriteData = 0x03,
    kLoaderStartFlash = 0x04,
    kLoaderResetFlash = 0x05,
    kLoaderFlashStatus = 0x06,
    kLoaderRequestRestart = 0x07,
    kLoaderSetFlashOffset = 0x08,
    kLoaderGetVersion = 0x09,
};

} // namespace

Quarvo_UECPMessageHandler::~Quarvo_UECPMessageHandler() {
    Close(false);
}

// Frames of both kinds are parsed and queued here, up to kReceivedLimit. The source buffer is not
// used.
void Quarvo_UECPMessageHandler::FrameReceived(const uint8_t* bytes, int length,
                                              const AutoFrameBuffer* /*source*/) {
    ::QueueFrame(ParseModuleFrame(bytes, length), ReceivedList(), kReceivedLimit);
}

// Byte 1 counts the bytes after it: 4E 53, the code and the params, so 3 + count. SetMacAddress
// with 6 params gives a length byte of 9 and a message length of 11. params may be null only when
// count is 0, since it is copied only for a positive count.
void Quarvo_UECPMessageHandler::FillModuleRequest(UECPMessage& message, uint8_t code,
                                                  const uint8_t* params, int count,
                                                  uint16_t address) {
    message.data[0] = kMec;
    message.data[1] = static_cast<uint8_t>(3 + count);
    message.data[2] = 0x4E; // "NS": the module's command set
    message.data[3] = 0x53;
    message.data[4] = code;
    if (count > 0) {
        std::memcpy(message.data + 5, params, static_cast<size_t>(count));
    }
    message.length = 5 + count;
    message.address = address;
}

// On failure, status is left as the caller passed it. It is not reset here.
UECP_IO_Error Quarvo_UECPMessageHandler::GetModuleStatus(int& status, uint16_t address) {
    UECPMessage message;
    FillModuleRequest(message, kGetStatus, nullptr, 0, address);
    message.answerExpected = true;
    message.answerMec = kMec;
    message.answerCode = kGetStatus;
    const UECP_IO_Error result = Transact(message);
    if (result != IDS_ERR_OK) {
        return result;
    }
    return DecodeModuleStatus(message.answer->data(), message.answer->size(), status);
}

UECP_IO_Error Quarvo_UECPMessageHandler::StartUpdateLoader(uint16_t address) {
    UECPMessage message;
    FillModuleRequest(message, kStartLoader, nullptr, 0, address);
    return Transact(message);
}

UECP_IO_Error Quarvo_UECPMessageHandler::GetMacAddress(std::array<uint8_t, 6>& mac,
                                                       uint16_t address) {
    // Zeroed first, so a failed exchange returns all zeros rather than the caller's old bytes.
    mac.fill(0);
    UECPMessage message;
    FillModuleRequest(message, kGetMac, nullptr, 0, address);
    message.answerExpected = true;
    message.answerMec = kMec;
    message.answerCode = kGetMac;
    const UECP_IO_Error result = Transact(message);
    if (result != IDS_ERR_OK) {
        return result;
    }
    return DecodeMacAddress(message.answer->data(), message.answer->size(), mac);
}

UECP_IO_Error Quarvo_UECPMessageHandler::SetMacAddress(const std::array<uint8_t, 6>& mac,
                                                       int32_t timeout, uint16_t address) {
    UECPMessage message;
    FillModuleRequest(message, kSetMac, mac.data(), 6, address);
    // The caller's timeout replaces the message's default wait for this request only.
    message.timeout = timeout;
    return Transact(message);
}

UECP_IO_Error Quarvo_UECPMessageHandler::RebootModule(uint16_t address) {
    UECPMessage message;
    FillModuleRequest(message, kReboot, nullptr, 0, address);
    // Only the reboot sets ackMode to 0. The other module requests keep the message default.
    message.ackMode = 0;
    return Transact(message);
}

UECP_IO_Error Quarvo_UECPMessageHandler::GetBridgeVersion(std::string& text, uint16_t address) {
    // Cleared first, so any failure returns an empty text.
    text.clear();
    UECPMessage message;
    FillModuleRequest(message, kGetBridgeVersion, nullptr, 0, address);
    message.answerExpected = true;
    message.answerMec = kMec;
    message.answerCode = kGetBridgeVersion;
    const UECP_IO_Error result = Transact(message);
    if (result != IDS_ERR_OK) {
        return result;
    }
    return DecodeBridgeVersion(message.answer->data(), message.answer->size(), text);
}

int Quarvo_UECPMessageHandler::BuildLoaderFrame(const QuarvoUpdateLoaderMessage& message,
                                                uint8_t* output, int outputCapacity) const {
    return EncodeLoaderFrame(message.payload, message.length, output, outputCapacity);
}

UECP_IO_Error Quarvo_UECPMessageHandler::SendLoaderMessage(QuarvoUpdateLoaderMessage& message) {
    // Returns without taking the lock or building a frame when there is no transport.
    if (Transport() == nullptr) {
        return IDS_ERR_DEVICE_NOT_OPEN;
    }
    // The handler's lock is held from building the frame until the answer is in, so send,
    // acknowledgement wait and answer wait run as one step under it.
    std::lock_guard<MyCriticalSection> lock(*this);
    uint8_t frame[kLoaderStuffedMax];
    const int length = BuildLoaderFrame(message, frame, sizeof frame);
    // A negative frame length becomes IDS_ERR_INVALID_PARAMETER. Nothing is sent, and both waits
    // below are skipped because the result is no longer OK.
    UECP_IO_Error result = length < 0 ? IDS_ERR_INVALID_PARAMETER : SendBytes(frame, length);
    if (message.waitAck && result == IDS_ERR_OK) {
        result = WaitAck(message);
    }
    if (message.answerExpected && result == IDS_ERR_OK) {
        result = WaitAnswer(message);
    }
    return result;
}

UECP_IO_Error Quarvo_UECPMessageHandler::SendLoaderCommand(uint8_t code) {
    QuarvoUpdateLoaderMessage message;
    message.payload[0] = code;
    message.length = 1;
    return SendLoaderMessage(message);
}

UECP_IO_Error Quarvo_UECPMessageHandler::LoaderRestart() {
    return SendLoaderCommand(kLoaderRestart);
}

UECP_IO_Error Quarvo_UECPMessageHandler::LoaderWriteData(const uint8_t* bytes, int count) {
    // With the command byte in front, a full write is 1 + 750 = 751 payload bytes. That is the
    // largest length BuildLoaderFrame accepts.
    if (count < 0 || count > kMaxWriteData || (bytes == nullptr && count > 0)) {
        return IDS_ERR_INVALID_PARAMETER;
    }
    QuarvoUpdateLoaderMessage message;
    message.payload[0] = kLoaderWriteData;
    if (count > 0) {
        std::memcpy(message.payload + 1, bytes, static_cast<size_t>(count));
    }
    message.length = 1 + count;
    const UECP_IO_Error result = SendLoaderMessage(message);
    // Counted only after a successful send. SentBytes is read after the send, so it marks the wire
    // position where this frame ends.
    if (result == IDS_ERR_OK) {
        const uint64_t wireEnd = SentBytes();
        std::lock_guard<std::mutex> lock(dataMutex_);
        dataSent_ += static_cast<uint64_t>(count);
        // For example, two 750-byte writes whose frames end at wire positions 800 and 1610 leave
        // the entries (800, 750) and (1610, 1500).
        dataInFlight_.emplace_back(wireEnd, dataSent_);
    }
    return result;
}

// Clears all three together, so wire positions from an earlier connection are never matched
// against a new connection's acknowledged count.
void Quarvo_UECPMessageHandler::ResetLoaderDataCount() {
    std::lock_guard<std::mutex> lock(dataMutex_);
    dataInFlight_.clear();
    dataSent_ = 0;
    dataAcknowledged_ = 0;
}

uint64_t Quarvo_UECPMessageHandler::LoaderDataSent() const {
    std::lock_guard<std::mutex> lock(dataMutex_);
    return dataSent_;
}

uint64_t Quarvo_UECPMessageHandler::LoaderDataAcknowledged() {
    // Without a transport the last figure stands.
    const uint64_t acked = IsOpen() ? AcknowledgedBytes() : 0;
    std::lock_guard<std::mutex> lock(dataMutex_);
    // A frame counts once every one of its wire bytes is acknowledged. With the entries (800, 750)
    // and (1610, 1500) and 1200 bytes acknowledged, the figure becomes 750 and the second entry
    // stays. When the link is closed, acked is 0, so no entry is removed.
    while (!dataInFlight_.empty() && dataInFlight_.front().first <= acked) {
        dataAcknowledged_ = dataInFlight_.front().second;
        dataInFlight_.pop_front();
    }
    return dataAcknowledged_;
}

UECP_IO_Error Quarvo_UECPMessageHandler::LoaderStartFlash() {
    return SendLoaderCommand(kLoaderStartFlash);
}

UECP_IO_Error Quarvo_UECPMessageHandler::LoaderResetFlash() {
    return SendLoaderCommand(kLoaderResetFlash);
}

UECP_IO_Error Quarvo_UECPMessageHandler::LoaderFlashStatus(bool& done) {
    QuarvoUpdateLoaderMessage message;
    message.payload[0] = kLoaderFlashStatus;
    message.length = 1;
    message.answerExpected = true;
    // The status answer is matched by the command code itself, and done is decoded from its bytes.
    message.answerMec = kLoaderFlashStatus;
    const UECP_IO_Error result = SendLoaderMessage(message);
    if (result != IDS_ERR_OK) {
        return result;
    }
    return DecodeLoaderFlashStatus(message.answer->data(), message.answer->size(), done);
}

UECP_IO_Error Quarvo_UECPMessageHandler::LoaderRequestRestart() {
    QuarvoUpdateLoaderMessage message;
    message.payload[0] = kLoaderRequestRestart;
    message.length = 1;
    message.waitAck = true;
    return SendLoaderMessage(message);
}

UECP_IO_Error Quarvo_UECPMessageHandler::LoaderSetFlashOffset(uint32_t offset) {
    QuarvoUpdateLoaderMessage message;
    message.payload[0] = kLoaderSetFlashOffset;
    // The offset is written big-endian in payload bytes 1 to 4. kApplicationOffset 0x100000 gives
    // 00 10 00 00.
    message.payload[1] = static_cast<uint8_t>(offset >> 24);
    message.payload[2] = static_cast<uint8_t>(offset >> 16);
    message.payload[3] = static_cast<uint8_t>(offset >> 8);
    message.payload[4] = static_cast<uint8_t>(offset);
    message.length = 5;
    return SendLoaderMessage(message);
}

UECP_IO_Error Quarvo_UECPMessageHandler::LoaderGetVersion(std::string& text) {
    // Cleared first, so any failure returns an empty text.
    text.clear();
    QuarvoUpdateLoaderMessage message;
    message.payload[0] = kLoaderGetVersion;
    message.length = 1;
    message.answerExpected = true;
    message.answerMec = kLoaderGetVersion;
    const UECP_IO_Error result = SendLoaderMessage(message);
    if (result != IDS_ERR_OK) {
        return result;
    }
    return DecodeLoaderVersion(message.answer->data(), message.answer->size(), text);
}
