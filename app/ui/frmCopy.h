#pragma once

#include "framework/Form.h"

#include "CopyHost.h"
#include "CopyJob.h"
#include "FileAccess.h"
#include "StatusPanel.h"
#include "clsCount.h"

#include <QPointer>
#include <QString>

#include <memory>

class QCloseEvent;

namespace copravo {

class clsIniFile;

// The program's one window. The copy job runs on the window's own thread,
// inside the copy button's handler: it yields to the window's message loop
// through messageLoopTurn(), which takes a turn of the event loop about every
// 16 ms, and the stop button and a close request run nested inside that turn,
// talking to the job only through StopRequested and CanClose. Only the final
// flush runs on a thread of its own (runSlowCall), while the turns go on.
//
// The status area (StatusPanel) keeps the numbers of the latest reports and
// puts them on the controls at most every ~100 ms and at the moments the job
// forces, so a copy runs close to the speed of the medium while a stop click
// is still answered within a frame.
class frmCopy : public fw::Form, public CopyHost, public fw::EventSink {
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
    void setTurnClock(TickClock clock);

    // How often the event loop turns and the status area is brought up to
    // date while a copy runs, in milliseconds.
    static constexpr qint64 TurnIntervalMs = 16;
    static constexpr qint64 DisplayIntervalMs = 100;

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
    CopyDisplay &display() override { return m_panel; }
    void messageLoopTurn(bool mustShow) override;
    IoResult runSlowCall(const std::function<IoResult()> &call) override;
    void closeWindow() override;

    // fw::EventSink
    void handleEvent(fw::Dispatch *source, qint32 dispid, QList<fw::Value> &args) override;

    void Form_Load();
    void moveFocusFor(bool running);
    void showMessage(const QString &message);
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
    void fillPathField(PathField &field);
    QByteArray pathOf(const PathField &field) const;
    void savePathField(const PathField &field);
    // By-name access to a control's property; false / Empty when that fails.
    bool setControlProperty(const QString &controlName, const QString &property, const fw::Value &value);
    fw::Value controlProperty(const QString &controlName, const QString &property) const;

    QPointer<QWidget> m_focusBeforeCopy;
    bool m_focusMovedForCopy = false;
    bool m_stopRequested = false;
    bool m_canClose = true;
    std::unique_ptr<clsCount> RateMeter;
    std::unique_ptr<clsIniFile> Settings;

    FileAccess *m_files = &systemFileAccess();
    bool m_jobActive = false;
    bool m_ended = false;
    CopyOutcome m_lastOutcome;

    PathField m_from{QStringLiteral("textFrom"), QStringLiteral("From"), {}, {}, false};
    PathField m_to{QStringLiteral("textTo"), QStringLiteral("To"), {}, {}, false};

    StatusPanel m_panel{*this};
    DisplayThrottle m_turns{TurnIntervalMs};
    DisplayThrottle m_displayDue{DisplayIntervalMs};
};

} // namespace copravo
