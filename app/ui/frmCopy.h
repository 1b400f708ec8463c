#pragma once

#include "framework/Form.h"

#include "CopyHost.h"
#include "CopyJob.h"
#include "FileAccess.h"
#include "clsCount.h"

#include <QString>

#include <memory>

class QCloseEvent;

namespace copravo {

class clsIniFile;

// The program's one window. It hosts the copy job on its own thread: the job
// yields to the window's message loop through messageLoopTurn(), and the
// stop button and a close request run nested inside that turn, talking to
// the job only through StopRequested and CanClose.
//
// The display side keeps the numbers of the latest reports and puts them on
// the controls only when a turn is taken, so a copy runs close to the speed
// of the medium while the screen still shows every state a person could see.
class frmCopy : public fw::Form, public CopyHost, public CopyDisplay, public fw::EventSink {
    Q_OBJECT
public:
    explicit frmCopy(QWidget *parent = nullptr);
    ~frmCopy() override;

    // The form file compiled into the program (its icons beside it).
    static QString formFilePath();

    // Builds the controls from the form file, then runs start-up. Throws
    // fw::Error when the form file itself cannot be read.
    void loadForm(const QString &path = formFilePath());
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

    bool stopRequestedFlag() const { return m_stopRequested; }
    bool canCloseFlag() const { return m_canClose; }
    bool jobActive() const { return m_jobActive; }
    bool hasEnded() const { return m_ended; }
    // The last job's outcome (tests and the benchmark look at it).
    const CopyOutcome &lastOutcome() const { return m_lastOutcome; }

    // Tests replace the system's file calls to script damaged blocks, and the
    // clock that times the display's turns.
    void setFileAccess(FileAccess *files) { m_files = files ? files : &systemFileAccess(); }
    void setTurnClock(TickClock clock) { m_throttle = DisplayThrottle(16, std::move(clock)); }

    // Text of a text box or caption of a label, by control name.
    QString text(const QString &controlName) const;
    void setText(const QString &controlName, const QString &value);

signals:
    // Closing has saved the paths and released the meter and the store: the
    // program ends now.
    void ended();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void pickFileInto(const QString &field);
    // CopyHost
    QByteArray sourcePath() override;
    QByteArray destinationPath() override;
    QString startOffsetText() override;
    bool skipDamaged() override;
    bool StopRequested() override { return m_stopRequested; }
    void SetStopRequested(bool value) override { m_stopRequested = value; }
    bool CanClose() override { return m_canClose; }
    void SetCanClose(bool value) override { m_canClose = value; }
    clsCount &rateMeter() override;
    CopyDisplay &display() override { return *this; }
    void messageLoopTurn(bool mustShow) override;
    void closeWindow() override;

    // CopyDisplay
    void ShowTotal(qint64 sourceLength) override;
    void ClearBlank() override;
    void ShowBlank(qint64 blankBytes) override;
    void ShowMark(BlockMark mark) override;
    void ShowBlock(const BlockReport &report) override;
    void ShowEnd(const EndReport &report) override;
    void ShowFailure(const QString &description) override;

    // fw::EventSink
    void handleEvent(fw::Dispatch *source, qint32 dispid, QList<fw::Value> &args) override;

    void Form_Load();
    void showMessage(const QString &message);
    // Puts the latest reported numbers on the controls.
    void applyDisplay();
    // By-name access to a control's property; false / Empty when that fails.
    bool setControlProperty(const QString &controlName, const QString &property, const fw::Value &value);
    fw::Value controlProperty(const QString &controlName, const QString &property) const;

    bool m_stopRequested = false;
    bool m_canClose = true;
    std::unique_ptr<clsCount> RateMeter;
    std::unique_ptr<clsIniFile> Settings;

    FileAccess *m_files = &systemFileAccess();
    bool m_jobActive = false;
    bool m_ended = false;
    CopyOutcome m_lastOutcome;

    // What the job reported and the controls do not show yet.
    struct Pending {
        bool total = false;
        qint64 sourceLength = 0;
        bool blank = false;
        qint64 blankBytes = -1; // -1: the blank-data text is cleared
        bool mark = false;
        BlockMark markValue = BlockMark::Readable;
        bool block = false;
        BlockReport report;
    } m_pending;
    qint64 m_shownSpeed = -1;
    DisplayThrottle m_throttle;
};

} // namespace copravo
