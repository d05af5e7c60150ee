#include "untFeedbackTalk.h"

#include "nevIOTJSONAPI.h"
#include "untCloudRunner.h"
#include "untCloudText.h"
#include "untIni.h"
#include "untPopFeedList.h"
#include "untPopupHost.h"
#include "untShellBoxes.h"

namespace {

const QString SendFailed = QStringLiteral("Sending failed, please try again!");
const QString LoginForReplies = QStringLiteral("Log in to receive the replies of support.");

} // namespace

TFeedbackTalk::TFeedbackTalk(QObject* parent, const TFeedbackTalkParts& parts)
    : QObject(parent), FBoxes(parts.Boxes), FPopups(parts.Popups), FCloud(parts.Cloud) {
    FPopup = new TPopFeedList(FPopups.Layer(), parts.Texts);
    FPopups.Add(POP_FEEDLIST, FPopup);
    connect(FPopup, &TPopFeedList::sendRequested, this, &TFeedbackTalk::Send);
    connect(FPopup, &TPopup::closed, this, [this] { FCloud.CancelFor(FPopup); });
    for (const TFeedMsg& m : parts.Settings.IniFeedMsgs())
        FPopup->AddBubble(m._Type ? TCELLMODE::MODE_LEFT : TCELLMODE::MODE_RIGET, m.Msg,
                          m._Type ? m.Id : QString());
}

TFeedMsgs TFeedbackTalk::Conversation() const {
    return FPopup->Conversation();
}

void TFeedbackTalk::Open() {
    FPopups.Show(POP_FEEDLIST);
    FPopup->Opened();
    LoadReplies();
}

void TFeedbackTalk::LoadReplies() {
    FPopup->ShowStatus({});
    // Without a login there is nobody to ask for: the stored conversation is all there is.
    if (!CloudSession.Logged) {
        FPopup->ShowStatus(LoginForReplies);
        return;
    }
    if (!FCloud.Begin(FPopup))
        return;
    // The account and password as typed, like every other call of the account.
    FCloud.Track(FCloud.Cloud()->Feedback_FeedList(CloudSession.CloudAccount(), CloudSession.CloudPassword(),
                                                   FPopup, [this](const TCloudResult<TFeedBackList>& r) {
                                                       FCloud.End();
                                                       if (r.Failed()) {
                                                           FPopup->ShowStatus(CloudErrorText(*r.Error));
                                                           return;
                                                       }
                                                       if (r.Reply.status != QLatin1String("1")) {
                                                           if (r.Reply.status == QLatin1String("0"))
                                                               FPopup->ShowStatus(r.Reply.info);
                                                           return;
                                                       }
                                                       for (const TFeedBackData& d : r.Reply.data) {
                                                           if (d.msg.isEmpty())
                                                               continue;
                                                           if (!d.id.isEmpty() && FPopup->HasReply(d.id))
                                                               continue;
                                                           FPopup->AddBubble(TCELLMODE::MODE_LEFT, d.msg,
                                                                             d.id);
                                                       }
                                                       FPopup->ScrollToEnd();
                                                       emit repliesFetched();
                                                   }));
}

void TFeedbackTalk::Send(const QString& text) {
    if (text.trimmed().isEmpty() || FCloud.Busy())
        return;
    if (!CloudSession.Logged) {
        FBoxes.Msg(QStringLiteral("Login first please"));
        return;
    }
    if (!FCloud.Begin(FPopup))
        return;
    FCloud.Track(FCloud.Cloud()->Feedback_Add(
        CloudSession.CloudAccount(), CloudSession.CloudPassword(), text, FPopup,
        [this, text](const TCloudResult<TJSInfoReturn>& r) {
            FCloud.End();
            if (r.Failed()) {
                FBoxes.Msg(CloudErrorText(*r.Error));
                return;
            }
            if (r.Reply.status != QLatin1String("1")) {
                FBoxes.Msg(r.Reply.status == QLatin1String("0") && !r.Reply.info.isEmpty() ? r.Reply.info
                                                                                           : SendFailed);
                return;
            }
            FPopup->AddBubble(TCELLMODE::MODE_RIGET, text);
            FPopup->ScrollToEnd();
            FPopup->ClearText();
        }));
}
