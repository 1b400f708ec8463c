/*
 * Shows a running rescue in its own window and passes on the user's wish to stop through the
 * stopRequested signal; no reading is done here. A run goes begin, then showProgress for each
 * snapshot, then showEnd, and m_running is true from the first to the last. Closing the window
 * during a run asks for a stop, and showEnd hides it afterwards. Status lines are labels found by
 * object name, so the names in Lines must match the roles given to setLine.
 */
#include "RescueWindow.h"

#include "MapPicture.h"
#include "StatusText.h"

#include <Lumisk/Button.h>

#include <QCheckBox>
#include <QCloseEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QSpinBox>
#include <QVBoxLayout>

namespace copravo {

namespace {

// The status lines, in the order shown, with their words.
const std::pair<const char*, const char*> Lines[] = {
    {"pass", "Pass:"},
    {"rescued", "Rescued:"},
    {"nontried", "Not yet tried:"},
    {"trim", "Still to trim:"},
    {"scrape", "Still to scrape:"},
    {"bad", "Bad:"},
    {"rate", "Read rate:"},
    {"left", "Time left in this pass:"},
};

QString bytesText(qint64 n) { return QStringLiteral("%1 bytes (%2)").arg(n).arg(ShortByteSize(n)); }

} // namespace

// Qt::Window makes this a top-level window although it has an owner, which still deletes it. The
// flags ask for no minimise or maximise button.
RescueWindow::RescueWindow(QWidget* owner)
    : QWidget(owner, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
{
    setWindowTitle(QStringLiteral("Copravo - rescue"));
    setObjectName(QStringLiteral("frmRescue"));
    auto* layout = new QVBoxLayout(this);

    m_heading = new QLabel(this);
    m_heading->setWordWrap(true);
    // Plain text, so that a path that looks like markup is shown as written.
    m_heading->setTextFormat(Qt::PlainText);
    layout->addWidget(m_heading);

    m_picture = new MapPicture(this);
    m_picture->setMinimumSize(420, 140);
    layout->addWidget(m_picture, 1);
    m_legend = new MapLegend(this);
    layout->addWidget(m_legend);

    auto* numbers = new QFormLayout;
    for (const auto& [role, words] : Lines) {
        auto* value = new QLabel(this);
        value->setObjectName(QLatin1String(role));
        value->setTextFormat(Qt::PlainText);
        numbers->addRow(QString::fromUtf8(words), value);
    }
    layout->addLayout(numbers);

    m_notice = new QLabel(this);
    m_notice->setObjectName(QStringLiteral("notice"));
    m_notice->setWordWrap(true);
    m_notice->setTextFormat(Qt::PlainText);
    layout->addWidget(m_notice);

    m_end = new QLabel(this);
    m_end->setObjectName(QStringLiteral("end"));
    m_end->setWordWrap(true);
    m_end->setTextFormat(Qt::PlainText);
    QFont bold = m_end->font();
    bold.setBold(true);
    m_end->setFont(bold);
    layout->addWidget(m_end);

    // The choices, each with what it costs.
    m_scrape = new QCheckBox(QStringLiteral("Scrape: read every sector left in the damaged areas"), this);
    m_scrape->setChecked(true);
    layout->addWidget(m_scrape);
    auto* scrapeCost = new QLabel(QStringLiteral("One read per sector of each damaged area: slow on a large "
                                                 "damaged area, and a dying disk is worked harder."),
                                  this);
    scrapeCost->setWordWrap(true);
    scrapeCost->setIndent(20);
    layout->addWidget(scrapeCost);
    auto* retriesRow = new QHBoxLayout;
    m_retries = new QSpinBox(this);
    m_retries->setRange(0, 100);
    retriesRow->addWidget(new QLabel(QStringLiteral("Retries of bad sectors:"), this));
    retriesRow->addWidget(m_retries);
    retriesRow->addStretch(1);
    layout->addLayout(retriesRow);
    auto* retriesCost = new QLabel(QStringLiteral("Each retry reads every bad sector once more; a sector that "
                                                  "failed seldom reads later, and every try costs a read timeout."),
                                   this);
    retriesCost->setWordWrap(true);
    retriesCost->setIndent(20);
    layout->addWidget(retriesCost);
    m_choiceNote = new QLabel(this);
    m_choiceNote->setObjectName(QStringLiteral("choiceNote"));
    m_choiceNote->setWordWrap(true);
    layout->addWidget(m_choiceNote);
    // Connected only now that m_choiceNote exists: the slot writes to it, and the setChecked above
    // would already have called it.
    connect(m_scrape, &QCheckBox::toggled, this, &RescueWindow::updateChoiceNote);
    connect(m_retries, &QSpinBox::valueChanged, this, &RescueWindow::updateChoiceNote);

    // The same skinned button as the main window's 停止.
    auto* buttons = new QHBoxLayout;
    m_stop = new Lumisk::Button(QStringLiteral("停止"), this);
    m_stop->setObjectName(QStringLiteral("cmdStop"));
    m_stop->setStyle(Lumisk::Button::Silver);
    m_stop->setPictureFile(QStringLiteral(":/frmCopy/icons/stop.ico"));
    m_stop->setPictureLayout(Lumisk::Button::Icon32Above);
    m_stop->setFixedSize(65, 57);
    m_stop->setEnabled(false);
    connect(m_stop, &Lumisk::Button::clicked, this, &RescueWindow::stop);
    buttons->addStretch(1);
    buttons->addWidget(m_stop);
    layout->addLayout(buttons);
    // Comes last, as sizeHint needs the finished layout. The 0 leaves the height to the hint,
    // while the width is at least 480.
    resize(QSize(480, 0).expandedTo(sizeHint()));
}

void RescueWindow::placeOver(const QWidget* owner)
{
    if (!owner)
        return;
    QRect frame(QPoint(), size());
    frame.moveCenter(owner->frameGeometry().center());
    // A tall window centred on a small owner could start above the screen; a top of -40 becomes 0,
    // which keeps the title bar in reach.
    move(frame.topLeft().x(), std::max(0, frame.topLeft().y()));
}

QLabel* RescueWindow::label(const QString& role) const
{
    if (role == QLatin1String("heading"))
        return m_heading;
    // The heading has no object name, hence its own test above. The names notice, end and
    // choiceNote work here as well as those in Lines; an unknown name gives null.
    return findChild<QLabel*>(role);
}

void RescueWindow::setLine(const QString& role, const QString& text)
{
    // An unknown role is passed over silently, and a text already shown is not set again.
    if (QLabel* l = label(role); l && l->text() != text)
        l->setText(text);
}

bool RescueWindow::scrape() const { return m_scrape->isChecked(); }

int RescueWindow::retries() const { return m_retries->value(); }

void RescueWindow::setChoices(bool scrape, int retries)
{
    m_scrape->setChecked(scrape);
    m_retries->setValue(retries);
}

// Runs on both choice signals and also from begin and showEnd, because the note depends on
// m_running. During a run it is shown even before a choice has been changed.
void RescueWindow::updateChoiceNote()
{
    // The run in hand keeps the choices it started with.
    m_choiceNote->setText(m_running ? QStringLiteral("A change applies when the rescue is continued "
                                                     "(停止, then 复制 in the main window).")
                                    : QString());
}

void RescueWindow::begin(const QString& mapPath, bool continuing)
{
    m_running = true;
    // A close during an earlier run must not hide the window at the end of this one.
    m_closeWhenDone = false;
    m_heading->setText(continuing ? QStringLiteral("Continuing the rescue recorded in %1").arg(mapPath)
                                  : QStringLiteral("Reading the damaged parts again; the map is %1").arg(mapPath));
    m_notice->clear();
    m_end->clear();
    for (const auto& line : Lines)
        setLine(QLatin1String(line.first), QString());
    m_stop->setEnabled(true);
    updateChoiceNote();
}

void RescueWindow::showNotice(const QString& text) { m_notice->setText(text); }

// pass is shown only for copying and retrying, and backwards only for copying; a phase not listed
// reads as finishing.
QString RescueWindow::passText(MapPhase phase, int pass, bool backwards)
{
    switch (phase) {
    case MapPhase::Copying:
        return QStringLiteral("%1: copying the good data %2")
            .arg(pass)
            .arg(backwards ? QStringLiteral("backwards") : QStringLiteral("forwards"));
    case MapPhase::Trimming:
        return QStringLiteral("trimming the edges of the damaged areas");
    case MapPhase::Scraping:
        return QStringLiteral("scraping the damaged areas");
    case MapPhase::Retrying:
        return QStringLiteral("retry %1 of the bad sectors").arg(pass);
    default:
        return QStringLiteral("finishing");
    }
}

QString RescueWindow::durationText(qint64 ms)
{
    // Rounded up, so 1 ms still shows as 1 s. 59001 ms becomes 60 s and reads 1 min 0 s; 3725000
    // ms is 3725 s and reads 1 h 2 min, the last 5 s being dropped.
    const qint64 s = (ms + 999) / 1000;
    if (s >= 3600)
        return QStringLiteral("%1 h %2 min").arg(s / 3600).arg((s / 60) % 60);
    if (s >= 60)
        return QStringLiteral("%1 min %2 s").arg(s / 60).arg(s % 60);
    return QStringLiteral("%1 s").arg(s);
}

void RescueWindow::showMapNumbers(const RescueMap& map)
{
    const qint64 rescued = map.bytes(AreaStatus::Rescued);
    // An empty source counts as wholly rescued and is handled here, so PercentText is not asked
    // for a share of 0 bytes.
    setLine(QStringLiteral("rescued"),
            bytesText(rescued) + QStringLiteral(", ")
                + (map.length() == 0 ? QStringLiteral("100.00%") : PercentText(rescued, map.length())));
    setLine(QStringLiteral("nontried"), bytesText(map.bytes(AreaStatus::NonTried)));
    setLine(QStringLiteral("trim"), bytesText(map.bytes(AreaStatus::NonTrimmed)));
    setLine(QStringLiteral("scrape"), bytesText(map.bytes(AreaStatus::NonScraped)));
    const qint64 badAreas = map.areaCount(AreaStatus::BadSector);
    setLine(QStringLiteral("bad"),
            QStringLiteral("%1 in %2")
                .arg(bytesText(map.bytes(AreaStatus::BadSector)),
                     badAreas == 1 ? QStringLiteral("1 area") : QStringLiteral("%1 areas").arg(badAreas)));
    m_picture->setMap(map);
}

void RescueWindow::showProgress(const RescueSnapshot& s)
{
    setLine(QStringLiteral("pass"), passText(s.phase, s.pass, s.backwards));
    // The map goes first and is drawn with the old mark; setPosition then looks the new position
    // up in the new cells and may need to repaint only two of them.
    showMapNumbers(s.map);
    m_picture->setPosition(s.position);
    QString rate = QStringLiteral("not measured yet");
    if (s.rate > 0)
        rate = ShortByteSize(s.rate) + QStringLiteral("/s");
    else if (s.rate == 0)
        rate = QStringLiteral("0 bytes/s: the reads in hand are failing, each after the medium's own timeout");
    setLine(QStringLiteral("rate"), rate);
    setLine(QStringLiteral("left"), s.remainingMs >= 0 ? durationText(s.remainingMs) : QStringLiteral("unknown"));
}

// showEnd compares the notice with this text to recognise it, so stop must set it from here.
QString RescueWindow::stoppingText()
{
    return QStringLiteral("Stopping when the read in hand returns; the map is saved then.");
}

// Complete returns at once without a look at the byte counts. The other results start with a
// prefix, or with none for Incomplete, then name the bad bytes and after them what can still be
// read. An Incomplete result with all four counts at 0 gives an empty text.
QString RescueWindow::endText(const RescueOutcome& out)
{
    const RescueMap& map = out.map;
    const qint64 bad = map.bytes(AreaStatus::BadSector);
    const qint64 untried = map.bytes(AreaStatus::NonTried);
    const qint64 untrimmed = map.bytes(AreaStatus::NonTrimmed);
    const qint64 unscraped = map.bytes(AreaStatus::NonScraped);
    QString text;
    switch (out.result) {
    case RescueResult::Complete:
        return QStringLiteral("Nothing is left: every byte of the source is rescued.");
    case RescueResult::Stopped:
        text = QStringLiteral("Stopped; the map is saved. ");
        break;
    case RescueResult::Failed:
        text = QStringLiteral("The rescue ended with a failure; the map keeps what it found. ");
        break;
    case RescueResult::Incomplete:
        break;
    }
    QStringList left;
    if (untried > 0)
        left << QStringLiteral("%1 not yet tried").arg(bytesText(untried));
    if (untrimmed > 0)
        left << QStringLiteral("%1 still to trim").arg(bytesText(untrimmed));
    if (unscraped > 0)
        left << QStringLiteral("%1 still to scrape").arg(bytesText(unscraped));
    if (bad > 0)
        text += QStringLiteral("%1 are bad (unreadable sector by sector).").arg(bytesText(bad));
    if (!left.isEmpty()) {
        if (bad > 0)
            text += QLatin1Char(' ');
        // The hint about scraping appears only when scraping is the sole work left; with untried
        // or untrimmed bytes, continuing has something to do even without it.
        text += QStringLiteral("Left to read: %1. Press 复制 again to continue%2.")
                    .arg(left.join(QStringLiteral(", ")), unscraped > 0 && untried == 0 && untrimmed == 0
                                                              ? QStringLiteral(" (with scraping ticked)")
                                                              : QString());
    }
    // The prefixes end in a space, which is left over when nothing follows them.
    return text.trimmed();
}

void RescueWindow::showEnd(const RescueOutcome& outcome)
{
    // Must come before updateChoiceNote, which then empties the note; from here on a close is
    // accepted at once.
    m_running = false;
    m_stop->setEnabled(false);
    showMapNumbers(outcome.map);
    m_picture->setPosition(-1);
    setLine(QStringLiteral("pass"), outcome.result == RescueResult::Stopped  ? QStringLiteral("stopped")
                                    : outcome.result == RescueResult::Failed ? QStringLiteral("ended by a failure")
                                                                             : QStringLiteral("all passes done"));
    setLine(QStringLiteral("rate"), QString());
    setLine(QStringLiteral("left"), QString());
    m_end->setText(endText(outcome));
    // Only the stopping message is removed; another notice set during the run stays readable after
    // the end.
    if (m_notice->text() == stoppingText())
        m_notice->clear();
    updateChoiceNote();
    // Hidden and not destroyed, so the window and its labels are still there for another begin.
    if (m_closeWhenDone)
        hide();
}

void RescueWindow::stop()
{
    // m_running stays true until showEnd, so a close after a click on the button passes here again
    // and emits stopRequested once more.
    if (!m_running)
        return;
    m_stop->setEnabled(false);
    m_notice->setText(stoppingText());
    // Sent last: a directly connected receiver may call showEnd within the emit, and the notice
    // must be set by then for showEnd to clear it.
    emit stopRequested();
}

void RescueWindow::closeEvent(QCloseEvent* event)
{
    if (m_running) {
        // A close stops the rescue as the stop button does; the window goes
        // once the map is saved.
        m_closeWhenDone = true;
        stop();
        event->ignore();
        return;
    }
    event->accept();
}

} // namespace copravo
