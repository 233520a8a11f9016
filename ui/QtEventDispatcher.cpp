#include "ui/QtEventDispatcher.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

#include <mutex>

namespace {

QEvent::Type RunEventType() {
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

class QtRunWaker : public QObject, public RunWaker {
public:
    explicit QtRunWaker(std::function<void()> receiver) : receiver_(std::move(receiver)) {}

    ~QtRunWaker() override {
        // Pending events are freed with the object, after this.
        std::lock_guard<std::mutex> lock(handover_);
    }

    void Wake() override {
        std::lock_guard<std::mutex> lock(handover_);
        QCoreApplication::postEvent(this, new QEvent(RunEventType()));
    }

protected:
    bool event(QEvent* e) override {
        { std::lock_guard<std::mutex> lock(handover_); }
        if (e->type() == RunEventType()) {
            if (receiver_) {
                receiver_();
            }
            return true;
        }
        return QObject::event(e);
    }

private:
    std::function<void()> receiver_;
    // Held while an event is made and posted, and taken before one is read: Qt's own hand-over
    // is invisible to thread checkers when Qt is not built with them.
    std::mutex handover_;
};

} // namespace

std::unique_ptr<RunWaker> QtEventDispatcher::CreateWaker(std::function<void()> receiver) {
    return std::make_unique<QtRunWaker>(std::move(receiver));
}
