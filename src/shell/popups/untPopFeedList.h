// The feedback conversation popup (rctngl_Pop_FeedList): the user's messages and the support
// replies as bubbles, a status line, and the box to write a new message in.
#pragma once

#include "untPopupHost.h"
#include "untPublic.h"

#include <QSet>

class QLabel;
class QLineEdit;
class QListWidget;
class TCalloutRectangle;

// Which side of the conversation wrote a bubble.
enum class TCELLMODE { MODE_LEFT, MODE_RIGET };

// Where the parts of one bubble go. `textWidth` is the text measured on one line, `wrappedLines`
// the lines it takes when wrapped at the label's width (at least the count the width implies),
// `lineStep` the height each further line adds.
struct TChatLayout {
    QRect Bubble; // in the item
    QRect Label;  // in the bubble
    int ItemHeight = 0;
};
TChatLayout ChatLayout(qreal textWidth, int wrappedLines, int listWidth, TCELLMODE mode, int lineStep = 20);

// One bubble of the conversation.
class TChatItem : public QWidget {
    Q_OBJECT

public:
    TChatItem(QWidget* parent, int listWidth, TCELLMODE mode, const QString& text);
    TCELLMODE Mode() const { return FMode; }
    QString Text() const;
    // The server's id of a support reply.
    QString ReplyId() const { return FReplyId; }
    void SetReplyId(const QString& id) { FReplyId = id; }

private:
    TCELLMODE FMode;
    QString FReplyId;
    TCalloutRectangle* FCallBack = nullptr;
    QLabel* FText = nullptr;
};

class TPopFeedList : public TPopup {
    Q_OBJECT

public:
    TPopFeedList(QWidget* parent, TRelabel& texts);

    void AddBubble(TCELLMODE mode, const QString& text, const QString& replyId = {});
    // Whether a support reply with this id is in the conversation already.
    bool HasReply(const QString& id) const { return FSeenReplies.contains(id); }
    TFeedMsgs Conversation() const;
    // One line under the bubbles (English, relabelled); empty hides it.
    void ShowStatus(const QString& english);
    void ScrollToEnd();
    // Ready for typing: the last bubble in view, the focus in the box.
    void Opened();
    void ClearText();
    QListWidget* List() const { return FList; }

signals:
    // "Send", or Enter in the box.
    void sendRequested(const QString& text);

private:
    TRelabel& FTexts;
    QListWidget* FList;
    QLabel* FStatus;
    QLineEdit* FEdit;
    // Replies in the conversation, by their id: a server that sends one again does not add it twice.
    QSet<QString> FSeenReplies;
};
