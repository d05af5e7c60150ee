// TFeedbackTalk: the feedback conversation with support. It keeps the conversation across runs,
// fetches the support replies when the popup opens (only for an account that is logged in), and
// sends the user's messages with the account's whole texts.
#pragma once

#include "untPublic.h"

#include <QObject>

class TCloudRunner;
class TIniSettings;
class TPopFeedList;
class TPopupHost;
class TRelabel;
class TShellBoxes;

struct TFeedbackTalkParts {
    TIniSettings& Settings;
    TRelabel& Texts;
    TShellBoxes& Boxes;
    TPopupHost& Popups;
    TCloudRunner& Cloud;
};

class TFeedbackTalk : public QObject {
    Q_OBJECT

public:
    // Restores the stored conversation.
    TFeedbackTalk(QObject* parent, const TFeedbackTalkParts& parts);

    // Shows the popup and fetches new replies.
    void Open();
    void Send(const QString& text);
    TFeedMsgs Conversation() const;
    TPopFeedList* Popup() const { return FPopup; }

signals:
    // The replies were fetched: none is unread now.
    void repliesFetched();

private:
    void LoadReplies();

    TShellBoxes& FBoxes;
    TPopupHost& FPopups;
    TCloudRunner& FCloud;
    TPopFeedList* FPopup = nullptr;
};
