// TRelabel: the texts of a window's controls, kept by their English form. A control registered
// here shows its text in the active language at once and again on every Relabel(); a text the
// code composes itself registers the function that composes it.
#pragma once

#include <QList>
#include <QPointer>
#include <QString>

#include <functional>

class QObject;

class TRelabel {
public:
    // Shows `english` in the active language on `target`: a picture button's or switch's caption,
    // a label, a check box, or the placeholder of an edit box or memo. A target registered again
    // takes the new text.
    void Text(QObject* target, const QString& english);
    // Runs `relabel` now and on every Relabel() while `context` exists.
    void Custom(QObject* context, std::function<void()> relabel);
    // `target` keeps whatever the code gives it from now on.
    void Forget(QObject* target);
    void Relabel();

    // Puts an already translated text on a control of any of the kinds above.
    static void Show(QObject* target, const QString& shown);

private:
    struct TEntry {
        QPointer<QObject> Target;
        QString English;
        std::function<void()> Compose;
    };
    QList<TEntry> FEntries;
};
