#pragma once

#include "framework/Form.h"

#include "CopyHost.h"
#include "CopyJob.h"
#include "FileAccess.h"
#include "RescueJob.h"
#include "RescueWindow.h"
#include "StatusPanel.h"
#include "clsCount.h"

#include <QPointer>
#include <QString>

#include <atomic>
#include <memory>
#include <thread>

class QCloseEvent;

namespace copravo {

class clsIniFile;

// The program's one window. Its thread only shows reports and takes clicks:
// both jobs, the plain copy and the map-driven rescue, run on a worker thread
// of their own, so nothing the medium does (a read that takes 30 s, a flush
// that takes a minute) stops the window from painting and answering. The job
// talks to the window only through StopRequested and CanClose (atomic here)
// and through reports that cross to the window's thread queued, in the order
// the job made them.
//
// The status area (StatusPanel) shows the latest report at most every
// ~100 ms and at the moments the job forces (see CopyHost.h), so a copy runs
// at the speed of the medium. A stop click greys 停止 at once and says in the
// status frame that the copy stops when the block in hand is done; a close
// request meanwhile is deferred and closes the window once the job returned.
class frmCopy : public fw::Form, public fw::EventSink {
    Q_OBJECT
public:
    explicit frmCopy(QWidget* parent = nullptr);
    ~frmCopy() override;

    // The form file compiled into the program (its icons beside it).
    static QString formFilePath();

    // Builds the controls from the form file, then runs start-up. Throws
    // fw::Error when the form file itself cannot be read.
    void loadForm(const QString& path = formFilePath());
    // Centres the window on its screen and shows it.
    void showCentred();

    // The window's procedures and event handlers; public so a test or a
    // benchmark can drive the window the way its buttons do.
    void SetRunning(bool running);
    void CopyFileData();
    void cmdFrom_Click();
    void cmdTo_Click();
    void cmdCopy_Click();
    void cmdStop_Click();
    void command2_Click();

    bool stopRequestedFlag() const { return m_stopRequested.load(); }
    bool canCloseFlag() const { return m_canClose.load(); }
    bool jobActive() const { return m_jobActive; }
    bool hasEnded() const { return m_ended; }
    // The last job's outcome (tests and the benchmark look at it).
    const CopyOutcome& lastOutcome() const { return m_lastOutcome; }

    // Tests replace the system's file calls to script damaged blocks, and the
    // clock that times the display. Both are used on the job's thread.
    void setFileAccess(FileAccess* files) { m_files = files ? files : &systemFileAccess(); }
    void setDisplayClock(TickClock clock) { m_displayClock = std::move(clock); }

    // How often the status area is brought up to date while a copy runs, in
    // milliseconds.
    static constexpr qint64 DisplayIntervalMs = 100;
    // The caption of the status frame, and what it says while a stop waits
    // for the block in hand and after a copy was stopped.
    static QString statusFrameCaption();
    static QString stoppingCaption();
    static QString stoppedCaption(qint64 position);

    StatusPanel& statusPanel() { return m_panel; }

    // The map-driven rescue. After a plain copy that wrote blank data the
    // window asks whether to read the damaged parts again; a destination with
    // a map beside it (DESTINATION.map) is continued by 复制. The rescue shows
    // in a window of its own, modal to this one while it runs.
    static QByteArray mapPathOf(const QByteArray& destination) { return destination + ".map"; }
    static QString rescueQuestion(qint64 blankBytes);
    void startRescue(bool fromCopy);
    // The scrape and retries choices of the next rescue (the rescue window's).
    void rescueChoices(bool scrape, int retries) { ensureRescueWindow().setChoices(scrape, retries); }
    RescueWindow* rescueWindow() const { return m_rescueWindow; }
    const RescueOutcome& lastRescue() const { return m_lastRescue; }

    // Text of a text box or caption of a label, by control name.
    QString text(const QString& controlName) const;
    void setText(const QString& controlName, const QString& value);

signals:
    // Closing has saved the paths and released the meter and the store: the
    // program ends now.
    void ended();
    // A job has returned and the window shows how it ended (idle again, or
    // closed when a close was asked for meanwhile).
    void jobFinished();
    // The status area received reports from the job and showed them.
    void reportsShown();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void pickFileInto(const QString& field);
    friend class WindowCopyHost;
    clsCount& rateMeter();
    // On the window's thread, once the job's thread has returned.
    void copyReturned(const CopyOutcome& outcome, const QString& failure);
    friend class WindowRescueHost;
    void rescueProgress(const RescueSnapshot& snapshot);
    void rescueReturned(const RescueOutcome& outcome);
    RescueWindow& ensureRescueWindow();
    void endJob();
    void setStatusFrameCaption(const QString& caption);
    bool skipDamaged();

    // fw::EventSink
    void handleEvent(fw::Dispatch* source, qint32 dispid, QList<fw::Value>& args) override;

    void Form_Load();
    void moveFocusFor(bool running);
    void showMessage(const QString& message);
    // A path field filled from Copy.ini, and the path's bytes there: a name
    // that is not valid UTF-8 (common on old media) has no exact text, so
    // while the field shows what it was filled with, those bytes are the path.
    struct PathField {
        QString control;
        QString key;
        QString filledText;
        QByteArray bytes;
        bool fromSettings = false;
    };
    void fillPathField(PathField& field);
    QByteArray pathOf(const PathField& field) const;
    void savePathField(const PathField& field);
    // By-name access to a control's property; false / Empty when that fails.
    bool setControlProperty(const QString& controlName, const QString& property, const fw::Value& value);
    fw::Value controlProperty(const QString& controlName, const QString& property) const;

    QPointer<QWidget> m_focusBeforeCopy;
    bool m_focusMovedForCopy = false;
    std::atomic<bool> m_stopRequested{false};
    std::atomic<bool> m_canClose{true};
    // A close request came while a job ran: the window closes when it returns.
    bool m_closeRequested = false;
    std::thread m_worker;
    TickClock m_displayClock = monotonicTicks;
    std::unique_ptr<clsCount> RateMeter;
    std::unique_ptr<clsIniFile> Settings;

    FileAccess* m_files = &systemFileAccess();
    bool m_jobActive = false;
    bool m_ended = false;
    CopyOutcome m_lastOutcome;
    RescueOutcome m_lastRescue;
    RescueWindow* m_rescueWindow = nullptr;
    bool m_rescueWindowPlaced = false;

    PathField m_from{QStringLiteral("textFrom"), QStringLiteral("From"), {}, {}, false};
    PathField m_to{QStringLiteral("textTo"), QStringLiteral("To"), {}, {}, false};

    StatusPanel m_panel{*this};
};

} // namespace copravo
