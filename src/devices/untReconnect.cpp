#include "untReconnect.h"

#include <QRandomGenerator>
#include <QTimer>

#include <algorithm>
#include <cmath>

TReconnectBackoff::TReconnectBackoff(TRandom ARandom) : FRandom(std::move(ARandom)) {
    if (!FRandom)
        FRandom = [] { return QRandomGenerator::global()->generateDouble(); };
}

int TReconnectBackoff::BaseDelayMs(int AAttempt) {
    const int last = int(StepsMs.size()) - 1;
    return StepsMs[size_t(std::clamp(AAttempt, 0, last))];
}

int TReconnectBackoff::Spread(int ABaseMs, double ARandom) {
    const double r = std::clamp(ARandom, 0.0, 1.0);
    // Maps [0, 1) onto [base - 20 %, base + 20 %].
    return int(std::lround(ABaseMs * (1.0 - Jitter + 2.0 * Jitter * r)));
}

int TReconnectBackoff::NextDelayMs() {
    const int base = BaseDelayMs(FAttempts);
    if (FAttempts < int(StepsMs.size()))
        ++FAttempts;
    return Spread(base, FRandom());
}

TTimerRetryScheduler::TTimerRetryScheduler(QObject* AOwner) : FTimer(new QTimer(AOwner)) {
    FTimer->setSingleShot(true);
    // Coarse timers may fire up to 5 % late, which is well inside the spread and lets the
    // system batch the wake-ups of many waiting boards.
    FTimer->setTimerType(Qt::CoarseTimer);
    QObject::connect(FTimer, &QTimer::timeout, FTimer, [this] {
        if (auto fire = std::exchange(FFire, {}))
            fire();
    });
}

TTimerRetryScheduler::~TTimerRetryScheduler() {
    FTimer->stop();
    delete FTimer;
}

void TTimerRetryScheduler::Start(int AMs, std::function<void()> AFire) {
    FFire = std::move(AFire);
    FTimer->start(std::max(0, AMs));
}

void TTimerRetryScheduler::Stop() {
    FTimer->stop();
    FFire = nullptr;
}

bool TTimerRetryScheduler::Pending() const {
    return FTimer->isActive();
}
