// The open-files limit: raised from a lowered soft limit to the hard one, and reported as it is.
#include "untFileLimit.h"

#include <QTest>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>

class tst_untFileLimit : public QObject {
    Q_OBJECT

    rlimit FAtStart{};

    static rlimit Current() {
        rlimit lim{};
        getrlimit(RLIMIT_NOFILE, &lim);
        return lim;
    }

private slots:
    void initTestCase() { QCOMPARE(getrlimit(RLIMIT_NOFILE, &FAtStart), 0); }
    void cleanup() { setrlimit(RLIMIT_NOFILE, &FAtStart); }

    void aLoweredSoftLimitIsRaisedToTheHardOne_data() {
        QTest::addColumn<int>("soft");
        QTest::newRow("64") << 64;
        QTest::newRow("the usual 1024") << 1024;
        QTest::newRow("already at the hard limit") << -1;
    }
    void aLoweredSoftLimitIsRaisedToTheHardOne() {
        QFETCH(int, soft);
        const rlim_t hard = FAtStart.rlim_max;
        if (soft >= 0 && rlim_t(soft) >= hard)
            QSKIP("the hard limit is below this soft limit");
        rlimit lowered{soft < 0 ? hard : rlim_t(soft), hard};
        QCOMPARE(setrlimit(RLIMIT_NOFILE, &lowered), 0);
        QCOMPARE(OpenFilesLimit(), soft < 0 ? int(std::min<rlim_t>(hard, INT_MAX)) : soft);

        const int got = RaiseOpenFilesLimit();
        const rlimit now = Current();
        QCOMPARE(now.rlim_max, hard); // the hard limit is never touched
        QCOMPARE(now.rlim_cur, hard);
        QCOMPARE(got, int(std::min<rlim_t>(hard, INT_MAX)));
        QCOMPARE(OpenFilesLimit(), got);
    }

    // A soft limit that cannot rise (hard limit lowered too, as an unprivileged process cannot
    // undo) is reported as it is, not as the hoped-for value.
    void aSoftLimitThatCannotRiseIsReportedAsItIs() {
        if (FAtStart.rlim_max < 200)
            QSKIP("hard limit too low");
        // In a child, since lowering the hard limit cannot be undone without privileges.
        const pid_t pid = fork();
        QVERIFY(pid >= 0);
        if (pid == 0) {
            rlimit lowered{100, 100};
            if (setrlimit(RLIMIT_NOFILE, &lowered) != 0)
                _exit(10);
            const int got = RaiseOpenFilesLimit();
            _exit(got == 100 && OpenFilesLimit() == 100 ? 0 : 11);
        }
        int status = 0;
        QCOMPARE(waitpid(pid, &status, 0), pid);
        QVERIFY(WIFEXITED(status));
        QCOMPARE(WEXITSTATUS(status), 0);
    }
};

QTEST_GUILESS_MAIN(tst_untFileLimit)
#include "tst_untFileLimit.moc"
