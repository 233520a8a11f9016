// Whole runs of the update workflow against the simulated module over loopback.
#include "RunTestSupport.h"

#include "base/ErrorCodeText.h"
#include "workflow/LoaderImage.h"
#include "workflow/MacAddressTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// The flash offset the firmware image is expected at. Loader images are expected at offset 0.
constexpr uint32_t kApplicationOffset = 0x100000;
// The size of the data chunks the module is expected to receive; only an image's last chunk may be
// shorter.
constexpr size_t kChunk = 750;

// Loads a built-in loader image by index. A failed load is recorded as a test failure and leaves
// the vector as the call left it.
std::vector<uint8_t> LoaderImage(int which) {
    std::vector<uint8_t> bytes;
    EXPECT_EQ(LoadLoaderImage(which, bytes), kUpdateOk);
    return bytes;
}

// What one flashed image should look like. It is compared by offset, size and the CRC32 of its
// bytes, not byte by byte.
struct Image {
    uint32_t offset;
    std::vector<uint8_t> bytes;
};

// The images the module flashed, in order, and the chunk sizes that carried them.
void ExpectFlashed(SimServer& sim, const std::vector<Image>& expected) {
    // Takes one snapshot of the module's state, so every comparison below uses the same list.
    const ModuleState state = sim.State();
    // Asserting the count first lets the loop index state.flashed by expected's positions.
    ASSERT_EQ(state.flashed.size(), expected.size());
    std::vector<size_t> wantChunks;
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE("image " + std::to_string(i));
        const Image& want = expected[i];
        EXPECT_EQ(state.flashed[i].offset, want.offset);
        EXPECT_EQ(state.flashed[i].size, want.bytes.size());
        EXPECT_EQ(state.flashed[i].crc32, SimCrc32(want.bytes.data(), want.bytes.size()));
        // The expected chunk sizes of all images are joined in order. An 1800-byte image gives
        // 750, 750 and 300, and the next image's chunks follow.
        for (size_t done = 0; done < want.bytes.size(); done += kChunk) {
            wantChunks.push_back(std::min(kChunk, want.bytes.size() - done));
        }
    }
    std::vector<size_t> chunks;
    for (const std::string& line : sim.Trace().Lines("chunk")) {
        // Reads the size after the first six characters of each "chunk" trace line, keeping the
        // order in which the module received the chunks.
        chunks.push_back(std::stoul(line.substr(6)));
    }
    EXPECT_EQ(chunks, wantChunks);
}

// Matches whole lines only; a line that merely contains the text does not count.
bool Contains(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Collects the frames the program logged as sent. These are frame lines with the "] -> " marker,
// and the five marker characters are cut off.
std::vector<std::string> SentFrames(const std::string& logPath) {
    std::vector<std::string> frames;
    for (const std::string& line : FileLines(logPath)) {
        const auto at = line.find("] -> ");
        if (IsFrameLine(line) && at != std::string::npos) {
            frames.push_back(line.substr(at + 5));
        }
    }
    return frames;
}

// --- Flashing ---------------------------------------------------------------------------------

struct FlashCase {
    const char* name;
    const char* loader;                   // the module's loader version on the wire
    // The loader versions the module reports after each loader image it flashes, in order. Empty
    // means the loader version never changes.
    std::vector<std::string> nextLoaders; // installed by the loader images
    const char* netOs;                    // of the firmware; empty: none in the file
    std::vector<int> images;              // loader images expected before the firmware
    // The number of module restarts the simulator must have counted by the end of the run.
    int restarts;
};

class UpdateRunFlashing : public RunFixture {};

// Each case sets the module's loader version and the firmware's Net+OS version and checks which
// loader images are flashed before the firmware.
TEST_F(UpdateRunFlashing, FlashesTheLoaderImagesTheVersionsCallForThenTheFirmware) {
    const FlashCase cases[] = {
        {"current loader", "02.03", {}, "7.4.2", {}, 2},
        {"loader 1.05", "01.05", {"01.50", "02.03"}, "7.4.2", {0, 1}, 4},
        {"loader 1.00", "01.00", {"02.03"}, "7.4.2", {1}, 2},
        {"loader 1.20", "01.20", {"02.03"}, "7.4.2", {1}, 2},
        {"Net+OS unknown counts as new", "01.05", {"01.50", "02.03"}, "", {0, 1}, 4},
        {"old Net+OS keeps an old loader", "01.05", {}, "7.4.1", {}, 2},
    };
    for (const FlashCase& c : cases) {
        SCOPED_TRACE(c.name);
        options.loaderVersion = c.loader;
        options.nextLoaderVersions = c.nextLoaders;
        StartSim();
        // An empty netOs writes no Net+OS marker into the file.
        const std::string firmware = FirmwareImageBytes("01.50", c.netOs, "BRN", 1800);
        MakeRun(WriteFirmware(firmware));

        ASSERT_TRUE(RunToEnd());
        EXPECT_EQ(run->updates, std::vector<UpdateResult>{kUpdateOk});
        // A loader update counts as needed exactly when the case expects loader images before the
        // firmware.
        EXPECT_EQ(run->engine.LoaderUpdateNeeded(), !c.images.empty());
        EXPECT_TRUE(run->finished);
        EXPECT_EQ(run->engine.CurrentFirmwareVersion(), "1.50");
        EXPECT_EQ(sim->State().appVersion, "01.50");
        EXPECT_EQ(sim->State().restarts, c.restarts);

        std::vector<Image> expected;
        for (int which : c.images) {
            // Loader images are expected at offset 0, in the case's order, before the firmware at
            // kApplicationOffset.
            expected.push_back({0, LoaderImage(which)});
        }
        expected.push_back({kApplicationOffset, Bytes(firmware)});
        ExpectFlashed(*sim, expected);
        ASSERT_FALSE(run->transfers.empty());
        // The last transfer report must be (done, total) with both equal to the firmware's size.
        EXPECT_EQ(run->transfers.back(), std::make_pair(firmware.size(), firmware.size()));

        const std::vector<std::string> lines = TextLines(LogPath());
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(lines[lines.size() - 2], "Update operation successfully finished.");
        EXPECT_EQ(lines.back(), "Current firmware version: 1.50");
        // A successful run does not keep its log, so destroying the run deletes it, as checked
        // below.
        EXPECT_FALSE(run->engine.KeepLog());

        run.reset();
        EXPECT_FALSE(std::filesystem::exists(LogPath()));
        sim.reset();
    }
}

TEST_F(UpdateRunFlashing, LogsEveryStepAndTheFramesAroundTheTransfer) {
    StartSim();
    MakeRun(DefaultFirmware());
    ASSERT_TRUE(RunToEnd());
    ASSERT_EQ(run->updates, std::vector<UpdateResult>{kUpdateOk});

    // The full sequence of step lines after the three header lines, in order and with nothing
    // between them.
    const std::vector<std::string> expected = {
        "Connection opened successfully!",
        "Get current status...",
        "Get bridge version...",
        "Bridge running; starting update...",
        "Connecting to Updateloader...",
        "Connection opened successfully!",
        "Get status and update loader version...",
        "Reset flash data...",
        "Transferring firmware to Zelta module...",
        "Set flash offset and start flash...",
        "Awaiting flash end...",
        "Restarting Zelta module...",
        "Connecting to Zelta module...",
        "Connection opened successfully!",
        "Get status and version...",
        "Get MAC address...",
        "Update operation successfully finished.",
        "Current firmware version: 1.50",
    };
    // The log starts with the program's version and the date, the module's address and the
    // firmware file.
    std::vector<std::string> lines = TextLines(LogPath());
    ASSERT_GE(lines.size(), 3u);
    // rfind with position 0 is a prefix test: it returns 0 only when the line starts with the
    // text.
    EXPECT_EQ(lines[0].rfind("ZeltaUpdater " ZELTA_VERSION_TEXT ", ", 0), 0u) << lines[0];
    EXPECT_EQ(lines[1].rfind("Zelta module: 127.0.0.1:", 0), 0u) << lines[1];
    EXPECT_EQ(lines[2].rfind("Firmware file: ", 0), 0u) << lines[2];
    // The three header lines carry values that differ between runs, so only their prefixes are
    // checked before they are dropped.
    lines.erase(lines.begin(), lines.begin() + 3);
    EXPECT_EQ(lines, expected);

    // Frame lines of the requests around the data transfer, none of the data chunks.
    const std::vector<std::string> sent = SentFrames(LogPath());
    // Each of these request frames must appear among the sent frame lines; the message names the
    // request.
    EXPECT_TRUE(Contains(sent, "FE,00,01,05,FF")) << "reset flash";
    EXPECT_TRUE(Contains(sent, "FE,00,05,08,00,10,00,00,FF")) << "flash offset";
    EXPECT_TRUE(Contains(sent, "FE,00,01,04,FF")) << "start flash";
    EXPECT_TRUE(Contains(sent, "FE,00,01,06,FF")) << "flash status";
    for (const std::string& frame : sent) {
        // A loader frame FE <length> 03 ...; a UECP frame has FE 00 00 <sequence>.
        const bool chunk =
            frame.size() > 11 && frame.substr(9, 2) == "03" && frame.substr(3, 6) != "00,00,";
        EXPECT_FALSE(chunk) << frame;
    }

    EXPECT_TRUE(run->HasProgress("Zelta firmware update", kProgressUpdateStepTitle));
    EXPECT_TRUE(run->HasProgress("Updateloader version: 2.03", kProgressUpdateDetail));
    EXPECT_TRUE(run->HasProgress("Flashing in progress (can take up to several minutes)...",
                                 kProgressUpdateStatus));
    // An empty detail text must also have been posted.
    EXPECT_TRUE(run->HasProgress("", kProgressUpdateDetail));
    // The run must have reported exactly three polls, numbered 1, 2 and 3.
    EXPECT_EQ(run->polls, (std::vector<int>{1, 2, 3}));
}

// --- Loader found running, downgrade ----------------------------------------------------------

class UpdateRunLoader : public RunFixture {};

TEST_F(UpdateRunLoader, LoaderRunningAtTheQueryGoesStraightToTheUpdate) {
    // The simulator starts in its loader, so the query finds the loader instead of the
    // application.
    options.mode = ModuleMode::Loader;
    StartSim();
    const std::string firmware = FirmwareImageBytes("01.50", "7.4.2", "", 900);
    MakeRun(WriteFirmware(firmware), false);

    ASSERT_TRUE(run->engine.StartQuery());
    // Waits only for the query's result, not for the whole run, so the loader check can be started
    // by hand.
    ASSERT_TRUE(ProcessEventsUntil([this] { return !run->queries.empty(); }, kRunTimeoutMs));
    EXPECT_EQ(run->queries[0].first, kQueryLoaderRunning);
    EXPECT_TRUE(run->engine.DeviceReady());
    EXPECT_TRUE(run->engine.LoaderWasRunning());
    EXPECT_EQ(run->engine.CurrentFirmwareVersion(), "???");
    EXPECT_EQ(run->engine.Device().typeName, "???");
    EXPECT_EQ(run->engine.Device().serialNumber, "???");
    EXPECT_EQ(run->engine.LoaderVersion(), "2.03");

    // The check posts its result at once, without a worker.
    run->ended = false;
    ASSERT_TRUE(run->engine.StartLoaderCheck());
    EXPECT_FALSE(run->engine.WorkerRunning());
    ASSERT_TRUE(WaitForEnd());
    ASSERT_EQ(run->loaderChecks.size(), 1u);
    EXPECT_EQ(run->loaderChecks[0],
              std::make_pair(UpdateResult{kUpdateOk}, LoaderCheckOutcome::Proceed));
    EXPECT_EQ(run->updates, std::vector<UpdateResult>{kUpdateOk});
    ExpectFlashed(*sim, {{kApplicationOffset, Bytes(firmware)}});
    // Only the restart after flashing happens, since the run never had to start the loader.
    EXPECT_EQ(sim->State().restarts, 1);
    // No received request may contain the byte sequence whose presence the message reports as the
    // loader being started again.
    for (const std::string& line : sim->Trace().Lines("rx")) {
        EXPECT_EQ(line.find("2D 03 4E 53 03"), std::string::npos) << "loader started again";
    }
}

TEST_F(UpdateRunLoader, FamilyMarkedFirmwareStopsAnUnattendedRunAtTheQuery) {
    // The family of a module found in its loader is not read, so no family marker is known to
    // fit: the warning says the family could not be read.
    struct Case {
        const char* device;
        const char* warning;
    } cases[] = {{"BRN", "IDS_FAMILY_NOT_READ"}, {"PLM", "IDS_FAMILY_NOT_READ"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.device);
        options.mode = ModuleMode::Loader;
        StartSim();
        MakeRun(WriteFirmware(FirmwareImageBytes("01.50", "7.4.2", c.device, 100)));
        ASSERT_TRUE(RunToEnd());
        EXPECT_EQ(run->queries.back().first, kQueryLoaderRunning);
        EXPECT_EQ(run->engine.FamilyWarningTextId(), c.warning);
        // The unattended run stops at the query without showing any page, and the device still
        // counts as ready.
        EXPECT_TRUE(run->pages.empty());
        EXPECT_TRUE(run->engine.DeviceReady());
        run.reset();
        sim.reset();
    }
}

TEST_F(UpdateRunLoader, DowngradeIsRefusedAndTheModuleRestartedIntoItsApplication) {
    StartSim();
    // A firmware with Net+OS 6.9.9 must be refused at the loader check as a downgrade.
    MakeRun(WriteFirmware(FirmwareImageBytes("01.50", "6.9.9", "BRN", 300)));
    ASSERT_TRUE(RunToEnd());
    ASSERT_EQ(run->loaderChecks.size(), 1u);
    EXPECT_EQ(run->loaderChecks[0],
              std::make_pair(UpdateResult{kUpdateOk}, LoaderCheckOutcome::DowngradeRefused));
    EXPECT_TRUE(run->updates.empty());
    // Only the check page is shown; no update starts and the connection is closed.
    EXPECT_EQ(run->pages, std::vector<RunPage>{RunPage::Check});
    EXPECT_FALSE(run->engine.ConnectionOpen());
    EXPECT_FALSE(run->engine.KeepLog());
    // The simulator counts two restarts by the end, and the module ends in its application with
    // nothing flashed.
    EXPECT_TRUE(sim->WaitFor(
        [](const ModuleState& s) { return s.mode == ModuleMode::Application && s.restarts == 2; },
        5000));
    EXPECT_TRUE(sim->State().flashed.empty());

    const std::vector<std::string> lines = TextLines(LogPath());
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2],
              "Downgrading the Zelta version to a version <3.0 is not possible.");
    EXPECT_EQ(lines.back(), "Updateloader: 2.03, Net+OS version of firmware: 6.9.9");
    run.reset();
    // A refused downgrade does not keep its log, so destroying the run deletes it.
    EXPECT_FALSE(std::filesystem::exists(LogPath()));
}

TEST_F(UpdateRunLoader, LoaderUpdateWaitsForNextAndCancelLeavesOnlyALoaderThisRunStarted) {
    struct Case {
        const char* name;
        ModuleMode mode;
        bool restarted;
    } cases[] = {{"switched by the run", ModuleMode::Application, true},
                 {"found running", ModuleMode::Loader, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        options.mode = c.mode;
        // Loader 1.05 with a 7.4.2 image needs a loader update, so the check stops at
        // LoaderUpdateNeeded without a page.
        options.loaderVersion = "01.05";
        StartSim();
        MakeRun(WriteFirmware(FirmwareImageBytes("01.50", "7.4.2", "", 300)), false);
        ASSERT_TRUE(run->engine.StartQuery());
        ASSERT_TRUE(ProcessEventsUntil([this] { return !run->queries.empty(); }, kRunTimeoutMs));
        run->ended = false;
        ASSERT_TRUE(run->engine.StartLoaderCheck());
        ASSERT_TRUE(WaitForEnd());
        ASSERT_EQ(run->loaderChecks.size(), 1u);
        EXPECT_EQ(run->loaderChecks[0].second, LoaderCheckOutcome::LoaderUpdateNeeded);
        EXPECT_TRUE(run->pages.empty());
        const std::vector<std::string> lines = TextLines(LogPath());
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(lines[lines.size() - 2], "Updateloader update needed");
        EXPECT_EQ(lines.back(), "Updateloader: 1.05, Net+OS version of firmware: 7.4.2");

        // The restart count before cancelling. A cancel adds one restart only when this run itself
        // switched the module into its loader.
        const int restarts = sim->State().restarts;
        // The result says whether the cancel restarts the module. A loader that was already
        // running when the run began is left as it is.
        EXPECT_EQ(run->engine.LeaveLoaderOnCancel(), c.restarted);
        const ModuleMode after = c.restarted ? ModuleMode::Application : ModuleMode::Loader;
        EXPECT_TRUE(sim->WaitFor(
            [&](const ModuleState& s) {
                // Waits until the module reaches the mode and restart count the cancel implies.
                return s.mode == after && s.restarts == restarts + (c.restarted ? 1 : 0);
            },
            5000));
        run.reset();
        sim.reset();
    }
}

// --- Identification ---------------------------------------------------------------------------

class UpdateRunQuery : public RunFixture {};

TEST_F(UpdateRunQuery, IdentifiesTheHostDevice) {
    struct Case {
        const char* name;
        HostFamily family;
        // The fields below are the type name, serial number and family code the run must read for
        // each host family.
        bool ackless; // the BRN requests go unacknowledged
        const char* typeName;
        const char* serialNumber;
        int familyCode;
        int accepts; // connections the module saw
    } cases[] = {
        {"BRN", HostFamily::Brn, false, "BRN MPX", kSerialNumber, 1, 1},
        {"Wenlo", HostFamily::Wenlo, false, "RSK Basic", kSerialNumber, 2, 1},
        {"FND", HostFamily::Fnd, false, "FND", kSerialNumber, 3, 1},
        {"unknown family", HostFamily::None, false, "???", "???", 0, 1},
        {"no acknowledgement", HostFamily::Brn, true, "???", "???", 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        options.host.family = c.family;
        options.host.brnType = 0x22;
        options.host.typeName = "RSK Basic";
        options.faults.commands.clear();
        if (c.ackless) {
            options.faults.commands.push_back(Fault(SimFaultKind::Ignore, "QB"));
        }
        StartSim();
        MakeRun(DefaultFirmware(), false);
        ASSERT_TRUE(RunToEnd());
        ASSERT_EQ(run->queries.size(), 1u);
        EXPECT_EQ(run->queries[0].first, kQueryApplicationRunning);
        EXPECT_TRUE(run->engine.DeviceReady());
        EXPECT_FALSE(run->engine.LoaderWasRunning());
        EXPECT_EQ(run->engine.CurrentFirmwareVersion(), "1.40");
        EXPECT_EQ(run->engine.Device().typeName, c.typeName);
        EXPECT_EQ(run->engine.Device().serialNumber, c.serialNumber);
        EXPECT_EQ(run->engine.Device().familyCode, c.familyCode);
        // The firmware is built for BRN devices.
        EXPECT_EQ(run->engine.FamilyWarningTextId().empty(), c.familyCode == 1);
        EXPECT_TRUE(run->HasProgress("Getting device type...", kProgressInfoStatus));
        EXPECT_TRUE(run->pages.empty());
        EXPECT_EQ(sim->Trace().Lines("accept").size(), static_cast<size_t>(c.accepts));
        // After a query alone the connection is still open for the next step.
        EXPECT_TRUE(run->engine.ConnectionOpen());
        run.reset();
        sim.reset();
    }
}

TEST_F(UpdateRunQuery, AnUnattendedRunStopsAtAFamilyMismatch) {
    options.host.family = HostFamily::Wenlo;
    StartSim();
    MakeRun(DefaultFirmware());
    ASSERT_TRUE(RunToEnd());
    EXPECT_EQ(run->queries.back().first, kQueryApplicationRunning);
    // A Wenlo host with a BRN firmware gets a family warning, and the unattended run stops without
    // a page.
    EXPECT_EQ(run->engine.FamilyWarningTextId(), "IDS_FLASHING_DECODER_DEVICE_ENCODER");
    EXPECT_TRUE(run->pages.empty());
}

TEST_F(UpdateRunQuery, AsksForTheFirmwareFileOnlyWithoutOne) {
    struct Case {
        const char* name;
        bool answered;
        FirmwareChoice choice;
    } cases[] = {{"chosen", true, FirmwareChoice::Inspected},
                 {"cancelled", false, FirmwareChoice::Cancelled}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir other;
        const std::string path =
            other.Write("update_v04_10.bin", FirmwareImageBytes("04.10", "7.4.2", "PLM", 50));
        // The run is built without a firmware path, so ChooseFirmwareFile has to ask for one.
        HeadlessRun asking("", false);
        asking.engine.SetProgramDirectory(dir.Path());
        if (c.answered) {
            asking.answer = path;
        }
        EXPECT_EQ(asking.engine.ChooseFirmwareFile(), c.choice);
        // The question is asked once and offers the program directory set just above.
        EXPECT_EQ(asking.asked, std::vector<std::string>{dir.Path()});
        // A file chosen through the question does not count as given.
        EXPECT_FALSE(asking.engine.FirmwareGiven());
        if (c.answered) {
            EXPECT_EQ(asking.engine.FirmwarePath(), path);
            // The version text drops the leading zero of "04.10" and adds the file name in
            // brackets.
            EXPECT_EQ(asking.engine.FirmwareVersion(), "4.10 (update_v04_10.bin)");
            EXPECT_EQ(asking.engine.NetOsVersion(), "7.4.2");
            // The file's PLM marker is read as the Wenlo family.
            EXPECT_EQ(asking.engine.FirmwareDeviceType(), kFirmwareFamilyWenlo);
        }
    }
}

// --- MAC address ------------------------------------------------------------------------------

TEST_F(RunFixture, RepairsALostMacAddressFromTheTable) {
    enum Table { Listed, Unlisted };
    enum Hook { NoHook, ResetAfterMacWrite, DropSerialRequestAfterFlash };
    struct Case {
        const char* name;
        HostFamily family;
        const char* device; // the firmware's family marker
        const char* version;
        Table table;
        std::vector<SimCommandFault> faults;
        Hook hook;
        UpdateResult result;
        bool written;
    } cases[] = {
        {"BRN", HostFamily::Brn, "BRN", "01.50", Listed, {}, NoHook, kUpdateMacCorrected, true},
        {"Wenlo", HostFamily::Wenlo, "PLM", "01.50", Listed, {}, NoHook, kUpdateMacCorrected, true},
        {"firmware too old",
         HostFamily::Brn,
         "BRN",
         "01.39",
         Listed,
         {},
         NoHook,
         kUpdateMacFirmwareTooOld,
         false},
        {"FND serial number",
         HostFamily::Fnd,
         "",
         "01.50",
         Listed,
         {},
         NoHook,
         kUpdateMacSerialNumberError,
         false},
        {"BRN serial number unanswered",
         HostFamily::Brn,
         "BRN",
         "01.50",
         Listed,
         {},
         DropSerialRequestAfterFlash,
         kUpdateMacSerialNumberError,
         false},
        {"not in the table",
         HostFamily::Brn,
         "BRN",
         "01.50",
         Unlisted,
         {},
         NoHook,
         kUpdateMacNotFound,
         false},
        {"write refused",
         HostFamily::Brn,
         "BRN",
         "01.50",
         Listed,
         {Fault(SimFaultKind::Nack, "NS:05", 1)},
         NoHook,
         kUpdateMacSettingError,
         false},
        {"reboot fails",
         HostFamily::Brn,
         "BRN",
         "01.50",
         Listed,
         {},
         ResetAfterMacWrite,
         kUpdateMacRebootError,
         true},
        {"MAC query fails",
         HostFamily::Brn,
         "BRN",
         "01.50",
         Listed,
         {Fault(SimFaultKind::Ignore, "NS:04")},
         NoHook,
         kUpdateOk,
         false},
    };
    // The MAC in the table line written below. The module holds it at the end only when the write
    // went through.
    const MacAddress listed = {0x02, 0x10, 0x20, 0x30, 0x40, 0x50};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each line of the table is "serial , MAC" with CRLF. An Unlisted case uses another
        // serial, so the lookup finds no entry.
        dir.Write("sn_mac.txt", std::string(c.table == Listed ? kSerialNumber : "0099999999") +
                                    " , 02:10:20:30:40:50\r\n");
        options.host.family = c.family;
        // The module reports its MAC as lost, so every case runs the repair after flashing.
        options.host.macLost = true;
        options.faults.commands = c.faults;
        hook.reset();
        if (c.hook == ResetAfterMacWrite) {
            hook = std::make_unique<ResetAfterModuleCommand>(0x05);
        } else if (c.hook == DropSerialRequestAfterFlash) {
            // The query reads three BRN parameters; the fourth request is the MAC check's.
            hook = std::make_unique<DropRequest>("QB", 0x56, 4);
        }
        StartSim();
        MakeRun(WriteFirmware(FirmwareImageBytes(c.version, "7.4.2", c.device, 400)));
        ASSERT_TRUE(RunToEnd());
        ASSERT_EQ(run->updates, std::vector<UpdateResult>{c.result});
        EXPECT_TRUE(run->finished);
        EXPECT_EQ(sim->State().mac == listed, c.written);
        // Whether the result leaves the MAC uncorrected decides whether the log is kept and
        // whether its last line is the error text.
        const bool kept = MacLeftUncorrected(c.result);
        EXPECT_EQ(run->engine.KeepLog(), kept);

        const std::vector<std::string> lines = TextLines(LogPath());
        EXPECT_TRUE(Contains(lines, "Update operation successfully finished."));
        EXPECT_EQ(Contains(lines, "The MAC address was lost, but it was corrected."),
                  c.result == kUpdateMacCorrected);
        EXPECT_EQ(Contains(lines, "The MAC address is lost and couldn't get corrected."), kept);
        // The log names the table the serial number was looked up in.
        const bool lookedUp = c.result == kUpdateMacCorrected || c.result == kUpdateMacNotFound ||
                              c.result == kUpdateMacSettingError ||
                              c.result == kUpdateMacRebootError;
        EXPECT_EQ(Contains(lines, "MAC table: " + dir.File("sn_mac.txt")), lookedUp);
        if (kept) {
            EXPECT_EQ(lines.back(), UpdateRun::UpdateErrorText(c.result));
        }
        if (c.result == kUpdateMacCorrected) {
            // A corrected MAC leads to one more restart, for three in all.
            EXPECT_TRUE(sim->WaitFor([](const ModuleState& s) { return s.restarts == 3; }, 5000));
        }
        if (c.result == kUpdateMacSerialNumberError && c.family == HostFamily::Brn) {
            // Only a refusal as an unknown message makes the check ask a Wenlo device.
            for (const std::string& line : sim->Trace().Lines("rx")) {
                // No received request may contain this byte sequence.
                EXPECT_EQ(line.find("2D 03 52 53 7F"), std::string::npos) << line;
            }
        }
        run.reset();
        EXPECT_EQ(std::filesystem::exists(LogPath()), kept);
        sim.reset();
        // Each case writes a new log, and removing it keeps one case's lines out of the next.
        std::filesystem::remove(LogPath());
    }
}

// --- Failures ---------------------------------------------------------------------------------

enum class Stage { Query, LoaderCheck, Update };

// Declared ahead because FailureCase's setUp takes an UpdateRunFailure before the class is
// defined.
class UpdateRunFailure;

struct FailureCase {
    const char* name;
    Stage stage;
    // A query result or an update result, depending on the stage.
    int result;
    std::function<void(UpdateRunFailure&)> setUp;
};

class UpdateRunFailure : public RunFixture {
public:
    void Fail(const FailureCase& c);
    // Set by a case's setUp when no simulator should be started, so the run finds nobody at the
    // port.
    bool noModule = false;
};

// Runs one failure case and checks the stage's result and the log's closing lines. Whether the log
// file still exists after the run is destroyed must match KeepLog.
void UpdateRunFailure::Fail(const FailureCase& c) {
    const std::string firmware = DefaultFirmware();
    c.setUp(*this);
    if (!noModule) {
        StartSim();
    }
    MakeRun(firmware);
    ASSERT_TRUE(RunToEnd());
    EXPECT_FALSE(run->finished);
    // After a failed loader check or update the connection must be closed. After a failed query
    // this is not checked.
    if (c.stage != Stage::Query) {
        EXPECT_FALSE(run->engine.ConnectionOpen());
    }

    const std::vector<std::string> lines = TextLines(LogPath());
    ASSERT_GE(lines.size(), 2u);
    std::string errorLine = lines.back();
    std::string detail;
    switch (c.stage) {
    case Stage::Query:
        ASSERT_EQ(run->queries.size(), 1u);
        EXPECT_EQ(run->queries[0].first, c.result);
        EXPECT_FALSE(run->engine.DeviceReady());
        EXPECT_FALSE(run->queries[0].second.empty());
        // For a query failure the error line is second to last and the query's detail text is the
        // last line.
        errorLine = lines[lines.size() - 2];
        detail = run->queries[0].second;
        EXPECT_EQ(ErrorLineText(errorLine), c.result == kQueryConnectFailed
                                                ? "Could not connect to the Zelta module!"
                                                : "Communication problems with the Zelta module!");
        EXPECT_EQ(lines.back(), detail);
        break;
    case Stage::LoaderCheck:
        ASSERT_EQ(run->loaderChecks.size(), 1u);
        EXPECT_EQ(run->loaderChecks[0],
                  std::make_pair(UpdateResult{c.result}, LoaderCheckOutcome::Failed));
        EXPECT_TRUE(run->updates.empty());
        EXPECT_EQ(ErrorLineText(lines.back()), UpdateRun::UpdateErrorText(c.result));
        EXPECT_TRUE(run->engine.KeepLog());
        break;
    case Stage::Update: {
        ASSERT_EQ(run->updates.size(), 1u);
        EXPECT_EQ(run->updates[0], c.result);
        // Once erasing began, the last line says that the module waits in its loader.
        const bool erased = run->updateReports[0].erased;
        const size_t last = lines.size() - (erased ? 2 : 1);
        EXPECT_EQ(ErrorLineText(lines[last - 1]), "Update operation failed!");
        EXPECT_EQ(lines[last], run->engine.ResultText(c.result));
        if (erased) {
            EXPECT_EQ(
                lines.back(),
                "The module waits in its update loader; run the update again to complete it.");
        }
        EXPECT_TRUE(run->engine.KeepLog());
        break;
    }
    }
    // KeepLog is read before the run is destroyed, since the run object goes with reset.
    const bool kept = run->engine.KeepLog();
    run.reset();
    EXPECT_EQ(std::filesystem::exists(LogPath()), kept);
}

TEST_F(UpdateRunFailure, EachFailureEndsWithItsResultAndATimeStampedLine) {
    // Builds a setUp that makes the simulator ignore requests matching the selector.
    const auto ignore = [](const char* selector) {
        return [selector](UpdateRunFailure& f) {
            f.options.faults.commands = {Fault(SimFaultKind::Ignore, selector)};
        };
    };
    const FailureCase cases[] = {
        {"connection refused", Stage::Query, kQueryConnectFailed,
         [](UpdateRunFailure& f) {
             // A port nobody listens on any more.
             f.StartSim();
             // The simulator's port is freed, and noModule stops Fail from starting another one.
             f.sim.reset();
             f.noModule = true;
         }},
        {"status unanswered", Stage::Query, kQueryCommunicationFailed, ignore("NS:02")},
        {"loader version unanswered", Stage::LoaderCheck, kUpdateCommunicationProblems,
         ignore("loader:09")},
        {"loader start ignored", Stage::LoaderCheck, kUpdateLoaderNotRunning, ignore("NS:03")},
        {"loader never comes up", Stage::LoaderCheck, kUpdateCannotConnectLoader,
         [](UpdateRunFailure& f) { f.options.faults.stayAwayAfter = 1; }},
        {"connection lost before the data", Stage::Update, kUpdateSendingError,
         [](UpdateRunFailure& f) { f.hook = std::make_unique<ResetAfterLoaderCommand>(0x05); }},
        {"flash offset ignored: the old version stays", Stage::Update, kUpdateVersionMismatch,
         ignore("loader:08")},
        {"flash never ends", Stage::Update, kUpdateFlashEndTimeout,
         [](UpdateRunFailure& f) {
             // The flash never reports done and the run polls five times before giving up, so the
             // trace must show five faults.
             f.options.faults.flashNeverDone = true;
             f.timings.flashPollCount = 5;
         }},
        {"flash status unanswered", Stage::Update, kUpdateFlashEndError, ignore("loader:06")},
        {"restart refused", Stage::Update, kUpdateRestartError,
         [](UpdateRunFailure& f) {
             // The loader:07 request is refused once, and that refusal must end as
             // kUpdateRestartError.
             f.options.faults.commands = {Fault(SimFaultKind::Nack, "loader:07", 1)};
         }},
        {"application never comes up", Stage::Update, kUpdateCannotConnectBridge,
         [](UpdateRunFailure& f) { f.options.faults.stayAwayAfter = 2; }},
        {"restart request unacknowledged", Stage::Update, kUpdateLoaderRunningAfterFlash,
         ignore("loader:07")},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Options, noModule, timings and hook are reset for each case before SetUp, so no fault
        // carries over.
        options = SimOptions{};
        noModule = false;
        SetUp();
        timings = FastTimings();
        hook.reset();
        Fail(c);
        if (c.result == kUpdateFlashEndTimeout) {
            EXPECT_EQ(sim->Trace().Lines("fault flash-never-done").size(), 5u);
        }
        sim.reset();
        std::filesystem::remove(LogPath());
    }
}

// --- Lifetime ---------------------------------------------------------------------------------

TEST_F(RunFixture, DestroyingTheRunStopsItsWorker) {
    // A one-minute poll pause. Destroying the run must not wait it out.
    timings.flashPollInterval = WorkflowTimings::Ms(60000);
    StartSim();
    MakeRun(DefaultFirmware());
    ASSERT_TRUE(run->engine.StartQuery());
    // Waits until the module has started flashing and the update is running, so the worker sits in
    // its poll pause.
    ASSERT_TRUE(ProcessEventsUntil(
        [this] { return !sim->Trace().Lines("flash").empty() && run->engine.UpdateRunning(); },
        kRunTimeoutMs));
    Stopwatch watch;
    // Destroying the run has to stop its worker within 30 s, well under the minute-long pause.
    run.reset();
    // The poll pause alone would last a minute.
    EXPECT_LT(watch.Elapsed(), 30000u);
}

} // namespace

namespace {

// A run as an operator would see it: the program's own pauses and a module that takes a second
// to restart. Takes about half a minute; run it with --gtest_also_run_disabled_tests.
TEST_F(RunFixture, DISABLED_LoaderReplacementWithTheProgramsPauses) {
    // Default options and WorkflowTimings keep the program's own pauses, with 3000 ms read and
    // send time-outs.
    options = SimOptions{};
    options.port = 0;
    options.loaderVersion = "01.05";
    options.nextLoaderVersions = {"01.50", "02.03"};
    timings = WorkflowTimings{};
    params.readTimeout = 3000;
    params.sendTimeout = 3000;
    StartSim();
    MakeRun(DefaultFirmware());
    Stopwatch watch;
    ASSERT_TRUE(RunToEnd());
    std::printf("run took %u ms\n", watch.Elapsed());
    EXPECT_EQ(run->updates, std::vector<UpdateResult>{kUpdateOk});
    // Two loader images and the firmware were flashed, and the loader ends at the last version in
    // nextLoaderVersions.
    EXPECT_EQ(sim->State().flashed.size(), 3u);
    EXPECT_EQ(sim->State().loaderVersion, "02.03");
}

} // namespace
