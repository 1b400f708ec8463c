#pragma once

#include "RescueJob.h"
#include "RescueMap.h"

#include <QString>
#include <QWidget>

class QCheckBox;
class QCloseEvent;
class QLabel;
class QSpinBox;

namespace Lumisk {
class Button;
}

namespace copravo {

class MapLegend;
class MapPicture;

// What the rescue's thread hands the window: a copy of the map and the
// numbers of one progress report. The map is copied because the rescue goes
// on changing its own while the window paints.
struct RescueSnapshot {
    RescueMap map;
    MapPhase phase = MapPhase::Copying;
    int pass = 1;
    bool backwards = false;
    qint64 position = -1;
    qint64 rate = -1;
    qint64 remainingMs = -1;
};

// The map-driven rescue's own window, opened from the main window: the map
// as a picture, what each pass has found so far, the read rate and the time
// left in the pass, a stop button, and the choices of the next run. It only
// shows; frmCopy runs the rescue and feeds it.
class RescueWindow : public QWidget {
    Q_OBJECT
public:
    explicit RescueWindow(QWidget* owner);

    // A new run: `continuing` when the map already existed.
    void begin(const QString& mapPath, bool continuing);
    void showNotice(const QString& text);
    void showProgress(const RescueSnapshot& snapshot);
    // The run has returned; the map is the one it saved.
    void showEnd(const RescueOutcome& outcome);
    bool running() const { return m_running; }
    // Shows that a stop was asked for, as a click on its 停止 does.
    void stopClicked() { stop(); }
    // Centres the window over its owner, before it is first shown.
    void placeOver(const QWidget* owner);

    // The choices of the next run.
    bool scrape() const;
    int retries() const;
    void setChoices(bool scrape, int retries);

    // Texts, public for the tests.
    static QString passText(MapPhase phase, int pass, bool backwards);
    static QString durationText(qint64 ms);
    // What is left after a run, in words.
    static QString endText(const RescueOutcome& outcome);
    static QString stoppingText();

    // The controls, by role, for tests and screenshots.
    QLabel* label(const QString& role) const;
    Lumisk::Button* stopButton() const { return m_stop; }
    MapPicture* picture() const { return m_picture; }
    QCheckBox* scrapeChoice() const { return m_scrape; }
    QSpinBox* retriesChoice() const { return m_retries; }

signals:
    // The stop button, or a close of this window while the rescue runs.
    void stopRequested();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void stop();
    void setLine(const QString& role, const QString& text);
    void showMapNumbers(const RescueMap& map);
    void updateChoiceNote();

    MapPicture* m_picture = nullptr;
    MapLegend* m_legend = nullptr;
    QLabel* m_heading = nullptr;
    QLabel* m_notice = nullptr;
    QLabel* m_end = nullptr;
    QLabel* m_choiceNote = nullptr;
    QCheckBox* m_scrape = nullptr;
    QSpinBox* m_retries = nullptr;
    Lumisk::Button* m_stop = nullptr;
    bool m_running = false;
    bool m_closeWhenDone = false;
};

} // namespace copravo
