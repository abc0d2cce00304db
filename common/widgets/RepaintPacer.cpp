// SPDX-License-Identifier: MIT
#include "common/widgets/RepaintPacer.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <utility>
#include <vector>

namespace {
// A 60 Hz frame, rounded up: 16 ms would let 62 through in a second.
constexpr int DisplayFrameMs = 17;
} // namespace

// The frame all pacers share, owned by the application.
class RepaintPacer::Frame : public QObject {
public:
    // The application's frame, made at first use.
    static Frame *Get()
    {
        if (!Current())
            Current() = new Frame(QCoreApplication::instance());
        return Current();
    }
    // Gone with the application, or never made.
    static QPointer<Frame> &Current()
    {
        static QPointer<Frame> frame;
        return frame;
    }

    bool Running() const { return timer_.isActive(); }
    void Start() { timer_.start(); }
    void Wait(RepaintPacer *pacer) { waiting_.push_back(pacer); }
    void Forget(RepaintPacer *pacer)
    {
        waiting_.erase(std::remove(waiting_.begin(), waiting_.end(), pacer), waiting_.end());
    }

private:
    explicit Frame(QObject *parent) : QObject(parent)
    {
        timer_.setSingleShot(true);
        timer_.setInterval(DisplayFrameMs);
        connect(&timer_, &QTimer::timeout, this, [this] { end(); });
    }

    void end()
    {
        if (waiting_.empty())
            return;
        // Changes made while these show wait for the next frame.
        const std::vector<RepaintPacer *> due = std::exchange(waiting_, {});
        timer_.start();
        for (RepaintPacer *pacer : due) {
            pacer->pending_ = false;
            pacer->show_(); // the latest state
        }
    }

    QTimer timer_;
    std::vector<RepaintPacer *> waiting_;
};

RepaintPacer::RepaintPacer(QObject *parent, std::function<void()> show)
    : QObject(parent)
    , show_(std::move(show))
{
}

RepaintPacer::~RepaintPacer()
{
    if (Frame *frame = Frame::Current(); frame && pending_)
        frame->Forget(this);
}

bool RepaintPacer::FrameRunning()
{
    const Frame *frame = Frame::Current();
    return frame && frame->Running();
}

void RepaintPacer::Changed()
{
    Frame *frame = Frame::Get();
    if (frame->Running()) {
        if (!pending_) {
            pending_ = true;
            frame->Wait(this);
        }
        return;
    }
    show_();
    frame->Start();
}
