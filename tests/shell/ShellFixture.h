// Shared pieces of the window tests: a message service that records what the window says and
// answers its questions from a queue, and an environment that keeps every search on loopback and
// every file in a temporary folder.
#pragma once

#include "frmMain.h"
#include "untCloudRunner.h"
#include "untDevicePage.h"
#include "untIni.h"
#include "untLang.h"
#include "untMainEnv.h"
#include "untPopupHost.h"
#include "untProgressOverlay.h"
#include "untShellBoxes.h"

#include <QStringList>
#include <QTemporaryDir>
#if __has_include(<QTest>)
#include <QTest>
#endif

#include <deque>
#include <memory>
#include <optional>

class TRecordingMessages : public TMessageService {
public:
    struct TInput {
        QString Caption;
        QString Prompt;
        QString Initial;
        bool Masked = false;
    };

    void ShowMessage(QWidget*, const QString& text) override { Messages << text; }
    bool Confirm(QWidget*, const QString& text) override {
        Messages << text;
        if (ConfirmAnswers.empty())
            return false;
        const bool yes = ConfirmAnswers.front();
        ConfirmAnswers.pop_front();
        return yes;
    }
    std::optional<QString> InputQuery(QWidget*, const QString& caption, const QString& prompt,
                                      const QString& initial, bool masked) override {
        Inputs.push_back({caption, prompt, initial, masked});
        if (InputAnswers.empty())
            return std::nullopt;
        const QString answer = InputAnswers.front();
        InputAnswers.pop_front();
        if (answer.isNull())
            return std::nullopt;
        return answer;
    }

    bool OpenUrl(QWidget*, const QUrl& url) override {
        Opened << url;
        return true;
    }
    QString OpenImageFile(QWidget*, const QString& filter) override {
        FileFilters << filter;
        if (FileAnswers.empty())
            return {};
        const QString answer = FileAnswers.front();
        FileAnswers.pop_front();
        return answer;
    }

    QStringList Messages;
    QList<QUrl> Opened; // web addresses the window asked the browser to open
    std::vector<TInput> Inputs;
    // Answers to input boxes in order; a null text is Cancel, an empty one an empty answer.
    std::deque<QString> InputAnswers;
    std::deque<bool> ConfirmAnswers;
    // Files chosen in the picture file dialog, in order; none left is Cancel.
    std::deque<QString> FileAnswers;
    QStringList FileFilters;
};

// A loopback environment in `folder`: the search goes to this computer only, slides and search
// windows are short, and a fixed machine key stands in for the network adapter's.
inline TMainEnv LoopbackEnv(const QString& folder, const std::shared_ptr<TRecordingMessages>& messages) {
    TMainEnv env;
    env.SettingsFolder = folder;
    env.MachineKey = QStringLiteral("0123456789AB");
    env.SearchBroadcast = QHostAddress(QHostAddress::LocalHost);
    env.SearchPort = quint16(0);
    env.RouterBroadcast = QHostAddress(QHostAddress::LocalHost);
    env.RouterPort = 0;
    env.CloudServer = QStringLiteral("http://127.0.0.1:9");
    env.SlideMs = 20;
    env.SearchWindowMs = 150;
    env.RedMs = 300;
    env.RedCloseMs = 100;
    env.Messages = messages;
    return env;
}

template <typename T = QWidget> T* Find(const QWidget* root, const QString& name) {
    return root->findChild<T*>(name);
}

#if __has_include(<QTest>)
// Clicks the named control as the pointer does; false (and nothing clicked) when it is missing,
// hidden or disabled.
inline bool Click(const QWidget* root, const QString& name) {
    auto* w = root->findChild<QWidget*>(name);
    if (!w || !w->isVisible() || !w->isEnabled())
        return false;
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
    return true;
}

// Waits until the window's cloud action, if one runs, has ended.
inline bool CloudIdle(const Tfrm_Main& w, int ms = 15000) {
    return QTest::qWaitFor([&w] { return !w.CloudRunner()->Busy(); }, ms);
}
#endif
