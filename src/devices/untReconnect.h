// When a board that was online is lost it is tried again, first soon, then at a steady pace:
// 1 s, 2 s, 4 s, then every 8 s. Each delay is spread by up to 20 % either way, so that hundreds
// of boards lost together (a switch rebooting, the relay restarting) do not all come back in the
// same instant. The scheduler is replaceable so that tests run the schedule on their own clock.
#pragma once

#include <QObject>

#include <array>
#include <functional>
#include <memory>

class QTimer;

class TReconnectBackoff {
public:
    // Uniform in [0, 1).
    using TRandom = std::function<double()>;

    static constexpr std::array<int, 4> StepsMs{1000, 2000, 4000, 8000};
    static constexpr double Jitter = 0.2;
    static constexpr int CapMs = StepsMs.back();

    explicit TReconnectBackoff(TRandom ARandom = {});

    // The delay before the next attempt, counting it.
    int NextDelayMs();
    // After a success or an action of the user's: the next delay is the first step again.
    void Reset() { FAttempts = 0; }
    // Straight to the steady pace (a board that had to be cut off is not asked again soon).
    void JumpToCap() { FAttempts = int(StepsMs.size()) - 1; }
    int Attempts() const { return FAttempts; }

    // The delay of attempt n (from 0) before the spread.
    static int BaseDelayMs(int AAttempt);
    // The delay with the spread applied for a random value in [0, 1).
    static int Spread(int ABaseMs, double ARandom);

private:
    TRandom FRandom;
    int FAttempts = 0;
};

// Runs one pending retry at a time.
class TRetryScheduler {
public:
    virtual ~TRetryScheduler() = default;
    // Replaces any pending retry.
    virtual void Start(int AMs, std::function<void()> AFire) = 0;
    virtual void Stop() = 0;
    virtual bool Pending() const = 0;
};

// The scheduler of the running program: a single-shot timer on the owner's event loop.
class TTimerRetryScheduler : public TRetryScheduler {
public:
    explicit TTimerRetryScheduler(QObject* AOwner);
    ~TTimerRetryScheduler() override;
    void Start(int AMs, std::function<void()> AFire) override;
    void Stop() override;
    bool Pending() const override;

private:
    QTimer* FTimer;
    std::function<void()> FFire;
};
