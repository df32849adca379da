/*
 * Funnels whatever an event handler raises into one process-wide handler pointer. PostEvent queues
 * a call that later runs through DeliverEvent, whose catch blocks pass the error to
 * ReportEventError. Both of these and the installed handler are noexcept, so an exception raised
 * while reporting ends the program.
 */
#include "platform/ui/EventDelivery.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <atomic>
#include <cstdio>

#include "platform/core/Exceptions.h"
#include "platform/core/Words.h"

namespace qv {

namespace {

std::atomic<EventErrorHandler> installedHandler{nullptr};

}  // namespace

void SetEventErrorHandler(EventErrorHandler handler) noexcept {
    installedHandler.store(handler);
}

void ReportEventError(const std::exception& error) noexcept {
    if (const EventErrorHandler handler = installedHandler.load()) {
        handler(error);
        return;
    }
    if (dynamic_cast<const EAbort*>(&error) == nullptr) {
        std::fprintf(stderr, "%s\n", error.what());
    }
}

void DeliverEvent(const std::function<void()>& handler) noexcept {
    try {
        handler();
    } catch (const std::exception& error) {
        ReportEventError(error);
    } catch (...) {
        // A thrown object not derived from std::exception has no what() to read, so a generic
        // Exception stands in.
        ReportEventError(Exception(words::UnknownError()));
    }
}

void PostEvent(std::function<void()> handler) {
    QCoreApplication* application = QCoreApplication::instance();
    if (application == nullptr) {
        return;
    }
    QMetaObject::invokeMethod(
        application, [handler = std::move(handler)] { DeliverEvent(handler); },
        Qt::QueuedConnection);
}

}  // namespace qv
