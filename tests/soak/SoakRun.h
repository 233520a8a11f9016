#pragma once

#include "workflow/EventDispatcher.h"
#include "workflow/UpdateRun.h"

#include <optional>
#include <string>
#include <utility>

// An unattended run without widgets that moves on by itself as the wizard's pages do, and
// notes how it ended.
class SoakRun : public UpdateRunObserver {
public:
    SoakRun(std::string firmwarePath, EventDispatcher& dispatcher)
        : engine(std::move(firmwarePath), true, *this, dispatcher) {}

    std::optional<std::pair<QueryResult, std::string>> query;
    std::optional<std::pair<UpdateResult, LoaderCheckOutcome>> loaderCheck;
    std::optional<UpdateResult> update;
    bool finished = false; // OnFinished was called
    bool ended = false;    // no further step follows by itself
    int flashPolls = 0;

    // The engine; declared last, so that it goes before the records it reports to.
    UpdateRun engine;

protected:
    void OnQueryDone(const QueryReport& report) override {
        query.emplace(report.result, report.errorText);
        ended = true; // OnMoveTo clears it when the run goes on
    }
    void OnLoaderCheckDone(const LoaderCheckReport& report) override {
        loaderCheck.emplace(report.result, report.outcome);
        ended = UpdateRun::EndsRun(report.outcome);
    }
    void OnUpdateDone(const UpdateReport& report) override {
        update = report.result;
        ended = true;
    }
    void OnFlashPoll(int poll, int /*maxPolls*/) override { flashPolls = poll; }
    void OnMoveTo(RunPage page) override {
        ended = false;
        if (page == RunPage::Check) {
            engine.StartLoaderCheck();
        } else if (page == RunPage::Update) {
            engine.StartUpdate();
        }
    }
    void OnFinished() override { finished = true; }
};
