#include "platform/ui/ScreenPlacement.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>

namespace qv {

namespace {

// The start of a span of length size within [low, low + room): where it is when it fits there,
// else the least move that brings it inside; size is at most room.
int FitSpan(int start, int size, int low, int room) {
    return std::clamp(start, low, low + room - size);
}

}  // namespace

QRect FitWithin(const QRect& frame, const QRect& available) {
    if (available.isEmpty()) {
        return frame;
    }
    const int width = std::min(frame.width(), available.width());
    const int height = std::min(frame.height(), available.height());
    return QRect(FitSpan(frame.x(), width, available.x(), available.width()),
                 FitSpan(frame.y(), height, available.y(), available.height()), width, height);
}

QRect AvailableAreaFor(const QRect& frame) {
    const QScreen* best = QGuiApplication::screenAt(frame.center());
    if (best == nullptr) {
        long long most = 0;
        for (const QScreen* screen : QGuiApplication::screens()) {
            const QRect shared = screen->geometry().intersected(frame);
            const long long area = static_cast<long long>(shared.width()) * shared.height();
            if (area > most) {
                most = area;
                best = screen;
            }
        }
    }
    if (best == nullptr) {
        best = QGuiApplication::primaryScreen();
    }
    return best != nullptr ? best->availableGeometry() : QRect();
}

}  // namespace qv
