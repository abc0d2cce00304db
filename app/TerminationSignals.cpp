// SPDX-License-Identifier: MIT
#include "app/TerminationSignals.h"

#include "app/ErrorBox.h"
#include "common/AppError.h"

#include <QApplication>
#include <QDialog>
#include <QSocketNotifier>
#include <QWidget>

#include <ostream>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
// One pair per process: the handler can reach nothing else.
int wakeSockets[2] = {-1, -1};
struct sigaction previous[std::size(kSignals)];

void wakeEventLoop(int)
{
    const int savedErrno = errno;
    const char byte = 1;
    // A full socket already holds a wake-up; nothing is lost by dropping this one.
    [[maybe_unused]] const ssize_t written = ::write(wakeSockets[0], &byte, 1);
    errno = savedErrno;
}

} // namespace

TerminationSignals::TerminationSignals(QWidget &window) : TerminationSignals()
{
    Watch(window);
}

TerminationSignals::TerminationSignals()
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, wakeSockets) != 0)
        throw AppError(std::string("Cannot watch for termination signals. ") + std::strerror(errno));
    notifier_ = new QSocketNotifier(wakeSockets[1], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &TerminationSignals::closeWindow);
    struct sigaction action {};
    action.sa_handler = wakeEventLoop;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < std::size(kSignals); ++i)
        ::sigaction(kSignals[i], &action, &previous[i]);
}

TerminationSignals::~TerminationSignals()
{
    for (std::size_t i = 0; i < std::size(kSignals); ++i)
        ::sigaction(kSignals[i], &previous[i], nullptr);
    delete notifier_;
    ::close(wakeSockets[0]);
    ::close(wakeSockets[1]);
    wakeSockets[0] = wakeSockets[1] = -1;
}

void TerminationSignals::Watch(QWidget &window)
{
    window_ = &window;
    if (pending_) {
        pending_ = false;
        QMetaObject::invokeMethod(this, &TerminationSignals::closeWindow, Qt::QueuedConnection);
    }
}

void TerminationSignals::StopWatching()
{
    window_ = nullptr;
    pending_ = false;
}

void TerminationSignals::closeWindow()
{
    char bytes[64];
    while (::read(wakeSockets[1], bytes, sizeof bytes) > 0) {}
    ending_ = true;
    // A box waiting for OK runs an event loop of its own; ending it lets the
    // code that opened it go on to the end.
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        auto *dialog = qobject_cast<QDialog *>(widget);
        if (dialog && dialog->isVisible() && dialog->isModal())
            dialog->reject();
    }
    if (window_)
        window_->close();
    else
        pending_ = true;
}

SignalAwareSink::SignalAwareSink(const TerminationSignals &signalsSeen, MessageSink &boxes,
                                 std::ostream &stream)
    : signalsSeen_(signalsSeen)
    , boxes_(boxes)
    , stream_(stream)
{
}

void SignalAwareSink::ShowMessage(const std::string &text)
{
    if (signalsSeen_.Ending())
        stream_ << ApplicationTitle << ": " << text << std::endl;
    else
        boxes_.ShowMessage(text);
}

void SignalAwareSink::ShowError(const std::string &text)
{
    if (signalsSeen_.Ending())
        stream_ << ApplicationTitle << ": " << errorBoxText(text) << std::endl;
    else
        boxes_.ShowError(text);
}
