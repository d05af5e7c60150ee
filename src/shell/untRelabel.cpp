#include "untRelabel.h"

#include "untImgBtn.h"
#include "untImgSwitch.h"
#include "untLang.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

void TRelabel::Show(QObject* target, const QString& shown) {
    if (auto* btn = qobject_cast<TImageButton*>(target))
        btn->SetText(shown);
    else if (auto* swh = qobject_cast<TImageSwitch*>(target))
        swh->SetText(shown);
    else if (auto* edit = qobject_cast<QLineEdit*>(target))
        edit->setPlaceholderText(shown);
    else if (auto* memo = qobject_cast<QPlainTextEdit*>(target))
        memo->setPlaceholderText(shown);
    else if (auto* label = qobject_cast<QLabel*>(target))
        label->setText(shown);
    else if (auto* check = qobject_cast<QCheckBox*>(target))
        check->setText(shown);
}

void TRelabel::Text(QObject* target, const QString& english) {
    if (!target)
        return;
    bool found = false;
    for (TEntry& e : FEntries)
        if (e.Target == target && !e.Compose) {
            e.English = english;
            found = true;
        }
    if (!found)
        FEntries.append({target, english, {}});
    Show(target, LangText(english));
}

void TRelabel::Custom(QObject* context, std::function<void()> relabel) {
    if (!context || !relabel)
        return;
    FEntries.append({context, {}, relabel});
    relabel();
}

void TRelabel::Forget(QObject* target) {
    FEntries.removeIf([target](const TEntry& e) { return e.Target == target && !e.Compose; });
}

void TRelabel::Relabel() {
    FEntries.removeIf([](const TEntry& e) { return !e.Target; });
    // A composing function may register texts of its own: it works on a copy.
    const QList<TEntry> entries = FEntries;
    for (const TEntry& e : entries) {
        if (!e.Target)
            continue;
        if (e.Compose)
            e.Compose();
        else
            Show(e.Target, LangText(e.English));
    }
}
