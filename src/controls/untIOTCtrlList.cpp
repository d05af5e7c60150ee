#include "untIOTCtrlList.h"

#include "untFonts.h"
#include "untLang.h"

#include <QElapsedTimer>
#include <QEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace {
const QColor ColorTitle(11, 67, 104);
const QColor ColorPanel(236, 243, 249);
constexpr int ShadowWidth = 8;
const char* const EnglishProperty = "quilletEnglish";

QString Heading(TIOTYPE type) {
    switch (type) {
    case TIOTYPE::IO_OUT:
        return QStringLiteral("Output");
    case TIOTYPE::IO_IN:
        return QStringLiteral("Input");
    case TIOTYPE::IO_PWM:
        return QStringLiteral("PWM");
    case TIOTYPE::IO_REG:
        return QStringLiteral("REG");
    case TIOTYPE::IO_Red:
        return QStringLiteral("Infrared");
    case TIOTYPE::IO_NIL:
        break;
    }
    return {};
}

template <typename Cell> Cell* At(const QList<Cell*>& cells, int index) {
    return index >= 0 && index < cells.size() ? cells[index] : nullptr;
}
} // namespace

TNEV_IOTCtrlList::TNEV_IOTCtrlList(QWidget* AOwner)
    : QWidget(AOwner), Frctngl_Title(new TRectangle(this)),
      FImg_Light(
          new TCtrlImage(this, QStringLiteral("Light_N"), QRect(ShadowWidth + 8, 6, 40, 40), TagLight)),
      FImg_Edit(new TCtrlImage(this, QStringLiteral("Edit_N"), QRect(PanelWidth - 48, 6, 40, 40), TagEdit)),
      FLbl_Name(new QLabel(this)), FLstbx(new QScrollArea(this)), FRowHost(new QWidget),
      FRowLayout(new QVBoxLayout(FRowHost)), FSlide(new QPropertyAnimation(this, "pos", this)) {
    setObjectName(QStringLiteral("IOTCtrlList"));
    Frctngl_Title->setObjectName(QStringLiteral("rctngl_Title"));
    Frctngl_Title->SetFillColor(ColorTitle);
    Frctngl_Title->setGeometry(ShadowWidth, 0, PanelWidth - ShadowWidth, TitleHeight);
    Frctngl_Title->setAttribute(Qt::WA_TransparentForMouseEvents);
    FImg_Light->setObjectName(QStringLiteral("Img_Light"));
    FImg_Edit->setObjectName(QStringLiteral("Img_Edit"));
    for (TCtrlImage* icon : {FImg_Light, FImg_Edit}) {
        const QString rest = icon == FImg_Light ? QStringLiteral("Light_N") : QStringLiteral("Edit_N");
        const QString held = icon == FImg_Light ? QStringLiteral("Light_HL") : QStringLiteral("Edit_HL");
        icon->setCursor(Qt::PointingHandCursor);
        icon->raise();
        connect(icon, &TImage::pressed, this, [icon, held] { icon->SetPicture(held); });
        connect(icon, &TImage::released, this, [icon, rest] { icon->SetPicture(rest); });
        connect(icon, &TImage::left, this, [icon, rest] { icon->SetPicture(rest); });
        connect(icon, &TImage::clicked, this,
                [this, icon] { ForwardCellClick(icon, -1, icon->Tag(), TIOTYPE::IO_NIL); });
    }

    FLbl_Name->setObjectName(QStringLiteral("Lbl_Name"));
    FLbl_Name->setProperty(EnglishProperty, QStringLiteral("Control"));
    QFont titleFont = FLbl_Name->font();
    titleFont.setFamily(AppFontFamily);
    titleFont.setPixelSize(20);
    titleFont.setBold(true);
    FLbl_Name->setFont(titleFont);
    FLbl_Name->setAlignment(Qt::AlignCenter);
    FLbl_Name->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    FLbl_Name->setGeometry(ShadowWidth + 56, 0, PanelWidth - ShadowWidth - 112, TitleHeight);
    FLbl_Name->setAttribute(Qt::WA_TransparentForMouseEvents);

    FLstbx->setObjectName(QStringLiteral("Lstbx"));
    FLstbx->setFrameShape(QFrame::NoFrame);
    FLstbx->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    FLstbx->setWidgetResizable(true);
    FLstbx->setStyleSheet(QStringLiteral(
        "QScrollArea { background: transparent; }"
        "QScrollBar:vertical { width: 10px; background: transparent; margin: 4px 2px 4px 0; }"
        "QScrollBar::handle:vertical { background: rgba(11, 67, 104, 110); border-radius: 4px; min-height: "
        "32px; }"
        "QScrollBar::handle:vertical:hover { background: rgba(11, 67, 104, 170); }"
        "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
        "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }"));
    FLstbx->viewport()->setAutoFillBackground(false);
    FRowHost->setObjectName(QStringLiteral("Lstbx_Rows"));
    FRowHost->setAutoFillBackground(false);
    FRowLayout->setContentsMargins(0, 6, 0, 12);
    FRowLayout->setSpacing(4);
    FRowLayout->addStretch(1);
    FLstbx->setWidget(FRowHost);
    FLstbx->setGeometry(ShadowWidth - 4, TitleHeight, PanelWidth - ShadowWidth + 4, 680 - TitleHeight);

    FSlide->setEasingCurve(QEasingCurve::Linear);
    connect(FSlide, &QPropertyAnimation::finished, this, [this] {
        // A continuation may start another slide; it then waits for that one.
        const auto done = std::exchange(FSlideDone, {});
        QPointer<TNEV_IOTCtrlList> self(this);
        for (const auto& fn : done) {
            if (fn)
                fn();
            if (!self)
                return;
        }
    });

    resize(PanelWidth, AOwner ? AOwner->height() : 680);
    Relabel();
    if (AOwner)
        AOwner->installEventFilter(this);
    CtrlListResize();
}

TNEV_IOTCtrlList::~TNEV_IOTCtrlList() {
    // Outputs held in jog mode are reported released while this list can still pass it on.
    for (TNEV_IOTOutCtrl* cell : std::as_const(FOut))
        cell->ReleaseHeld();
    OnIOTJogMode = nullptr;
    OnIOTCtrlClick = nullptr;
}

// --- rows ------------------------------------------------------------------------------------

QWidget* TNEV_IOTCtrlList::Row(int row) const {
    return row >= 0 && row < FRows.size() ? FRows[row] : nullptr;
}

TNEV_IOTCtrlCell* TNEV_IOTCtrlList::Items(TIOTYPE AIOType, int Index) const {
    switch (AIOType) {
    case TIOTYPE::IO_OUT:
        return OutItems(Index);
    case TIOTYPE::IO_IN:
        return InItems(Index);
    case TIOTYPE::IO_PWM:
        return PWMItems(Index);
    case TIOTYPE::IO_REG:
        return REGItems(Index);
    case TIOTYPE::IO_Red:
        return RedItems(Index);
    case TIOTYPE::IO_NIL:
        break;
    }
    return nullptr;
}

int TNEV_IOTCtrlList::Count(TIOTYPE AIOType) const {
    switch (AIOType) {
    case TIOTYPE::IO_OUT:
        return OutCount();
    case TIOTYPE::IO_IN:
        return InCount();
    case TIOTYPE::IO_PWM:
        return PWMCount();
    case TIOTYPE::IO_REG:
        return REGCount();
    case TIOTYPE::IO_Red:
        return RedCount();
    case TIOTYPE::IO_NIL:
        break;
    }
    return 0;
}

TNEV_IOTOutCtrl* TNEV_IOTCtrlList::OutItems(int Index) const {
    return At(FOut, Index);
}
TNEV_IOTInCtrl* TNEV_IOTCtrlList::InItems(int Index) const {
    return At(FIn, Index);
}
TNEV_IOTPWMCtrl* TNEV_IOTCtrlList::PWMItems(int Index) const {
    return At(FPWM, Index);
}
TNEV_IOTREGCtrl* TNEV_IOTCtrlList::REGItems(int Index) const {
    return At(FREG, Index);
}

TNEV_IOTRedCtrl* TNEV_IOTCtrlList::RedItems(int Index) const {
    for (TNEV_IOTRedCtrl* cell : FRed)
        if (cell->RedIndex() == Index)
            return cell;
    return nullptr;
}

void TNEV_IOTCtrlList::AppendRow(QWidget* row) {
    FRowLayout->insertWidget(FRowLayout->count() - 1, row);
    FRows.append(row);
}

void TNEV_IOTCtrlList::RemoveRow(QWidget* row) {
    FRows.removeOne(row);
    FRowLayout->removeWidget(row);
    row->hide();
    // The row may be the sender of the click being handled.
    row->deleteLater();
}

QLabel* TNEV_IOTCtrlList::AppendHeading(const QString& english) {
    auto* heading = new QLabel(FRowHost);
    heading->setObjectName(QStringLiteral("lbl_Heading_") + english);
    heading->setProperty(EnglishProperty, english);
    heading->setText(LangText(english));
    heading->setFixedHeight(HeadingHeight);
    heading->setAlignment(Qt::AlignCenter);
    QFont font = heading->font();
    font.setFamily(AppFontFamily);
    font.setPixelSize(20);
    font.setBold(true);
    heading->setFont(font);
    heading->setStyleSheet(QStringLiteral("color: #0b4368; background: transparent;"));
    AppendRow(heading);
    return heading;
}

void TNEV_IOTCtrlList::Connect(TNEV_IOTCtrlCell* cell) {
    cell->OnClick = [this](QObject* Sender, int Index, int Tag, TIOTYPE AIOType) {
        ForwardCellClick(Sender, Index, Tag, AIOType);
    };
}

TNEV_IOTRedCtrl* TNEV_IOTCtrlList::NewRed(int redIndex, bool studied) {
    auto* cell = new TNEV_IOTRedCtrl(FRowHost);
    cell->SetIndex(redIndex);
    cell->SetisStudied(studied);
    Connect(cell);
    return cell;
}

void TNEV_IOTCtrlList::Clear() {
    for (TNEV_IOTOutCtrl* cell : std::as_const(FOut))
        cell->ReleaseHeld();
    // Hidden rows take no more clicks; their handlers stay, as one of them may be running now.
    for (QWidget* row : std::as_const(FRows)) {
        FRowLayout->removeWidget(row);
        row->hide();
        row->deleteLater();
    }
    FRows.clear();
    FOut.clear();
    FIn.clear();
    FPWM.clear();
    FREG.clear();
    FRed.clear();
    FRedHeading = nullptr;
    FTarget = {};
    for (auto& states : FStates)
        states.clear();
    ++FBuild;
}

// Cells kept for the same counts start again as new ones would.
void TNEV_IOTCtrlList::ResetCells() {
    for (auto& states : FStates)
        for (TCellState& st : states)
            st = TCellState{};
    for (TNEV_IOTOutCtrl* cell : std::as_const(FOut)) {
        cell->ReleaseHeld();
        cell->SetisOn(false);
        cell->SetIOName({});
    }
    for (TNEV_IOTInCtrl* cell : std::as_const(FIn)) {
        cell->SetisON(false);
        cell->SetIOName({});
    }
    for (TNEV_IOTPWMCtrl* cell : std::as_const(FPWM)) {
        cell->SetPinLv(TNEV_IOTPWMCtrl::DefaultHZ);
        cell->SetDuty(0);
        cell->SetIOName({});
    }
    for (TNEV_IOTREGCtrl* cell : std::as_const(FREG)) {
        cell->SetREG(0);
        cell->SetIOName({});
    }
    for (int i = 0; i < FRed.size(); ++i) {
        FRed[i]->SetIndex(i);
        FRed[i]->SetisStudied(true);
        FRed[i]->SetIOName({});
    }
}

void TNEV_IOTCtrlList::Add(int AOut, int AIn, int APWM, int AREG, int ARed) {
    const std::array<int, 5> counts{std::max(0, AOut), std::max(0, AIn), std::max(0, APWM), std::max(0, AREG),
                                    std::max(0, ARed)};
    if (counts == FTarget) {
        FRowHost->setUpdatesEnabled(false);
        ResetCells();
        ApplyLocks();
        ApplyMode();
        FRowHost->setUpdatesEnabled(true);
        return;
    }
    Clear();
    FTarget = counts;
    for (int k = 0; k < 5; ++k)
        FStates[k] = QList<TCellState>(counts[k]);
    BuildSome();
}

bool TNEV_IOTCtrlList::Complete() const {
    for (int k = 0; k < 5; ++k)
        if (Built(k) < FTarget[k])
            return false;
    return true;
}

int TNEV_IOTCtrlList::Built(int kind) const {
    switch (kind) {
    case 0:
        return int(FOut.size());
    case 1:
        return int(FIn.size());
    case 2:
        return int(FPWM.size());
    case 3:
        return int(FREG.size());
    default:
        return int(FRed.size());
    }
}

void TNEV_IOTCtrlList::BuildSome() {
    QElapsedTimer clock;
    clock.start();
    FRowHost->setUpdatesEnabled(false);
    // In the order the rows are shown: outputs, inputs, PWM, registers, infrared. A slice makes
    // at least the cells of a usual board, so that such a panel is whole at once however slow
    // the machine.
    int made = 0;
    auto more = [&] { return made < MinSliceCells || clock.elapsed() < SliceMs; };
    for (int k = 0; k < 5 && more(); ++k) {
        for (int i = Built(k); i < FTarget[k] && more(); ++i, ++made) {
            if (i == 0) {
                QLabel* heading = AppendHeading(Heading(TIOTYPE(k)));
                if (k == 4)
                    FRedHeading = heading;
            }
            BuildCell(k, i);
        }
    }
    FRowHost->setUpdatesEnabled(true);
    if (Complete())
        return;
    // The rest in the next pass, unless another build came first.
    QTimer::singleShot(0, this, [this, build = FBuild] {
        if (build == FBuild)
            BuildSome();
    });
}

void TNEV_IOTCtrlList::BuildRest() {
    const QPointer<TNEV_IOTCtrlList> self(this);
    while (!Complete()) {
        const int build = FBuild;
        BuildSome();
        if (!self || build != FBuild)
            return;
        ++FBuild; // the slice it scheduled is not needed
    }
}

void TNEV_IOTCtrlList::BuildCell(int kind, int i) {
    const TCellState& st = FStates[kind][i];
    TNEV_IOTCtrlCell* made = nullptr;
    switch (kind) {
    case 0: {
        auto* cell = new TNEV_IOTOutCtrl(FRowHost);
        cell->SetIndex(i);
        cell->setObjectName(QStringLiteral("OutCtrl%1").arg(i));
        cell->OnOutJogMode = [this](int Index, bool isOn) { ForwardJogMode(Index, isOn); };
        cell->SetisLock(i < FDevParam.LockArr.size() && FDevParam.LockArr[i]);
        cell->SetTouchMode(FDevParam.TouchMode);
        cell->SetisOn(st.On);
        FOut.append(cell);
        made = cell;
        break;
    }
    case 1: {
        auto* cell = new TNEV_IOTInCtrl(FRowHost);
        cell->SetIndex(i);
        cell->setObjectName(QStringLiteral("InCtrl%1").arg(i));
        cell->SetisON(st.On);
        FIn.append(cell);
        made = cell;
        break;
    }
    case 2: {
        auto* cell = new TNEV_IOTPWMCtrl(FRowHost);
        cell->SetIndex(i);
        cell->setObjectName(QStringLiteral("PWMCtrl%1").arg(i));
        cell->SetPinLv(st.HZ);
        cell->SetDuty(st.Duty);
        FPWM.append(cell);
        made = cell;
        break;
    }
    case 3: {
        auto* cell = new TNEV_IOTREGCtrl(FRowHost);
        cell->SetIndex(i);
        cell->setObjectName(QStringLiteral("REGCtrl%1").arg(i));
        cell->SetREG(st.REG);
        FREG.append(cell);
        made = cell;
        break;
    }
    default: {
        TNEV_IOTRedCtrl* cell = NewRed(i, st.Studied);
        cell->setObjectName(QStringLiteral("RedCtrl%1").arg(i));
        FRed.append(cell);
        AppendRow(cell);
        if (!st.Name.Name.isEmpty() || st.Name.CtrlType != 0)
            cell->SetIOName(st.Name);
        return;
    }
    }
    Connect(made);
    if (!st.Name.Name.isEmpty() || st.Name.CtrlType != 0)
        made->SetIOName(st.Name);
    AppendRow(made);
}

TNEV_IOTCtrlList::TCellState* TNEV_IOTCtrlList::State(TIOTYPE AIOType, int Index) {
    const int k = int(AIOType);
    if (k < 0 || k >= 5 || Index < 0 || Index >= FStates[k].size())
        return nullptr;
    return &FStates[k][Index];
}

void TNEV_IOTCtrlList::SetOutOn(int Index, bool isOn) {
    if (TCellState* st = State(TIOTYPE::IO_OUT, Index))
        st->On = isOn;
    if (TNEV_IOTOutCtrl* cell = OutItems(Index))
        cell->SetisOn(isOn);
}

void TNEV_IOTCtrlList::SetInOn(int Index, bool isOn) {
    if (TCellState* st = State(TIOTYPE::IO_IN, Index))
        st->On = isOn;
    if (TNEV_IOTInCtrl* cell = InItems(Index))
        cell->SetisON(isOn);
}

void TNEV_IOTCtrlList::SetPWMDuty(int Index, quint8 ADuty) {
    if (TCellState* st = State(TIOTYPE::IO_PWM, Index))
        st->Duty = ADuty;
    if (TNEV_IOTPWMCtrl* cell = PWMItems(Index))
        cell->SetDuty(ADuty);
}

void TNEV_IOTCtrlList::SetPWMHZ(int Index, quint16 AHZ) {
    if (TCellState* st = State(TIOTYPE::IO_PWM, Index))
        st->HZ = AHZ;
    if (TNEV_IOTPWMCtrl* cell = PWMItems(Index))
        cell->SetPinLv(AHZ);
}

void TNEV_IOTCtrlList::SetREGValue(int Index, float AValue) {
    if (TCellState* st = State(TIOTYPE::IO_REG, Index))
        st->REG = AValue;
    if (TNEV_IOTREGCtrl* cell = REGItems(Index))
        cell->SetREG(AValue);
}

void TNEV_IOTCtrlList::SetChannelName(TIOTYPE AIOType, int Index, const TIOName& AName) {
    if (AIOType == TIOTYPE::IO_Red) {
        // Infrared cells are found by their channel, which is their position once built.
        if (TCellState* st = State(AIOType, Index))
            st->Name = AName;
        if (TNEV_IOTRedCtrl* cell = RedItems(Index))
            cell->SetIOName(AName);
        return;
    }
    if (TCellState* st = State(AIOType, Index))
        st->Name = AName;
    if (TNEV_IOTCtrlCell* cell = Items(AIOType, Index))
        cell->SetIOName(AName);
}

void TNEV_IOTCtrlList::SetRedStudied(int Index, bool AValue) {
    if (TCellState* st = State(TIOTYPE::IO_Red, Index))
        st->Studied = AValue;
    if (TNEV_IOTRedCtrl* cell = RedItems(Index))
        cell->SetisStudied(AValue);
}

void TNEV_IOTCtrlList::AddRed(quint8 N) {
    if (N == 0)
        return;
    const int redIndex = N - 1;
    BuildRest();
    // The board repeats a creation reply now and then: a channel is shown once.
    if (RedItems(redIndex))
        return;
    FRowHost->setUpdatesEnabled(false);
    if (!FRedHeading)
        FRedHeading = AppendHeading(Heading(TIOTYPE::IO_Red));
    TNEV_IOTRedCtrl* cell = NewRed(redIndex, false);
    cell->setObjectName(QStringLiteral("RedCtrl%1").arg(redIndex));
    // Keep the rows in channel order, so that a position always names the same channel.
    int pos = 0;
    while (pos < FRed.size() && FRed[pos]->RedIndex() < redIndex)
        ++pos;
    const int row = pos < FRed.size() ? int(FRows.indexOf(FRed[pos])) : int(FRows.size());
    FRowLayout->insertWidget(row, cell);
    FRows.insert(row, cell);
    FRed.insert(pos, cell);
    TCellState st;
    st.Studied = false;
    FStates[4].insert(pos, st);
    FTarget[4] = int(FRed.size());
    FRowHost->setUpdatesEnabled(true);
}

void TNEV_IOTCtrlList::RemoveRed(quint8 N) {
    BuildRest();
    TNEV_IOTRedCtrl* cell = N == 0 ? nullptr : RedItems(N - 1);
    if (!cell)
        return;
    const int pos = int(FRed.indexOf(cell));
    FRed.removeOne(cell);
    if (pos >= 0 && pos < FStates[4].size())
        FStates[4].removeAt(pos);
    FTarget[4] = int(FRed.size());
    RemoveRow(cell);
    for (int i = 0; i < FRed.size(); ++i) {
        FRed[i]->SetIndex(i);
        FRed[i]->setObjectName(QStringLiteral("RedCtrl%1").arg(i));
    }
    if (FRed.isEmpty() && FRedHeading) {
        RemoveRow(FRedHeading);
        FRedHeading = nullptr;
    }
}

// --- device parameters -----------------------------------------------------------------------

void TNEV_IOTCtrlList::ApplyLocks() {
    for (int i = 0; i < FOut.size(); ++i)
        FOut[i]->SetisLock(i < FDevParam.LockArr.size() && FDevParam.LockArr[i]);
}

void TNEV_IOTCtrlList::ApplyMode() {
    if (!FDevParam.TouchMode)
        OutAll(false);
    for (TNEV_IOTOutCtrl* cell : std::as_const(FOut))
        cell->SetTouchMode(FDevParam.TouchMode);
}

TDevParam TNEV_IOTCtrlList::GetDevParam() const {
    TDevParam param = FDevParam;
    if (param.LockArr.size() < OutCount())
        param.LockArr.resize(OutCount(), false);
    return param;
}

void TNEV_IOTCtrlList::SetDevParam(const TDevParam& param) {
    FDevParam = param;
    ApplyLocks();
    ApplyMode();
}

void TNEV_IOTCtrlList::OutAll(bool AisON) {
    for (TCellState& st : FStates[0])
        st.On = AisON;
    for (TNEV_IOTOutCtrl* cell : std::as_const(FOut))
        cell->SetisOn(AisON);
}

// --- clicks ----------------------------------------------------------------------------------

void TNEV_IOTCtrlList::ForwardCellClick(QObject* Sender, int Index, int Tag, TIOTYPE AIOType) {
    if (Tag == TagLock && AIOType == TIOTYPE::IO_OUT) {
        TNEV_IOTOutCtrl* cell = OutItems(Index);
        if (!cell)
            return;
        cell->SetisLock(!cell->isLock());
        // The held record is the one copy: the next rebuild and the window read this lock.
        if (FDevParam.LockArr.size() <= Index)
            FDevParam.LockArr.resize(Index + 1, false);
        FDevParam.LockArr[Index] = cell->isLock();
    }
    NowCtrl.IOType = AIOType;
    NowCtrl.TypeIndex = quint16(Index);
    if (OnIOTCtrlClick)
        OnIOTCtrlClick(Sender, Index, Tag, AIOType);
}

void TNEV_IOTCtrlList::ForwardJogMode(int Index, bool isOn) {
    if (OnIOTJogMode)
        OnIOTJogMode(Index, isOn);
}

// --- sliding ---------------------------------------------------------------------------------

int TNEV_IOTCtrlList::HiddenX() const {
    return parentWidget() ? parentWidget()->width() : 0;
}
int TNEV_IOTCtrlList::ShownX() const {
    return HiddenX() - PanelWidth;
}

bool TNEV_IOTCtrlList::isSliding() const {
    return FSlide->state() == QAbstractAnimation::Running;
}

void TNEV_IOTCtrlList::SetAppeared(bool value) {
    SetAppearedWait(value, {});
}

void TNEV_IOTCtrlList::SetAppearedWait(bool value, std::function<void()> done) {
    if (value == FAppeared) {
        if (isSliding())
            FSlideDone.push_back(std::move(done));
        else if (done)
            done();
        return;
    }
    FAppeared = value;
    SlideTo(value, std::move(done));
}

void TNEV_IOTCtrlList::SlideTo(bool shown, std::function<void()> done) {
    FSlide->stop();
    FSlideDone.push_back(std::move(done));
    if (shown)
        raise();
    FSlide->setDuration(FSlideMs);
    FSlide->setStartValue(pos());
    FSlide->setEndValue(QPoint(shown ? ShownX() : HiddenX(), 0));
    FSlide->start();
}

void TNEV_IOTCtrlList::CtrlListResize() {
    const bool sliding = isSliding();
    if (sliding)
        FSlide->stop();
    const int h = parentWidget() ? parentWidget()->height() : height();
    setGeometry(FAppeared ? ShownX() : HiddenX(), 0, PanelWidth, h);
    FLstbx->setGeometry(ShadowWidth - 4, TitleHeight, PanelWidth - ShadowWidth + 4,
                        std::max(0, h - TitleHeight));
    if (sliding) // the interrupted slide is over: whoever waited for it goes on
        emit FSlide->finished();
}

bool TNEV_IOTCtrlList::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        CtrlListResize();
    return QWidget::eventFilter(watched, event);
}

// --- look ------------------------------------------------------------------------------------

void TNEV_IOTCtrlList::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // A painted shadow along the left edge: an effect over the scrolling rows would repaint the
    // whole panel on every scroll step.
    QLinearGradient shade(0, 0, ShadowWidth, 0);
    shade.setColorAt(0, QColor(0, 0, 0, 0));
    shade.setColorAt(1, QColor(0, 0, 0, 70));
    p.fillRect(QRect(0, 0, ShadowWidth, height()), shade);
    p.fillRect(QRect(ShadowWidth, 0, width() - ShadowWidth, height()), ColorPanel);
}

void TNEV_IOTCtrlList::Relabel() {
    FLbl_Name->setText(LangText(FLbl_Name->property(EnglishProperty).toString()));
    // The icons have no caption: they say what they do under the pointer.
    FImg_Light->setToolTip(LangText(QStringLiteral("Control")));
    FImg_Edit->setToolTip(LangText(QStringLiteral("Device setting")));
    for (QWidget* row : std::as_const(FRows))
        if (auto* heading = qobject_cast<QLabel*>(row))
            heading->setText(LangText(heading->property(EnglishProperty).toString()));
}

void TNEV_IOTCtrlList::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange)
        Relabel();
    QWidget::changeEvent(event);
}
