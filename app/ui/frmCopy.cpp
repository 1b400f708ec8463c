#include "frmCopy.h"

#include "StatusText.h"
#include "clsIniFile.h"
#include "link.h"

#include "buttonctl/CommandEvents.h"
#include "framework/Error.h"
#include "framework/FormFile.h"
#include "framework/Services.h"
#include "framework/Twips.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QStyle>

#include <memory>
#include <system_error>

#include <sys/stat.h>
#include <thread>

namespace copravo {

namespace {

const QString ProgramTitle = QStringLiteral("Copravo");

// The window reacts to nothing else its controls raise.
constexpr qint32 ClickEvent = lumisk::dispid::Click;

// Runs one step whose failure does not matter; true when it succeeded.
template <typename Step>
bool absorb(Step&& step)
{
    try {
        step();
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace

frmCopy::frmCopy(QWidget* parent) : fw::Form(parent) {}

frmCopy::~frmCopy()
{
    // A window destroyed under a running job (the program is ending): the
    // job stops at its next check, and nothing it sends arrives any more.
    m_stopRequested = true;
    if (m_worker.joinable())
        m_worker.join();
}

QString frmCopy::formFilePath() { return QStringLiteral(":/frmCopy/frmCopy.frm"); }

void frmCopy::loadForm(const QString& path)
{
    QStringList warnings;
    const fw::FormData data = fw::FormFile::load(path, &warnings);
    setEventSink(this);
    load(data);
    for (const QString& w : warnings)
        qWarning("%s: %s", qPrintable(path), qPrintable(w));
    for (const QString& w : Form::warnings())
        qWarning("%s: %s", qPrintable(path), qPrintable(w));

    // A sizable border with title bar, system menu and minimize button but
    // no maximize button. Nothing is laid out: resizing moves no control.
    // The client area is the form file's ClientWidth and ClientHeight, which
    // loading gave the window.
    const QSize client = size();
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setMinimumSize(1, 1);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    resize(client);

    Form_Load();
}

void frmCopy::showCentred()
{
    QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (screen)
        setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size(), screen->availableGeometry()));
    show();
}

void frmCopy::Form_Load()
{
    RateMeter = std::make_unique<clsCount>();
    Settings = std::make_unique<clsIniFile>();
    Settings->IniFileName = QStringLiteral("Copy.ini");
    Settings->CurrentSection = QStringLiteral("Copy");
    fillPathField(m_from);
    fillPathField(m_to);
    m_panel.rememberIdle();
    m_canClose = true;
    m_stopRequested = false;
    SetRunning(false);
}

// ---------------------------------------------------------------- controls

bool frmCopy::setControlProperty(const QString& controlName, const QString& property, const fw::Value& value)
{
    return absorb([&] {
        fw::Dispatch* target = object(controlName);
        if (!target)
            throw fw::Error(fw::ErrorCode::MemberNotFound, controlName);
        target->setPropertyByName(property, value);
    });
}

fw::Value frmCopy::controlProperty(const QString& controlName, const QString& property) const
{
    fw::Value result;
    absorb([&] {
        if (fw::Dispatch* target = object(controlName))
            result = target->propertyByName(property);
    });
    return result;
}

// Text boxes hold their text in "Text", everything else in "Caption".
static QString textMember(const fw::Form::Item* item)
{
    const bool textBox = item && item->kind.compare(QLatin1String(fw::kind::TextBox), Qt::CaseInsensitive) == 0;
    return textBox ? QStringLiteral("Text") : QStringLiteral("Caption");
}

QString frmCopy::text(const QString& controlName) const
{
    const fw::Value value = controlProperty(controlName, textMember(item(controlName)));
    QString result;
    absorb([&] { result = value.toText(); });
    return result;
}

void frmCopy::setText(const QString& controlName, const QString& value)
{
    setControlProperty(controlName, textMember(item(controlName)), value);
}

void frmCopy::showMessage(const QString& message)
{
    fw::Services::current().messageBox(this, message, fw::MessageIcon::None, ProgramTitle);
}

// ---------------------------------------------------------------- events

void frmCopy::handleEvent(fw::Dispatch* source, qint32 dispid, QList<fw::Value>&)
{
    if (dispid != ClickEvent || m_ended)
        return;
    const Item* item = itemOf(source);
    if (!item)
        return;
    const QString name = item->name;
    // Nothing may escape into the control that raised the event, nor into
    // the event loop around it.
    try {
        if (name.compare(QLatin1String("cmdFrom"), Qt::CaseInsensitive) == 0)
            cmdFrom_Click();
        else if (name.compare(QLatin1String("cmdTo"), Qt::CaseInsensitive) == 0)
            cmdTo_Click();
        else if (name.compare(QLatin1String("cmdCopy"), Qt::CaseInsensitive) == 0)
            cmdCopy_Click();
        else if (name.compare(QLatin1String("cmdStop"), Qt::CaseInsensitive) == 0)
            cmdStop_Click();
        else if (name.compare(QLatin1String("command2"), Qt::CaseInsensitive) == 0)
            command2_Click();
    } catch (const fw::Error& e) {
        m_panel.ShowFailure(e.description());
    } catch (const std::exception& e) {
        m_panel.ShowFailure(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        m_panel.ShowFailure(QStringLiteral("Unknown error"));
    }
}

void frmCopy::SetRunning(bool running)
{
    for (const Item& item : items()) {
        absorb([&] {
            if (item.object)
                item.object->setPropertyByName(QStringLiteral("Enabled"), !running);
        });
        if (item.kind.compare(QLatin1String(fw::kind::Label), Qt::CaseInsensitive) == 0) {
            absorb([&] {
                if (item.object)
                    item.object->setPropertyByName(QStringLiteral("Enabled"), true);
            });
        }
    }
    setControlProperty(QStringLiteral("cmdStop"), QStringLiteral("Enabled"), running);
    m_stopRequested = !running;
    moveFocusFor(running);
}

// Disabling the focused button leaves the window with no focus at all: a running copy
// gives it to 停止, so Enter or Space stops it, and the end gives it back.
void frmCopy::moveFocusFor(bool running)
{
    if (running) {
        QWidget* had = QApplication::focusWidget();
        m_focusBeforeCopy = had && had->window() == this ? had : control(QStringLiteral("cmdCopy"));
        m_focusMovedForCopy = true;
        fw::Control* stop = control(QStringLiteral("cmdStop"));
        if (stop && stop->isEnabled())
            stop->setFocus(Qt::OtherFocusReason);
        return;
    }
    if (!m_focusMovedForCopy)
        return; // the idle window at its start keeps the focus its form gives
    m_focusMovedForCopy = false;
    QWidget* back = m_focusBeforeCopy ? m_focusBeforeCopy.data() : control(QStringLiteral("cmdCopy"));
    if (back && back->isEnabled())
        back->setFocus(Qt::OtherFocusReason);
}

void frmCopy::cmdCopy_Click()
{
    // After a stop click the controls are idle again while the stopped job
    // still finishes its block; a second job beside it would write the same
    // destination twice.
    if (m_jobActive)
        return;
    if (text(QStringLiteral("textTo")).isEmpty()) {
        showMessage(QStringLiteral("请先输入需要拷贝的文件信息"));
        return;
    }
    // Without a source the job could only fail on a length it cannot read.
    if (text(QStringLiteral("textFrom")).isEmpty()) {
        showMessage(QStringLiteral("请先选择源文件"));
        return;
    }
    // A map beside the destination: the thorough rescue of an earlier run
    // goes on where it stopped, never the plain copy over it.
    const QByteArray map = mapPathOf(pathOf(m_to));
    struct stat st;
    if (::lstat(map.constData(), &st) == 0) {
        SetRunning(true);
        startRescue(false);
        return;
    }
    SetRunning(true);
    CopyFileData();
}

void frmCopy::cmdStop_Click()
{
    if (m_jobActive && m_rescueWindow && m_rescueWindow->running()) {
        // The rescue window is modal and has its own 停止; this one only
        // comes here from the keyboard. The rescue stops the same way.
        m_stopRequested = true;
        m_rescueWindow->stopClicked();
        return;
    }
    SetRunning(false);
    // The job stops when the call in hand returns, at once on a good medium
    // and after the read's own timeout on a dying one; until then the status
    // frame says it is stopping.
    if (m_jobActive)
        setStatusFrameCaption(stoppingCaption());
}

void frmCopy::cmdFrom_Click()
{
    // The filter is left as it is: after the destination picker it is the
    // one that picker set.
    pickFileInto(QStringLiteral("textFrom"));
}

void frmCopy::cmdTo_Click()
{
    const QString source = text(QStringLiteral("textFrom"));
    if (source.isEmpty()) {
        showMessage(QStringLiteral("请先选择源文件"));
        return;
    }
    // The first dot of the whole path, so a dot in a folder name counts.
    const qsizetype dot = source.indexOf(QLatin1Char('.'));
    const QString extension = dot >= 0 ? source.mid(dot) : QString();
    setControlProperty(QStringLiteral("dlgFile"), QStringLiteral("Filter"),
                       QStringLiteral("文件类型*") + extension + QStringLiteral("|*") + extension);
    pickFileInto(QStringLiteral("textTo"));
}

// Proposes the field's path in the open-file box and takes the chosen one back; a
// cancelled box (or any failure on the way) leaves the field as it was.
void frmCopy::pickFileInto(const QString& field)
{
    const QString dialog = QStringLiteral("dlgFile");
    setControlProperty(dialog, QStringLiteral("FileName"), text(field));
    const bool picked = absorb([&] {
        fw::Dispatch* dlg = object(dialog);
        if (!dlg)
            throw fw::Error(fw::ErrorCode::MemberNotFound, dialog);
        dlg->callByName(QStringLiteral("ShowOpen"));
    });
    if (picked) {
        const fw::Value name = controlProperty(dialog, QStringLiteral("FileName"));
        absorb([&] { setText(field, name.toText()); });
    }
}

void frmCopy::command2_Click() { link::OpenHelpPage(this); }

void frmCopy::fillPathField(PathField& field)
{
    field.filledText = Settings->IniString(field.key);
    const std::optional<QByteArray> bytes = Settings->GetIniBytes(Settings->CurrentSection, field.key);
    field.bytes = bytes.value_or(QByteArray());
    field.fromSettings = bytes.has_value() && QFile::encodeName(field.filledText) != field.bytes;
    setText(field.control, field.filledText);
}

QByteArray frmCopy::pathOf(const PathField& field) const
{
    const QString shown = text(field.control);
    if (field.fromSettings && shown == field.filledText)
        return field.bytes;
    return QFile::encodeName(shown);
}

void frmCopy::savePathField(const PathField& field)
{
    const QString shown = text(field.control);
    if (field.fromSettings && shown == field.filledText)
        absorb([&] { Settings->WriteIniBytes(Settings->CurrentSection, field.key, field.bytes); });
    else
        absorb([&] { Settings->setIniString(field.key, shown); });
}

void frmCopy::closeEvent(QCloseEvent* event)
{
    if (m_ended) {
        event->accept();
        return;
    }
    if (m_jobActive) {
        // A job runs: it stops when the call in hand returns, and the window
        // then closes itself, through this handler again.
        m_closeRequested = true;
        m_canClose = true;
        m_stopRequested = true;
        if (m_panel.pending())
            m_panel.apply();
        setStatusFrameCaption(stoppingCaption());
        event->ignore();
        return;
    }
    if (Settings) {
        savePathField(m_from);
        savePathField(m_to);
    }
    RateMeter.reset();
    Settings.reset();
    m_ended = true;
    event->accept();
    emit ended();
}

// ---------------------------------------------------------------- the job

// The copy job's host on the job's thread. It holds what the job reads of the
// window, taken when the copy was clicked (the controls are disabled while it
// runs, so nothing of it can change), gathers the reports and sends them to
// the window's thread when the display is due.
class WindowCopyHost final : public CopyHost, public CopyDisplay {
public:
    WindowCopyHost(frmCopy& window, QByteArray source, QByteArray destination, QString startOffset, bool skip)
        : m_window(window), m_source(std::move(source)), m_destination(std::move(destination)),
          m_startOffset(std::move(startOffset)), m_skip(skip), m_due(frmCopy::DisplayIntervalMs, window.m_displayClock)
    {}

    QString failure() const { return m_failure; }

    QByteArray sourcePath() override { return m_source; }
    QByteArray destinationPath() override { return m_destination; }
    QString startOffsetText() override { return m_startOffset; }
    bool skipDamaged() override { return m_skip; }

    bool StopRequested() override { return m_window.m_stopRequested.load(); }
    void SetStopRequested(bool value) override
    {
        // The window cleared it when the copy was clicked; clearing it again
        // here would lose a stop clicked while the files were being opened.
        if (value)
            m_window.m_stopRequested = true;
    }
    bool CanClose() override { return m_window.m_canClose.load(); }
    void SetCanClose(bool value) override { m_window.m_canClose = value; }
    clsCount& rateMeter() override { return m_window.rateMeter(); }
    CopyDisplay& display() override { return *this; }

    void messageLoopTurn(bool mustShow) override
    {
        if (m_due.due(mustShow))
            send();
    }
    // The window closes itself once the job has returned (see copyReturned).
    void closeWindow() override {}

    void ShowTotal(qint64 sourceLength) override { m_reports.total_(sourceLength); }
    void ClearBlank() override
    {
        m_reports.blank_(-1);
        // The files are open and the first read may take long on a dying
        // medium: the total shows before it.
        send();
    }
    void ShowBlank(qint64 blankBytes) override { m_reports.blank_(blankBytes); }
    void ShowMark(BlockMark mark) override { m_reports.mark_(mark); }
    void ShowBlock(const BlockReport& report) override { m_reports.block_(report); }
    void ShowEnd(const EndReport& report) override
    {
        send();
        QMetaObject::invokeMethod(
            &m_window, [w = &m_window, report] { w->m_panel.ShowEnd(report); }, Qt::QueuedConnection);
    }
    // Shown by the window once the job has returned, so that the message box
    // never stands over a job still closing its files.
    void ShowFailure(const QString& description) override
    {
        send();
        m_failure = description;
    }

private:
    void send()
    {
        if (!m_reports.any())
            return;
        QMetaObject::invokeMethod(
            &m_window,
            [w = &m_window, reports = m_reports] {
                w->m_panel.take(reports);
                w->m_panel.apply();
                emit w->reportsShown();
            },
            Qt::QueuedConnection);
        m_reports = StatusPanel::Reports();
    }

    frmCopy& m_window;
    QByteArray m_source;
    QByteArray m_destination;
    QString m_startOffset;
    bool m_skip;
    DisplayThrottle m_due;
    StatusPanel::Reports m_reports;
    QString m_failure;
};

QString frmCopy::statusFrameCaption() { return QStringLiteral("复制信息"); }

QString frmCopy::stoppingCaption()
{
    return statusFrameCaption() + QStringLiteral(" (stopping when the block in hand is done)");
}

QString frmCopy::stoppedCaption(qint64 position)
{
    return statusFrameCaption() + QStringLiteral(" (stopped at byte %1; 复制 continues)").arg(position);
}

void frmCopy::setStatusFrameCaption(const QString& caption)
{
    setControlProperty(QStringLiteral("Frame3"), QStringLiteral("Caption"), caption);
}

void frmCopy::CopyFileData()
{
    m_jobActive = true;
    m_closeRequested = false;
    m_panel.begin();
    setStatusFrameCaption(statusFrameCaption());
    auto host = std::make_shared<WindowCopyHost>(*this, pathOf(m_from), pathOf(m_to), text(QStringLiteral("TextStart")),
                                                 skipDamaged());
    FileAccess* files = m_files;
    try {
        m_worker = std::thread([this, host, files] {
            const CopyOutcome outcome = copravo::runCopyJob(*host, *files);
            QMetaObject::invokeMethod(
                this, [this, outcome, failure = host->failure()] { copyReturned(outcome, failure); },
                Qt::QueuedConnection);
        });
    } catch (const std::system_error& e) {
        m_jobActive = false;
        m_panel.ShowFailure(QString::fromLocal8Bit(e.what()));
        SetRunning(false);
    }
}

void frmCopy::copyReturned(const CopyOutcome& outcome, const QString& failure)
{
    if (m_worker.joinable())
        m_worker.join();
    m_lastOutcome = outcome;
    if (!failure.isEmpty())
        m_panel.ShowFailure(failure);
    if (outcome.result == CopyResult::Stopped)
        setStatusFrameCaption(stoppedCaption(outcome.position));
    else
        setStatusFrameCaption(statusFrameCaption());
    endJob();
    if (!m_ended && failure.isEmpty() && outcome.result == CopyResult::CompleteWithBlanks && outcome.blankBytes > 0
        && fw::Services::current().questionBox(this, rescueQuestion(outcome.blankBytes), ProgramTitle) && !m_jobActive
        && !m_ended) {
        SetRunning(true);
        startRescue(true);
    }
}

QString frmCopy::rescueQuestion(qint64 blankBytes)
{
    return QStringLiteral("The copy is complete, but %1 bytes (%2) could not be read and are blank data in it.\n\n"
                          "Read the damaged parts again, thoroughly? This can take long on a damaged medium; "
                          "the rescue can be stopped at any time and continued later with 复制.")
        .arg(blankBytes)
        .arg(ShortByteSize(blankBytes));
}

// ---------------------------------------------------------------- the rescue

// The rescue's host on its thread: a stop is the window's flag, notices and
// progress cross to the window's thread queued, the progress at most every
// ~100 ms and whenever a pass begins.
class WindowRescueHost final : public RescueHost {
public:
    explicit WindowRescueHost(frmCopy& window)
        : m_window(window), m_due(frmCopy::DisplayIntervalMs, window.m_displayClock)
    {}

    bool stopRequested() override { return m_window.m_stopRequested.load(); }
    void showNotice(const QString& text) override
    {
        QMetaObject::invokeMethod(
            &m_window, [w = &m_window, text] { w->ensureRescueWindow().showNotice(text); }, Qt::QueuedConnection);
    }
    void showProgress(const RescueProgress& p) override
    {
        if (!p.map)
            return;
        const bool newPass = m_first || p.phase != m_phase || p.pass != m_pass || p.backwards != m_backwards;
        m_first = false;
        m_phase = p.phase;
        m_pass = p.pass;
        m_backwards = p.backwards;
        if (!m_due.due(newPass))
            return;
        RescueSnapshot snapshot{*p.map, p.phase, p.pass, p.backwards, p.position, p.rate, p.remainingMs};
        QMetaObject::invokeMethod(
            &m_window, [w = &m_window, snapshot = std::move(snapshot)] { w->rescueProgress(snapshot); },
            Qt::QueuedConnection);
    }

private:
    frmCopy& m_window;
    DisplayThrottle m_due;
    bool m_first = true;
    MapPhase m_phase = MapPhase::Copying;
    int m_pass = 0;
    bool m_backwards = false;
};

RescueWindow& frmCopy::ensureRescueWindow()
{
    if (!m_rescueWindow) {
        m_rescueWindow = new RescueWindow(this);
        m_rescueWindow->setWindowIcon(windowIcon());
        connect(m_rescueWindow, &RescueWindow::stopRequested, this, [this] { m_stopRequested = true; });
    }
    return *m_rescueWindow;
}

void frmCopy::startRescue(bool fromCopy)
{
    RescueWindow& shown = ensureRescueWindow();
    RescueSettings settings;
    settings.source = pathOf(m_from);
    settings.destination = pathOf(m_to);
    settings.map = mapPathOf(settings.destination);
    settings.scrape = shown.scrape();
    settings.retries = shown.retries();
    settings.fromCopy = fromCopy;
    // The command that does the same from a terminal.
    QStringList words{QStringLiteral("copravo-cli"), QStringLiteral("--map"), QFile::decodeName(settings.map)};
    if (settings.scrape)
        words << QStringLiteral("--scrape");
    if (settings.retries > 0)
        words << QStringLiteral("--retries") << QString::number(settings.retries);
    if (fromCopy)
        words << QStringLiteral("--from-copy");
    words << QFile::decodeName(settings.source) << QFile::decodeName(settings.destination);
    settings.commandLine = words.join(QLatin1Char(' '));

    struct stat st;
    const bool continuing = ::lstat(settings.map.constData(), &st) == 0;
    m_jobActive = true;
    m_closeRequested = false;
    shown.begin(QFile::decodeName(settings.map), continuing);
    auto host = std::make_shared<WindowRescueHost>(*this);
    FileAccess* files = m_files;
    try {
        m_worker = std::thread([this, host, files, settings] {
            RescueOutcome outcome = RescueFileData(*host, settings, *files);
            QMetaObject::invokeMethod(
                this, [this, outcome = std::move(outcome)] { rescueReturned(outcome); }, Qt::QueuedConnection);
        });
    } catch (const std::system_error& e) {
        m_jobActive = false;
        m_panel.ShowFailure(QString::fromLocal8Bit(e.what()));
        SetRunning(false);
    }
}

void frmCopy::rescueProgress(const RescueSnapshot& snapshot)
{
    RescueWindow& shown = ensureRescueWindow();
    if (shown.running() && (!shown.isVisible() || shown.windowModality() != Qt::WindowModal)) {
        // Shown once the map is settled: a map that cannot be used gets its
        // message alone. Still open from the run before, it is not modal yet:
        // modality changes only while a window is hidden.
        shown.hide();
        shown.setWindowModality(Qt::WindowModal);
        if (!m_rescueWindowPlaced) {
            shown.placeOver(this);
            m_rescueWindowPlaced = true;
        }
        shown.show();
        shown.raise();
    }
    shown.showProgress(snapshot);
    const RescueMap& map = snapshot.map;
    const QString percent =
        map.length() == 0 ? QStringLiteral("100.00%") : PercentText(map.bytes(AreaStatus::Rescued), map.length());
    if (windowTitle() != percent)
        setWindowTitle(percent);
    emit reportsShown();
}

void frmCopy::rescueReturned(const RescueOutcome& outcome)
{
    if (m_worker.joinable())
        m_worker.join();
    m_lastRescue = outcome;
    RescueWindow& shown = ensureRescueWindow();
    const bool wasShown = shown.isVisible();
    shown.showEnd(outcome);
    // No longer modal: 复制 in the main window continues the rescue.
    if (shown.isVisible()) {
        shown.hide();
        shown.setWindowModality(Qt::NonModal);
        shown.show();
    }
    if (outcome.result == RescueResult::Failed)
        m_panel.ShowFailure(outcome.failure);
    if (!wasShown && outcome.result == RescueResult::Failed)
        shown.setWindowModality(Qt::NonModal);
    endJob();
}

// The job has returned: the window is idle again, or closes when a close was
// asked for meanwhile.
void frmCopy::endJob()
{
    m_jobActive = false;
    m_canClose = true;
    setWindowTitle(QStringLiteral("Copravo V1.0"));
    if (m_closeRequested) {
        close();
    } else if (!m_ended) {
        SetRunning(false);
    }
    emit jobFinished();
}

bool frmCopy::skipDamaged()
{
    const fw::Value value = controlProperty(QStringLiteral("chkFillData"), QStringLiteral("Value"));
    bool ticked = false;
    absorb([&] { ticked = value.toInt32() == 1; });
    return ticked;
}

clsCount& frmCopy::rateMeter()
{
    // Only a window that has been closed lacks its meter, and a closed
    // window runs no job; a fresh one keeps the job safe all the same.
    if (!RateMeter)
        RateMeter = std::make_unique<clsCount>();
    return *RateMeter;
}

} // namespace copravo
